/*
 * Drives the state objects of the remote command line and of its help directly, without a view. A
 * test prepares rows with store() or sets up the fake radio, gets a loaded state from open(), acts
 * on it and then compares what the panel shows, what the database holds and what the radio
 * received. The controller carries a command chosen elsewhere into the input. The panel follows
 * the database with a delay, so its lines are polled after a change. The help tests work on their
 * own list and need neither open() nor the radio.
 */
#include "in_process_radio.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "ui/screens/remote/command_line_state.h"
#include "ui/screens/remote/repeater_command_help_screen_state.h"
#include "ui/utils/clipboard_util.h"

#include <QSignalSpy>

#include <memory>

/**
 * The remote command line against an in-process fake repeater and a real database (which rows it
 * shows, the send, the masked copy of a password command), and the command help's search.
 */
class CommandLineTest : public TestBase
{
    Q_OBJECT

    InProcessRadio m_fixture;
    // A member, so that it outlives the states that are given its address; those are local to each
    // test.
    CommandLineController m_controller;

    // The repeater has to be known to the fake radio before the fixture is installed.
    void setUp() override
    {
        m_fixture.radio->remoteNodes = {FakeRadio::repeaterNode()};
        m_fixture.install(this);
    }
    void tearDown() override
    {
        m_fixture.uninstall();
        m_fixture = InProcessRadio();
    }

    // Looked up at each call instead of being kept, because tearDown() replaces the fixture and
    // its radio with it.
    FakeRadio &radio() { return *m_fixture.radio; }
    QByteArray nodeKey() const { return FakeRadio::repeaterNode().publicKey; }
    QString ownHex() const { return HexUtil::bytesToHex(m_fixture.radio->self.publicKey); }
    Database &db() { return InProcessRadio::db(); }

    // Returns a state for the repeater whose history has been loaded once. Key and controller are
    // set before componentComplete(), and the spy is attached before it too, so that a signal sent
    // during completion is not missed.
    std::unique_ptr<CommandLineState> open()
    {
        auto state = std::make_unique<CommandLineState>();
        state->setPublicKeyHex(HexUtil::bytesToHex(nodeKey()));
        state->setController(&m_controller);
        QSignalSpy history(state.get(), &CommandLineState::historyChanged);
        state->componentComplete();
        // On failure QTRY_VERIFY executes a plain return, which would not compile in a function
        // that returns a pointer. Inside the lambda it leaves just the lambda: the test is marked
        // as failed and open() still returns the state.
        [&] { QTRY_VERIFY(history.size() >= 1); }();
        return state;
    }
    // Writes a message row straight into the database, past the radio. The time is in milliseconds
    // and is stored twice, once in whole seconds and once as given: 1500 becomes 1 and 1500. For
    // an own row the node is the recipient and the own key the sender; for a received row they
    // swap.
    void store(qint64 txtType, bool own, const QString &text, qint64 at)
    {
        const QString node = HexUtil::bytesToHex(nodeKey());
        auto part = ContactMessagesCompanion::insert(own ? QStringLiteral("sending") : QStringLiteral("received"),
                                                     own ? node : ownHex(), own ? ownHex() : node, txtType, at / 1000, text, at);
        await(db().insert(db().contactMessages(), part));
    }
    // The text of each line as displayed, so own commands include their "> " prefix.
    static QStringList shown(const CommandLineState &state)
    {
        QStringList lines;
        for (const QVariant &line : state.lineMaps())
            lines << line.toMap().value(QStringLiteral("text")).toString();
        return lines;
    }
    static QStringList commandsOf(const QList<RepeaterCommand> &rows)
    {
        QStringList commands;
        for (const RepeaterCommand &row : rows)
            commands << row.command;
        return commands;
    }

private Q_SLOTS:
    // Of seven rows three remain. Types 0 and 2 drop out, and so do the two type 1 rows that begin
    // with two hex digits and a bar. "a|b" has one digit before its bar and stays.
    void theHistoryShowsOnlyTheTerminalsRows()
    {
        store(1, true, QStringLiteral("get name"), 1000);
        store(1, false, QStringLiteral("0a|OK"), 1500);           // a numbered exchange of the settings tabs
        store(1, true, QStringLiteral("ab|set af 1"), 1600);
        store(0, false, QStringLiteral("a plain message"), 1700);
        store(2, true, QStringLiteral("a signed message"), 1800);
        store(1, false, QStringLiteral("a|b is no sequence number"), 2500);
        // Shares the whole second 2 with the row before it, so the milliseconds must decide: 2000
        // sorts ahead of 2500 despite the later insert.
        store(1, false, QStringLiteral("> Hilltop"), 2000);         // stored later, heard earlier
        auto state = open();
        // The two "> " differ in origin: the panel puts one in front of the own command, while ">
        // Hilltop" was stored that way as the repeater's reply.
        QCOMPARE(shown(*state), (QStringList{QStringLiteral("> get name"), QStringLiteral("> Hilltop"),
                                             QStringLiteral("a|b is no sequence number")}));
        const QVariantMap first = state->lineMaps().first().toMap();
        QCOMPARE(first.value("own").toBool(), true);
        // The copy text leaves out the prefix, so that a copied command can be sent again as it
        // is.
        QCOMPARE(first.value("copyText").toString(), QStringLiteral("get name"));
        QCOMPARE(state->lineMaps().at(1).toMap().value("own").toBool(), false);
    }

    // The mask replaces everything after the command word and its blank, whatever its length, so
    // the stored text does not reveal how long the password was.
    void passwordCommandsAreStoredMasked_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        const QString mask = CommandLineState::passwordMask;
        QTest::newRow("admin password") << "password s3cret" << "password " + mask;
        // The value may contain blanks: "open sesame" turns into a single mask, not one per word.
        QTest::newRow("guest password") << "set guest.password open sesame" << "set guest.password " + mask;
        // Matching ignores case, but the command word is stored as it was typed.
        QTest::newRow("capitals are the same command") << "Password S3cret" << "Password " + mask;
        QTest::newRow("an empty value") << "set guest.password " << "set guest.password " + mask;
        QTest::newRow("reading the guest password") << "get guest.password" << "get guest.password";
        QTest::newRow("no blank after the word") << "passwords" << "passwords";
        // The command has to stand at the start of the text; the same word further along is
        // ordinary input.
        QTest::newRow("another command") << "set name password x" << "set name password x";
    }
    void passwordCommandsAreStoredMasked()
    {
        QFETCH(QString, typed);
        QTEST(CommandLineState::storedCommandText(typed), "stored");
    }

    // Follows one password through every place it could show up: whole to the radio, masked in the
    // panel, in the database and on the clipboard.
    void aTypedPasswordGoesOutWholeAndIsKeptMasked()
    {
        auto state = open();
        state->setCommandText(QStringLiteral("password s3cret"));
        await(state->sendCommandMessage());
        QCOMPARE(radio().sentTexts.size(), 1);
        const FakeRadio::SentText sent = radio().sentTexts.first();
        QCOMPARE(sent.text, QStringLiteral("password s3cret"));
        QCOMPARE(sent.txtType, Constants::txtTypes.cliData);
        QCOMPARE(sent.attempt, 0);
        QCOMPARE(sent.pubKeyPrefix, nodeKey().left(6));
        QCOMPARE(state->commandText(), QString());
        const QString masked = QStringLiteral("password ") + CommandLineState::passwordMask;
        QTRY_COMPARE(shown(*state), QStringList{QStringLiteral("> ") + masked});
        QList<ContactMessage> rows;
        // The assignment inside the macro repeats the query at each poll and leaves the last
        // result in rows for the checks that follow.
        QTRY_COMPARE((rows = await(db().select(db().contactMessages(),
                                               Database::getContactMessagesQuery(nodeKey(), radio().self.publicKey)))).size(),
                     1);
        QCOMPARE(rows.first().text_, masked);
        QCOMPARE(rows.first().status, QStringLiteral("sending"));
        QCOMPARE(rows.first().txtType, 1);
        QCOMPARE(rows.first().from, ownHex());

        state->copyPressed(0);
        // The clipboard receives the masked text without the prefix. The expected value is spelled
        // as an optional because QCOMPARE wants both sides to have the same type.
        QTRY_COMPARE(ClipboardUtil::readText(), std::optional<QString>(masked));
    }

    void aTooLongCommandIsRefusedAndNothingStored()
    {
        auto state = open();
        // 149 letters and one é are 150 characters but 151 bytes in UTF-8, so this passes a limit
        // counted in characters and exceeds one counted in bytes.
        const QString text = QString(149, QLatin1Char('a')) + QStringLiteral("\u00e9");
        state->setCommandText(text);
        await(state->sendCommandMessage());
        QTRY_VERIFY(DialogHost::instance()->messageVisible());
        QCOMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Failed to send message!"));
        QCOMPARE(DialogHost::instance()->messageText(), QStringLiteral("Exception: Message too long. 151/150"));
        // A refused command stays in the input, where it can be shortened, unlike a sent one,
        // which is cleared.
        QCOMPARE(state->commandText(), text);
        QVERIFY(radio().sentTexts.isEmpty());
        const QList<ContactMessage> rows =
            await(db().select(db().contactMessages(), Database::getContactMessagesQuery(nodeKey(), radio().self.publicKey)));
        QVERIFY(rows.isEmpty());
    }

    // While the radio has not answered, a second press sends nothing and a Command Help choice waits
    // for the send's end; once it has, the input is empty.
    void aCommandIsSentOnceAndTheHelpsChoiceWaitsForItsEnd()
    {
        auto state = open();
        // The held answer goes out as the radio's pushes do.
        FakeConnection *link = m_fixture.link.get();
        // The link is the context object, so the connection ends when the link is destroyed and no
        // frame is injected into a dead one.
        connect(&radio(), &FakeRadio::pushed, link, [link](const QByteArray &frame) { link->inject(frame); });
        // Must be in place before the send. The answer then waits until releaseLateAnswers(),
        // which keeps the state in its sending phase for as long as the test needs.
        radio().lateAnswers.insert(Constants::commandCodes.sendTxtMsg, {.held = true});
        state->setCommandText(QStringLiteral("ver"));
        state->sendPressed();
        QVERIFY(state->isSending());
        state->sendPressed();
        // Arrives in the middle of the send: the input keeps showing "ver" for now, and the choice
        // appears there once the send has ended.
        m_controller.setCommandText(QStringLiteral("get name"));
        QCOMPARE(state->commandText(), QStringLiteral("ver"));
        QTRY_COMPARE(m_fixture.commandsOf(Constants::commandCodes.sendTxtMsg), 1);
        radio().releaseLateAnswers();
        QTRY_VERIFY(!state->isSending());
        QCOMPARE(state->commandText(), QStringLiteral("get name"));
        QTRY_VERIFY(shown(*state).contains(QStringLiteral("> ver")));
        // Counted again after the release, in case the second press had merely been queued.
        QCOMPARE(m_fixture.commandsOf(Constants::commandCodes.sendTxtMsg), 1);
        QCOMPARE(radio().sentTexts.first().text, QStringLiteral("ver"));
        state->setCommandText(QString());
        await(state->sendCommandMessage());   // empty: nothing more goes out
        QCOMPARE(radio().sentTexts.size(), 1);
        state->setCommandText(QStringLiteral(" ver "));
        await(state->sendCommandMessage());
        QCOMPARE(radio().sentTexts.last().text, QStringLiteral(" ver "));   // not trimmed
    }

    // With no send under way a choice from the controller takes effect at once, overwriting what
    // was typed, and is not sent by itself.
    void theControllerReplacesTheInputAndDeletingEmptiesThePanel()
    {
        store(1, true, QStringLiteral("get name"), 1000);
        auto state = open();
        state->setCommandText(QStringLiteral("typed"));
        m_controller.setCommandText(QStringLiteral("set name <value>"));
        QCOMPARE(state->commandText(), QStringLiteral("set name <value>"));
        QVERIFY(radio().sentTexts.isEmpty());

        QCOMPARE(state->lineCount(), 1);
        // The rows are deleted in the database without telling the state, so the panel has to
        // notice the change on its own.
        await(db().deleteContactMessageHistory(nodeKey(), radio().self.publicKey));
        QTRY_COMPARE(state->lineCount(), 0);
    }

    void theHelpListsTheCommandsInCodeUnitOrder()
    {
        RepeaterCommandHelpScreenState help;
        const QStringList commands = commandsOf(help.shownRows());
        QCOMPARE(commands.size(), 36);
        QVERIFY(commands.indexOf("get advert.interval") < commands.indexOf("get af"));
        // A blank (0x20) sorts before d (0x64), so the shorter command comes first.
        QVERIFY(commands.indexOf("set tx <value>") < commands.indexOf("set txdelay <value>"));
        QStringList sorted = commands;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(commands, sorted);
        QCOMPARE(help.emptyKind(), QString());

        // Sorted once as the list is set, whatever order it came in.
        help.setCommands({{QStringLiteral("b"), QString()}, {QStringLiteral("B"), QString()}, {QStringLiteral("a"), QString()}});
        // Capital B is 66, a is 97 and b is 98. An order that ignored case would put a first.
        QCOMPARE(commandsOf(help.shownRows()), (QStringList{"B", "a", "b"}));
    }

    // The search ignores case and looks for the query anywhere in a command or its description.
    // "clock", "neighbors" and "ver" contain no "get" themselves, so they are found through their
    // descriptions.
    void theHelpSearch_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("commands");
        QTest::newRow("GET: commands and descriptions")
            << "GET"
            << QStringList{"clock", "get advert.interval", "get af", "get direct.txdelay", "get freq", "get guest.password",
                           "get lat", "get lon", "get name", "get repeat", "get rxdelay", "get tx", "get txdelay",
                           "neighbors", "ver"};
        QTest::newRow("set tx") << "set tx" << QStringList{"set tx <value>", "set txdelay <value>"};
        // With its blank the query no longer matches "set txdelay <value>", which trimming would
        // bring back.
        QTest::newRow("a trailing blank is kept") << "set tx " << QStringList{"set tx <value>"};
        QTest::newRow("password") << "password" << QStringList{"get guest.password", "password <value>", "set guest.password <value>"};
        QTest::newRow("dbm, in descriptions only") << "dbm" << QStringList{"get tx", "set tx <value>"};
    }
    void theHelpSearch()
    {
        QFETCH(QString, query);
        RepeaterCommandHelpScreenState help;
        help.setQuery(query);
        QTEST(commandsOf(help.shownRows()), "commands");
    }

    // A query without a match and an empty command list are told apart. The query is cleared
    // before the list is emptied, so that the second state does not come from a failed search.
    void theHelpsTwoEmptyStates()
    {
        RepeaterCommandHelpScreenState help;
        help.setQuery(QStringLiteral("no such command"));
        QCOMPARE(help.emptyKind(), QStringLiteral("noResults"));
        help.setQuery(QString());
        QCOMPARE(help.shownRows().size(), 36);
        help.setCommands({});
        QCOMPARE(help.emptyKind(), QStringLiteral("noCommands"));
    }
};

QTEST_MAIN(CommandLineTest)
#include "tst_command_line.moc"
