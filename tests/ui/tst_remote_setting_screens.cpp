/*
 * Drives the state objects behind the remote setting screens without any QML, against fake nodes
 * that answer command-line text in process. A test usually opens a state for one node, fills its
 * fields, awaits or probes an action, then compares the commands the node got, the bottom
 * messages, the fields and the busy flags. Functions ending in _data supply the rows for the test
 * of the same name. The tests compare whole lists of commands and messages, so they count on setUp
 * and tearDown to give them a fresh radio and an empty message list.
 */
#include "in_process_radio.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/constants.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/map/position_selector_screen_state.h"
#include "ui/screens/remote/change_advert_intervals_screen_state.h"
#include "ui/screens/remote/change_password_screen_state.h"
#include "ui/screens/remote/change_position_screen_state.h"
#include "ui/screens/remote/remote_switch_screen_state.h"

#include <QSignalSpy>

#include <memory>

namespace {
// Builds the radio's contact entry for a fake node. Key, type and name are copied so that the
// entry and the node agree: open() finds a screen's node by this key, and the subtitle test
// expects this name.
ContactResponse contactOf(const FakeRadio::RemoteNode &node)
{
    ContactResponse c;
    c.publicKey = node.publicKey;
    c.type = node.type;
    c.outPath = QByteArray(ContactResponse::outPathSize, '\0');
    c.advName = node.name;
    return c;
}

// The values are indexes into the radio's remoteNodes, so their order must be the order in which
// setUp appends the nodes: repeater 0, room server 1, sensor 2.
enum Node { Repeater, Room, Sensor };

/** One action of each kind the screens share, run on the repeater. */
enum Action { SavePassword, FetchInterval, SaveInterval, FetchPosition, SavePosition, FetchSwitch, EnableSwitch };

// Kept at namespace scope because qInstallMessageHandler takes a plain function pointer, which
// can't carry a capture. The test that uses the list clears it first.
QStringList debugOutput;
void keepDebugOutput(QtMsgType, const QMessageLogContext &, const QString &text) { debugOutput << text; }
} // namespace

/**
 * The remote password, advert interval, position and on/off screens' states against the fake nodes on
 * an in-process radio: what each action sends, which replies count as success, what the fields and
 * the state show afterwards, and the busy flags.
 */
class RemoteSettingScreensTest : public TestBase
{
    Q_OBJECT

    InProcessRadio m_fixture;
    /** Every bottom message as it began to show: "kind|title|text". */
    QStringList m_messages;

    // Puts the three nodes and their contacts on the radio before installing it, then wires up the
    // message drain and the message recorder.
    void setUp() override
    {
        // This order gives the Node enum its meaning; a node added in front or between shifts the
        // indexes that node() uses.
        for (const FakeRadio::RemoteNode &node :
             {FakeRadio::repeaterNode(), FakeRadio::roomServerNode(), FakeRadio::sensorNode()}) {
            m_fixture.radio->remoteNodes.append(node);
            m_fixture.radio->contacts.append(contactOf(node));
        }
        m_fixture.install(this);
        // As the home screen does in the application: a command-line reply waits in the radio's queue.
        Connection *link = m_fixture.link.get();
        // The handler holds a bare pointer and owns nothing; the fixture keeps the link. The drain
        // is detached because a callback has no way to await it.
        link->on(Constants::pushCodes.msgWaiting, [link](const std::any &) {
            detachTask(link->syncNextMessage(), QStringLiteral("the message drain"));
        });
        m_messages.clear();
        connect(DialogHost::instance(), &DialogHost::messageChanged, this, [this] {
            DialogHost *host = DialogHost::instance();
            // The signal also comes when a message goes away, and that is not something to record.
            if (!host->messageVisible())
                return;
            // The host tells of other changes while one message shows: each message is listed once.
            const QString message = host->messageKind() + QLatin1Char('|') + host->messageTitle() + QLatin1Char('|') + host->messageText();
            // Only neighbours are compared, so two equal messages in a row make one entry, while
            // A, B, A makes three. Tests that count messages have to allow for this.
            if (m_messages.isEmpty() || m_messages.last() != message)
                m_messages << message;
        });
    }

    void tearDown() override
    {
        // Uninstalling comes first, while the fixture still holds what it installed; the
        // assignment then drops the radio with its nodes, their scripts and recorded commands.
        m_fixture.uninstall();
        m_fixture = InProcessRadio();
    }

    // Returns a reference into the radio's list, so tests can silence or script a node after a
    // screen is already open on it.
    FakeRadio::RemoteNode &node(Node n) { return m_fixture.radio->remoteNodes[n]; }
    /** The commands the node was sent, without their sequence digits. */
    QStringList sent(Node n)
    {
        QStringList commands;
        // Cuts through the first bar: "07|get lat" becomes "get lat". Without a bar indexOf gives
        // -1, the cut starts at 0 and the whole text stays.
        for (const QString &text : std::as_const(node(n).cliCommands))
            commands << text.mid(text.indexOf(QLatin1Char('|')) + 1);
        return commands;
    }
    /** The node answers the command with the reply (a null reply is none) and anything else as usual. */
    void script(Node n, const QString &command, const QString &reply)
    {
        // The values are captured by copy because the function outlives this call. The match is
        // exact, blanks included, and is made on the command without its tag. A second script() on
        // the same node replaces the first.
        node(n).cli = [command, reply](FakeRadio::RemoteNode &on, const QString &c) {
            return c == command ? reply : FakeRadio::stockRemoteCli(on, c);
        };
    }
    // Makes a state the way the QML engine would: properties first, then componentComplete(). The
    // caller owns the result, and destroying it stands for closing the screen.
    template <typename State>
    std::unique_ptr<State> open(Node n)
    {
        auto state = std::make_unique<State>();
        state->setPublicKeyHex(HexUtil::bytesToHex(node(n).publicKey));
        state->componentComplete();
        return state;
    }
    QString lastMessage() const { return m_messages.isEmpty() ? QString() : m_messages.last(); }
    /** Opens the action's screen with its fields filled and starts the action. */
    std::pair<std::unique_ptr<RemoteNodeScreenState>, std::shared_ptr<TaskProbe<bool>>> start(Action action)
    {
        switch (action) {
        case SavePassword: {
            // The admin flag keeps its default here, which sends the admin command: "password
            // secret".
            auto state = open<ChangePasswordScreenState>(Repeater);
            state->setPassword(QStringLiteral("secret"));
            auto run = probe(state->save());
            return {std::move(state), run};
        }
        case FetchInterval:
        case SaveInterval: {
            // Both interval actions work on the zero-hop field; a fetch ignores the 60 typed
            // there, a save sends "set advert.interval 60".
            auto state = open<ChangeAdvertIntervalsScreenState>(Repeater);
            state->setZeroHopInput(QStringLiteral("60"));
            auto run = probe(action == FetchInterval ? state->getAdvertInterval() : state->setAdvertInterval());
            return {std::move(state), run};
        }
        case FetchPosition:
        case SavePosition: {
            auto state = open<ChangePositionScreenState>(Repeater);
            state->setLatitudeInput(QStringLiteral("1.5"));
            state->setLongitudeInput(QStringLiteral("2.5"));
            auto run = probe(action == FetchPosition ? state->getPosition() : state->save());
            return {std::move(state), run};
        }
        case FetchSwitch:
        // Leaves the switch for the shared code below it, so the function ends in a return
        // whatever the value.
        case EnableSwitch: break;
        }
        auto state = open<RemoteSwitchScreenState>(Repeater);
        auto run = probe(action == FetchSwitch ? state->getSetting() : state->enable());
        return {std::move(state), run};
    }

private Q_SLOTS:
    // The limit is 15 bytes of UTF-8. Admin and guest rows differ in more than the command: an
    // empty admin password is refused, while an empty guest password is sent.
    void savingAPassword_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QString>("password");
        /** Scripted answer to the command, or a null text for the stock node's. */
        QTest::addColumn<QString>("reply");
        /** Empty: nothing is sent. */
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("message");
        // One text serves every row that is too long, because each of those passwords comes to
        // exactly 16 bytes. A row of another length needs its own count.
        const QString tooLong = QStringLiteral("error|Error|Password too long. 16/15 bytes used.");
        QTest::newRow("admin, 15 bytes") << true << "abcdefghijklmno" << QString() << "password abcdefghijklmno"
                                         << "success|Success|password now changed";
        QTest::newRow("admin, 16 bytes") << true << "abcdefghijklmnop" << QString() << "" << tooLong;
        // Fifteen characters pass the field; the node counts bytes.
        QTest::newRow("admin, 15 characters in 16 bytes") << true << "abcdefghijklmn\u00e9" << QString() << "" << tooLong;
        QTest::newRow("admin, empty") << true << "" << QString() << "" << "error|Error|Password is required!";
        // Nothing is trimmed: the command's own blank and the two leading ones make three in a
        // row, and the trailing one stays.
        QTest::newRow("admin, spaces kept") << true << "  pass word " << QString() << "password   pass word "
                                            << "success|Success|password now changed";
        // The reply's text is not judged for a password; whatever the node answers is shown under
        // the success title. The interval and switch screens do judge theirs.
        QTest::newRow("admin, an error reply is still shown as done")
            << true << "secret" << "Error: not allowed" << "password secret" << "success|Success|Error: not allowed";
        // An empty guest password still goes out, as a command that ends in a blank.
        QTest::newRow("guest, empty") << false << "" << QString() << "set guest.password " << "success|Success|OK";
        QTest::newRow("guest, spaces kept") << false << " guest" << QString() << "set guest.password  guest"
                                            << "success|Success|OK";
        // Each of these characters takes four bytes in UTF-8, so four of them make 16, although
        // they are only eight QChars.
        QTest::newRow("guest, 16 bytes") << false << "\U0001F511\U0001F511\U0001F511\U0001F511" << QString() << "" << tooLong;
    }
    void savingAPassword()
    {
        QFETCH(bool, admin);
        QFETCH(QString, password);
        QFETCH(QString, reply);
        QFETCH(QString, command);
        // Any node would do for either command; using two shows that the command goes to the node
        // whose key the state was given.
        const Node n = admin ? Sensor : Room;
        // A null reply leaves the stock node in place, which also changes its stored password. An
        // empty but non-null reply would count as a script.
        if (!reply.isNull())
            script(n, command, reply);
        auto state = open<ChangePasswordScreenState>(n);
        state->setAdmin(admin);
        state->setPassword(password);
        QSignalSpy dismissals(state.get(), &RemoteNodeScreenState::keyboardDismissRequested);
        await(state->save());
        // The keyboard is dismissed once on every row, also on those where the save is refused and
        // nothing is sent.
        QCOMPARE(dismissals.size(), 1);
        QCOMPARE(sent(n), command.isEmpty() ? QStringList() : QStringList{command});
        QTEST(lastMessage(), "message");
        // Together with the line above this says that the expected message was the only one, not
        // just the last.
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(!state->isSaving());
        QCOMPARE(state->password(), password);   // the field keeps its text
    }

    // The node hears the command but gives no answer, so the save ends in a time-out. The flag
    // must hold back a second save meanwhile and be cleared by the failure.
    void aPasswordSaveThatFailsShowsWhy()
    {
        node(Repeater).silent = true;
        auto state = open<ChangePasswordScreenState>(Repeater);
        state->setPassword(QStringLiteral("secret"));
        // probe() starts the save without waiting for it, so the flag can be read while the
        // command is still out.
        auto saving = probe(state->save());
        QVERIFY(state->isSaving());
        // A second tap while it runs sends nothing more.
        await(state->save());
        QTRY_VERIFY_WITH_TIMEOUT(saving->done, 20000);   // the real time-out: the second tap came inside it
        QCOMPARE(sent(Repeater), QStringList{QStringLiteral("password secret")});
        QCOMPARE(m_messages, QStringList{QStringLiteral("error|Error|timeout")});
        QVERIFY(!state->isSaving());
    }

    void noPasswordReachesTheLogOrTheDebugOutput_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::newRow("guest") << false;
        QTest::newRow("admin") << true;
    }
    // Saves a password and then looks for it in the memory log and in Qt's debug output, in
    // several written forms. The save has to succeed first, or the search would prove nothing.
    void noPasswordReachesTheLogOrTheDebugOutput()
    {
        QFETCH(bool, admin);
        // Exactly 15 bytes long, so it passes the length limit and is really sent.
        const QString password = QStringLiteral("Quartz-Otter-44");
        MemoryLogger::clear();
        debugOutput.clear();
        // The old handler is put back before the first check below. A failing QCOMPARE returns
        // from the function at once, and a restore placed after it would be skipped.
        const QtMessageHandler previous = qInstallMessageHandler(keepDebugOutput);
        auto state = open<ChangePasswordScreenState>(Room);
        state->setAdmin(admin);
        state->setPassword(password);
        await(state->save());
        qInstallMessageHandler(previous);
        // Each save must change its own password and leave the other alone: for a guest the stored
        // setting equals the text and the admin password does not, for an admin the reverse.
        QCOMPARE(node(Room).settings.value(QStringLiteral("guest.password")) == password, !admin);
        QCOMPARE(node(Room).adminPassword == password, admin);
        // The exchange did log its frames and replies, so the check has lines to look at.
        QVERIFY(!MemoryLogger::lines().isEmpty());
        QVERIFY(!debugOutput.isEmpty());
        // The first 12 of the 15 bytes, so a line in which the end of the password was cut off
        // still matches.
        const QByteArray bytes = QByteArrayLiteral("Quartz-Otter");
        // Plain text, hex in both cases, hex with blanks between the bytes, and base64. Twelve
        // base64 characters stand for nine bytes, here "Quartz-Ot", so that form needs only the
        // start of the password.
        const QStringList forms{QString::fromLatin1(bytes), QString::fromLatin1(bytes.toHex()),
                                QString::fromLatin1(bytes.toHex()).toUpper(), QString::fromLatin1(bytes.toHex(' ')),
                                QString::fromLatin1(bytes.toBase64()).left(12)};
        // Both sources are searched as one list; a failure prints the line that gave the password
        // away.
        for (const QString &line : MemoryLogger::lines() + debugOutput)
            for (const QString &form : forms)
                QVERIFY2(!line.contains(form, Qt::CaseInsensitive), qPrintable(line));
    }

    // An interval save is judged by the reply: one that begins with a capital "OK" is a success,
    // and anything else is shown as an error in the node's own words.
    void theIntervals_data()
    {
        QTest::addColumn<bool>("flood");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("message");
        QTest::newRow("zero hop saved") << false << "60" << QString() << "set advert.interval 60" << "success|Success|OK";
        QTest::newRow("flood saved") << true << "24" << QString() << "set flood.advert.interval 24" << "success|Success|OK";
        QTest::newRow("a longer OK") << false << "60" << "OK - interval set" << "set advert.interval 60"
                                     << "success|Success|OK - interval set";
        // A 0 is sent like any other text; the range is the node's to enforce, and its refusal
        // reaches the user word for word.
        QTest::newRow("not OK") << true << "0" << "Error: interval range is 3-48 hours" << "set flood.advert.interval 0"
                                << "error|Error|Error: interval range is 3-48 hours";
        QTest::newRow("lower-case ok is not OK") << false << "60" << "ok" << "set advert.interval 60" << "error|Error|ok";
        // What is typed goes out; the node judges it.
        QTest::newRow("not a number, sent as typed") << false << " 1h " << "Error: bad value" << "set advert.interval  1h "
                                                     << "error|Error|Error: bad value";
        // The one check made before sending: with no text at all there is no command and the
        // message is the screen's own.
        QTest::newRow("empty") << true << "" << QString() << "" << "error|Error|Interval is required!";
    }
    void theIntervals()
    {
        QFETCH(bool, flood);
        QFETCH(QString, typed);
        QFETCH(QString, reply);
        QFETCH(QString, command);
        if (!reply.isNull())
            script(Repeater, command, reply);
        auto state = open<ChangeAdvertIntervalsScreenState>(Repeater);
        // Only the field under test is filled. The other stays empty, so an action that read the
        // wrong field would end in "Interval is required!".
        flood ? state->setFloodInput(typed) : state->setZeroHopInput(typed);
        await(flood ? state->setFloodAdvertInterval() : state->setAdvertInterval());
        QCOMPARE(sent(Repeater), command.isEmpty() ? QStringList() : QStringList{command});
        QTEST(lastMessage(), "message");
        QVERIFY(!state->isSavingZeroHop() && !state->isSavingFlood());
    }

    // Fetches both intervals from one node and checks that each reply lands in its own field, then
    // lets a third fetch fail.
    void fetchingAnIntervalPutsTheReplyInItsFieldOnly()
    {
        auto state = open<ChangeAdvertIntervalsScreenState>(Room);
        state->setZeroHopInput(QStringLiteral("5"));
        // Scripts the flood command alone; the zero-hop fetch further down falls through to the
        // stock node, which answers 120.
        script(Room, QStringLiteral("get flood.advert.interval"), QStringLiteral(" 12 (hours)"));
        await(state->getFloodAdvertInterval());
        QCOMPARE(state->floodInput(), QStringLiteral(" 12 (hours)"));   // unchanged
        QCOMPARE(state->zeroHopInput(), QStringLiteral("5"));
        await(state->getAdvertInterval());
        QCOMPARE(state->zeroHopInput(), QStringLiteral("120"));
        QCOMPARE(sent(Room), (QStringList{"get flood.advert.interval", "get advert.interval"}));
        QVERIFY(m_messages.isEmpty());

        // A fetch that fails leaves the field as it was.
        Clock::setTimeoutScale(0.01);
        // Silenced only after the two good fetches, so the field holds a value that a failed fetch
        // could spoil.
        node(Room).silent = true;
        await(state->getAdvertInterval());
        QCOMPARE(state->zeroHopInput(), QStringLiteral("120"));
        QCOMPARE(lastMessage(), QStringLiteral("error|Error|timeout"));
        QVERIFY(!state->isFetchingZeroHop());
    }

    // Starts all four actions at once on a silent node. Each has a flag of its own, so none blocks
    // another, but each blocks itself.
    void eachIntervalActionHasItsOwnFlag()
    {
        node(Repeater).silent = true;
        auto state = open<ChangeAdvertIntervalsScreenState>(Repeater);
        state->setZeroHopInput(QStringLiteral("60"));
        state->setFloodInput(QStringLiteral("24"));
        // The four commands reach the node in the order in which they are started here, and the
        // list compared below relies on it.
        auto fetchingZero = probe(state->getAdvertInterval());
        auto savingZero = probe(state->setAdvertInterval());
        auto fetchingFlood = probe(state->getFloodAdvertInterval());
        auto savingFlood = probe(state->setFloodAdvertInterval());
        QVERIFY(state->isFetchingZeroHop() && state->isSavingZeroHop() && state->isFetchingFlood() && state->isSavingFlood());
        // The same actions again while they run: nothing more is sent.
        await(state->getAdvertInterval());
        await(state->setFloodAdvertInterval());
        // The time-outs are not scaled down, since the repeated actions above must come while the
        // first ones still run; hence the generous limit.
        QTRY_VERIFY_WITH_TIMEOUT(fetchingZero->done && savingZero->done && fetchingFlood->done && savingFlood->done, 20000);
        QCOMPARE(sent(Repeater), (QStringList{"get advert.interval", "set advert.interval 60", "get flood.advert.interval",
                                              "set flood.advert.interval 24"}));
        QVERIFY(!state->isFetchingZeroHop() && !state->isSavingZeroHop() && !state->isFetchingFlood() && !state->isSavingFlood());
    }

    // A comma in the latitude splits the text when what stands before the first comma and after
    // the last one are both numbers. Otherwise the text stays in the latitude field, less the
    // characters a coordinate can't have.
    void typingAndPastingAPosition_data()
    {
        QTest::addColumn<QString>("latitudeTyped");
        QTest::addColumn<QString>("longitudeTyped");
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QString>("longitude");
        QTest::addColumn<bool>("split");
        QTest::newRow("pasted pair") << "-41.2865, 174.7762" << "" << "-41.2865" << "174.7762" << true;
        // The middle part is dropped, and the 9 typed into the longitude earlier is overwritten by
        // 3.5.
        QTest::newRow("two commas: first and last") << "1.5,2,3.5" << "9" << "1.5" << "3.5" << true;
        QTest::newRow("letters dropped") << "4a1.b5" << "17x4" << "41.5" << "174" << false;
        QTest::newRow("a comma at the end stays") << "-41.2865," << "" << "-41.2865," << "" << false;
        QTest::newRow("an end that is no number") << "-41.2865,-" << "" << "-41.2865,-" << "" << false;
        // The longitude field does not split; there a comma can be a decimal mark, which the save
        // reads.
        QTest::newRow("a comma in the longitude stays") << "" << "1,2" << "" << "1,2" << false;
        QTest::newRow("nothing kept") << "abc" << "xyz" << "" << "" << false;
    }
    void typingAndPastingAPosition()
    {
        QFETCH(QString, latitudeTyped);
        QFETCH(QString, longitudeTyped);
        QFETCH(bool, split);
        auto state = open<ChangePositionScreenState>(Repeater);
        QSignalSpy changes(state.get(), &RemoteNodeScreenState::changed);
        QSignalSpy dismissals(state.get(), &RemoteNodeScreenState::keyboardDismissRequested);
        // The longitude goes first because a split of the latitude writes both fields. The other
        // way round, the "two commas" row would end with 9 in the longitude instead of 3.5.
        state->setLongitudeInput(longitudeTyped);
        state->setLatitudeInput(latitudeTyped);
        QTEST(state->latitudeInput(), "latitude");
        QTEST(state->longitudeInput(), "longitude");
        // A dropped character tells the view even when the kept text is what it was.
        QVERIFY(changes.size() >= int(!longitudeTyped.isEmpty()) + int(!latitudeTyped.isEmpty()));
        // A split dismisses the keyboard and tells the user that both fields changed; ordinary
        // typing does neither.
        QCOMPARE(dismissals.size(), split ? 1 : 0);
        QTRY_COMPARE(m_messages, split ? QStringList{QStringLiteral("info|Info|Both latitude and longitude have been updated.")}
                                       : QStringList());
        QVERIFY(sent(Repeater).isEmpty());
    }

    // What is typed becomes a number and goes out in its shortest form, with at least one decimal:
    // 174 becomes 174.0 and -41.286500 becomes -41.2865. An empty field counts as 0. Both fields
    // are checked before anything is sent.
    void savingAPosition_data()
    {
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QString>("longitude");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("message");
        const QString ok = QStringLiteral("success|Success|OK");
        QTest::newRow("both empty") << "" << "" << QStringList{"set lat 0.0", "set lon 0.0"} << ok;
        QTest::newRow("shortest forms") << "-41.5" << "174" << QStringList{"set lat -41.5", "set lon 174.0"} << ok;
        QTest::newRow("six decimals shortened") << "-41.286500" << "174.776200" << QStringList{"set lat -41.2865", "set lon 174.7762"} << ok;
        // The same comma means different things in the two fields: "-0,12" in the longitude is
        // -0.12, while "51,5" in the latitude becomes latitude 51 and longitude 5.
        QTest::newRow("a comma is the longitude's decimal mark") << "51.5" << "-0,12" << QStringList{"set lat 51.5", "set lon -0.12"} << ok;
        // Typed into the latitude, these split into both fields before the save.
        QTest::newRow("latitude 51,5 splits") << "51,5" << "" << QStringList{"set lat 51.0", "set lon 5.0"} << ok;
        QTest::newRow("pasted with a space") << "51.5, -0.12" << "" << QStringList{"set lat 51.5", "set lon -0.12"} << ok;
        QTest::newRow("pasted without a space") << "51.5,-0.12" << "" << QStringList{"set lat 51.5", "set lon -0.12"} << ok;
        QTest::newRow("letters dropped, empty is 0") << "abc" << "abc" << QStringList{"set lat 0.0", "set lon 0.0"} << ok;
        const QString latitudeRefused = QStringLiteral("error|Error|Latitude is invalid!");
        const QString longitudeRefused = QStringLiteral("error|Error|Longitude is invalid!");
        QTest::newRow("a minus alone") << "-" << "5" << QStringList() << latitudeRefused;
        // Nothing follows the comma, so there is no split. The comma stays in the field and the
        // text fails as a number.
        QTest::newRow("a comma left in the latitude") << "-41.2865," << "5" << QStringList() << latitudeRefused;
        QTest::newRow("two points in the longitude") << "5" << "1.2.3" << QStringList() << longitudeRefused;
        QTest::newRow("two commas in the longitude") << "5" << "1,2,3" << QStringList() << longitudeRefused;
        QTest::newRow("a point and a comma in the longitude") << "5" << "1.5,2" << QStringList() << longitudeRefused;
        // A 1 with 400 zeros is beyond the largest double, about 1.8e308, so it does not convert.
        QTest::newRow("too big to be a number") << QStringLiteral("1") + QString(400, QLatin1Char('0')) << "5" << QStringList()
                                                << latitudeRefused;
        // The latitude is checked first and the first failure ends the save, so one message
        // appears, not two.
        QTest::newRow("both bad: the latitude named") << "-" << "-" << QStringList() << latitudeRefused;
    }
    void savingAPosition()
    {
        QFETCH(QString, latitude);
        QFETCH(QString, longitude);
        QFETCH(QStringList, commands);
        QFETCH(QString, message);
        auto state = open<ChangePositionScreenState>(Room);
        // Longitude before latitude, as a split in the latitude has to have the last word on both
        // fields.
        state->setLongitudeInput(longitude);
        state->setLatitudeInput(latitude);
        // A split's info message goes, as on a tap, so the save's message shows without waiting its time out.
        DialogHost::instance()->closeMessage();
        // Created after the fields are set, so the dismissal that a split causes is not counted
        // and the save's own is the single one expected below.
        QSignalSpy dismissals(state.get(), &RemoteNodeScreenState::keyboardDismissRequested);
        await(state->save());
        QCOMPARE(sent(Room), commands);
        QTRY_COMPARE(lastMessage(), message);
        QCOMPARE(dismissals.size(), 1);
        QVERIFY(!state->isSaving());
    }

    // The save sends the latitude, then the longitude, and reports only the second reply. The
    // first needs to arrive, but its text does not matter.
    void theLatitudeReplyIsNotLookedAt()
    {
        // The key has to be the command as sent: the typed "91" goes out as "91.0".
        script(Repeater, QStringLiteral("set lat 91.0"), QStringLiteral("Error: out of range"));
        auto state = open<ChangePositionScreenState>(Repeater);
        state->setLatitudeInput(QStringLiteral("91"));
        state->setLongitudeInput(QStringLiteral("10"));
        await(state->save());
        QCOMPARE(sent(Repeater), (QStringList{"set lat 91.0", "set lon 10.0"}));
        QCOMPARE(m_messages, QStringList{QStringLiteral("success|Success|OK")});
    }

    // In the "too long" row, "set lat " is 8 bytes, the number 141 digits and ".0" two more, 151
    // in all; the tag adds 3, which gives the 154 in the message.
    void aFailedLatitudeStopsTheSave_data()
    {
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("message");
        QTest::newRow("no answer") << "10" << QStringList{"set lat 10.0"} << "error|Error|timeout";
        // A huge number has all its digits: over the command line's 150 bytes with its tag.
        QTest::newRow("too long") << QStringLiteral("1") + QString(140, QLatin1Char('0')) << QStringList()
                                  << "error|Error|Exception: Message too long. 154/150";
    }
    void aFailedLatitudeStopsTheSave()
    {
        QFETCH(QString, latitude);
        QFETCH(QStringList, commands);
        // A null text means no answer. Only the latitude is left hanging; the longitude would be
        // answered, so a save that wrongly went on would show up in the sent commands.
        node(Repeater).cli = [](FakeRadio::RemoteNode &n, const QString &c) {
            return c.startsWith(QLatin1String("set lat")) ? QString() : FakeRadio::stockRemoteCli(n, c);
        };
        auto state = open<ChangePositionScreenState>(Repeater);
        // Only the row that sends a command has a reply to wait for; the other fails before
        // anything goes out.
        if (commands.size() == 1)
            Clock::setTimeoutScale(0.01);   // the unanswered latitude
        state->setLatitudeInput(latitude);
        state->setLongitudeInput(QStringLiteral("20"));
        await(state->save());
        QCOMPARE(sent(Repeater), commands);
        QTEST(lastMessage(), "message");
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(!state->isSaving());
        // A failed save leaves the typed text in place, so the user can try again.
        QCOMPARE(state->latitudeInput(), latitude);
    }

    // A fetch fills both fields or neither. Unless the latitude goes unanswered, both commands are
    // sent before either reply is judged, which is why a bad latitude still lists "get lon".
    void fetchingAPosition_data()
    {
        QTest::addColumn<QString>("latitudeReply");
        QTest::addColumn<QString>("longitudeReply");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QString>("longitude");
        QTest::addColumn<QString>("message");
        const QStringList both{"get lat", "get lon"};
        QTest::newRow("shortest forms") << "-41.28650" << "174.7762" << both << "-41.2865" << "174.7762" << "";
        QTest::newRow("zero keeps a decimal") << "0" << "0.000000" << both << "0.0" << "0.0" << "";
        QTest::newRow("blanks around") << " 51.5 " << "-0.12" << both << "51.5" << "-0.12" << "";
        QTest::newRow("latitude not a number") << "abc" << "1" << both << "1.5" << "2.5"
                                               << "error|Error|The node's reply is not a number: abc";
        // The latitude's good 10 is not used either; both fields keep what they had.
        QTest::newRow("longitude not a number") << "10" << "Error: unknown config" << both << "1.5" << "2.5"
                                                << "error|Error|The node's reply is not a number: Error: unknown config";
        QTest::newRow("infinite is no number") << "inf" << "1" << both << "1.5" << "2.5"
                                               << "error|Error|The node's reply is not a number: inf";
        QTest::newRow("no latitude answer") << QString() << "1" << QStringList{"get lat"} << "1.5" << "2.5"
                                            << "error|Error|timeout";
    }
    void fetchingAPosition()
    {
        QFETCH(QString, latitudeReply);
        QFETCH(QString, longitudeReply);
        QFETCH(QStringList, commands);
        node(Sensor).cli = [latitudeReply, longitudeReply](FakeRadio::RemoteNode &, const QString &c) {
            return c == QLatin1String("get lat") ? latitudeReply : longitudeReply;
        };
        auto state = open<ChangePositionScreenState>(Sensor);
        if (latitudeReply.isNull())
            Clock::setTimeoutScale(0.01);   // the unanswered latitude
        // Known values in both fields let the failing rows show that nothing was overwritten.
        state->setLatitudeInput(QStringLiteral("1.5"));
        state->setLongitudeInput(QStringLiteral("2.5"));
        await(state->getPosition());
        QCOMPARE(sent(Sensor), commands);
        QTEST(state->latitudeInput(), "latitude");
        QTEST(state->longitudeInput(), "longitude");
        // On the good rows the expected text is empty, which is what lastMessage() gives when no
        // message came.
        QTEST(lastMessage(), "message");
        QVERIFY(!state->isFetching());
    }

    void theFetchButtonNamesTheNode_data()
    {
        QTest::addColumn<int>("node");
        QTest::addColumn<QString>("label");
        QTest::newRow("repeater") << int(Repeater) << "Get from Repeater";
        QTest::newRow("room") << int(Room) << "Get from Room Server";
        QTest::newRow("sensor") << int(Sensor) << "Reload";
    }
    void theFetchButtonNamesTheNode()
    {
        QFETCH(int, node);
        auto state = open<ChangePositionScreenState>(Node(node));
        // Until the row arrives the node's kind is not known.
        QCOMPARE(state->getReloadButtonText(), QStringLiteral("Reload"));
        // The local variable hides the member function node(), hence this->. The name turning up
        // is the sign that the contact's row has arrived, so the label can be checked without
        // another wait; for the sensor the label looks the same before and after.
        QTRY_COMPARE(state->subtitle(), this->node(Node(node)).name);
        QTEST(state->getReloadButtonText(), "label");
    }

    void theSubtitleIsTheDisplayName()
    {
        auto state = open<RemoteSwitchScreenState>(Repeater);
        QTRY_COMPARE(state->subtitle(), QStringLiteral("Hilltop Repeater"));
        // Renames the contact in the database behind the open screen; the subtitle has to follow
        // without the screen being opened again.
        await(InProcessRadio::db().renameContact(QStringLiteral("Ridge \U0001F5FC"), node(Repeater).publicKey));
        QTRY_COMPARE(state->subtitle(), QStringLiteral("Ridge \U0001F5FC"));
    }

    // The picker gets a starting point only when both texts are numbers within range and neither
    // is 0. A zero in one coordinate is enough to drop the other.
    void thePickerStartsOnlyFromAPoint_data()
    {
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QString>("longitude");
        QTest::addColumn<bool>("start");
        QTest::newRow("both numbers") << "-41.2865" << "174.7762" << true;
        QTest::newRow("latitude empty") << "" << "174.7762" << false;
        QTest::newRow("longitude not a number") << "-41.2865" << "1.2.3" << false;
        QTest::newRow("latitude 0") << "0" << "174.7762" << false;
        QTest::newRow("longitude 0.0") << "-41.2865" << "0.0" << false;
        QTest::newRow("off the map") << "91" << "174.7762" << false;
    }
    void thePickerStartsOnlyFromAPoint()
    {
        QFETCH(QString, latitude);
        QFETCH(QString, longitude);
        QFETCH(bool, start);
        const std::optional<GeoPoint> initial = PositionSelectorScreen::initialPositionOf(latitude, longitude);
        QCOMPARE(initial.has_value(), start);
        if (initial) {
            QCOMPARE(initial->latitude, latitude.toDouble());
            QCOMPARE(initial->longitude, longitude.toDouble());
        }
        // The picker writes six decimals, zeros included. The position save shortens them again,
        // so "-41.286500" goes out as -41.2865.
        QCOMPARE(PositionSelectorScreen::coordinateText(-41.2865), QStringLiteral("-41.286500"));
        QCOMPARE(PositionSelectorScreen::coordinateText(174.0), QStringLiteral("174.000000"));
    }

    // Opens the picker from the position screen and reads the properties pushed with it, then goes
    // back without choosing.
    void thePickerReadsTheLongitudesDecimalComma()
    {
        auto state = open<ChangePositionScreenState>(Repeater);
        state->setLatitudeInput(QStringLiteral("-41.2865"));
        state->setLongitudeInput(QStringLiteral("174,7762"));
        QVariantMap pushed;
        const QMetaObject::Connection watch = connect(NavigationHost::instance(), &NavigationHost::pushRequested, this,
                                                      [&pushed](const QUrl &, const QVariantMap &properties) { pushed = properties; });
        auto selecting = probe(state->selectPosition());
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), PositionSelectorScreen::routeName());
        // The lambda writes to a local variable, so the connection must not outlive this function.
        disconnect(watch);
        const QVariantMap initial = pushed.value(QStringLiteral("initialPosition")).toMap();
        QCOMPARE(initial.value(QStringLiteral("longitude")).toDouble(), 174.7762);
        // Leaving the picker must also end the waiting selection, and with no choice made the
        // typed text keeps its comma.
        NavigationHost::instance()->goBack();
        QTRY_VERIFY(selecting->done);
        QCOMPARE(state->longitudeInput(), QStringLiteral("174,7762"));
    }

    // Only the exact reply "on" reads as enabled. Any other answer, an error text included, reads
    // as disabled and raises no message.
    void fetchingAnOnOffSetting_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("status");
        QTest::newRow("repeat on") << false << "on" << "Enabled";
        QTest::newRow("repeat off") << false << "off" << "Disabled";
        QTest::newRow("an error text") << false << "Error: unknown" << "Disabled";
        QTest::newRow("not exactly on") << false << "On" << "Disabled";
        QTest::newRow("on with more") << false << "on " << "Disabled";
        QTest::newRow("read only on") << true << "on" << "Enabled";
        // An empty text is an answer, unlike a null one, so the fetch succeeds and the status
        // leaves "Unknown".
        QTest::newRow("read only empty reply") << true << "" << "Disabled";
    }
    void fetchingAnOnOffSetting()
    {
        QFETCH(bool, readOnly);
        QFETCH(QString, reply);
        const Node n = readOnly ? Room : Repeater;
        const QString command = readOnly ? QStringLiteral("get allow.read.only") : QStringLiteral("get repeat");
        script(n, command, reply);
        auto state = open<RemoteSwitchScreenState>(n);
        // Chooses which setting the screen handles: "allow.read.only" when true, "repeat" when
        // false. It has to be set before the action, which builds its command from it.
        state->setReadOnly(readOnly);
        QCOMPARE(state->statusText(), QStringLiteral("Unknown"));
        QCOMPARE(state->statusColour(), QString());
        await(state->getSetting());
        QCOMPARE(sent(n), QStringList{command});
        QTEST(state->statusText(), "status");
        // The status was checked against the row just above, so the expected colour can be taken
        // from it: green for enabled, red for disabled.
        QCOMPARE(state->statusColour(), state->statusText() == QLatin1String("Enabled") ? QStringLiteral("#4caf50")
                                                                                      : QStringLiteral("#f44336"));
        QVERIFY(m_messages.isEmpty());
        QVERIFY(!state->isFetching());
    }

    // A first fetch sets the status to "Enabled"; the second gets no answer and must not turn it
    // back to "Unknown" or to "Disabled".
    void aFailedFetchLeavesTheState()
    {
        auto state = open<RemoteSwitchScreenState>(Repeater);
        await(state->getSetting());
        QCOMPARE(state->statusText(), QStringLiteral("Enabled"));
        Clock::setTimeoutScale(0.01);
        node(Repeater).silent = true;
        await(state->getSetting());
        QCOMPARE(state->statusText(), QStringLiteral("Enabled"));
        QCOMPARE(m_messages, QStringList{QStringLiteral("error|Error|timeout")});
    }

    // The status changes only when the reply begins with "OK". After a refusal or a time-out it
    // stays as it was, here "Unknown".
    void switchingAnOnOffSetting_data()
    {
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("enabled") << false << true << "OK" << "set repeat on" << "Enabled" << "success|Success|OK";
        QTest::newRow("disabled") << false << false << "OK - repeat off" << "set repeat off" << "Disabled"
                                  << "success|Success|OK - repeat off";
        QTest::newRow("refused") << false << true << "Error: not permitted" << "set repeat on" << "Unknown"
                                 << "error|Error|Error: not permitted";
        QTest::newRow("read only enabled") << true << true << "OK" << "set allow.read.only on" << "Enabled"
                                           << "success|Success|OK";
        QTest::newRow("no answer") << true << false << QString() << "set allow.read.only off" << "Unknown"
                                   << "error|Error|timeout";
    }
    void switchingAnOnOffSetting()
    {
        QFETCH(bool, readOnly);
        QFETCH(bool, on);
        QFETCH(QString, reply);
        QFETCH(QString, command);
        const Node n = readOnly ? Room : Repeater;
        // Scripted on every row, so a null reply here means that the node stays quiet. In the
        // password and interval tests a null reply means the stock answer instead.
        script(n, command, reply);
        auto state = open<RemoteSwitchScreenState>(n);
        if (reply.isNull())
            Clock::setTimeoutScale(0.01);   // the unanswered switch
        state->setReadOnly(readOnly);
        await(on ? state->enable() : state->disable());
        QCOMPARE(sent(n), QStringList{command});
        QTEST(state->statusText(), "status");
        QTEST(lastMessage(), "message");
        QVERIFY(!state->isEnabling() && !state->isDisabling());
    }

    void withoutARadioNothingIsSent_data()
    {
        // An int column, as the enum is not registered with Qt's meta-type system; the test casts
        // it back to Action.
        QTest::addColumn<int>("action");
        /** The action's busy flag, which must not stay set. */
        QTest::addColumn<QByteArray>("flag");
        QTest::newRow("password") << int(SavePassword) << QByteArray("isSaving");
        QTest::newRow("interval fetch") << int(FetchInterval) << QByteArray("isFetchingZeroHop");
        QTest::newRow("interval save") << int(SaveInterval) << QByteArray("isSavingZeroHop");
        QTest::newRow("position fetch") << int(FetchPosition) << QByteArray("isFetching");
        QTest::newRow("position save") << int(SavePosition) << QByteArray("isSaving");
        QTest::newRow("switch fetch") << int(FetchSwitch) << QByteArray("isFetching");
        QTest::newRow("switch enable") << int(EnableSwitch) << QByteArray("isEnabling");
    }
    void withoutARadioNothingIsSent()
    {
        QFETCH(int, action);
        QFETCH(QByteArray, flag);
        // Must come before start(), because the action looks for the connection as it runs.
        m_fixture.managers.connections->setCurrentConnection(nullptr);
        auto [state, run] = start(Action(action));
        QTRY_VERIFY(run->done);
        QCOMPARE(m_messages, QStringList{QStringLiteral("error|Error|Device is not connected")});
        QVERIFY(node(Repeater).cliCommands.isEmpty());
        QVERIFY(!state->property(flag.constData()).toBool());
    }

    // Every action runs to its end although its screen is gone. The position fetch still asks for
    // the longitude, and the saves still show their result.
    void aReplyAfterTheScreenClosedChangesNothing_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("commands");
        /** What the node answered a change is still told; a fetched value has nowhere to go. */
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("password") << int(SavePassword) << QStringList{"password secret"}
                                  << QStringList{"success|Success|password now changed"};
        QTest::newRow("interval fetch") << int(FetchInterval) << QStringList{"get advert.interval"} << QStringList();
        QTest::newRow("interval save") << int(SaveInterval) << QStringList{"set advert.interval 60"}
                                       << QStringList{"success|Success|OK"};
        QTest::newRow("position fetch") << int(FetchPosition) << QStringList{"get lat", "get lon"} << QStringList();
        // Both halves go out: a node left with only its new latitude would advert a wrong place.
        QTest::newRow("position save") << int(SavePosition) << QStringList{"set lat 1.5", "set lon 2.5"}
                                       << QStringList{"success|Success|OK"};
        QTest::newRow("switch fetch") << int(FetchSwitch) << QStringList{"get repeat"} << QStringList();
        QTest::newRow("switch enable") << int(EnableSwitch) << QStringList{"set repeat on"} << QStringList{"success|Success|OK"};
    }
    void aReplyAfterTheScreenClosedChangesNothing()
    {
        QFETCH(int, action);
        auto [state, run] = start(Action(action));
        QVERIFY(!run->done);
        // The radio has taken the command: the closing no longer ends it.
        QTRY_VERIFY(!m_fixture.link->exchangeBusy());
        // Destroys the screen while its action is waiting for the reply, so what runs from here on
        // can't use the state object. The probe is held separately and still reports the end.
        state.reset();
        QTRY_VERIFY(run->done);
        QTEST(sent(Repeater), "commands");
        QTEST(m_messages, "messages");
    }

    // Fetch and save run side by side on a silent node, each blocked only by itself. The fields
    // are empty, so the save starts with latitude 0.0.
    void thePositionFetchAndSaveHaveTheirOwnFlags()
    {
        node(Sensor).silent = true;
        auto state = open<ChangePositionScreenState>(Sensor);
        auto fetching = probe(state->getPosition());
        auto saving = probe(state->save());
        QVERIFY(state->isFetching() && state->isSaving());
        // Pressed again while they run: nothing more is sent.
        await(state->getPosition());
        await(state->save());
        QTRY_VERIFY_WITH_TIMEOUT(fetching->done && saving->done, 20000);
        // Each run stops at its first unanswered command: neither "get lon" nor "set lon" follows.
        QCOMPARE(sent(Sensor), (QStringList{"get lat", "set lat 0.0"}));
        // Both runs time out with the same text, and the recorder lists equal neighbours once.
        QCOMPARE(m_messages, (QStringList{"error|Error|timeout"}));
        QVERIFY(!state->isFetching() && !state->isSaving());
    }

    // The two switch actions have separate flags and do not exclude each other. Their commands go
    // out in the order pressed, so the reply to "off" comes last and sets the status.
    void enableAndDisableRunTogetherAndTheLastReplyDecides()
    {
        auto state = open<RemoteSwitchScreenState>(Repeater);
        auto enabling = probe(state->enable());
        auto disabling = probe(state->disable());
        QVERIFY(state->isEnabling() && state->isDisabling());
        await(state->enable());   // a second tap while it runs does nothing
        QTRY_VERIFY(enabling->done && disabling->done);
        QCOMPARE(sent(Repeater), (QStringList{"set repeat on", "set repeat off"}));
        QCOMPARE(state->statusText(), QStringLiteral("Disabled"));
        // The stock node applied the commands in the same order, so its own setting agrees with
        // the status on the screen.
        QCOMPARE(node(Repeater).settings.value(QStringLiteral("repeat")), QStringLiteral("off"));
    }
};

// The test class with Q_OBJECT is declared in a source file, not a header, so the moc output has
// to be included after it for the program to link.
QTEST_MAIN(RemoteSettingScreensTest)
#include "tst_remote_setting_screens.moc"
