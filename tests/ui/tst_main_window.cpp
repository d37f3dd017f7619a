#include "test_base.h"
#include "test_util.h"
#include "ui/host/dialog_host.h"
#include "ui/qml_setup.h"

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

using namespace std::chrono_literals;

Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

class MainWindowTest : public TestBase
{
    Q_OBJECT

    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;

    template <typename T = QObject>
    T *find(const char *name) const
    {
        for (QWindow *window : QGuiApplication::topLevelWindows())
            if (auto *quick = qobject_cast<QQuickWindow *>(window))
                if (auto *found = quick->findChild<T *>(QString::fromLatin1(name)))
                    return found;
        return nullptr;
    }

    QQuickWindow *confirmWindow() const { return qobject_cast<QQuickWindow *>(find<QObject>("confirmWindow")); }

    void click(const char *button)
    {
        auto *item = find<QQuickItem>(button);
        QVERIFY(item);
        QVERIFY(item->isVisible());
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
    }

protected:
    void setUp() override
    {
        DialogHost::setInstance(new DialogHost(this));
        m_engine = std::make_unique<QQmlApplicationEngine>();
        QmlSetup::configureEngine(*m_engine);
        m_engine->load(QUrl(QString::fromLatin1(QmlSetup::mainUrl)));
        QCOMPARE(m_engine->rootObjects().size(), 1);
        m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void tearDown() override
    {
        m_engine.reset();
        DialogHost::setInstance(nullptr);
    }

private Q_SLOTS:
    void initTestCase() { QmlSetup::setStyle(); }

    void windowShowsPlaceholderHome()
    {
        QCOMPARE(m_window->title(), QStringLiteral("Quorvane"));
        QCOMPARE(m_window->width(), 420);
        QVERIFY(find<QQuickItem>("placeholderHome"));
        QCOMPARE(find<QObject>("rootStack")->property("depth").toInt(), 1);
    }

    void secondMessageReplacesTheFirstAndTapCloses()
    {
        auto *host = DialogHost::instance();
        host->showMessage(DialogHost::Kind::Error, QStringLiteral("Error"), QStringLiteral("first"), 15s);
        host->showMessage(DialogHost::Kind::Success, QStringLiteral("Success"), QStringLiteral("<b>second</b>"), 15s);
        auto *bar = find<QQuickItem>("bottomMessage");
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(find<QObject>("bottomMessageText")->property("text").toString(), QStringLiteral("<b>second</b>"));
        QCOMPARE(find<QObject>("bottomMessageText")->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(bar->property("color").value<QColor>(), QColor(QStringLiteral("#388e3c")));
        const QPointF centre = bar->mapToScene(QPointF(bar->width() / 2, bar->height() / 2));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
        QTRY_VERIFY(!bar->isVisible());
    }

    void messageClosesAfterItsDuration()
    {
        auto *host = DialogHost::instance();
        host->showMessage(DialogHost::Kind::Info, QStringLiteral("Info"), QStringLiteral("soon gone"), 50ms);
        QVERIFY(host->messageVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!host->messageVisible(), 2000);
    }

    void confirmAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("answer");
        QTest::newRow("confirm button") << QStringLiteral("confirm") << true;
        QTest::newRow("dismiss button") << QStringLiteral("cancel") << false;
        QTest::newRow("window closed") << QStringLiteral("close") << false;
    }

    void confirmAnswers()
    {
        QFETCH(QString, how);
        QFETCH(bool, answer);
        auto *host = DialogHost::instance();
        std::optional<bool> result;
        auto task = [](DialogHost *h, std::optional<bool> *out) -> QCoro::Task<> {
            *out = co_await h->confirm(QStringLiteral("Remove this contact?"), QStringLiteral("Remove Contact"),
                                       QStringLiteral("Remove"), QStringLiteral("Dismiss"));
        }(host, &result);
        QTRY_VERIFY(confirmWindow() && confirmWindow()->isVisible());
        QCOMPARE(confirmWindow()->title(), QStringLiteral("Remove Contact"));
        QCOMPARE(find<QObject>("confirmButton")->property("text").toString(), QStringLiteral("Remove"));
        QVERIFY(QTest::qWaitForWindowExposed(confirmWindow()));
        if (how == QLatin1String("confirm"))
            click("confirmButton");
        else if (how == QLatin1String("cancel"))
            click("cancelButton");
        else
            confirmWindow()->close();
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, answer);
        QTRY_VERIFY(!confirmWindow()->isVisible());
    }

    void questionsAreAskedOneAtATime()
    {
        auto *host = DialogHost::instance();
        QList<bool> answers;
        auto ask = [](DialogHost *h, QString text, QList<bool> *out) -> QCoro::Task<> {
            out->append(co_await h->confirm(text, QStringLiteral("Q"), QStringLiteral("Confirm"), QStringLiteral("Dismiss")));
        };
        auto first = ask(host, QStringLiteral("one"), &answers);
        auto second = ask(host, QStringLiteral("two"), &answers);
        QCOMPARE(host->confirmText(), QStringLiteral("one"));
        host->answerConfirm(true);
        QCOMPARE(host->confirmText(), QStringLiteral("two"));
        host->answerConfirm(false);
        QTRY_COMPARE(answers, (QList<bool>{true, false}));
        QVERIFY(!host->confirmVisible());
    }
};

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
