/*
 * Drives RemoteSettingsTabState against simulated repeater, room and sensor nodes and checks what
 * the user would see and what the node was sent. setUp() puts the nodes and their contacts on a
 * fake radio and records each bottom message; a case then may script a reply, opens a state object
 * with open(), starts one of its coroutines and compares the messages, inputs and commands. Tool
 * screens are replaced by openers that only record their request. The openers and the dialog and
 * navigation hosts are reached statically, so tearDown() empties the openers again before it swaps
 * in a fresh fixture.
 */
#include "in_process_radio.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "store/manager/database_manager.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/remote/remote_management_screen_state.h"
#include "ui/screens/remote/remote_settings_tab_state.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <functional>
#include <map>
#include <memory>

// Lets QVariant hold the enum, which the "kind" test column and QFETCH depend on. The macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(RemoteNodeKind)

namespace {
// The switch has no default, so a compiler can warn when a new kind is added. Repeater leaves the
// switch and takes the return at the end, which also gives every path a value.
FakeRadio::RemoteNode stockNode(RemoteNodeKind kind)
{
    switch (kind) {
    case RemoteNodeKind::Room: return FakeRadio::roomServerNode();
    case RemoteNodeKind::Sensor: return FakeRadio::sensorNode();
    case RemoteNodeKind::Repeater: break;
    }
    return FakeRadio::repeaterNode();
}

// Builds the contact that belongs to a node, tied to it by the public key. The path is filled to
// its full fixed size with zero bytes, and fields not set here keep their defaults. Besides
// seeding the radio, it makes the changed contact in theNameIsFilledOnceFromTheStoredRow().
ContactResponse contactOf(const FakeRadio::RemoteNode &node)
{
    ContactResponse c;
    c.publicKey = node.publicKey;
    c.type = node.type;
    c.outPath = QByteArray(ContactResponse::outPathSize, '\0');
    c.advName = node.name;
    return c;
}

// The kind is streamed first in each row of the tables that use it, so this has to be called
// before the table adds its other columns: QTest matches values to columns by order.
void addKinds()
{
    QTest::addColumn<RemoteNodeKind>("kind");
}
} // namespace

/**
 * The settings tab of the three kinds against the fake nodes on an in-process radio: the rows, the
 * name and radio reads and writes with their checks, the reply rules of each action, the reboot, the
 * firmware-level gates, the neighbours paths down to the opener and the presets.
 */
class RemoteSettingsTabTest : public TestBase
{
    Q_OBJECT

    InProcessRadio m_fixture;
    /** Every bottom message as it began to show: "kind|title|text". */
    QStringList m_messages;
    // Runs parallel to m_openedTools: an opener appends to both, so index i of one belongs to
    // index i of the other. Some cases clear only this list to start a new count.
    QList<RemoteToolRequest> m_opened;
    QList<RemoteTool> m_openedTools;

    // The tools whose openers setUp() and tearDown() reset and installOpeners() fills. A tool with
    // a screen of its own has to be listed here, or its opener would carry over from one case to
    // the next and its row would be missing when all screens are installed.
    static constexpr RemoteTool openedTools[] = {RemoteTool::AdvertIntervals, RemoteTool::Position,
                                                 RemoteTool::AccessControl,  RemoteTool::AdminPassword,
                                                 RemoteTool::GuestPassword,  RemoteTool::Neighbours,
                                                 RemoteTool::RepeatSettings, RemoteTool::ReadOnlySettings,
                                                 RemoteTool::Telemetry};

    // Prepares one case. The radio gets its nodes and contacts before install(), and the waiting
    // messages are drained before the recording starts, so nothing from the start-up counts as a
    // message of the case.
    void setUp() override
    {
        // node() indexes the list with int(kind), so this order has to match the numeric values of
        // the enum. The node and its contact come from two calls of stockNode(), which must yield
        // the same public key for the tab to find its stored row.
        for (const RemoteNodeKind kind : {RemoteNodeKind::Repeater, RemoteNodeKind::Room, RemoteNodeKind::Sensor}) {
            m_fixture.radio->remoteNodes.append(stockNode(kind));
            m_fixture.radio->contacts.append(contactOf(stockNode(kind)));
        }
        m_fixture.install(this);
        // Each case installs the tool screens it needs, the built-in telemetry screen included.
        for (const RemoteTool tool : openedTools)
            RemoteSettingsTab::setOpener(tool, {});
        m_fixture.drainWaitingMessages();
        m_messages.clear();
        connect(DialogHost::instance(), &DialogHost::messageChanged, this, [this] {
            DialogHost *host = DialogHost::instance();
            // The signal also comes when a message goes away, so only a visible one is recorded.
            // That makes the list one of messages shown, and its size can be used to count them.
            if (host->messageVisible())
                m_messages << host->messageKind() + QLatin1Char('|') + host->messageTitle() + QLatin1Char('|') + host->messageText();
        });
    }

    // Undoes what outlives the fixture. The recorded openers capture this object and sit in static
    // storage, so they are emptied here and not left to the next setUp(). The fixture is replaced
    // only after uninstall() has taken it out of use.
    void tearDown() override
    {
        for (const RemoteTool tool : openedTools)
            RemoteSettingsTab::setOpener(tool, {});
        m_opened.clear();
        m_openedTools.clear();
        m_fixture.uninstall();
        m_fixture = InProcessRadio();
    }

    /** Every tool screen "opens" by being recorded. */
    void installOpeners()
    {
        // Each lambda captures its own tool by value, because the request carries the kind and key
        // but the tool is recorded from the capture. Calling this after open() works too: the rows
        // are computed when they are read.
        for (const RemoteTool tool : openedTools)
            RemoteSettingsTab::setOpener(tool, [this, tool](const RemoteToolRequest &request) {
                m_openedTools << tool;
                m_opened << request;
            });
    }

    // Returns a reference into the radio's list, so a case can change the node while the tab is
    // talking to it. The reference would dangle if nodes were appended, which happens only in
    // setUp().
    FakeRadio::RemoteNode &node(RemoteNodeKind kind) { return m_fixture.radio->remoteNodes[int(kind)]; }
    /** The commands the node was sent, without their sequence digits. */
    QStringList sent(RemoteNodeKind kind)
    {
        // Cuts each text after its first bar: "12|get radio" becomes "get radio". Without a bar
        // indexOf() gives -1, so mid(0) keeps the whole text.
        QStringList commands;
        for (const QString &text : std::as_const(node(kind).cliCommands))
            commands << text.mid(text.indexOf(QLatin1Char('|')) + 1);
        return commands;
    }
    /** The node answers the command with the reply (a null reply is none) and anything else as usual. */
    void script(RemoteNodeKind kind, const QString &command, const QString &reply)
    {
        // Replaces the node's whole responder, so only the last scripted command counts; a second
        // call drops the first. The comparison is exact, which means a command that differs by one
        // blank gets the stock answer and the expected message does not appear.
        node(kind).cli = [command, reply](FakeRadio::RemoteNode &n, const QString &c) {
            return c == command ? reply : FakeRadio::stockRemoteCli(n, c);
        };
    }
    std::unique_ptr<RemoteSettingsTabState> open(RemoteNodeKind kind, int firmwareLevel = 1)
    {
        // Creates the state without its QML. The properties are set first and componentComplete()
        // is called last, as the QML engine does it. The caller owns the result, and resetting the
        // pointer stands for closing the tab while an action still runs.
        auto state = std::make_unique<RemoteSettingsTabState>();
        state->setKindValue(int(kind));
        state->setPublicKeyHex(HexUtil::bytesToHex(node(kind).publicKey));
        state->setFirmwareLevelValue(firmwareLevel);
        state->componentComplete();
        return state;
    }
    // An empty text means that nothing has been shown, which is why an empty "message" column in
    // the tables demands silence.
    QString lastMessage() const { return m_messages.isEmpty() ? QString() : m_messages.last(); }

private Q_SLOTS:
    // "rows" holds all titles in display order. "subtitles" holds, in the same order, only the
    // subtitles that mention a kind of node, since those are the texts that differ from kind to
    // kind.
    void theRowsOfEachKind_data()
    {
        addKinds();
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("subtitles");
        QTest::newRow("repeater") << RemoteNodeKind::Repeater
                                  << QStringList{"Advert", "Advert Intervals", "Position", "Sync Clock", "Access Control",
                                                 "Admin Password", "Guest Password", "Neighbours", "Repeat Settings",
                                                 "Telemetry", "Reboot", "Version"}
                                  << QStringList{"Repeater will send a flood advert.", "Set repeater position on the map.",
                                                 "Updates the repeater clock.", "Set repeater status password.",
                                                 "Reboot the repeater.", "Get repeater firmware version."};
        QTest::newRow("room") << RemoteNodeKind::Room
                              << QStringList{"Advert", "Advert Intervals", "Position", "Sync Clock", "Access Control",
                                             "Admin Password", "Guest Password", "Read Only Settings", "Telemetry",
                                             "Reboot", "Version"}
                              << QStringList{"Room will send a flood advert.", "Set room position on the map.",
                                             "Updates the room clock.", "Set room access password.",
                                             "Reboot the room server.", "Get room server firmware version."};
        QTest::newRow("sensor") << RemoteNodeKind::Sensor
                                << QStringList{"Advert", "Advert Intervals", "Position", "Sync Clock", "Access Control",
                                               "Admin Password", "Telemetry", "Reboot", "Version"}
                                << QStringList{"Sensor will send a flood advert.", "Set sensor position on the map.",
                                               "Updates the sensor clock.", "Reboot the sensor.",
                                               "Get sensor firmware version."};
    }
    // Checks the static table first and then what an open tab shows of it, with no screen, one
    // screen and all screens installed.
    void theRowsOfEachKind()
    {
        QFETCH(RemoteNodeKind, kind);
        QFETCH(QStringList, subtitles);
        QStringList titles;
        QStringList named;   // the subtitles that name the kind
        // The words are matched without their first letter, so "Repeater" and "repeater" both
        // count. All three words are looked for in the rows of each kind, so a subtitle naming the
        // wrong kind lands in the list and fails the comparison.
        for (const RemoteToolRow &row : RemoteSettingsTab::kindOf(kind).rows) {
            titles << row.title;
            if (row.subtitle.contains(QLatin1String("epeater")) || row.subtitle.contains(QLatin1String("oom"))
                || row.subtitle.contains(QLatin1String("ensor")))
                named << row.subtitle;
        }
        QTEST(titles, "rows");
        QCOMPARE(named, subtitles);

        // Without their screens only the tab's own actions show; each installed screen adds its row.
        auto state = open(kind);
        // Reads toolRows() anew at each call. The same state object therefore has to pick up
        // openers that were installed after it was opened.
        const auto shownTitles = [&] {
            QStringList shown;
            for (const QVariant &row : state->toolRows())
                shown << row.toMap().value(QStringLiteral("title")).toString();
            return shown;
        };
        QCOMPARE(shownTitles(), (QStringList{"Advert", "Sync Clock", "Reboot", "Version"}));
        RemoteSettingsTab::setOpener(RemoteTool::Telemetry, [](const RemoteToolRequest &) {});
        QCOMPARE(shownTitles(), (QStringList{"Advert", "Sync Clock", "Telemetry", "Reboot", "Version"}));
        installOpeners();
        // Openers for all tools are installed now, yet the sensor still must not show Guest
        // Password or Neighbours: a row needs both its place in the kind's table and an opener.
        QTEST(shownTitles(), "rows");
        QVERIFY(sent(kind).isEmpty());   // opening asks the node nothing
    }

    void theToolScreensGetTheKindsTexts_data()
    {
        addKinds();
        QTest::addColumn<QString>("node");
        QTest::newRow("repeater") << RemoteNodeKind::Repeater << "repeater";
        QTest::newRow("room") << RemoteNodeKind::Room << "room server";
        QTest::newRow("sensor") << RemoteNodeKind::Sensor << "sensor";
    }
    // Opens tools of each kind and checks that the request carries the right key, the right kind
    // and an explanation in the words of that kind. Nothing may be sent to the node for this.
    void theToolScreensGetTheKindsTexts()
    {
        QFETCH(RemoteNodeKind, kind);
        QFETCH(QString, node);
        installOpeners();
        auto state = open(kind);
        for (const RemoteTool tool : {RemoteTool::Position, RemoteTool::AdminPassword, RemoteTool::AdvertIntervals})
            await(state->openTool(tool));
        // The order is checked before the explanations are read by index: 0 is Position, 1 is
        // AdminPassword and 2 is AdvertIntervals, which has no explanation.
        QCOMPARE(m_openedTools, (QList<RemoteTool>{RemoteTool::Position, RemoteTool::AdminPassword, RemoteTool::AdvertIntervals}));
        QVERIFY(m_opened.at(0).explanation.contains(QStringLiteral("when the %1 sends an advert").arg(node)));
        QVERIFY(m_opened.at(1).explanation.endsWith(QStringLiteral("to keep your %1 secure!").arg(node)));
        QCOMPARE(m_opened.at(2).explanation, QString());
        for (const RemoteToolRequest &request : std::as_const(m_opened)) {
            // The local text "node" hides the method of the same name, hence the explicit this.
            QCOMPARE(request.publicKey, this->node(kind).publicKey);
            QCOMPARE(request.kind, kind);
        }
        // The guest password text of a room consists of three paragraphs split by blank lines.
        // Only the room's is checked here.
        if (kind == RemoteNodeKind::Room) {
            await(state->openTool(RemoteTool::GuestPassword));
            QCOMPARE(m_opened.last().explanation.split(QStringLiteral("\n\n")).size(), 3);
        }
        QVERIFY(sent(kind).isEmpty());
    }

    // The input is filled from the database once and then belongs to the user. If the tab kept
    // following the stored row, a rename or a newly received advert would overwrite a name being
    // typed.
    void theNameIsFilledOnceFromTheStoredRow()
    {
        auto state = open(RemoteNodeKind::Repeater);
        QTRY_COMPARE(state->nameInput(), QStringLiteral("Hilltop Repeater"));
        // Both sources of a stored name are changed, the user's own name for the contact and the
        // advertised one, as either could reach the input through a watch.
        await(InProcessRadio::db().renameContact(QStringLiteral("Renamed"), node(RemoteNodeKind::Repeater).publicKey));
        ContactResponse changed = contactOf(node(RemoteNodeKind::Repeater));
        changed.advName = QStringLiteral("Advertised Anew");
        await(InProcessRadio::db().upsertContact(changed));
        // Two reads later the watch has had its chance to deliver the change.
        await(InProcessRadio::db().getContact(changed.publicKey));
        await(InProcessRadio::db().getContact(changed.publicKey));
        QCOMPARE(state->nameInput(), QStringLiteral("Hilltop Repeater"));
    }

    // A reply is taken whole or not at all. The refused rows expect the values of an earlier read,
    // so a reply with a good frequency and a bad bandwidth must not change the frequency either.
    void getRadioReplies_data()
    {
        QTest::addColumn<QString>("reply");
        /** Frequency, bandwidth, spreading factor and coding rate as the lists show them, and their indices. */
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QList<int>>("indices");
        QTest::addColumn<QString>("message");
        const QStringList before{"869.618", "62.5 kHz", "7", "5"};
        // The spreading factor and coding rate lists both start at 5, so 7 has index 2 and coding
        // rate 5 has index 0. 62.5 kHz has index 6 in the bandwidth list.
        const QList<int> beforeIndices{6, 2, 0};
        QTest::newRow("on the lists") << "869.525,250,11,5" << QStringList{"869.525", "250 kHz", "11", "5"}
                                      << QList<int>{8, 6, 0} << "";
        // The frequency is shown with three decimals whatever the node sent: 915 becomes 915.000
        // and 868.1 becomes 868.100. The bandwidth keeps its short form.
        QTest::newRow("three decimals") << "915,125,9,5" << QStringList{"915.000", "125 kHz", "9", "5"}
                                        << QList<int>{7, 4, 0} << "";
        QTest::newRow("blanks around parts") << " 868.1 , 31.25 ,12 , 8\n" << QStringList{"868.100", "31.25 kHz", "12", "8"}
                                             << QList<int>{4, 7, 3} << "";
        // 7.81 kHz and spreading factor 4 are not among the choices, so their index is -1, but the
        // texts still show them. Coding rate 5 is listed and keeps index 0.
        QTest::newRow("off the lists, kept") << "869.525,7.81,4,5" << QStringList{"869.525", "7.81 kHz", "4", "5"}
                                             << QList<int>{-1, -1, 0} << "";
        // Exactly four parts are required. The count is checked before the numbers, so three or
        // five parts give the general message and not one about an invalid number.
        QTest::newRow("three parts") << "869.525,250,11" << before << beforeIndices
                                     << "error|Unexpected Response|Radio settings could not be parsed.";
        QTest::newRow("five parts") << "869.525,250,11,5,22" << before << beforeIndices
                                    << "error|Unexpected Response|Radio settings could not be parsed.";
        QTest::newRow("a part not a number") << "869.525,abc,11,5" << before << beforeIndices << "error|Error|Invalid number: abc";
        // The part between the two commas is empty, so the message ends right after the colon and
        // its blank.
        QTest::newRow("an empty part") << "869.525,250,,5" << before << beforeIndices << "error|Error|Invalid number: ";
        QTest::newRow("a decimal spreading factor") << "869.525,250,7.5,5" << before << beforeIndices
                                                    << "error|Error|Invalid number: 7.5";
        QTest::newRow("unknown command") << "Unknown command" << before << beforeIndices
                                         << "error|Unexpected Response|Radio settings could not be parsed.";
    }
    // Reads twice: first settings that differ from the tested reply, then the reply itself. With
    // empty inputs at the start, a refused reply that wiped the fields would look the same as one
    // that left them alone.
    void getRadioReplies()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, shown);
        QFETCH(QList<int>, indices);
        auto state = open(RemoteNodeKind::Repeater);
        node(RemoteNodeKind::Repeater).radioSettings = QStringLiteral("869.618,62.5,7,5");
        await(state->getRadioSettings());
        // Drops the command of the first read, so that exactly one "get radio" is expected from
        // the second.
        node(RemoteNodeKind::Repeater).cliCommands.clear();
        script(RemoteNodeKind::Repeater, QStringLiteral("get radio"), reply);
        await(state->getRadioSettings());
        QCOMPARE(sent(RemoteNodeKind::Repeater), QStringList{QStringLiteral("get radio")});
        // The messages of both reads are in the list. At most one is allowed: the first read
        // succeeds without a word, and the second may report a single error.
        QVERIFY(m_messages.size() <= 1);
        QCOMPARE((QStringList{state->frequencyInput(), state->bandwidthText(), state->spreadingFactorText(), state->codingRateText()}),
                 shown);
        QCOMPARE((QList<int>{state->bandwidthIndex(), state->spreadingFactorIndex(), state->codingRateIndex()}), indices);
        QTEST(lastMessage(), "message");
        QVERIFY(!state->isBusy(RemoteSettingsTabState::Action::GetRadio));
    }

    // The checks run in the order frequency, bandwidth, spreading factor and stop at the first
    // that is missing, so "nothing read" complains about the frequency alone. An empty "command"
    // means that nothing may be sent.
    void savingTheRadio_data()
    {
        /** A "get radio" reply read first, or empty; then the frequency typed, or a null text to keep. */
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("bandwidthIndex");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("message");
        // The bandwidth is sent with at least one decimal: 250 goes out as 250.0, while 31.25 and
        // 7.81 keep their two.
        QTest::newRow("read and saved") << "869.525,250,11,5" << QString() << -1 << "set radio 869.525,250.0,11,5"
                                        << "success|Success|OK - reboot to apply";
        QTest::newRow("off the lists, written back") << "869.525,7.81,4,5" << QString() << -1 << "set radio 869.525,7.81,4,5"
                                                     << "success|Success|OK - reboot to apply";
        QTest::newRow("31.25 chosen") << "869.525,250,11,5" << QString() << 4 << "set radio 869.525,31.25,11,5"
                                      << "success|Success|OK - reboot to apply";
        // The frequency is passed on as text and not as a parsed number: the leading zero and the
        // last zero of 0869.50 both reach the node.
        QTest::newRow("frequency as typed") << "869.525,125,11,5" << "0869.50" << -1 << "set radio 0869.50,125.0,11,5"
                                            << "success|Success|OK - reboot to apply";
        QTest::newRow("nothing read") << "" << QString() << -1 << "" << "error|Error|Frequency is required!";
        QTest::newRow("frequency typed only") << "" << "869.5" << -1 << "" << "error|Error|Bandwidth is required!";
        // Index 8 is 250 kHz. With a frequency and a bandwidth given, the spreading factor is the
        // next value to be missing.
        QTest::newRow("frequency and bandwidth") << "" << "869.5" << 8 << "" << "error|Error|Spreading Factor is required!";
        // The typed text is empty but not null, so it is put into the field. That is what
        // separates "cleared" from the rows with QString(), which leave the value that was read.
        QTest::newRow("frequency cleared") << "869.525,250,11,5" << "" << -1 << "" << "error|Error|Frequency is required!";
    }
    void savingTheRadio()
    {
        QFETCH(QString, read);
        QFETCH(QString, typed);
        QFETCH(int, bandwidthIndex);
        QFETCH(QString, command);
        constexpr RemoteNodeKind kind = RemoteNodeKind::Room;
        auto state = open(kind);
        if (!read.isEmpty()) {
            node(kind).radioSettings = read;
            await(state->getRadioSettings());
        }
        // Tests for null and not for empty, because an empty text is a case of its own: it clears
        // a frequency read before.
        if (!typed.isNull())
            state->setFrequencyInput(typed);
        // Also called with -1, which must leave the bandwidth alone. In the row with 7.81 kHz the
        // value read from the node is off the list and still has to be sent back.
        state->setBandwidthIndex(bandwidthIndex);
        // Counts the commands so far, so that the "get radio" of the first read is skipped by
        // mid(before) and only what saving sent is compared.
        const qsizetype before = sent(kind).size();
        QSignalSpy dismissals(state.get(), &RemoteSettingsTabState::keyboardDismissRequested);
        await(state->setRadioSettings());
        // The keyboard is dismissed once per attempt, also when a check fails and nothing is sent;
        // otherwise it could cover the error message.
        QCOMPARE(dismissals.size(), 1);
        QCOMPARE(sent(kind).mid(before), command.isEmpty() ? QStringList() : QStringList{command});
        QTEST(lastMessage(), "message");
        // "set radio " has ten characters. What follows them is what the fake node must have
        // stored, for example "869.525,250.0,11,5".
        if (!command.isEmpty())
            QCOMPARE(node(kind).radioSettings, command.mid(10));
    }

    // The filter works on the input itself, so saving never sees a letter or a second list
    // separator in the frequency.
    void theFrequencyTakesDigitsAndPointsOnly()
    {
        auto state = open(RemoteNodeKind::Sensor);
        // A comma is the decimal mark: it becomes a point, never a group separator dropped.
        state->setFrequencyInput(QStringLiteral("86a9,5 2-5MHz"));
        // The letters, the blank and the dash are dropped and the comma becomes a point: "86a9,5
        // 2-5MHz" leaves 86, 9, a point, 5, 2 and 5. Setting the filtered text once more must
        // change nothing.
        QCOMPARE(state->frequencyInput(), QStringLiteral("869.525"));
        state->setFrequencyInput(QStringLiteral("869.525"));
        QCOMPARE(state->frequencyInput(), QStringLiteral("869.525"));
    }

    // The name is trimmed, checked for being empty and for its length, and then sent. The node's
    // reply decides between success and error and is shown word for word. Rows without a command
    // fail a check before anything is sent.
    void savingTheName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("message");
        QTest::newRow("trimmed") << "  Hill Top 🗼 " << "OK" << "set name Hill Top 🗼" << "success|Success|OK";
        QTest::newRow("refused by the node") << "Hill Top" << "Error: name in use" << "set name Hill Top"
                                             << "error|Error|Error: name in use";
        // "ok" in small letters is not the node's confirmation, so the reply is shown as an error
        // although the command was sent.
        QTest::newRow("ok is case sensitive") << "Hill Top" << "ok" << "set name Hill Top" << "error|Error|ok";
        QTest::newRow("only blanks") << "   " << "" << "" << "error|Error|Name is required!";
        // 31 ASCII letters take 31 bytes and are just allowed. The limit is counted in UTF-8
        // bytes, not in characters.
        QTest::newRow("31 bytes") << QString(31, QLatin1Char('n')) << "OK" << "set name " + QString(31, QLatin1Char('n'))
                                  << "success|Success|OK";
        // Eleven emoji of four bytes each make 44 bytes, over the limit of 31, though they are far
        // fewer than 31 characters.
        QTest::newRow("eleven four-byte emoji") << QString(QStringLiteral("🗼")).repeated(11) << "" << ""
                                                << "error|Error|Name too long. 44/31 bytes used. Try removing emojis.";
        // The remote name has no mention rule.
        QTest::newRow("a colon") << "Hill: Top" << "OK" << "set name Hill: Top" << "success|Success|OK";
    }
    void savingTheName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, reply);
        QFETCH(QString, command);
        constexpr RemoteNodeKind kind = RemoteNodeKind::Repeater;
        auto state = open(kind);
        // Waits until the stored name has arrived, so that the typed text set below is the last
        // thing to go into the field.
        QTRY_COMPARE(state->nameInput(), QStringLiteral("Hilltop Repeater"));
        // A row without a command needs no script, as the node must not be asked at all.
        if (!command.isEmpty())
            script(kind, command, reply);
        state->setNameInput(typed);
        QSignalSpy dismissals(state.get(), &RemoteSettingsTabState::keyboardDismissRequested);
        await(state->setName());
        QCOMPARE(dismissals.size(), 1);
        QCOMPARE(sent(kind), command.isEmpty() ? QStringList() : QStringList{command});
        QTEST(lastMessage(), "message");
        QVERIFY(!state->isBusy(RemoteSettingsTabState::Action::SetName));
    }

    // A name read from the node goes into the field with its blanks, unlike the typed name, which
    // setName() trims before sending. Success shows no message, because the changed field is the
    // answer.
    void getNameTakesTheReplyAsItIs()
    {
        constexpr RemoteNodeKind kind = RemoteNodeKind::Sensor;
        auto state = open(kind);
        QTRY_COMPARE(state->nameInput(), QStringLiteral("Weather Sensor"));
        script(kind, QStringLiteral("get name"), QStringLiteral(" Garden 🌱 "));
        await(state->getName());
        QCOMPARE(state->nameInput(), QStringLiteral(" Garden 🌱 "));
        QVERIFY(m_messages.isEmpty());
    }

    // The actions judge a reply differently. An advert and the version show whatever comes back as
    // a success, even "Error: busy" or "Unknown command". The clock sync looks at the reply: "OK"
    // is a success, a clock that would go backwards is mere information, and anything else is an
    // error.
    void theRepliesOfEachAction_data()
    {
        addKinds();
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("message");
        // Used for the repeater and the room, which expect the same sentence; the sensor has one
        // that names it.
        const QString repeaterClock = "info|Info|Clock is already synced. If it's too far forward, reboot your repeater and sync again.";
        for (const RemoteNodeKind kind : {RemoteNodeKind::Repeater, RemoteNodeKind::Room, RemoteNodeKind::Sensor}) {
            const char *name = kind == RemoteNodeKind::Repeater ? "repeater" : kind == RemoteNodeKind::Room ? "room" : "sensor";
            // The return type is spelled out because a plain auto would try to copy the QTestData,
            // while the values have to be streamed into the row itself. addRow() is used since the
            // row name is put together from two parts.
            const auto row = [name](const char *what) -> QTestData & { return QTest::addRow("%s: %s", name, what); };
            row("advert reporting an error") << kind << "advert" << "advert" << "Error: busy" << "success|Success|Error: busy";
            row("clock set") << kind << "syncClock" << "clock sync" << "OK - clock set" << "success|Success|OK - clock set";
            row("clock refused") << kind << "syncClock" << "clock sync" << "ERR: no GPS" << "error|Error|ERR: no GPS";
            row("clock ahead") << kind << "syncClock" << "clock sync" << "Error: clock cannot go backwards"
                               << (kind == RemoteNodeKind::Sensor
                                       ? "info|Info|Clock is already synced. If it's too far forward, reboot your sensor and sync again."
                                       : repeaterClock);
            row("version") << kind << "version" << "ver" << "Unknown command" << "success|Firmware Version|Unknown command";
        }
    }
    // Goes through toolPressed() with the name of the action, the way a tapped row does. There is
    // no task to await, so the case polls for the message.
    void theRepliesOfEachAction()
    {
        QFETCH(RemoteNodeKind, kind);
        QFETCH(QString, tool);
        QFETCH(QString, command);
        QFETCH(QString, reply);
        script(kind, command, reply);
        auto state = open(kind);
        state->toolPressed(tool);
        QTRY_VERIFY(!m_messages.isEmpty());
        QCOMPARE(sent(kind), QStringList{command});
        QTEST(lastMessage(), "message");
        // The message can appear before the action has finished, so the busy flag gets some time
        // to clear.
        QTRY_VERIFY(state->busyActions().isEmpty());
    }

    // Three places where a command can fail: the node never answers, the radio turns the command
    // down, or there is no radio. Each has to end in a message and an empty busy list, or the
    // button would stay blocked.
    void failuresAreShownAndClearTheFlag_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("message");
        QTest::newRow("no answer") << "silent" << "error|Error|timeout";
        QTest::newRow("the radio refuses") << "refused" << "error|Error|error";
        QTest::newRow("no radio") << "disconnected" << "error|Error|Device is not connected";
    }
    void failuresAreShownAndClearTheFlag()
    {
        QFETCH(QString, how);
        constexpr RemoteNodeKind kind = RemoteNodeKind::Repeater;
        // Silence is a property of the node, whereas a refusal comes from the radio, which answers
        // the send command with an error code before the node is involved. The last branch takes
        // the connection away before the tab is opened.
        if (how == QLatin1String("silent"))
            node(kind).silent = true;
        else if (how == QLatin1String("refused"))
            m_fixture.radio->failingCommands.insert(Constants::commandCodes.sendTxtMsg, Constants::errorCodes.notFound);
        else
            m_fixture.managers.connections->setCurrentConnection(nullptr);
        auto state = open(kind);
        // Only the silent case has to sit out a timeout. A scale of 0.01 turns a wait of 5 seconds
        // into 50 milliseconds.
        if (how == QLatin1String("silent"))
            Clock::setTimeoutScale(0.01);
        await(state->getRadioSettings());
        QTEST(lastMessage(), "message");
        QCOMPARE(state->frequencyInput(), QString());
        // Repeated with an advert, so that both a read and an action that changes nothing in the
        // fields are seen to fail in the same way.
        await(state->sendFloodAdvert());
        QTEST(lastMessage(), "message");
        QVERIFY(state->busyActions().isEmpty());
    }

    void theAdvertWaitsLongerForItsReply()
    {
        // Unanswered, each fails once the radio's suggestion and its own extra wait have passed.
        constexpr RemoteNodeKind kind = RemoteNodeKind::Sensor;
        // With no answer at all, the time until the error equals the full wait, which makes the
        // wait measurable from outside.
        node(kind).silent = true;
        auto state = open(kind);
        Clock::setTimeoutScale(0.01);
        QElapsedTimer waited;
        waited.start();
        await(state->sendFloodAdvert());
        QCOMPARE(lastMessage(), QStringLiteral("error|Error|timeout"));
        // Between the 5 s and 10 s extra waits: a timer may fire a little early, never a little late enough to pass.
        QVERIFY(waited.elapsed() > Clock::scaled(std::chrono::milliseconds(m_fixture.radio->suggestedTimeoutMillis + 7500)).count());
    }

    // Splits the actions by what they leave behind. After a change the user should learn its
    // result even with the tab closed, while the result of a read was meant for fields that no
    // longer exist.
    void aChangeIsToldAfterTheTabClosed_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("command");
        /** What the node answered a change is still told; a read has nobody left to tell. */
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("set name") << "setName" << "set name Summit" << QStringList{"success|Success|OK"};
        QTest::newRow("set radio") << "setRadio" << "set radio 869.525,250.0,11,5" << QStringList{"success|Success|OK - reboot to apply"};
        QTest::newRow("clock sync") << "clockSync" << "clock sync" << QStringList{"success|Success|OK - clock set"};
        QTest::newRow("advert") << "advert" << "advert" << QStringList{"success|Success|OK - Advert sent"};
        QTest::newRow("reboot") << "reboot" << "reboot" << QStringList{"success|Success|OK"};
        QTest::newRow("get name") << "getName" << "get name" << QStringList();
        QTest::newRow("get radio") << "getRadio" << "get radio" << QStringList();
        QTest::newRow("firmware version") << "version" << "ver" << QStringList();
    }
    // The state is destroyed while its coroutine waits for the node's answer. The coroutine must
    // still run to its end without touching the destroyed object, and the messages must match the
    // table exactly.
    void aChangeIsToldAfterTheTabClosed()
    {
        QFETCH(QString, action);
        QFETCH(QString, command);
        constexpr RemoteNodeKind kind = RemoteNodeKind::Repeater;
        // The stock nodes restart without answering, so the reboot needs a scripted reply to have
        // one to report. The other actions get their stock answers.
        script(kind, QStringLiteral("reboot"), QStringLiteral("OK"));
        auto state = open(kind);
        QTRY_COMPARE(state->nameInput(), QStringLiteral("Hilltop Repeater"));
        // Saving refuses empty fields, so the settings are read first. The node's stock values are
        // what the expected "set radio" command contains.
        if (action == QLatin1String("setRadio"))
            await(state->getRadioSettings());
        state->setNameInput(QStringLiteral("Summit"));
        m_messages.clear();
        *m_fixture.drainHeld = true;
        // Taken after the optional read above, so that the wait below looks for exactly one
        // further command.
        const qsizetype before = node(kind).cliCommands.size();
        // The functions start nothing until one is called. They are ordinary lambdas that hand on
        // the task of the member coroutine, so their reference to the pointer is used only at the
        // start and not after the reset.
        const std::map<QString, std::function<QCoro::Task<>()>> actions{
            {"setName", [&] { return state->setName(); }},       {"setRadio", [&] { return state->setRadioSettings(); }},
            {"clockSync", [&] { return state->syncClock(); }},   {"advert", [&] { return state->sendFloodAdvert(); }},
            {"reboot", [&] { return state->reboot(); }},         {"getName", [&] { return state->getName(); }},
            {"getRadio", [&] { return state->getRadioSettings(); }}, {"version", [&] { return state->getFirmwareVersion(); }}};
        QCoro::Task<> running = actions.at(action)();
        // The reboot sends its command only after the question has been confirmed; without the
        // answer the wait below would run out.
        if (action == QLatin1String("reboot")) {
            QTRY_VERIFY(DialogHost::instance()->confirmVisible());
            DialogHost::instance()->answerConfirm(true);
        }
        // The radio has taken the command; the node's answer waits in the radio's queue until the tab is gone.
        QTRY_VERIFY(node(kind).cliCommands.size() == before + 1 && !m_fixture.link->exchangeBusy());
        // The order is the point of the case: the command is out and the answer is held back, then
        // the tab goes, and only then is the answer delivered to the coroutine that is still
        // waiting.
        state.reset();
        m_fixture.releaseDrain();
        await(std::move(running));
        QCOMPARE(sent(kind).last(), command);
        QTEST(m_messages, "messages");
    }

    // When a reboot gets no answer, the tab reports the logout and leaves the management screen.
    // If the tab is already closed, it may still report, but must not close a screen with the same
    // route name that was opened since.
    void aRebootTimingOutAfterTheTabClosedClosesNoScreen()
    {
        constexpr RemoteNodeKind kind = RemoteNodeKind::Repeater;
        // The point is the node's silence running out: its 3 s and 5 s in milliseconds.
        Clock::setTimeoutScale(0.05);
        auto state = open(kind);
        QCoro::Task<> running = state->reboot();
        QTRY_VERIFY(DialogHost::instance()->confirmVisible());
        DialogHost::instance()->answerConfirm(true);
        // Makes sure that the command has left and the radio's exchange is over, so the tab is
        // closed during the wait for the node and not before sending.
        QTRY_VERIFY(sent(kind) == QStringList{"reboot"} && !m_fixture.link->exchangeBusy());
        state.reset();
        // The same node's management opened again before the silence runs out.
        const QString management = RemoteManagementScreen::routeName(kind);
        // The pushed route has the same name as the one the closed tab belonged to, so a check of
        // the name alone would take it for the old screen. The task is kept because it stands for
        // the result of the open screen.
        QCoro::Task<std::optional<QVariant>> reopened = NavigationHost::instance()->push(QUrl(), {}, management);
        QCOMPARE(NavigationHost::instance()->topRoute(), management);
        await(std::move(running));
        QCOMPARE(lastMessage(), QStringLiteral("info|Info|You have been logged out from this repeater."));
        QCOMPARE(NavigationHost::instance()->topRoute(), management);
    }

    // The busy flag is kept per action. A second tap on the same action is dropped and not queued,
    // while a different action goes ahead at once.
    void aRunningActionIgnoresTapsWhileOthersRun()
    {
        constexpr RemoteNodeKind kind = RemoteNodeKind::Repeater;
        script(kind, QStringLiteral("get name"), QString());   // never answered
        auto state = open(kind);
        QCoro::Task<> first = state->getName();
        // The first action has to be really under way, with its command at the node, before the
        // second tap is tried.
        QTRY_COMPARE(sent(kind).size(), 1);
        QCOMPARE(state->busyActions(), QStringList{QStringLiteral("getName")});
        await(state->getName());   // returns at once: it is running
        await(state->getRadioSettings());   // another action runs beside it
        // Two calls of getName() have led to one "get name". A tap that was merely delayed would
        // show up as a second one.
        QCOMPARE(sent(kind), (QStringList{"get name", "get radio"}));
        QCOMPARE(state->frequencyInput(), QStringLiteral("869.525"));
        // Only now does the unanswered read run into its timeout. The read beside it must not have
        // ended or cleared it.
        await(std::move(first));
        QCOMPARE(lastMessage(), QStringLiteral("error|Error|timeout"));
        QVERIFY(state->busyActions().isEmpty());
    }

    void theRebootQuestion_data()
    {
        addKinds();
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("sessionLine");
        QTest::addColumn<QString>("loggedOut");
        QTest::newRow("repeater") << RemoteNodeKind::Repeater << "Confirm Repeater Reboot" << "- Your admin session will expire."
                                  << "You have been logged out from this repeater.";
        QTest::newRow("room") << RemoteNodeKind::Room << "Confirm Room Server Reboot" << "- Your session will expire."
                              << "You have been logged out from this room server.";
        QTest::newRow("sensor") << RemoteNodeKind::Sensor << "Confirm Sensor Reboot" << "- Your admin session will expire."
                                << "You have been logged out from this sensor.";
    }
    // Goes through four rounds on one state object: dismissed, confirmed with no answer, refused
    // by the radio, and answered by the node. Each round needs the busy flag of the one before it
    // to be cleared.
    void theRebootQuestion()
    {
        QFETCH(RemoteNodeKind, kind);
        QFETCH(QString, sessionLine);
        QFETCH(QString, loggedOut);
        auto state = open(kind);
        DialogHost *dialogs = DialogHost::instance();

        QCoro::Task<> dismissed = state->reboot();
        QTRY_VERIFY(dialogs->confirmVisible());
        QTEST(dialogs->confirmTitle(), "title");
        // The room differs from the other two in one line, "Your session" in place of "Your admin
        // session"; the rest of the text is shared.
        QCOMPARE(dialogs->confirmText(), QStringLiteral("- You will not receive a confirmation.\n- The reboot could fail without us "
                                                        "knowing.\n") + sessionLine + QStringLiteral("\n- You will need to log in again."));
        QCOMPARE(dialogs->confirmButtonText(), QStringLiteral("Reboot"));
        QCOMPARE(dialogs->cancelButtonText(), QStringLiteral("Dismiss"));
        QVERIFY(!state->isBusy(RemoteSettingsTabState::Action::Reboot));   // set only once confirmed
        dialogs->answerConfirm(false);
        await(std::move(dismissed));
        QVERIFY(sent(kind).isEmpty());
        QVERIFY(state->busyActions().isEmpty());

        // The stock nodes restart without a word: the session is gone.
        QCoro::Task<> silent = state->reboot();
        QTRY_VERIFY(dialogs->confirmVisible());
        dialogs->answerConfirm(true);
        // The flag is set by the coroutine after it resumes from the question, hence the polling.
        QTRY_VERIFY(state->isBusy(RemoteSettingsTabState::Action::Reboot));
        await(std::move(silent));
        // The dismissed round must not have left a command behind, so one "reboot" is the whole
        // list.
        QCOMPARE(sent(kind), QStringList{QStringLiteral("reboot")});
        QTRY_COMPARE(lastMessage(), QStringLiteral("info|Info|") + loggedOut);
        dialogs->closeMessage();   // tapped away, so the next is not queued behind it

        // A refusal by the radio means that the command never left, so the session still stands.
        // The error is shown and not the logout.
        m_fixture.radio->failingCommands.insert(Constants::commandCodes.sendTxtMsg, Constants::errorCodes.notFound);
        QCoro::Task<> refused = state->reboot();
        QTRY_VERIFY(dialogs->confirmVisible());
        dialogs->answerConfirm(true);
        await(std::move(refused));
        QTRY_COMPARE(lastMessage(), QStringLiteral("error|Error|error"));
        dialogs->closeMessage();

        // The refusal is lifted so that the command reaches the node again, which this time does
        // answer.
        m_fixture.radio->failingCommands.clear();
        script(kind, QStringLiteral("reboot"), QStringLiteral("Error: not now"));
        QCoro::Task<> answered = state->reboot();
        QTRY_VERIFY(dialogs->confirmVisible());
        dialogs->answerConfirm(true);
        await(std::move(answered));
        // Any reply to a reboot is shown as a success with its own words, even one that begins
        // with "Error", just as with the advert.
        QTRY_COMPARE(lastMessage(), QStringLiteral("success|Success|Error: not now"));
        QVERIFY(state->busyActions().isEmpty());
    }

    // A level of -1 means that none was reported. For a repeater or a room -1 asks for an update
    // of the companion, 0 for an update of the node, and 1 or more opens the screen. A sensor has
    // no such condition and opens at -1 and 0 as well.
    void theAccessControlGate_data()
    {
        addKinds();
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("message");
        const QString update = "error|Firmware Update Required|Please update your companion firmware to access this feature.";
        QTest::newRow("repeater, level absent") << RemoteNodeKind::Repeater << -1 << update;
        QTest::newRow("repeater, level 0") << RemoteNodeKind::Repeater << 0
                                           << "error|Not Supported|This repeater requires a firmware update to enable access control.";
        QTest::newRow("repeater, level 1") << RemoteNodeKind::Repeater << 1 << "";
        QTest::newRow("room, level absent") << RemoteNodeKind::Room << -1 << update;
        QTest::newRow("room, level 0") << RemoteNodeKind::Room << 0
                                       << "error|Not Supported|This room server requires a firmware update to enable access control.";
        QTest::newRow("room, level 3") << RemoteNodeKind::Room << 3 << "";
        QTest::newRow("sensor, level absent") << RemoteNodeKind::Sensor << -1 << "";
        QTest::newRow("sensor, level 0") << RemoteNodeKind::Sensor << 0 << "";
    }
    void theAccessControlGate()
    {
        QFETCH(RemoteNodeKind, kind);
        QFETCH(int, level);
        QFETCH(QString, message);
        installOpeners();
        auto state = open(kind, level);
        await(state->openTool(RemoteTool::AccessControl));
        QCOMPARE(lastMessage(), message);
        QCOMPARE(m_openedTools, message.isEmpty() ? QList<RemoteTool>{RemoteTool::AccessControl} : QList<RemoteTool>());
        // The decision rests on the level the tab was given, so neither a binary request nor a
        // text command may go out, whether the screen opens or not.
        QCOMPARE(m_fixture.commandsOf(Constants::commandCodes.sendBinaryReq), 0);
        QVERIFY(sent(kind).isEmpty());
    }

    // Below level 1 the list is fetched with the text command "neighbors". Each line holds a key
    // prefix, a time and a signal value in quarters, so -20 becomes -5 and 9 becomes 2.25.
    void theNeighboursByText_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("message");
        /** Opened entries as "prefix,heard,advert,snr"; a null list when nothing opened. */
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("one line") << -1 << "a1b2c3d4:120:-20" << "" << QStringList{"a1b2c3d4,120,-,-5"};
        QTest::newRow("level 0 too") << 0 << "a1b2c3d4:120:-20" << "" << QStringList{"a1b2c3d4,120,-,-5"};
        // The middle number has two meanings: 120 or 5 is read as seconds since the node was
        // heard, the large 1767225600 as the time of an advert. A fourth part, as in
        // "0011:5:4:extra", is ignored.
        QTest::newRow("an advert time") << -1 << "a1b2c3d4:1767225600:9\n0011:5:4:extra" << ""
                                        << QStringList{"a1b2c3d4,-,1767225600,2.25", "0011,5,-,1"};
        QTest::newRow("unknown") << -1 << "Unknown command"
                                 << "error|Error|The neighbours feature is not supported by the firmware on this repeater."
                                 << QStringList();
        // The word is recognised whatever its case, so "UNKNOWN CMD" counts as a missing feature
        // and not as a list.
        QTest::newRow("unknown in capitals") << -1 << "UNKNOWN CMD"
                                             << "error|Error|The neighbours feature is not supported by the firmware on this repeater."
                                             << QStringList();
        QTest::newRow("none") << -1 << "-none-" << "info|Info|The neighbours list for this repeater is empty." << QStringList();
        // The first line has only two parts, and the second has a prefix that is not hexadecimal.
        // Both are skipped and the screen opens with an empty list, which differs from "-none-",
        // where no screen opens.
        QTest::newRow("every line fails") << -1 << "a1b2:5\nzz11:5:4\n" << "" << QStringList{""};
    }
    void theNeighboursByText()
    {
        QFETCH(int, level);
        QFETCH(QString, reply);
        QFETCH(QStringList, opened);
        installOpeners();
        constexpr RemoteNodeKind kind = RemoteNodeKind::Repeater;
        script(kind, QStringLiteral("neighbors"), reply);
        auto state = open(kind, level);
        await(state->openTool(RemoteTool::Neighbours));
        QCOMPARE(sent(kind), QStringList{QStringLiteral("neighbors")});
        QCOMPARE(m_fixture.commandsOf(Constants::commandCodes.sendBinaryReq), 0);
        QTEST(lastMessage(), "message");
        QVERIFY(!state->isBusy(RemoteSettingsTabState::Action::Neighbours));
        // An empty expected list means that no screen opened. A screen opened without entries is
        // written as a list with one empty text, so the two stay apart.
        if (opened.isEmpty()) {
            QVERIFY(m_opened.isEmpty());
            return;
        }
        QCOMPARE(m_opened.size(), 1);
        QVERIFY(!m_opened.first().paginated);
        QStringList entries;
        // The first arg() fills %1 to %3 in one go, and the second then fills %4. A dash stands
        // for an optional value that is not set, which shows which of the two times a line was
        // given.
        for (const NeighbourInfo &n : std::as_const(m_opened.first().neighbours))
            entries << QStringLiteral("%1,%2,%3,%4")
                           .arg(HexUtil::bytesToHex(n.pubKeyPrefix),
                                n.heardSecondsAgo ? QString::number(*n.heardSecondsAgo) : QStringLiteral("-"),
                                n.advertTimestamp ? QString::number(*n.advertTimestamp) : QStringLiteral("-"))
                           .arg(n.snr);
        QCOMPARE(entries.isEmpty() ? QStringList{""} : entries, opened);
    }

    // From level 1 on the list comes through a binary request. The screen is told the total and
    // that it may load further pages, while a list fetched as text is complete and marked as not
    // paginated.
    void theNeighboursByBinaryRequest()
    {
        installOpeners();
        constexpr RemoteNodeKind kind = RemoteNodeKind::Repeater;
        auto state = open(kind, 1);
        await(state->openTool(RemoteTool::Neighbours));
        QVERIFY(sent(kind).isEmpty());
        QCOMPARE(m_fixture.commandsOf(Constants::commandCodes.sendBinaryReq), 1);
        QCOMPARE(m_opened.size(), 1);
        QVERIFY(m_opened.first().paginated);
        QCOMPARE(m_opened.first().totalNeighbours, 3);
        QStringList prefixes;
        // A missing time would appear as -1, so the comparison covers both the order and the
        // presence of the time: 5, 60 and 3600 seconds ago.
        for (const NeighbourInfo &n : std::as_const(m_opened.first().neighbours))
            prefixes << HexUtil::bytesToHex(n.pubKeyPrefix) + QLatin1Char('@') + QString::number(n.heardSecondsAgo.value_or(-1));
        QCOMPARE(prefixes, (QStringList{"33343536@5", "22232425@60", "44454647@3600"}));   // newest heard first

        // An empty list is reported in the same words as with the text command, and again no
        // screen opens.
        node(kind).neighbours.clear();
        m_opened.clear();
        await(state->openTool(RemoteTool::Neighbours));
        QCOMPARE(lastMessage(), QStringLiteral("info|Info|The neighbours list for this repeater is empty."));
        QVERIFY(m_opened.isEmpty());
        QVERIFY(state->busyActions().isEmpty());
    }

    // A preset is matched against the lists by value, so 62.50 finds 62.5. If one value is not on
    // its list, the whole preset is refused with a message naming that value.
    void aPresetFillsTheInputsAndSendsNothing_data()
    {
        QTest::addColumn<QString>("frequency");
        QTest::addColumn<QString>("bandwidth");
        QTest::addColumn<QString>("spreadingFactor");
        QTest::addColumn<QString>("codingRate");
        QTest::addColumn<QString>("message");
        const QString hint = "info|Info|Please click the check mark to save the selected radio settings.";
        QTest::newRow("62.5 / 7 / 5") << "869.618" << "62.5" << "7" << "5" << hint;
        QTest::newRow("62.50") << "869.618" << "62.50" << "7" << "5" << hint;
        // "set radio" separates its values with commas: one in the frequency would shift them all.
        QTest::newRow("a comma for the point") << "869,618" << "62.5" << "7" << "5" << hint;
        QTest::newRow("bandwidth 100") << "869.618" << "100" << "7" << "5" << "error|Error|The selected bandwidth is not supported";
        QTest::newRow("spreading factor not a number") << "869.618" << "62.5" << "seven" << "5"
                                                      << "error|Error|The selected spreading factor is not supported";
        // The coding rates begin at 5, so 4 is refused although it is a number.
        QTest::newRow("coding rate 4") << "869.618" << "62.5" << "7" << "4" << "error|Error|The selected coding rate is not supported";
    }
    void aPresetFillsTheInputsAndSendsNothing()
    {
        QFETCH(QString, frequency);
        QFETCH(QString, bandwidth);
        QFETCH(QString, spreadingFactor);
        QFETCH(QString, codingRate);
        QFETCH(QString, message);
        auto state = open(RemoteNodeKind::Room);
        // Gives the field a value that no preset has. A refused preset must leave 915.0 in place,
        // including where the frequency itself was fine.
        state->setFrequencyInput(QStringLiteral("915.0"));
        QSignalSpy dismissals(state.get(), &RemoteSettingsTabState::keyboardDismissRequested);
        // The preset takes the spreading factor before the bandwidth, unlike the columns of the
        // table. All are texts, so a swap would compile without complaint.
        await(state->applyPreset({"EU Narrow", "Europe", frequency, spreadingFactor, bandwidth, codingRate}));
        QCOMPARE(lastMessage(), message);
        const bool taken = message.startsWith(QLatin1String("info"));
        // Holds for the row with 869,618 too, as the preset's comma becomes a point on its way
        // into the field.
        QCOMPARE(state->frequencyInput(), taken ? QStringLiteral("869.618") : QStringLiteral("915.0"));
        QCOMPARE(state->bandwidthText(), taken ? QStringLiteral("62.5 kHz") : QString());
        QCOMPARE(state->spreadingFactorText(), taken ? QStringLiteral("7") : QString());
        // A refused preset changes nothing and therefore leaves the keyboard open as well.
        QCOMPARE(dismissals.size(), taken ? 1 : 0);
        QVERIFY(sent(RemoteNodeKind::Room).isEmpty());
    }
};

// Creates the application object and runs the private slots as test cases; a slot ending in
// "_data" fills the table for the slot of the same name without the ending. The class is declared
// in a source file, so the generated moc code has to be included after it.
QTEST_MAIN(RemoteSettingsTabTest)
#include "tst_remote_settings_tab.moc"
