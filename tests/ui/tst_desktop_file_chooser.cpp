#include "private_bus.h"
#include "test_base.h"
#include "test_util.h"

#include "ui/host/desktop_file_chooser.h"

#include <QDBusMessage>
#include <QDBusObjectPath>

// A file-chooser portal on the test's own bus: it answers every request as it is told to.
class PortalStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    PortalStandIn(QDBusConnection bus) : m_bus(bus) {}
    uint response = 0;
    QStringList uris;
    QVariantMap lastOptions;
    QString lastMethod;

public Q_SLOTS:
    QDBusObjectPath SaveFile(const QString &, const QString &, const QVariantMap &options, const QDBusMessage &call)
    {
        return answer(QStringLiteral("SaveFile"), options, call);
    }
    QDBusObjectPath OpenFile(const QString &, const QString &, const QVariantMap &options, const QDBusMessage &call)
    {
        return answer(QStringLiteral("OpenFile"), options, call);
    }

private:
    QDBusObjectPath answer(const QString &method, const QVariantMap &options, const QDBusMessage &call)
    {
        lastMethod = method;
        lastOptions = options;
        QString sender = call.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        // The answer comes after the reply, as from a person choosing.
        QMetaObject::invokeMethod(this, [this, path] {
            QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            QVariantMap results;
            results.insert(QStringLiteral("uris"), uris);
            signal << response << results;
            m_bus.send(signal);
        }, Qt::QueuedConnection);
        return QDBusObjectPath(path);
    }
    QDBusConnection m_bus;
};

class DesktopFileChooserTest : public TestBase
{
    Q_OBJECT

private Q_SLOTS:
    void thePortalAnswersOrQtsDialogFollows_data()
    {
        QTest::addColumn<bool>("portal");
        QTest::addColumn<uint>("response");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("path");
        QTest::newRow("chosen") << true << 0u << true << QStringLiteral("/home/user/Documents/out.json");
        QTest::newRow("cancelled") << true << 1u << true << QString();
        QTest::newRow("ended another way") << true << 2u << true << QString();
        QTest::newRow("no portal on the bus") << false << 0u << false << QString();
    }

    void thePortalAnswersOrQtsDialogFollows()
    {
        QFETCH(bool, portal);
        QFETCH(uint, response);
        QFETCH(bool, shown);
        QFETCH(QString, path);
        PrivateBus bus;
        QVERIFY(!bus.address().isEmpty());
        QDBusConnection portalSide = bus.connect(QStringLiteral("portal"));
        PortalStandIn standIn(portalSide);
        standIn.response = response;
        standIn.uris = {QStringLiteral("file:///home/user/Documents/out.json")};
        if (portal) {
            QVERIFY(portalSide.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
            QVERIFY(portalSide.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &standIn,
                                              QDBusConnection::ExportAllSlots));
        }
        DesktopFileChooser chooser(bus.connect(QStringLiteral("app")));
        const DesktopFileChooser::Answer answer =
            await(chooser.saveFile(QStringLiteral("Save"), QStringLiteral("/home/user/Documents"), QStringLiteral("out.json")));
        QCOMPARE(answer.shown, shown);
        QCOMPARE(answer.path.value_or(QString()), path);
        if (portal) {
            QCOMPARE(standIn.lastMethod, QStringLiteral("SaveFile"));
            QCOMPARE(standIn.lastOptions.value(QStringLiteral("current_name")).toString(), QStringLiteral("out.json"));
            QCOMPARE(standIn.lastOptions.value(QStringLiteral("current_folder")).toByteArray(),
                     QByteArray("/home/user/Documents", 21));
            QCOMPARE(standIn.lastOptions.value(QStringLiteral("accept_label")).toString(), QStringLiteral("Save"));
        }
    }
};

QTEST_MAIN(DesktopFileChooserTest)
#include "tst_desktop_file_chooser.moc"
