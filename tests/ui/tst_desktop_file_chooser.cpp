#include "portal_stand_in.h"
#include "private_bus.h"
#include "test_base.h"
#include "test_util.h"

#include "ui/host/desktop_file_chooser.h"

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
        // Declared before the connections and the chooser, so it is destroyed after them.
        PrivateBus bus;
        QVERIFY(!bus.address().isEmpty());
        QDBusConnection portalSide = bus.connect(QStringLiteral("portal"));
        PortalStandIn standIn(portalSide);
        standIn.response = response;
        standIn.uris = {QStringLiteral("file:///home/user/Documents/out.json")};
        // Without the service name on the bus the call finds no portal, and the answer must say
        // that no dialog was shown.
        if (portal) {
            QVERIFY(portalSide.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
            QVERIFY(portalSide.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &standIn,
                                              QDBusConnection::ExportAllSlots));
        }
        DesktopFileChooser chooser(bus.connect(QStringLiteral("app")));
        const DesktopFileChooser::Answer answer =
            await(chooser.saveFile(QStringLiteral("Save"), QStringLiteral("/home/user/Documents"), QStringLiteral("out.json")));
        QCOMPARE(answer.shown, shown);
        // A missing path and an empty one compare alike here; "shown" tells a cancelled dialog
        // from an absent portal.
        QCOMPARE(answer.path.value_or(QString()), path);
        if (portal) {
            QCOMPARE(standIn.lastMethod, QStringLiteral("SaveFile"));
            QCOMPARE(standIn.lastOptions.value(QStringLiteral("current_name")).toString(), QStringLiteral("out.json"));
            // The portal takes the folder as bytes with a closing zero: the path has 20
            // characters, so 21 bytes are expected.
            QCOMPARE(standIn.lastOptions.value(QStringLiteral("current_folder")).toByteArray(),
                     QByteArray("/home/user/Documents", 21));
            QCOMPARE(standIn.lastOptions.value(QStringLiteral("accept_label")).toString(), QStringLiteral("Save"));
        }
    }
};

QTEST_MAIN(DesktopFileChooserTest)
#include "tst_desktop_file_chooser.moc"
