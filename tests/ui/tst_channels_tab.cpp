#include "fake_connection.h"
#include "fake_radio.h"
#include "fake_radio_stock.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/constants.h"
#include "radio/utils/channel_util.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "store/manager/database_manager.h"
#include "ui/host/dialog_host.h"
#include "ui/screens/main/channel_list_item_state.h"
#include "ui/screens/main/channels_tab_state.h"
#include "ui/screens/main/main_screen_state.h"

#include <QSignalSpy>

namespace {
const QByteArray hashtagSecret = HexUtil::hexToBytes(ChannelUtil::getHashtagChannelKey(QStringLiteral("#mesh")));

/**
 * A channel from a short form: "*" before the name gives it the public channel's secret, "@" and a
 * number after it a last-message time.
 */
Channel channelFrom(const QString &form, int index)
{
    Channel channel;
    channel.id = index + 1;
    channel.channelIdx = index;
    QString name = form;
    const qsizetype at = name.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        channel.lastMessageSentOrReceivedAt = name.mid(at + 1).toLongLong();
        name.truncate(at);
    }
    if (name.startsWith(QLatin1Char('*'))) {
        channel.secret = Constants::publicChannelSecret();
        name.remove(0, 1);
    } else {
        channel.secret = QByteArray(16, char(0x40 + index));
    }
    channel.name = name;
    return channel;
}

QStringList namesOf(const QList<Channel> &channels)
{
    QStringList names;
    for (const Channel &channel : channels)
        names << channel.name;
    return names;
}

ChannelInfoResponse slot(int index, const QString &name, const QByteArray &secret)
{
    return {.channelIdx = index, .name = name, .secret = secret};
}

ChannelMessageRecvResponse received(const QString &text)
{
    ChannelMessageRecvResponse m;
    m.pathLen = 255;
    m.txtType = 0;
    m.senderTimestamp = 1700000000;
    m.text = text;
    return m;
}
} // namespace

// The Channels tab's shown list and empty states, and the rows' unread counts against a real database.
class ChannelsTabTest : public TestBase
{
    Q_OBJECT

    std::unique_ptr<ConnectionManager> m_connections;
    std::unique_ptr<RequestManager> m_requests;
    std::unique_ptr<FakeRadio> m_radio;
    std::unique_ptr<FakeConnection> m_link;
    qint64 m_now = 1'700'000'000'000;

    std::shared_ptr<Database> database() const { return DatabaseManager::database(); }

    SelfInfoResponse identity(char keyByte) const
    {
        SelfInfoResponse self = m_radio->self;
        self.publicKey = QByteArray(32, keyByte);
        return self;
    }
    QByteArray ownKey() const { return m_connections->currentSelfInfo()->publicKey; }

    // Opens the identity's database as a connection's start-up would, with these channel slotRows.
    QList<Channel> openDatabase(char keyByte, const QList<ChannelInfoResponse> &slotRows)
    {
        await(m_connections->setCurrentSelfInfo(identity(keyByte), true));
        await(database()->waitUntilReady());
        await(database()->upsertChannels(slotRows));
        return await(database()->getChannels());
    }

    void receive(const Channel &channel, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            await(database()->insertIncomingChannelMessage(channel, received(QStringLiteral("Bob: hi %1").arg(i))));
    }
    void sendOwn(const Channel &channel)
    {
        await(database()->insertOutgoingChannelMessage(ownKey(), channel.secret, m_now / 1000, QStringLiteral("mine")));
    }

    // Connects the fake radio and waits for the home screen's whole start-up.
    void connectRadio(MainScreenState &home)
    {
        m_link->responder = m_radio->responder();
        m_connections->setCurrentConnection(m_link.get());
        QTRY_VERIFY(home.hasSelfInfo());
        await(home.waitForStartUps());
    }

protected:
    void setUp() override
    {
        // Real radio time-outs: on a loaded machine a scaled one turns a slow answer into a failure.
        Clock::setTimeoutScale(1.0);
        Clock::setSource([this] { return m_now; });
        DialogHost::setInstance(new DialogHost(this));
        m_connections = std::make_unique<ConnectionManager>();
        ConnectionManager::setInstance(m_connections.get());
        m_requests = std::make_unique<RequestManager>();
        RequestManager::setInstance(m_requests.get());
        m_radio = std::make_unique<FakeRadio>();
        m_link = std::make_unique<FakeConnection>();
    }

    void tearDown() override
    {
        m_connections->setCurrentConnection(nullptr);
        await(DatabaseManager::shutdown());
        RequestManager::setInstance(nullptr);
        ConnectionManager::setInstance(nullptr);
        m_link.reset();
        m_requests.reset();
        m_connections.reset();
        Clock::setSource({});
        DialogHost::setInstance(nullptr);
    }

private Q_SLOTS:
    void shownList_data()
    {
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("a-z puts the public channel first")
            << QStringList{"Zeta", "alpha", "*Public"} << "a-z" << "" << QStringList{"Public", "alpha", "Zeta"};
        QTest::newRow("public goes by its secret, not its name")
            << QStringList{"Public", "*Zeta", "alpha"} << "a-z" << "" << QStringList{"Zeta", "alpha", "Public"};
        QTest::newRow("latest messages: public still first, silent channels last")
            << QStringList{"alpha", "*Public@100", "Zeta@300", "beta@200", "gamma"} << "latest-messages" << ""
            << QStringList{"Public", "Zeta", "beta", "alpha", "gamma"};
        QTest::newRow("an unknown order keeps the slotRows' order")
            << QStringList{"Zeta", "alpha", "*Public"} << "by-colour" << "" << QStringList{"Public", "Zeta", "alpha"};
        QTest::newRow("search hides a public channel that does not match")
            << QStringList{"Zeta", "alpha", "*Public"} << "a-z" << "zet" << QStringList{"Zeta"};
        QTest::newRow("search ignores case")
            << QStringList{"Zeta", "alpha", "*Public", "Republic"} << "a-z" << "PUB"
            << QStringList{"Public", "Republic"};
        QTest::newRow("nothing matches") << QStringList{"Zeta", "*Public"} << "a-z" << "xyz" << QStringList{};
    }

    void shownList()
    {
        QFETCH(QStringList, channels);
        QFETCH(QString, order);
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        QList<Channel> rows;
        for (int i = 0; i < channels.size(); ++i)
            rows << channelFrom(channels.at(i), i);
        QCOMPARE(namesOf(ChannelsTabState::searchChannels(rows, order, search)), shown);
    }

    void theTabFollowsTheHomeScreen()
    {
        MainScreenState home;
        ChannelsTabState tab;
        tab.setHome(&home);
        // No radio and nothing stored: only the hint to connect.
        QCOMPARE(tab.emptyState(), ChannelsTabState::EmptyState::notConnected);
        QCOMPARE(tab.emptyTitle(), QStringLiteral("Not Connected"));
        QCOMPARE(tab.emptyMessage(), QStringLiteral("Connect a Quorvane device to continue."));
        QCOMPARE(tab.emptyActionLabel(), QString());
        QVERIFY(!tab.showSearchBar());

        m_radio->channels = {slot(0, QStringLiteral("Zeta"), QByteArray(16, '\x21'))};
        connectRadio(home);
        QTRY_COMPARE(tab.shownChannels()->rowCount(), 1);
        QCOMPARE(tab.emptyState(), ChannelsTabState::EmptyState::none);
        QVERIFY(tab.showSearchBar());
        QCOMPARE(tab.searchLabel(), QStringLiteral("Search 1 Channel..."));

        // A search that finds nothing offers to clear it; the label still counts every channel.
        home.setChannelsSearchText(QStringLiteral("alp"));
        QCOMPARE(tab.shownChannels()->rowCount(), 0);
        QCOMPARE(tab.emptyState(), ChannelsTabState::EmptyState::noResults);
        QCOMPARE(tab.emptyTitle(), QStringLiteral("No Results"));
        QCOMPARE(tab.emptyMessage(), QStringLiteral("No channels match your search."));
        QCOMPARE(tab.emptyActionLabel(), QStringLiteral("Clear Search"));
        QCOMPARE(tab.searchLabel(), QStringLiteral("Search 1 Channel..."));

        // The next channel appears in the shown list as soon as the database has it.
        await(database()->upsertChannel(slot(1, QStringLiteral("alpha"), QByteArray(16, '\x22'))));
        QTRY_COMPARE(tab.shownChannels()->rowCount(), 1);
        QCOMPARE(tab.searchLabel(), QStringLiteral("Search 2 Channels..."));
        QCOMPARE(tab.shownChannels()->channels().first().name, QStringLiteral("alpha"));
        home.setChannelsSearchText(QString());
        QCOMPARE(namesOf(tab.shownChannels()->channels()), (QStringList{"alpha", "Zeta"}));
        await(database()->updateChannelLastMessageSentOrReceivedAt(QByteArray(16, '\x21')));
        home.setChannelsOrder(QStringLiteral("latest-messages"));
        QTRY_VERIFY(home.channels().first().lastMessageSentOrReceivedAt.has_value());
        QCOMPARE(namesOf(tab.shownChannels()->channels()), (QStringList{"Zeta", "alpha"}));

        // Without the radio the stored rows stay listed; a search with no match reads Not Connected.
        m_connections->setCurrentConnection(nullptr);
        QTRY_VERIFY(!home.isConnected());
        QCOMPARE(tab.shownChannels()->rowCount(), 2);
        home.setChannelsSearchText(QStringLiteral("xyz"));
        QCOMPARE(tab.emptyState(), ChannelsTabState::EmptyState::notConnected);
        QVERIFY(tab.showSearchBar());
    }

    // README "Trying it without a radio": the fake radio's slots are the public channel and a hashtag
    // channel, so joining the public channel finds the one it has.
    void theTryingRadioListsItsPublicChannelFirst()
    {
        FakeRadioStock::stockRadio(*m_radio);
        MainScreenState home;
        ChannelsTabState tab;
        tab.setHome(&home);
        connectRadio(home);
        QTRY_COMPARE(tab.shownChannels()->rowCount(), 2);
        const QList<Channel> shown = tab.shownChannels()->channels();
        QCOMPARE(namesOf(shown), (QStringList{"Public", "#test"}));
        QCOMPARE(ChannelUtil::getChannelIcon(shown[0].name, shown[0].secret), ChannelUtil::ChannelIcon::sensors);
        QCOMPARE(ChannelUtil::getChannelIcon(shown[1].name, shown[1].secret), ChannelUtil::ChannelIcon::tag);
        const std::optional<Channel> joined = await(database()->getChannelBySecret(Constants::publicChannelSecret()));
        QVERIFY(joined);
        QCOMPARE(joined->channelIdx, 0);
    }

    // A connected radio's empty list means "no channels" only once the file's channels have been read.
    void theEmptyStateWaitsForTheFirstRead_data()
    {
        QTest::addColumn<bool>("databaseOpen");
        QTest::addColumn<bool>("radioAnswers");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<ChannelsTabState::EmptyState>("state");
        QTest::newRow("before the first read") << true << false << false << ChannelsTabState::EmptyState::none;
        QTest::newRow("after an empty read") << true << true << true << ChannelsTabState::EmptyState::noChannels;
        QTest::newRow("without a database") << false << false << true << ChannelsTabState::EmptyState::noChannels;
    }
    void theEmptyStateWaitsForTheFirstRead()
    {
        QFETCH(bool, databaseOpen);
        QFETCH(bool, radioAnswers);
        QFETCH(bool, loaded);
        QFETCH(ChannelsTabState::EmptyState, state);
        m_radio->setChannelSlots(4, {});
        if (databaseOpen)
            await(m_connections->setCurrentSelfInfo(m_radio->self, true));
        MainScreenState home;
        ChannelsTabState tab;
        tab.setHome(&home);
        if (radioAnswers) {
            connectRadio(home);
        } else {
            // A silent radio holds the start-up at its first question, after it has cleared the lists.
            m_connections->setCurrentConnection(m_link.get());
            QTRY_VERIFY(!m_link->written.isEmpty());
        }
        QVERIFY(home.isConnected());
        QCOMPARE(tab.shownChannels()->loaded(), loaded);
        QCOMPARE(tab.emptyState(), state);
        // The held start-up ends here, before its screen state does.
        if (!radioAnswers)
            m_link->dropLink();
    }

    void aRadioWithOnlyUnusedSlotsHasNoChannels()
    {
        m_radio->setChannelSlots(4, {});
        MainScreenState home;
        ChannelsTabState tab;
        tab.setHome(&home);
        connectRadio(home);
        QTRY_VERIFY(home.isConnected());
        QCOMPARE(await(database()->getChannels()).size(), 4);
        QCOMPARE(home.channelCount(), 0);
        QCOMPARE(tab.emptyState(), ChannelsTabState::EmptyState::noChannels);
        QCOMPARE(tab.emptyTitle(), QStringLiteral("No Channels"));
        QCOMPARE(tab.emptyMessage(), QStringLiteral("Add a channel to send broadcast messages."));
        QVERIFY(!tab.showSearchBar());
    }

    void theModelKeepsRowsOfChannelsThatStay()
    {
        ChannelListModel model;
        QList<Channel> rows{channelFrom(QStringLiteral("a"), 0), channelFrom(QStringLiteral("b"), 1),
                            channelFrom(QStringLiteral("c"), 2)};
        model.setChannels(rows);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // c moves to the front with a new name, a goes, d comes.
        Channel renamed = rows.at(2);
        renamed.name = QStringLiteral("c2");
        model.setChannels({renamed, rows.at(1), channelFrom(QStringLiteral("d"), 3)});
        QCOMPARE(namesOf(model.channels()), (QStringList{"c2", "b", "d"}));
        QCOMPARE(reset.size(), 0);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(moved.size(), 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(model.data(model.index(0), ChannelListModel::ChannelIndexRole).toInt(), 2);
    }

    void rowTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("secret");
        QTest::addColumn<QString>("icon");
        QTest::newRow("public") << "Public" << Constants::publicChannelSecret() << "sensors";
        QTest::newRow("hashtag") << "#mesh" << hashtagSecret << "tag";
        QTest::newRow("hashtag name with another secret") << "#mesh" << QByteArray(16, '\x33') << "lock";
        QTest::newRow("private") << "Friends" << QByteArray(16, '\x33') << "lock";
    }

    void rowTexts()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, secret);
        QFETCH(QString, icon);
        ChannelListItemState row;
        Channel channel;
        channel.name = name;
        channel.secret = secret;
        row.setChannel(channel);
        QCOMPARE(row.iconName(), icon);
        QCOMPARE(row.name(), name);
        QCOMPARE(row.subtitle(), QStringLiteral("No messages received"));
        QCOMPARE(row.unreadCount(), 0);
        channel.lastMessageSentOrReceivedAt = m_now - 60'000;
        channel.name = name + QStringLiteral(" 2");
        row.setChannel(channel);
        QCOMPARE(row.name(), name + QStringLiteral(" 2"));
        QVERIFY(row.subtitle() != QStringLiteral("No messages received"));
        QVERIFY(!row.subtitle().isEmpty());
    }

    void unreadCount_data()
    {
        // r: a received message now; o: an own message now; read: the channel read now; +: 1 ms later.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("count");
        QTest::newRow("never read: every received message") << QStringList{"r", "+", "r", "+", "r"} << 3;
        QTest::newRow("own messages are not counted") << QStringList{"o", "r", "o"} << 1;
        QTest::newRow("only own messages") << QStringList{"o", "o"} << 0;
        QTest::newRow("at exactly the last read time: not counted") << QStringList{"r", "read"} << 0;
        QTest::newRow("after the last read time: counted") << QStringList{"r", "read", "+", "r", "o", "r"} << 2;
        QTest::newRow("read after everything") << QStringList{"r", "+", "r", "+", "read"} << 0;
    }

    void unreadCount()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, count);
        const QList<Channel> channels = openDatabase('\x77', {slot(0, QStringLiteral("Friends"), QByteArray(16, '\x33')),
                                                              slot(1, QStringLiteral("Other"), QByteArray(16, '\x44'))});
        const Channel friends = channels.at(0);
        receive(channels.at(1), 2);   // another channel's messages never count here
        for (const QString &step : steps) {
            if (step == QLatin1String("r"))
                receive(friends);
            else if (step == QLatin1String("o"))
                sendOwn(friends);
            else if (step == QLatin1String("read"))
                await(database()->updateChannelMessagesReadState(friends.secret));
            else
                m_now += 1;
        }
        ChannelListItemState row;
        QSignalSpy reports(&row, &ChannelListItemState::unreadCountChanged);
        row.setChannel(friends);
        // A second row created after it reports only once its first has had every answer.
        ChannelListItemState later;
        QSignalSpy laterReports(&later, &ChannelListItemState::unreadCountChanged);
        later.setChannel(channels.at(1));
        QTRY_COMPARE(laterReports.size(), 1);
        QCOMPARE(row.unreadCount(), count);
        // Both watches answer with the same count, which is reported once (a count of 0 never).
        QCOMPARE(reports.size(), count > 0 ? 1 : 0);
        if (count > 0)
            QCOMPARE(reports.first().first().toInt(), count);
    }

    void theCountFollowsMessagesAndReading()
    {
        const Channel friends = openDatabase('\x77', {slot(0, QStringLiteral("Friends"), QByteArray(16, '\x33'))}).first();
        ChannelListItemState row;
        QSignalSpy reports(&row, &ChannelListItemState::unreadCountChanged);
        row.setChannel(friends);
        receive(friends);
        QTRY_COMPARE(row.unreadCount(), 1);
        receive(friends);
        QTRY_COMPARE(row.unreadCount(), 2);
        m_now += 10;
        await(database()->updateChannelMessagesReadState(friends.secret));
        QTRY_COMPARE(row.unreadCount(), 0);
        // An own message changes the messages but not the count: nothing is reported for it.
        m_now += 10;
        sendOwn(friends);
        m_now += 10;
        receive(friends);
        QTRY_COMPARE(row.unreadCount(), 1);
        QList<int> counts;
        for (const QList<QVariant> &report : std::as_const(reports))
            counts << report.first().toInt();
        QCOMPARE(counts, (QList<int>{1, 2, 0, 1}));
    }

    void aClosedRowCountsNoMore()
    {
        const Channel friends = openDatabase('\x77', {slot(0, QStringLiteral("Friends"), QByteArray(16, '\x33'))}).first();
        receive(friends);
        ChannelListItemState closing;
        QSignalSpy closingReports(&closing, &ChannelListItemState::unreadCountChanged);
        closing.setChannel(friends);
        ChannelListItemState open;
        open.setChannel(friends);
        QTRY_COMPARE(open.unreadCount(), 1);
        QTRY_COMPARE(closingReports.size(), 1);

        closing.close();
        receive(friends);
        QTRY_COMPARE(open.unreadCount(), 2);
        receive(friends);
        QTRY_COMPARE(open.unreadCount(), 3);
        QCOMPARE(closing.unreadCount(), 1);
        QCOMPARE(closingReports.size(), 1);
    }

    void aNewDatabaseIsWatchedInstead()
    {
        const QList<ChannelInfoResponse> slotRows{slot(0, QStringLiteral("Friends"), QByteArray(16, '\x33'))};
        const Channel friends = openDatabase('\x77', slotRows).first();
        receive(friends);
        ChannelListItemState row;
        QSignalSpy reports(&row, &ChannelListItemState::unreadCountChanged);
        row.setChannel(friends);
        QTRY_COMPARE(row.unreadCount(), 1);

        // Another radio: its database holds no messages of the channel yet.
        const Channel again = openDatabase('\x78', slotRows).first();
        QTRY_COMPARE(row.unreadCount(), 0);
        QCOMPARE(reports.size(), 2);
        QCOMPARE(reports.at(1).first().toInt(), 0);
        receive(again);
        QTRY_COMPARE(row.unreadCount(), 1);
        QCOMPARE(reports.size(), 3);
    }

    void aSlotRewrittenWithAnotherSecretIsCountedAnew()
    {
        const QByteArray otherSecret(16, '\x44');
        const Channel friends = openDatabase('\x77', {slot(0, QStringLiteral("Friends"), QByteArray(16, '\x33'))}).first();
        receive(friends);
        ChannelListItemState row;
        row.setChannel(friends);
        QTRY_COMPARE(row.unreadCount(), 1);

        // The slot now holds another channel; the row keyed by its index shows it.
        await(database()->upsertChannels({slot(0, QStringLiteral("Club"), otherSecret)}));
        const Channel club = await(database()->getChannels()).first();
        QCOMPARE(club.secret, otherSecret);
        row.setChannel(club);
        QTRY_COMPARE(row.unreadCount(), 0);
        receive(club, 2);
        QTRY_COMPARE(row.unreadCount(), 2);
        // The old channel's messages no longer move it.
        receive(friends);
        // The row's watch has delivered what that write changed before two later reads come back.
        await(database()->getChannels());
        await(database()->getChannels());
        QCOMPARE(row.unreadCount(), 2);
    }
};

QTEST_MAIN(ChannelsTabTest)
#include "tst_channels_tab.moc"
