/*
 * Opens a screen's state object without a view, destroys it while its radio request is still
 * pending, then sends a channel message as the next command to see what the closing left behind.
 * In two of the three tables a row carries an Opener, which builds the state, starts its request
 * and hands over sole ownership, so resetting that pointer is the closing. The fake radio plays
 * both the own radio and the repeater, and is told before the screen opens which command or node
 * stays silent or answers late. The message's success and the absence of any dialog or recorded
 * message decide the outcome.
 */
#include "in_process_radio.h"
#include "path_test_util.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "store/manager/database_manager.h"
#include "ui/host/dialog_host.h"
#include "ui/screens/remote/access_control_screen_state.h"
#include "ui/screens/remote/change_advert_intervals_screen_state.h"
#include "ui/screens/remote/remote_settings_tab_state.h"
#include "ui/screens/remote/repeater_guest_tools_tab_state.h"
#include "ui/screens/remote/repeater_neighbours_map_screen_state.h"
#include "ui/screens/telemetry/contact_telemetry_screen_state.h"
#include "ui/screens/remote/remote_status_tab_state.h"
#include "ui/screens/settings/bluetooth_settings_screen_state.h"
#include "ui/screens/settings/manage_identity_key_screen_state.h"
#include "ui/screens/settings/message_settings_screen_state.h"
#include "ui/screens/settings/option_settings_screen_states.h"
#include "ui/screens/settings/position_settings_screen_state.h"
#include "ui/screens/settings/settings_screen_state.h"
#include "ui/screens/settings/telemetry_settings_screen_state.h"
#include "ui/screens/tools/discover_nodes_screen_state.h"
#include "ui/screens/tools/find_path_screen_state.h"
#include "ui/screens/tools/trace_path_screen_state.h"

#include <functional>
#include <memory>

namespace {
// Opens the screen and starts its request towards the node, or the own radio.
using Opener = std::function<std::unique_ptr<QObject>(const QByteArray &nodeKey, const QByteArray &ownKey)>;

// Moves ownership from the concrete type to QObject, so that the differing states fit one Opener
// signature. Deleting through QObject still runs the full destructor of the state, because
// QObject's destructor is virtual.
template <typename State>
std::unique_ptr<QObject> keep(std::unique_ptr<State> state)
{
    return std::unique_ptr<QObject>(state.release());
}

// A screen that reads the own radio as it opens.
template <typename State>
Opener started()
{
    // Both keys go unused: the state asks the own radio, so start() needs no address.
    return [](const QByteArray &, const QByteArray &) {
        auto state = std::make_unique<State>();
        state->start();
        return keep(std::move(state));
    };
}
} // namespace

// Registers the function type as a metatype, so that a test table can hold it in a column and
// QFETCH can read it back. The macro specialises a Qt template and therefore stands at global
// scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Opener)

/**
 * Each screen that waits on the radio for an answer which may never come: closed while the radio stays
 * silent on its command, it gives the radio back at once to the next command; closed before a late
 * answer, that answer reaches no other command; closed while a node stays silent, it tells nobody.
 */
class ClosedScreenRequestsTest : public TestBase
{
    Q_OBJECT

    InProcessRadio m_fixture;

    // Puts the repeater into the fake radio, both as a node that answers and as a contact, before
    // the fixture is installed. The short time-outs set here are a default; each test sets its own
    // scale before it opens a screen.
    void setUp() override
    {
        Clock::setTimeoutScale(0.01);
        const FakeRadio::RemoteNode repeater = FakeRadio::repeaterNode();
        m_fixture.radio->remoteNodes = {repeater};
        m_fixture.radio->contacts = {FakeRadio::contactOf(repeater, QStringLiteral("Ridge"), 0, 0)};
        m_fixture.install(this);
        PathTestUtil::deliverPushes(m_fixture, this);
    }
    // Uninstalls first and then replaces the fixture, so that silent commands, late answers and
    // the silent flag of a node do not carry over into the next setUp().
    void tearDown() override
    {
        m_fixture.uninstall();
        m_fixture = InProcessRadio();
    }

private Q_SLOTS:
    // Each row names the command the radio will not answer and the way to open a screen that sends
    // it. The two must match: if the opener never sends that command, the test fails while waiting
    // for it.
    void aClosedScreenGivesTheRadioBackAtOnce_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<Opener>("open");
        using Codes = decltype(Constants::commandCodes);
        const Codes &c = Constants::commandCodes;
        QTest::newRow("trace path") << int(c.sendTracePath) << Opener([](const QByteArray &key, const QByteArray &) {
            auto state = std::make_unique<TracePathScreenState>();
            // The path is a single hop, the first byte of the node's key as hex. The cast to
            // uint8_t keeps a byte of 0x80 or more from turning negative where char is signed.
            state->setPathText(HexUtil::byteToHex(uint8_t(key.at(0))));
            state->tracePressed();
            return keep(std::move(state));
        });
        QTest::newRow("find path") << int(c.sendPathDiscoveryReq) << Opener([](const QByteArray &key, const QByteArray &) {
            auto state = std::make_unique<FindPathScreenState>();
            // The contact must already be in the database under this key, since the result of the
            // lookup is dereferenced.
            state->setContact(*await(DatabaseManager::database()->getContact(key)));
            state->findPressed();
            return keep(std::move(state));
        });
        QTest::newRow("discover nodes") << int(c.sendControlData) << Opener([](const QByteArray &, const QByteArray &) {
            auto state = std::make_unique<DiscoverNodesScreenState>();
            // The task is detached instead of awaited: awaiting it here would hold up the opener
            // until the discovery ended, and the screen could not be closed in the middle of it.
            detachTask(state->discoverNodes(Constants::advTypes.repeater), QStringLiteral("a discovery"));
            return keep(std::move(state));
        });
        QTest::newRow("repeater status") << int(c.sendStatusReq) << Opener([](const QByteArray &key, const QByteArray &) {
            auto state = std::make_unique<RemoteStatusTabState>();
            state->setPublicKeyHex(HexUtil::bytesToHex(key));
            state->componentComplete();
            detachTask(state->request(), QStringLiteral("a status"));
            return keep(std::move(state));
        });
        // Own and foreign telemetry use the same command and the same state type; isSelf and the
        // key tell them apart. No button is pressed here, as completing the component is enough to
        // start the request.
        for (const bool self : {true, false}) {
            QTest::newRow(self ? "My Telemetry" : "a node's telemetry")
                << int(c.sendTelemetryReq) << Opener([self](const QByteArray &key, const QByteArray &own) {
                       auto state = std::make_unique<ContactTelemetryScreenState>();
                       state->setIsSelf(self);
                       state->setPublicKeyHex(HexUtil::bytesToHex(self ? own : key));
                       state->componentComplete();
                       return keep(std::move(state));
                   });
        }
        // The own radio's reads: the settings screen reads the self info, the device info, then the storage.
        QTest::newRow("Settings: the self info") << int(c.appStart) << started<SettingsScreenState>();
        // The same screen again, stopped at a later step. With deviceQuery silent the self info is
        // still answered, so the closing falls into the second read; the next row moves it to the
        // third.
        QTest::newRow("Settings: the device info") << int(c.deviceQuery) << started<SettingsScreenState>();
        QTest::newRow("Settings: the storage") << int(c.getBatteryVoltage) << started<SettingsScreenState>();
        QTest::newRow("Contact settings") << int(c.appStart) << started<ContactSettingsScreenState>();
        QTest::newRow("Message settings") << int(c.appStart) << started<MessageSettingsScreenState>();
        QTest::newRow("Telemetry settings") << int(c.deviceQuery) << started<TelemetrySettingsScreenState>();
        QTest::newRow("Bluetooth settings") << int(c.deviceQuery) << started<BluetoothSettingsScreenState>();
        QTest::newRow("Position settings") << int(c.getCustomVars) << started<PositionSettingsScreenState>();
        QTest::newRow("the key export") << int(c.exportPrivateKey) << Opener([](const QByteArray &, const QByteArray &) {
            auto state = std::make_unique<ManageIdentityKeyScreenState>();
            state->exportPressed();
            return keep(std::move(state));
        });
        QTest::newRow("access list") << int(c.sendBinaryReq) << Opener([](const QByteArray &key, const QByteArray &) {
            auto state = std::make_unique<AccessControlScreenState>();
            state->setPublicKeyHex(HexUtil::bytesToHex(key));
            state->componentComplete();
            return keep(std::move(state));
        });
    }
    // Silences one command, closes the screen while that command holds the link, and expects the
    // next command to go through. Only the silenced command is held back, so anything the screen
    // sends before it is answered as usual.
    void aClosedScreenGivesTheRadioBackAtOnce()
    {
        QFETCH(int, command);
        QFETCH(Opener, open);
        // The exchange bound at its real length: only the closing can free the radio in time.
        Clock::setTimeoutScale(1.0);
        // Has to be set before the screen opens, or the radio could answer the request before the
        // closing.
        m_fixture.radio->silentCommands.insert(command);
        std::unique_ptr<QObject> screen = open(m_fixture.radio->remoteNodes.at(0).publicKey, m_fixture.radio->self.publicKey);
        // Closing any earlier would test nothing: the command must have reached the radio, and the
        // link must be busy with it.
        QTRY_COMPARE(m_fixture.commandsOf(command), 1);
        QVERIFY(m_fixture.link->exchangeBusy());
        screen.reset();
        const auto sent = probe(m_fixture.managers.connections->connection().sendChannelTextMessage(0, 1767225600, QStringLiteral("after")));
        // QTRY_COMPARE gives up after 5 s by default, well below the exchange bound of 30 s. A
        // message still queued behind the abandoned exchange would therefore fail here.
        QTRY_COMPARE(m_fixture.commandsOf(Constants::commandCodes.sendChannelTxtMsg), 1);
        QTRY_VERIFY(sent->done);
        // Being done is not enough. The value is the result of the send, and the probe's error
        // text is printed if it is false.
        QVERIFY2(sent->value, qPrintable(sent->error));
        // The abandoned request must not surface as an error dialog either.
        QVERIFY(DialogHost::instance()->messageGone());
    }

    // The columns are the command answered late, the delay of that answer in milliseconds, and the
    // time-out scale for the row.
    void aLateAnswerToAClosedScreenReachesNoOtherCommand_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<double>("scale");
        const auto &c = Constants::commandCodes;
        // With the bound at its full 30 s, a refusal after 3 s arrives while the abandoned
        // exchange would still be within its time.
        QTest::newRow("Settings' device info, refused 3 s late") << int(c.deviceQuery) << 3000 << 1.0;
        QTest::newRow("Settings' storage, refused 3 s late") << int(c.getBatteryVoltage) << 3000 << 1.0;
        // The exchange bound of 30 s scaled to 3 s: the refusal comes after every bound has passed.
        QTest::newRow("Settings' storage, refused after every bound") << int(c.getBatteryVoltage) << 35000 << 0.1;
    }
    // Closes the settings screen during a read whose refusal is still to come, then sends a
    // message. If the refusal were matched to the message, the send would report failure.
    void aLateAnswerToAClosedScreenReachesNoOtherCommand()
    {
        QFETCH(int, command);
        QFETCH(int, delayMs);
        QFETCH(double, scale);
        Clock::setTimeoutScale(scale);
        // The radio answers in order: whatever it is asked after the read waits behind the refusal.
        m_fixture.radio->lateAnswers.insert(
            command, {.delayMs = delayMs, .frames = QList<QByteArray>{FakeRadio::errorFrame(Constants::errorCodes.badState)}});
        auto screen = std::make_unique<SettingsScreenState>();
        screen->start();
        QTRY_COMPARE(m_fixture.commandsOf(command), 1);
        screen.reset();
        const auto sent = probe(m_fixture.managers.connections->connection().sendChannelTextMessage(0, 1767225600, QStringLiteral("after")));
        // The wait is longer than usual because the message cannot be answered until the radio has
        // got past the delayed refusal.
        QTRY_VERIFY_WITH_TIMEOUT(sent->done, 20000);
        QVERIFY2(sent->value, qPrintable(sent->error));
        // Exactly one copy went out: the stray refusal neither failed the message nor made it go
        // out twice.
        QCOMPARE(m_fixture.commandsOf(Constants::commandCodes.sendChannelTxtMsg), 1);
        QVERIFY(DialogHost::instance()->messageGone());
    }

    // Each opener sends a request that needs the repeater's own reply, not just the radio's. The
    // setters come before componentComplete() or the button press, because the request is built
    // from the key and the firmware level.
    void aClosedRemoteScreenTellsNothingOfASilentNode_data()
    {
        QTest::addColumn<Opener>("open");
        QTest::newRow("the settings tab's name") << Opener([](const QByteArray &key, const QByteArray &) {
            auto tab = std::make_unique<RemoteSettingsTabState>();
            tab->setKindValue(int(RemoteNodeKind::Repeater));
            tab->setPublicKeyHex(HexUtil::bytesToHex(key));
            tab->setFirmwareLevelValue(1);
            tab->componentComplete();
            tab->getNamePressed();
            return keep(std::move(tab));
        });
        QTest::newRow("the advert interval's fetch") << Opener([](const QByteArray &key, const QByteArray &) {
            auto state = std::make_unique<ChangeAdvertIntervalsScreenState>();
            state->setPublicKeyHex(HexUtil::bytesToHex(key));
            state->componentComplete();
            state->getAdvertIntervalPressed();
            return keep(std::move(state));
        });
        QTest::newRow("the neighbours map's reload") << Opener([](const QByteArray &key, const QByteArray &) {
            auto state = std::make_unique<RepeaterNeighboursMapScreenState>();
            state->open({key, {}, false, std::nullopt});
            state->reloadPressed();
            return keep(std::move(state));
        });
        QTest::newRow("guest tools' neighbours") << Opener([](const QByteArray &key, const QByteArray &) {
            auto tab = std::make_unique<RepeaterGuestToolsTabState>();
            tab->setPublicKeyHex(HexUtil::bytesToHex(key));
            tab->setFirmwareLevelValue(1);
            tab->neighboursPressed();
            return keep(std::move(tab));
        });
    }
    // Here the own radio keeps answering and only the repeater is silent, so the request waits on
    // the link for a reply from the mesh. The test closes the screen in that wait and collects
    // every message shown from before the opening to the end.
    void aClosedRemoteScreenTellsNothingOfASilentNode()
    {
        QFETCH(Opener, open);
        // The node's real time-out (the radio's 3 s and the request's 5 s): the closing alone ends the wait at once.
        Clock::setTimeoutScale(1.0);
        m_fixture.radio->remoteNodes[0].silent = true;
        QStringList messages;
        // Declared after messages and so destroyed before it: the object the recorder is given
        // goes away first, and the list it fills outlives it.
        QObject recording;
        InProcessRadio::recordMessages(&recording, messages);
        std::unique_ptr<QObject> screen = open(m_fixture.radio->remoteNodes.at(0).publicKey, m_fixture.radio->self.publicKey);
        // One waiter shows that the request has got as far as waiting for the node. Without this
        // check the screen might close before it had asked anything.
        QTRY_COMPARE(m_fixture.link->waitingOnLink(), 1);
        screen.reset();
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture.link->waitingOnLink(), 0, 20000);
        // A command sent after it has come back: the closed screen's request has ended by then.
        const auto sent = probe(m_fixture.managers.connections->connection().sendChannelTextMessage(0, 1767225600, QStringLiteral("after")));
        QTRY_VERIFY(sent->done);
        QVERIFY2(sent->value, qPrintable(sent->error));
        // Checked last on purpose, so that a message raised at the closing or during the later
        // send would be in the list as well.
        QCOMPARE(messages, QStringList());
    }
};

QTEST_MAIN(ClosedScreenRequestsTest)
#include "tst_closed_screen_requests.moc"
