#include "app_fixture.h"
#include "fake_connection.h"
#include "fake_radio.h"
#include "test_base.h"
#include "test_util.h"
#include "window_probe.h"

#include "radio/constants.h"
#include "radio/utils/channel_util.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "ui/host/app_state.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/qml_setup.h"
#include "ui/screens/main/main_screen_state.h"

#include <algorithm>
#include <QSignalSpy>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

namespace {
ChannelMessageRecvResponse channelText(int index, const QString &text, uint32_t at)
{
    ChannelMessageRecvResponse m;
    m.channelIdx = index;
    m.pathLen = 2;
    m.txtType = 0;
    m.senderTimestamp = at;
    m.text = text;
    return m;
}
} // namespace

/**
 * The Channels tab in the application's window against an in-process fake radio: its rows, badges,
 * menus, pull to refresh and the Channels dot. With QUORVANE_SCREENSHOT_DIR set it also saves the
 * connected home screen on this tab (run under xvfb-run to look at it).
 */
class ChannelsViewTest : public AppWindowTest
{
    Q_OBJECT

    InstalledManagers m_managers;
    std::unique_ptr<FakeRadio> m_radio;
    std::unique_ptr<FakeConnection> m_link;

    // Top to bottom as drawn: moved delegates keep their place among the view's children.
    QStringList rowNames() const
    {
        QList<QQuickItem *> rows = visibleItems("channelRow");
        std::sort(rows.begin(), rows.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        QStringList names;
        for (QQuickItem *row : std::as_const(rows))
            names << textOf(onlyVisible("channelName", row));
        return names;
    }
    QQuickItem *row(const QString &name) const
    {
        for (QQuickItem *item : visibleItems("channelRow"))
            if (textOf(onlyVisible("channelName", item)) == name)
                return item;
        return nullptr;
    }
    QString badgeOf(const QString &name) const
    {
        QQuickItem *badge = onlyVisible("channelBadge", row(name));
        return badge ? textOf(badge->findChild<QQuickItem *>(QStringLiteral("badgeText"))) : QString();
    }

    void saveScreenshot(const QString &file)
    {
        if (WindowProbe::screenshotDir().isEmpty())
            return;
        // The tab bar's highlight has come to the chosen tab, and the window has drawn it there.
        auto *tabs = m_window->findChild<QObject *>(QStringLiteral("mainTabs"));
        auto *strip = tabs ? tabs->property("contentItem").value<QQuickItem *>() : nullptr;
        QVERIFY(strip);
        QTRY_VERIFY(strip->property("highlightItem").value<QQuickItem *>()
                    && strip->property("currentItem").value<QQuickItem *>()
                    && qAbs(strip->property("highlightItem").value<QQuickItem *>()->x()
                            - strip->property("currentItem").value<QQuickItem *>()->x()) < 0.5);
        WindowProbe::waitForFrame(m_window);
        WindowProbe::saveScreenshot(m_window->grabWindow(), file);
    }

    void connectRadio() { connectInProcess(*m_radio, *m_link, m_managers); }

    void showChannelsTab()
    {
        QObject *tabs = m_window->findChild<QObject *>(QStringLiteral("mainTabs"));
        QVERIFY(tabs);
        tabs->setProperty("currentIndex", 1);
        QTRY_VERIFY(onlyVisible("channelsTab"));
    }

protected:
    void setUp() override
    {
        // Real radio time-outs: on a loaded machine a scaled one turns a slow answer into a failure.
        Clock::setTimeoutScale(1.0);
        DialogHost::setInstance(new DialogHost(this));
        NavigationHost::setInstance(new NavigationHost(this));
        AppState::setInstance(new AppState(this));
        UiPrompts::install();
        m_managers.install();
        m_radio = std::make_unique<FakeRadio>();
        m_radio->self.name = QStringLiteral("Base Camp");
        m_radio->contacts = {FakeRadio::chatContact('\x21', QStringLiteral("Alice")), FakeRadio::chatContact('\x22', QStringLiteral("Bob"))};
        m_link = std::make_unique<FakeConnection>();
        openWindow();
    }

    void tearDown() override
    {
        closeApp(m_managers);
        m_link.reset();
        m_managers.uninstall();
        DialogHost::setInstance(nullptr);
        NavigationHost::setInstance(nullptr);
        AppState::setInstance(nullptr);
    }

private Q_SLOTS:
    void initTestCase() { QmlSetup::setStyle(); }

    void withoutARadioTheTabAsksForOne()
    {
        showChannelsTab();
        QVERIFY(!onlyVisible("channelsSearchBar"));
        QCOMPARE(textOf(onlyVisible("emptyStateTitle", onlyVisible("channelsTab"))), QStringLiteral("Not Connected"));
        QVERIFY(!onlyVisible("emptyStateButton", onlyVisible("channelsTab")));
    }

    void rowsBadgesMenusAndTheChannelsDot()
    {
        const uint32_t now = uint32_t(Clock::nowSeconds());
        const QByteArray hashtag = HexUtil::hexToBytes(ChannelUtil::getHashtagChannelKey(QStringLiteral("#hiking")));
        m_radio->channels = {
            {.channelIdx = 0, .name = QStringLiteral("Public"), .secret = Constants::publicChannelSecret()},
            {.channelIdx = 1, .name = QStringLiteral("Search & Rescue"), .secret = QByteArray(16, '\x31')},
            {.channelIdx = 2, .name = QStringLiteral("#hiking"), .secret = hashtag},
            {.channelIdx = 3, .name = QStringLiteral("Family"), .secret = QByteArray(16, '\x32')},
        };
        m_radio->queueChannelMessage(channelText(0, QStringLiteral("Ridge: anyone on the north trail?"), now - 300));
        m_radio->queueChannelMessage(channelText(0, QStringLiteral("Kea: copy, heading up"), now - 200));
        m_radio->queueChannelMessage(channelText(3, QStringLiteral("Mum: dinner at 7"), now - 100));
        connectRadio();
        showChannelsTab();

        // A-Z with the public channel first; each row counts its own unread messages.
        // The first rows come after the sync's writes and their watches: slow on a loaded machine.
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(), (QStringList{"Public", "#hiking", "Family", "Search & Rescue"}), 20000);
        QTRY_COMPARE(badgeOf(QStringLiteral("Public")), QStringLiteral("2"));
        QTRY_COMPARE(badgeOf(QStringLiteral("Family")), QStringLiteral("1"));
        QVERIFY(!onlyVisible("channelBadge", row(QStringLiteral("#hiking"))));
        QCOMPARE(textOf(onlyVisible("channelSubtitle", row(QStringLiteral("#hiking")))),
                 QStringLiteral("No messages received"));
        // The badge reads the shared counts; the last-message time follows the channels' own watch.
        QTRY_VERIFY(textOf(onlyVisible("channelSubtitle", row(QStringLiteral("Family")))) != QStringLiteral("No messages received"));
        QCOMPARE(onlyVisible("channelIcon", row(QStringLiteral("Public")))->property("name").toString(), QStringLiteral("sensors"));
        QCOMPARE(onlyVisible("channelIcon", row(QStringLiteral("#hiking")))->property("name").toString(), QStringLiteral("tag"));
        QCOMPARE(onlyVisible("channelIcon", row(QStringLiteral("Family")))->property("name").toString(), QStringLiteral("lock"));
        QTRY_VERIFY(home()->anyUnreadChannels());
        QCOMPARE(textOf(onlyVisible("searchField")), QString());
        QCOMPARE(onlyVisible("searchField")->property("placeholderText").toString(), QStringLiteral("Search 4 Channels..."));
        QVERIFY(!onlyVisible("filterBadge"));
        saveScreenshot(QStringLiteral("home-channels.png"));

        // Reading one channel leaves the dot on for the other; reading both turns it off.
        const auto database = DatabaseManager::database();
        await(database->updateChannelMessagesReadState(Constants::publicChannelSecret()));
        QTRY_VERIFY(!onlyVisible("channelBadge", row(QStringLiteral("Public"))));
        QVERIFY(home()->anyUnreadChannels());
        await(database->updateChannelMessagesReadState(QByteArray(16, '\x32')));
        QTRY_VERIFY(!home()->anyUnreadChannels());
        // The dot and the rows' badges count separately; the badge follows in its own time.
        QTRY_COMPARE(visibleItems("channelBadge").size(), 0);

        // The order menu: Latest Messages, stored; the public channel stays on top.
        click(onlyVisible("channelsOrderMenu"));
        QTRY_COMPARE(visibleItems("filterEntry_radio").size(), 2);
        click(visibleItems("filterEntry_radio").at(1));
        QTRY_COMPARE(rowNames(), (QStringList{"Public", "Family", "Search & Rescue", "#hiking"}));
        QTRY_COMPARE(await(PreferenceReads::strict(Preferences::orderChannelsBy())), std::optional<QString>(QStringLiteral("latest-messages")));
        QVERIFY(!onlyVisible("filterBadge"));

        // A hashtag channel's name follows from its key: its menu has no "Rename".
        click(onlyVisible("channelMenu", row(QStringLiteral("#hiking"))));
        QTRY_COMPARE(menuEntryTitles(), (QStringList{"Share", "Remove Channel", "Notifications"}));
        QTest::keyClick(m_window, Qt::Key_Escape);
        QTRY_VERIFY(visibleItems("menuEntry").isEmpty());

        // The row menu: removing the channel, after asking, then its notifications.
        click(onlyVisible("channelMenu", row(QStringLiteral("Search & Rescue"))));
        QTRY_COMPARE(menuEntryTitles(), (QStringList{"Share", "Rename", "Remove Channel", "Notifications"}));
        click(menuEntry(QStringLiteral("Remove Channel")));
        auto *dialogs = DialogHost::instance();
        QTRY_VERIFY(dialogs->confirmVisible());
        QCOMPARE(dialogs->confirmTitle(), QStringLiteral("Remove Channel"));
        dialogs->answerConfirm(true);
        QTRY_COMPARE(rowNames(), (QStringList{"Public", "Family", "#hiking"}));
        QCOMPARE(onlyVisible("searchField")->property("placeholderText").toString(), QStringLiteral("Search 3 Channels..."));
    }

    void searchClearsFromTheEmptyState()
    {
        m_radio->channels = {{.channelIdx = 0, .name = QStringLiteral("Public"), .secret = Constants::publicChannelSecret()},
                             {.channelIdx = 1, .name = QStringLiteral("Zeta"), .secret = QByteArray(16, '\x31')}};
        connectRadio();
        showChannelsTab();
        QTRY_COMPARE_WITH_TIMEOUT(rowNames(), (QStringList{"Public", "Zeta"}), 20000);
        QQuickItem *field = onlyVisible("searchField");
        field->setProperty("text", QStringLiteral("zet"));
        QTRY_COMPARE(rowNames(), QStringList{"Zeta"});
        QCOMPARE(home()->channelsSearchText(), QStringLiteral("zet"));
        field->setProperty("text", QStringLiteral("xyz"));
        QTRY_COMPARE(textOf(onlyVisible("emptyStateTitle", onlyVisible("channelsTab"))), QStringLiteral("No Results"));
        QQuickItem *clear = onlyVisible("emptyStateButton", onlyVisible("channelsTab"));
        QCOMPARE(textOf(clear), QStringLiteral("Clear Search"));
        click(clear);
        QTRY_COMPARE(rowNames(), (QStringList{"Public", "Zeta"}));
        QCOMPARE(textOf(field), QString());
        QCOMPARE(home()->channelsSearchText(), QString());
    }

    void scrollToTopBringsTheFirstRowBack()
    {
        m_radio->setChannelSlots(16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
        connectRadio();
        showChannelsTab();
        QQuickItem *list = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((list = onlyVisible("channelsList")), 20000);
        QTRY_VERIFY(list->property("contentHeight").toReal() > list->height());
        list->setProperty("contentY", list->property("originY").toReal() + 300);
        QMetaObject::invokeMethod(onlyVisible("channelsTab"), "scrollToTop");
        QTRY_COMPARE(list->property("contentY").toReal(), list->property("originY").toReal());
    }

    void pullingRunsTheChannelSync_data()
    {
        QTest::addColumn<QList<int>>("usedSlots");
        QTest::addColumn<QString>("pulled");
        QTest::newRow("the list") << QList<int>{0, 1, 2} << "channelsList";
        QTest::newRow("the No Channels state") << QList<int>{} << "channelsEmptyState";
    }

    void pullingRunsTheChannelSync()
    {
        QFETCH(QList<int>, usedSlots);
        QFETCH(QString, pulled);
        m_radio->setChannelSlots(4, usedSlots);
        connectRadio();
        showChannelsTab();
        QQuickItem *target = nullptr;
        // The rows are made first (a loaded machine makes them slowly); a pull while a sync runs
        // asks for nothing.
        QTRY_VERIFY_WITH_TIMEOUT((target = onlyVisible(pulled.toLatin1().constData())), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(visibleItems("channelRow").size(), usedSlots.size(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!home()->isSyncingChannels(), 20000);
        QSignalSpy pulls(onlyVisible("channelsPullToRefresh"), SIGNAL(refresh()));
        const auto slotReads = [this] {
            int reads = 0;
            for (const QByteArray &command : std::as_const(m_radio->commands))
                reads += command.at(0) == char(Constants::commandCodes.getChannel);
            return reads;
        };
        const int before = slotReads();
        WindowProbe::pullDown(m_window, target);
        QCOMPARE(pulls.count(), 1);
        // The radio is asked for every slot again, and then the slot after the last.
        QTRY_COMPARE(slotReads(), before + 5);
        QTRY_VERIFY(!home()->isSyncingChannels());
    }
};

QTEST_MAIN(ChannelsViewTest)
#include "tst_channels_view.moc"
