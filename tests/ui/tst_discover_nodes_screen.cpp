/*
 * Drives a DiscoverNodesScreenState against a fake radio in the same process and checks what it
 * sends, lists and shows. Requests go out through discoverNodes(), and answers come back as
 * control data frames, injected by the test or pushed by the fake. The state is created inside
 * each test, after setUp() has installed the radio, because its constructor registers a listener
 * on the current connection. A test that injects answers calls watchPushes() after creating the
 * state, then answer(), which returns once the frame has been through the listeners. Time-bound
 * tests shrink the shared clock scale, and tearDown() restores it.
 */
#include "fake_radio.h"
#include "in_process_radio.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/constants.h"
#include "radio/io/buffer_writer.h"
#include "radio/utils/clock.h"
#include "store/manager/database_manager.h"
#include "ui/screens/tools/discover_nodes_screen_state.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

namespace {
// The bytes count up from first, so both ends can be recognised in a label: keyOf(0xA0) runs from
// a0 to bf, and keyOf(0xA0, 8) stops at a7. A length of 0 gives an empty key.
QByteArray keyOf(int first, int length = 32)
{
    QByteArray key;
    for (int i = 0; i < length; ++i)
        key.append(char(first + i));
    return key;
}

/** A discovery answer's payload: kind byte, request SNR in quarter dB, tag, key bytes. */
QByteArray replyOf(int kind, int snrQuarters, uint32_t tag, const QByteArray &key)
{
    // The mask turns a negative SNR into its two's complement byte: -20 is sent as 0xEC, which
    // read back as int8_t is -20 again, or -5.0 dB after the division by 4. The header takes 6
    // bytes, so the key starts at offset 6.
    return BufferWriter().writeByte(kind).writeByte(snrQuarters & 0xFF).writeUInt32LE(tag).writeBytes(key).toBytes();
}

QString rowValue(DiscoverNodesScreenState &state, int row, const char *role)
{
    return state.rows()->valueAt(row, QString::fromLatin1(role)).toString();
}
} // namespace

/**
 * The node discovery tool's state: the request bytes, which answers are listed, names and labels, the
 * 30 s of each request (and only its own), adding, clearing and the firmware check.
 */
class DiscoverNodesScreenTest : public TestBase
{
    Q_OBJECT

    std::unique_ptr<InProcessRadio> m_radio;

    static DialogHost *dialogs() { return DialogHost::instance(); }
    FakeRadio &radio() { return *m_radio->radio; }
    /** Pushes from the radio reach the link, as over a transport. */
    void plugPushes() { connect(m_radio->radio.get(), &FakeRadio::pushed, m_radio->link.get(), &FakeConnection::inject); }
    // Runs one request until its task is done, whether the radio accepted or refused it, and
    // checks that exactly one command went out. It needs a connected radio, since without one no
    // command is counted.
    void discover(DiscoverNodesScreenState &state, int type)
    {
        // The count is cumulative over the test, and some tests make two requests, so the check
        // compares with the count taken just before.
        const int before = m_radio->commandsOf(Constants::commandCodes.sendControlData);
        auto sending = probe(state.discoverNodes(type));
        QTRY_VERIFY(sending->done);
        QCOMPARE(m_radio->commandsOf(Constants::commandCodes.sendControlData), before + 1);
    }
    /** The answer reaches the state: a listener registered after the state's has had it too. */
    void answer(const QByteArray &payload, int heardQuarters = 8)
    {
        // Waiting for the count also works for frames the state ignores, so a result count of 0
        // afterwards means the answer was dropped, not that it is still on its way.
        const int before = m_seen;
        m_radio->link->inject(FakeRadio::controlDataFrame(heardQuarters, payload));
        QTRY_COMPARE(m_seen, before + 1);
    }
    // Call this after the state has been constructed. Registered earlier, this listener would be
    // counted before the state had handled the frame, and the checks after answer() could run too
    // soon.
    void watchPushes()
    {
        m_seen = 0;
        m_radio->link->on<ControlDataPush>(Constants::pushCodes.controlData, [this](const ControlDataPush &) { ++m_seen; });
    }
    // Counts all control data pushes on the link, listed or not, since the last watchPushes().
    int m_seen = 0;

protected:
    void setUp() override
    {
        m_radio = std::make_unique<InProcessRadio>();
        // Version 8 is the lower bound the firmware test expects to be supported; with 7 the tool
        // is refused. The other tests rely on this value.
        radio().device.firmwareProtocolVersion = 8;
        m_radio->install(this);
    }
    void tearDown() override
    {
        // The scale is static and would outlive the test. Resetting it here also covers a test
        // that returned early on a failed check.
        Clock::setTimeoutScale(1);
        m_radio->uninstall();
        m_radio.reset();
    }

private Q_SLOTS:
    // The mask has the bit of the requested type set: type 2 gives 1 << 2 = 0x04, type 4 gives 1
    // << 4 = 0x10.
    void theRequestAsksForOneTypeWithItsTag_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("mask");
        QTest::newRow("repeaters") << 2 << 0x04;
        QTest::newRow("sensors") << 4 << 0x10;
    }
    void theRequestAsksForOneTypeWithItsTag()
    {
        QFETCH(int, type);
        QFETCH(int, mask);
        DiscoverNodesScreenState state;
        discover(state, type);
        const QByteArray sent = radio().commands.last();
        // The whole frame is 7 bytes: command, 0x80, mask, then the four tag bytes with the lowest
        // first. The tag is read from the state because each request carries its own.
        QCOMPARE(sent, BufferWriter().writeByte(55).writeByte(0x80).writeByte(mask).writeUInt32LE(state.tag()).toBytes());
        QVERIFY(state.isDiscovering());
        // A count of 0 takes the plural; the singular form for one result is checked where an
        // answer arrives.
        QCOMPARE(state.bannerText(), QStringLiteral("0 %1 Discovered").arg(type == 2 ? "Repeaters" : "Sensors"));
        QCOMPARE(state.emptyTitle(), QStringLiteral("Discovering %1").arg(type == 2 ? "Repeaters" : "Sensors"));
    }
    // The high half of the kind byte must be 9 for the payload to be listed, and the low half is
    // the node type: 0x92 is a repeater, 0x94 a sensor, while 0x82 is ignored.
    void onlyAnswersToTheCurrentTagAreListed_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<bool>("listed");
        const QByteArray key = keyOf(0xA0);
        QTest::newRow("repeater, -20 quarters") << replyOf(0x92, -20, 0, key) << true;
        // Six bytes are the shortest payload that is listed: the header is complete and the key is
        // empty.
        QTest::newRow("no key bytes at all") << replyOf(0x94, 4, 0, {}) << true;
        QTest::newRow("another tag") << replyOf(0x92, -20, 1, key) << false;
        QTest::newRow("another control type") << replyOf(0x82, -20, 0, key) << false;
        // Five bytes leave three of the tag's four. They are all zero like the expected tag, so it
        // is the length that must rule this one out.
        QTest::newRow("cut inside the tag") << replyOf(0x92, -20, 0, {}).left(5) << false;
        QTest::newRow("kind byte only") << QByteArray(1, char(0x92)) << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void onlyAnswersToTheCurrentTagAreListed()
    {
        QFETCH(QByteArray, payload);
        QFETCH(bool, listed);
        // Before any request the expected tag is 0.
        DiscoverNodesScreenState state;
        watchPushes();
        // The -9 travels outside the payload, as the SNR at which this radio heard the answer: -9
        // / 4 = -2.25 dB, checked below as replySnr.
        answer(payload, -9);
        QCOMPARE(state.resultCount(), listed ? 1 : 0);
        if (!listed)
            return;
        const DiscoveredNode node = state.results().first();
        QCOMPARE(node.contactType, payload.at(0) & 0x0F);
        QCOMPARE(node.keyBytes, payload.mid(6));
        // The cast restores the sign: 0xEC becomes -20 and so -5.0, while the row with 4 gives
        // 1.0.
        QCOMPARE(node.requestSnr, double(int8_t(payload.at(1))) / 4);
        QCOMPARE(node.replySnr, -2.25);
    }

    void anAnswerNamesItsNodeAndItsSnrs()
    {
        DiscoverNodesScreenState state;
        watchPushes();
        discover(state, 2);
        // -20 quarters make the -5.0 dB of the request and 28 quarters the 7.0 dB of the reply.
        // The two use different values and signs, so swapping them would show.
        answer(replyOf(0x92, -20, state.tag(), keyOf(0xA0)), 28);
        QCOMPARE(rowValue(state, 0, "rowTitle"), QStringLiteral("Repeater a0a1"));
        QCOMPARE(rowValue(state, 0, "keyText"), QStringLiteral("<a0a1a2a3...bcbdbebf>"));
        QCOMPARE(rowValue(state, 0, "requestSnrText"), QStringLiteral("↑ -5.0dB"));
        QCOMPARE(rowValue(state, 0, "replySnrText"), QStringLiteral("↓ 7.0dB"));
        QCOMPARE(state.bannerText(), QStringLiteral("1 Repeater Discovered"));
        QCOMPARE(state.rows()->valueAt(0, QStringLiteral("added")).toBool(), false);
    }

    // A title takes the type's name and up to two key bytes. The key text joins the first four and
    // the last four bytes, which at 4 bytes are the same ones; with 3 or fewer the key is written
    // whole. Types 1 and 9 get a fixed title that ignores the key.
    void keysOfEveryLengthHaveAText_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("keyText");
        QTest::newRow("full repeater key") << 2 << 32 << "Repeater a0a1" << "<a0a1a2a3...bcbdbebf>";
        QTest::newRow("8-byte sensor prefix") << 4 << 8 << "Sensor a0a1" << "<a0a1a2a3...a4a5a6a7>";
        QTest::newRow("4 bytes: both ends are the same bytes") << 3 << 4 << "Room Server a0a1" << "<a0a1a2a3...a0a1a2a3>";
        QTest::newRow("3 bytes shown whole") << 2 << 3 << "Repeater a0a1" << "<a0a1a2>";
        QTest::newRow("1 byte") << 2 << 1 << "Repeater a0" << "<a0>";
        QTest::newRow("no key") << 4 << 0 << "Sensor " << "<>";
        QTest::newRow("chat node") << 1 << 32 << "Unknown Contact" << "<a0a1a2a3...bcbdbebf>";
        QTest::newRow("other type") << 9 << 32 << "Unknown Node" << "<a0a1a2a3...bcbdbebf>";
    }
    void keysOfEveryLengthHaveAText()
    {
        QFETCH(int, type);
        QFETCH(int, length);
        QFETCH(QString, title);
        QFETCH(QString, keyText);
        const DiscoveredNode node{type, keyOf(0xA0, length), 0, 0};
        QCOMPARE(DiscoverNodesScreenState::getUnknownContactLabel(node), title);
        QCOMPARE(DiscoverNodesScreenState::keyText(node.keyBytes), keyText);
    }

    // A contact's custom name comes before its advert name, and both before the label made from
    // type and key. A node that was merely heard lends its name but does not count as added. With
    // 8 of the 32 key bytes the lookup finds nothing, so even a renamed contact shows as "Repeater
    // 1112".
    void storedNamesWinOverTheUnknownLabel_data()
    {
        QTest::addColumn<bool>("asContact");
        QTest::addColumn<bool>("withCustomName");
        QTest::addColumn<int>("answeredLength");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("added");
        QTest::newRow("contact's custom name") << true << true << 32 << "My Hill" << true;
        QTest::newRow("contact's advert name") << true << false << 32 << "Hilltop Repeater" << true;
        QTest::newRow("heard node's advert name") << false << false << 32 << "Hilltop Repeater" << false;
        QTest::newRow("a prefix never matches") << true << true << 8 << "Repeater 1112" << false;
    }
    void storedNamesWinOverTheUnknownLabel()
    {
        QFETCH(bool, asContact);
        QFETCH(bool, withCustomName);
        QFETCH(int, answeredLength);
        QFETCH(QString, title);
        QFETCH(bool, added);
        const FakeRadio::RemoteNode node = FakeRadio::repeaterNode();
        const ContactResponse record = FakeRadio::contactOf(node, node.name, 0, 0);
        if (asContact) {
            // The record is stored before the state exists, so it is already there when the answer
            // is listed.
            await(InProcessRadio::db().upsertContacts({record}));
            if (withCustomName)
                await(InProcessRadio::db().renameContact(QStringLiteral("My Hill"), record.publicKey));
        } else {
            await(InProcessRadio::db().upsertDiscoveredContact(std::nullopt, record));
        }
        DiscoverNodesScreenState state;
        watchPushes();
        answer(replyOf(0x92, 0, 0, node.publicKey.left(answeredLength)));
        // The title is polled because it can settle after the row has appeared; the added flag is
        // read once that has happened.
        QTRY_COMPARE(rowValue(state, 0, "rowTitle"), title);
        QCOMPARE(state.rows()->valueAt(0, QStringLiteral("added")).toBool(), added);
    }

    void eachRequestEndsOnlyItsOwnThirtySeconds()
    {
        // At this scale the 30 s of a request last 600 ms and the 10 s wait below 200 ms. The
        // failed request's time would be up at about 600 ms, the second one's at about 800 ms,
        // which leaves some 200 ms to tell them apart.
        Clock::setTimeoutScale(0.02);
        DiscoverNodesScreenState state;
        radio().failingCommands.insert(Constants::commandCodes.sendControlData, Constants::errorCodes.badState);
        bool failedRunsTimeIsUp = false;
        // Started just before the request, this marks when the failed request's 30 s would be
        // over.
        QTimer::singleShot(Clock::scaled(DiscoverNodesScreenState::discoveryDuration), Qt::PreciseTimer, this,
                           [&] { failedRunsTimeIsUp = true; });
        discover(state, 2);
        // A refused request stops discovering at once instead of waiting out its time.
        QVERIFY(!state.isDiscovering());
        QTRY_COMPARE(dialogs()->messageTitle(), QStringLiteral("Error"));
        radio().failingCommands.clear();
        // The next request, a third of the way into the failed one's 30 s.
        bool aThirdIn = false;
        QTimer::singleShot(Clock::scaled(std::chrono::seconds(10)), Qt::PreciseTimer, this, [&] { aThirdIn = true; });
        QTRY_VERIFY(aThirdIn);
        QElapsedTimer sinceSecond;
        // Started before the request is sent, so the measured time includes the sending and cannot
        // come out shorter than the state's own wait.
        sinceSecond.start();
        discover(state, 4);
        QVERIFY(state.isDiscovering());
        QTRY_VERIFY(failedRunsTimeIsUp);
        // A timer left over from the failed request would fall due at nearly the same moment as
        // the test's, so pending events are handled before looking.
        QCoreApplication::processEvents();
        QVERIFY2(state.isDiscovering(), "the failed request's timer ended the running one");
        QTRY_VERIFY(!state.isDiscovering());
        // A tenth is allowed for timers that fire a little early: at least 540 of the 600 ms must
        // have passed.
        QVERIFY(sinceSecond.elapsed() >= Clock::scaled(DiscoverNodesScreenState::discoveryDuration).count() * 9 / 10);
    }

    void answersKeepComingAfterTheThirtySecondsUntilTheNextRequest()
    {
        Clock::setTimeoutScale(0.02);
        plugPushes();
        FakeRadio::RemoteNode late = FakeRadio::repeaterNode();
        // The answer comes 10 s after the request's 30 s have ended, so the list is still empty
        // when discovering stops.
        late.discoverDelayMs = 40000;
        radio().remoteNodes = {late};
        DiscoverNodesScreenState state;
        watchPushes();
        discover(state, 2);
        QTRY_VERIFY(!state.isDiscovering());
        QCOMPARE(state.resultCount(), 0);
        QTRY_COMPARE(m_seen, 1);
        QCOMPARE(state.resultCount(), 1);
        QCOMPARE(state.bannerText(), QStringLiteral("1 Repeater Discovered"));
        // An answer to that request after the next one has begun is dropped.
        const uint32_t earlier = state.tag();
        // With no nodes left, the next request gets no answers of its own, and the injected frame
        // is the single candidate for the list.
        radio().remoteNodes.clear();
        discover(state, 2);
        answer(replyOf(0x92, 0, earlier, late.publicKey));
        // Zero proves two things: the new request emptied the list, which held one result, and the
        // answer with the earlier tag was not added to it.
        QCOMPARE(state.resultCount(), 0);
    }

    // Answers are not merged, so one node can fill two rows. Busy and added must therefore follow
    // the key rather than the row, and a second add of the same key must not reach the radio.
    void twoAnswersOfOneNodeAddAsOne_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("added") << false;
        QTest::newRow("the radio refuses") << true;
    }
    void twoAnswersOfOneNodeAddAsOne()
    {
        QFETCH(bool, refused);
        plugPushes();
        FakeRadio::RemoteNode twice = FakeRadio::repeaterNode();
        twice.discoverAnswers = 2;
        radio().remoteNodes = {twice};
        DiscoverNodesScreenState state;
        watchPushes();
        discover(state, 2);
        QTRY_COMPARE(state.resultCount(), 2);
        // The radio holds its answer to the add until the test lets it go.
        radio().silentCommands.insert(Constants::commandCodes.addUpdateContact);
        auto adding = probe(state.addDiscoveredNode(0));
        // Busy appears while the add is still waiting for the radio, and on both rows since they
        // share the key.
        QTRY_VERIFY(state.rows()->valueAt(0, QStringLiteral("busy")).toBool());
        QVERIFY(state.rows()->valueAt(1, QStringLiteral("busy")).toBool());
        auto second = probe(state.addDiscoveredNode(1));
        // The second add ends by itself while the first is still pending, and the command count
        // stays at 1.
        QTRY_VERIFY(second->done);
        QCOMPARE(m_radio->commandsOf(Constants::commandCodes.addUpdateContact), 1);
        // Lifted before the held answer is injected, so that further add commands would be
        // answered normally again.
        radio().silentCommands.clear();
        if (refused) {
            m_radio->link->inject(FakeRadio::errorFrame(Constants::errorCodes.tableFull));
            QTRY_VERIFY(adding->done);
            QCOMPARE(dialogs()->messageTitle(), QStringLiteral("Failed to add contact!"));
        } else {
            // The fake kept silent about the add, so the test puts the contact into its list
            // itself, before the OK, and a contact read that follows the OK can find it.
            radio().contacts << FakeRadio::contactOf(twice, twice.name, 0, 0);
            m_radio->link->inject(FakeRadio::okFrame());
            QTRY_VERIFY(adding->done);
            QCOMPARE(dialogs()->messageText(), QStringLiteral("Contact has been added!"));
            QTRY_VERIFY(state.rows()->valueAt(0, QStringLiteral("added")).toBool());
            QVERIFY(state.rows()->valueAt(1, QStringLiteral("added")).toBool());
        }
        // Both rows must be released whether the radio accepted or refused, or the node could not
        // be tried again.
        QVERIFY(!state.rows()->valueAt(0, QStringLiteral("busy")).toBool());
        QVERIFY(!state.rows()->valueAt(1, QStringLiteral("busy")).toBool());
    }

    void aPrefixCannotBeAdded()
    {
        DiscoverNodesScreenState state;
        watchPushes();
        // Eight bytes are enough to list the node but not to add it, which takes the full 32-byte
        // key.
        answer(replyOf(0x92, 0, 0, keyOf(0xA0, 8)));
        await(state.addDiscoveredNode(0));
        QCOMPARE(dialogs()->messageTitle(), QStringLiteral("Can't add contact"));
        QCOMPARE(dialogs()->messageText(), QStringLiteral("This node didn't provide it's full public key"));
        QCOMPARE(m_radio->commandsOf(Constants::commandCodes.addUpdateContact), 0);
    }

    void anExistingContactIsOverwrittenOnlyWhenConfirmed_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("Confirm") << true;
        QTest::newRow("Dismiss") << false;
    }
    void anExistingContactIsOverwrittenOnlyWhenConfirmed()
    {
        QFETCH(bool, confirmed);
        const FakeRadio::RemoteNode node = FakeRadio::repeaterNode();
        await(InProcessRadio::db().upsertContacts({FakeRadio::contactOf(node, node.name, 0, 0)}));
        DiscoverNodesScreenState state;
        watchPushes();
        answer(replyOf(0x92, 0, 0, node.publicKey));
        // The add is probed rather than awaited because it stays suspended until the dialog is
        // answered, which happens further down in this same function.
        auto adding = probe(state.addDiscoveredNode(0));
        QTRY_VERIFY(dialogs()->confirmVisible());
        QCOMPARE(dialogs()->confirmTitle(), QStringLiteral("Contact Already Exists"));
        dialogs()->answerConfirm(confirmed);
        QTRY_VERIFY(adding->done);
        // Dismissing finishes the task normally, but without a command to the radio.
        QCOMPARE(m_radio->commandsOf(Constants::commandCodes.addUpdateContact), confirmed ? 1 : 0);
    }

    // Clearing affects the list and not the request: the tag stays valid and discovering goes on.
    // With Confirm the count goes 1, 0, 1; with Dismiss it goes 1, 1, 2.
    void clearingAsksAndARunningRequestGoesOn_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("Confirm") << true;
        QTest::newRow("Dismiss") << false;
    }
    void clearingAsksAndARunningRequestGoesOn()
    {
        QFETCH(bool, confirmed);
        DiscoverNodesScreenState state;
        watchPushes();
        discover(state, 4);
        answer(replyOf(0x94, 0, state.tag(), keyOf(0x10)));
        auto clearing = probe(state.clear());
        QTRY_VERIFY(dialogs()->confirmVisible());
        QCOMPARE(dialogs()->confirmTitle(), QStringLiteral("Clear Results"));
        QCOMPARE(dialogs()->confirmText(), QStringLiteral("Are you sure you want to clear the discovered nodes list?"));
        dialogs()->answerConfirm(confirmed);
        QTRY_VERIFY(clearing->done);
        QCOMPARE(state.resultCount(), confirmed ? 0 : 1);
        QVERIFY(state.isDiscovering());
        // The same tag with a different key, so this is a new node answering the request that was
        // already running.
        answer(replyOf(0x94, 0, state.tag(), keyOf(0x20)));
        QCOMPARE(state.resultCount(), confirmed ? 1 : 2);
    }

    void theFirmwareDecidesWhetherTheToolIsOffered_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("supported");
        QTest::newRow("7") << 7 << false;
        QTest::newRow("8") << 8 << true;
    }
    void theFirmwareDecidesWhetherTheToolIsOffered()
    {
        QFETCH(int, version);
        QFETCH(bool, supported);
        radio().device.firmwareProtocolVersion = version;
        DiscoverNodesScreenState state;
        // Until the radio has reported its version the tool counts as supported, even when the
        // answer will turn out to be 7.
        QVERIFY(state.isSupported());
        // Waiting for the query first ensures that the next check follows the question to the
        // radio; the answer may still be under way, so that check polls.
        QTRY_VERIFY(m_radio->commandsOf(Constants::commandCodes.deviceQuery) > 0);
        QTRY_COMPARE(state.isSupported(), supported);
        if (!supported) {
            QCOMPARE(state.emptyTitle(), QStringLiteral("Firmware Update Required"));
            QCOMPARE(state.emptyMessage(), QStringLiteral("Please update to v1.10.0+ companion firmware to access this feature."));
        }
    }

    void withoutARadioTheButtonsSayWhy()
    {
        m_radio->managers.connections->setCurrentConnection(nullptr);
        DiscoverNodesScreenState state;
        QCOMPARE(state.emptyTitle(), QStringLiteral("No Nodes Discovered"));
        // discover() cannot be used here because it expects a command to be sent. The task must
        // still finish, leaving a message and no running request.
        await(state.discoverNodes(2));
        QVERIFY(state.isSupported());
        QVERIFY(!state.isDiscovering());
        QCOMPARE(dialogs()->messageText(), QStringLiteral("Device is not connected"));
    }

    void closingRemovesTheListenerFromItsOwnConnection()
    {
        // Compared as a difference, since the link may carry other listeners for this push.
        const int before = m_radio->link->listenerCount(Constants::pushCodes.controlData);
        auto state = std::make_unique<DiscoverNodesScreenState>();
        QCOMPARE(m_radio->link->listenerCount(Constants::pushCodes.controlData), before + 1);
        // Another radio became current meanwhile: the listener still goes from the one that took it.
        m_radio->managers.connections->setCurrentConnection(nullptr);
        state.reset();
        QCOMPARE(m_radio->link->listenerCount(Constants::pushCodes.controlData), before);
    }
};

// Provides main() and runs the private slots, each one with a _data partner once per row. The moc
// include after it is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(DiscoverNodesScreenTest)
#include "tst_discover_nodes_screen.moc"
