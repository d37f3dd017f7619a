#include "radio_window_test.h"
#include "task_probe.h"
#include "test_util.h"
#include "window_probe.h"

#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/qml_setup.h"
#include "ui/screens/channels/rename_channel_screen_state.h"
#include "ui/screens/contacts/rename_contact_screen_state.h"
#include "ui/screens/conversation/channel_messages_screen_state.h"
#include "ui/screens/conversation/contact_messages_screen_state.h"
#include "ui/screens/settings/settings_screen_state.h"
#include "ui/screens/tools/map_tool_settings_screen_state.h"
#include "ui/widgets/character_limit.h"

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

namespace {
const QString grin = QStringLiteral("\U0001F600");
const QString france = QStringLiteral("\U0001F1EB\U0001F1F7");
const QString newZealand = QStringLiteral("\U0001F1F3\U0001F1FF");
const QByteArray aliceKey(32, '\x21');
// 32 characters and 32 bytes: one more than the radio's name fields hold.
const QString name32 = QStringLiteral("Northern Ridge Search & Rescue 1");
const QColor red(0xdc, 0x26, 0x26);

ContactResponse alice()
{
    ContactResponse c;
    c.publicKey = aliceKey;
    c.type = Constants::advTypes.chat;
    c.outPathLen = 0;
    c.outPath = QByteArray(ContactResponse::outPathSize, '\0');
    c.advName = QStringLiteral("Alice");
    c.lastAdvert = c.lastMod = uint32_t(Clock::nowSeconds()) - 600;
    return c;
}
} // namespace

/**
 * Typing, pasting and deleting in the two conversations' composers and in name fields, in the
 * application's window against the fake radio over loopback TCP. A field takes at most its number
 * of characters from the user, whole characters only, where the cursor stands; text the screen puts
 * in (a reply, a chosen mention, a draft, a stored name) goes in whole and is refused by its bytes.
 */
class TextEntryViewTest : public RadioWindowTest
{
    Q_OBJECT

    Database &db() const { return *DatabaseManager::database(); }
    QQuickItem *composer() const { return onlyVisible("composerField"); }
    static int cursorIn(QQuickItem *field) { return field->property("cursorPosition").toInt(); }

    /** Opens the direct conversation with Alice (150 characters) or the public channel (147 less "Base"). */
    int openConversation(bool channel)
    {
        if (channel) {
            const Channel publicChannel = *await(db().getChannel(0));
            probe(ChannelMessagesScreen::open(publicChannel));   // the screen ends with the test
            waitForScreen(QStringLiteral("/channels/0"));
        } else {
            probe(ContactMessagesScreen::open(aliceKey));
            waitForScreen(QStringLiteral("/contacts/") + HexUtil::bytesToHex(aliceKey) + QStringLiteral("/messages"));
        }
        return channel ? 143 : 150;
    }
    /** Clicks the shown part of the field (a full composer scrolls inside its bar) and waits for its focus. */
    void focus(QQuickItem *field)
    {
        QVERIFY(field);
        QTRY_VERIFY(stackIdle());
        QRectF shown = field->mapRectToScene(field->boundingRect());
        for (QQuickItem *up = field->parentItem(); up; up = up->parentItem())
            if (up->clip())
                shown &= up->mapRectToScene(up->boundingRect());
        WindowProbe::waitForFrame(m_window);
        QTest::mouseClick(m_window, Qt::LeftButton, {}, shown.center().toPoint());
        QTRY_VERIFY(field->hasActiveFocus());
    }
    /** Each code point as one key press carrying it, as a keyboard or an emoji picker sends it. */
    void type(const QString &text)
    {
        for (const char32_t point : text.toUcs4())
            QTest::sendKeyEvent(QTest::Click, m_window, point < 0x80 ? Qt::Key(QChar(char16_t(point)).toUpper().unicode())
                                                                     : Qt::Key_unknown,
                                QString::fromUcs4(&point, 1), Qt::NoModifier);
    }
    void paste(const QString &text)
    {
        QGuiApplication::clipboard()->setText(text);
        QTest::keySequence(m_window, QKeySequence::Paste);
    }
    void press(Qt::Key key, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(m_window, key);
    }
    static void overBothComposers()
    {
        QTest::addColumn<bool>("channel");
        QTest::newRow("direct at 150") << false;
        QTest::newRow("channel at 143") << true;
    }
    void checkCounterRed(const QString &text, int limit)
    {
        QQuickItem *counter = onlyVisible("composerCounter");
        QCOMPARE(textOf(counter), QString::number(text.toUtf8().size()) + QLatin1Char('/') + QString::number(limit));
        QCOMPARE(counter->property("color").value<QColor>(), red);
    }
    void waitForError(const QString &text)
    {
        QTRY_COMPARE_WITH_TIMEOUT(DialogHost::instance()->messageText(), text, 15000);
        QCOMPARE(DialogHost::instance()->messageKind(), QStringLiteral("error"));
    }
    int commandsOf(int code) const
    {
        int count = 0;
        for (const QByteArray &command : m_server->radio.commands)
            count += !command.isEmpty() && quint8(command[0]) == code;
        return count;
    }

protected:
    void setUp() override
    {
        startRadio();
        radio().self.name = QStringLiteral("Base");
        FakeRadio::RemoteNode repeater = FakeRadio::repeaterNode();
        radio().remoteNodes = {repeater};
        radio().contacts = {alice(), remoteContact(repeater)};
        ChannelInfoResponse publicChannel;
        publicChannel.channelIdx = 0;
        publicChannel.name = QStringLiteral("Public");
        publicChannel.secret = Constants::publicChannelSecret();
        radio().device.maxChannels = 1;
        radio().channels = {publicChannel};
        openWindow();
    }
    void tearDown() override { stopRadio(); }

private Q_SLOTS:
    void initTestCase() { QmlSetup::setStyle(); }

    // With the composer full, what is typed is refused, also a code point that would only join the
    // character before it: the text, the cursor and the counter stay. One short of full, the joiner goes in.
    void aFullComposerRefusesWhatIsTyped_data()
    {
        QTest::addColumn<bool>("channel");
        QTest::addColumn<QString>("typed");
        const QList<std::pair<const char *, QString>> typings{
            {"letters", QStringLiteral("123")},
            {"a zero-width joiner", QStringLiteral("\u200D")},
            {"a zero-width non-joiner", QStringLiteral("\u200C")},
            {"a variation selector", QStringLiteral("\uFE0F")},
            {"a combining accent", QStringLiteral("\u0301")},
            {"a skin tone", QStringLiteral("\U0001F3FD")},
        };
        for (const bool channel : {false, true})
            for (const auto &[what, typed] : typings)
                QTest::addRow("%s: %s", channel ? "channel at 143" : "direct at 150", what) << channel << typed;
    }
    void aFullComposerRefusesWhatIsTyped()
    {
        QFETCH(bool, channel);
        QFETCH(QString, typed);
        connectToRadio();
        const int limit = openConversation(channel);
        focus(composer());
        const QString full(limit, QLatin1Char('b'));
        paste(full);
        QCOMPARE(textOf(composer()), full);
        press(Qt::Key_Left, 5);
        type(typed);
        QCOMPARE(textOf(composer()), full);
        QCOMPARE(cursorIn(composer()), limit - 5);
        QCOMPARE(textOf(onlyVisible("composerCounter")), QString::number(limit) + QLatin1Char('/') + QString::number(limit));

        // One character less: what joins the character before it goes in, and so does one more letter.
        press(Qt::Key_Backspace);
        type(QStringLiteral("\u200D"));
        const QString joined = full.left(limit - 6) + QStringLiteral("\u200D") + full.right(5);
        QCOMPARE(textOf(composer()), joined);
        QCOMPARE(CharacterLimit::count(joined), limit - 1);
        type(QStringLiteral("x"));
        QCOMPARE(textOf(composer()), full.left(limit - 6) + QStringLiteral("\u200Dx") + full.right(5));
    }

    // A paste goes in as far as it fits, cut at a character edge; the text around it stays.
    void aPasteIsCutWhereItGoesIn_data()
    {
        QTest::addColumn<bool>("channel");
        QTest::addColumn<int>("before");   // characters already there, "a"s then "z"s
        QTest::addColumn<int>("at");       // where the cursor stands for the paste
        QTest::addColumn<QString>("pasted");
        const QString tenKilobytes = (QStringLiteral("b") + grin + france).repeated(1500);
        const QString twenty = QStringLiteral("0123456789ABCDEFGHIJ");
        for (const bool channel : {false, true}) {
            const char *kind = channel ? "channel" : "direct";
            const int limit = channel ? 143 : 150;
            QTest::addRow("%s: 10 KB into an empty composer", kind) << channel << 0 << 0 << tenKilobytes;
            QTest::addRow("%s: 20 characters into the middle, 10 short of full", kind)
                << channel << limit - 10 << 60 << twenty;
        }
    }
    void aPasteIsCutWhereItGoesIn()
    {
        QFETCH(bool, channel);
        QFETCH(int, before);
        QFETCH(int, at);
        QFETCH(QString, pasted);
        connectToRadio();
        const int limit = openConversation(channel);
        focus(composer());
        const QString base = QString(at, QLatin1Char('a')) + QString(before - at, QLatin1Char('z'));
        if (!base.isEmpty()) {
            paste(base);
            QTest::keySequence(m_window, QKeySequence::MoveToStartOfDocument);
            press(Qt::Key_Right, at);
        }
        QCOMPARE(cursorIn(composer()), at);
        paste(pasted);
        const QString kept = CharacterLimit::left(pasted, limit - before);
        QCOMPARE(textOf(composer()), base.left(at) + kept + base.mid(at));
        QCOMPARE(cursorIn(composer()), at + kept.size());
        type(QStringLiteral("xyz"));
        QCOMPARE(textOf(composer()), base.left(at) + kept + base.mid(at));
    }

    // A limited edit is one undo step: Ctrl+Z gives back the text before it, Ctrl+Shift+Z the limited edit.
    void undoGoesBackPastALimitedEdit_data()
    {
        QTest::addColumn<bool>("nameField");   // the line-of-sight Name (32), else the direct composer (150)
        QTest::addColumn<int>("refusedKey");   // after a paste that fits; 0: a paste cut, -1: a commit cut
        for (const bool nameField : {false, true}) {
            const char *field = nameField ? "line-of-sight name" : "composer";
            QTest::addRow("%s: a cut paste", field) << nameField << 0;
            QTest::addRow("%s: a refused key", field) << nameField << int(Qt::Key_X);
        }
        // The composer's owner may take a line break first, so the composer takes it back.
        QTest::newRow("composer: a refused line break") << false << int(Qt::Key_Return);
        // (A line edit joins an input method's commit to the typing before it, as Qt does without a limit.)
        QTest::newRow("composer: an input method's commit, cut") << false << -1;
    }
    void undoGoesBackPastALimitedEdit()
    {
        QFETCH(bool, nameField);
        QFETCH(int, refusedKey);
        QQuickItem *field = nullptr;
        int limit = 32;
        if (nameField) {
            probe(LosMapToolSettingsScreen::open(869.525, QStringLiteral("Point A"), 5, QStringLiteral("Point B"), 5));
            waitForScreen(LosMapToolSettingsScreen::routeName());
            field = onlyVisible("field", onlyVisible("pointANameField"));
        } else {
            connectToRadio();
            limit = openConversation(false);
            field = composer();
        }
        focus(field);
        QTest::keySequence(m_window, QKeySequence::SelectAll);
        type(QStringLiteral("ab"));
        QCOMPARE(textOf(field), QStringLiteral("ab"));
        const QString full = QStringLiteral("ab") + QString(limit - 2, QLatin1Char('q'));
        if (refusedKey > 0) {
            paste(QString(limit - 2, QLatin1Char('q')));
            QCOMPARE(textOf(field), full);
            if (refusedKey == Qt::Key_Return)
                QTest::keyClick(m_window, Qt::Key_Return, Qt::ShiftModifier);
            else
                type(QStringLiteral("x"));
        } else if (refusedKey < 0) {
            QInputMethodEvent commit;
            commit.setCommitString(QString(400, QLatin1Char('q')));
            QCoreApplication::sendEvent(field, &commit);
        } else {
            paste(QString(400, QLatin1Char('q')));
        }
        QCOMPARE(textOf(field), full);
        QTest::keySequence(m_window, QKeySequence::Undo);
        QCOMPARE(textOf(field), QStringLiteral("ab"));
        QTest::keySequence(m_window, QKeySequence::Redo);
        QCOMPARE(textOf(field), full);
        if (nameField) {
            // The screen hears each of them as an edit of the user's.
            auto *state = m_window->findChild<LosMapToolSettingsScreenState *>();
            QVERIFY(state);
            QCOMPARE(state->result().pointAName, full);
            QTest::keySequence(m_window, QKeySequence::Undo);
            QCOMPARE(textOf(field), QStringLiteral("ab"));
            QCOMPARE(state->result().pointAName, QStringLiteral("ab"));
        }
    }

    // Qt's cursor stops between a flag's letters after an emoji; the composer's steps over it.
    void theCursorNeverStopsInsideAFlag_data() { overBothComposers(); }
    void theCursorNeverStopsInsideAFlag()
    {
        QFETCH(bool, channel);
        connectToRadio();
        openConversation(channel);
        focus(composer());
        type(grin + france);
        press(Qt::Key_End);
        press(Qt::Key_Left);
        type(QStringLiteral("x"));
        QCOMPARE(textOf(composer()), grin + QStringLiteral("x") + france);
    }

    // What the screen puts into a full composer goes in whole; the counter shows it over the limit in red.
    void textTheScreenPutsInGoesInWhole_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("channel");
        QTest::newRow("a reply in a full channel composer") << QStringLiteral("reply") << true;
        QTest::newRow("a mention chosen with Enter in a full channel composer") << QStringLiteral("mention") << true;
        QTest::newRow("a direct draft longer than the limit") << QStringLiteral("draft") << false;
        QTest::newRow("a channel draft longer than the limit") << QStringLiteral("draft") << true;
    }
    void textTheScreenPutsInGoesInWhole()
    {
        QFETCH(QString, how);
        QFETCH(bool, channel);
        connectToRadio();
        const QString draft = QString(120, QLatin1Char('d')) + grin.repeated(40);
        if (how == QStringLiteral("draft")) {
            await(Preferences::shouldSaveDraftMessages().set(true));
            if (channel)
                await(db().saveChannelDraftMessageText(Constants::publicChannelSecret(), draft));
            else
                await(db().saveContactDraftMessageText(draft, aliceKey));
        } else {
            ChannelMessageRecvResponse bob;
            bob.channelIdx = 0;
            bob.pathLen = 1;
            bob.senderTimestamp = uint32_t(Clock::nowSeconds());
            bob.text = QStringLiteral("Bob: hello");
            await(db().insertIncomingChannelMessage(*await(db().getChannel(0)), bob));
        }
        const int limit = openConversation(channel);
        QString expected;
        if (how == QStringLiteral("draft")) {
            expected = draft;
            QTRY_COMPARE(textOf(composer()), expected);
        } else if (how == QStringLiteral("reply")) {
            focus(composer());
            const QString full(limit, QLatin1Char('b'));
            paste(full);
            QQuickItem *bubble = nullptr;
            QTRY_VERIFY((bubble = onlyVisible("messageBubble", onlyVisible("messageList"))));
            const QPoint centre = bubble->mapToScene(QPointF(bubble->width() / 2, bubble->height() / 2)).toPoint();
            QObject *sheet = m_window->findChild<QObject *>(QStringLiteral("messageActionsSheet"));
            QTest::mousePress(m_window, Qt::LeftButton, {}, centre);
            QTRY_VERIFY(sheet->property("opened").toBool());
            QTest::mouseRelease(m_window, Qt::LeftButton, {}, centre);
            click(onlyVisible("replyAction"));
            expected = QStringLiteral("@[Bob] ") + full;
            QTRY_COMPARE(textOf(composer()), expected);
            QTRY_VERIFY(composer()->hasActiveFocus());
            QTRY_VERIFY(!sheet->property("visible").toBool());
            saveScreenshot(QStringLiteral("composer-reply-over-limit.png"));
        } else {
            focus(composer());
            paste(QString(limit - 1, QLatin1Char('b')));
            type(QStringLiteral("@"));
            QTRY_COMPARE(texts("mentionSuggestionName"), QStringList{QStringLiteral("Bob")});
            QTest::keyClick(m_window, Qt::Key_Return);
            expected = QString(limit - 1, QLatin1Char('b')) + QStringLiteral("@[Bob]");
            QTRY_COMPARE(textOf(composer()), expected);
            QCOMPARE(cursorIn(composer()), expected.size());
        }
        checkCounterRed(expected, limit);
        // The user's typing still cannot make it longer.
        focus(composer());
        type(QStringLiteral("x"));
        QCOMPARE(textOf(composer()), expected);
    }

    // Delete and Backspace remove a flag whole, where Qt takes one of its letters; other characters as Qt does.
    void deleteAndBackspaceTakeAFlagWhole_data()
    {
        QTest::addColumn<bool>("nameField");   // Rename Contact's custom name, else the direct composer
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QKeySequence>("moves");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("left");
        const QString kiwi = QStringLiteral("Kiwi \u2615") + newZealand;
        const QString ab = QStringLiteral("ab") + france;
        for (const bool nameField : {false, true}) {
            const char *kind = nameField ? "name field" : "composer";
            QTest::addRow("%s: Delete before a flag after a cup", kind)
                << nameField << kiwi << QKeySequence(QStringLiteral("End, Left")) << int(Qt::Key_Delete)
                << QStringLiteral("Kiwi \u2615");
            QTest::addRow("%s: Backspace at a flag's end", kind)
                << nameField << ab << QKeySequence(QStringLiteral("End")) << int(Qt::Key_Backspace) << QStringLiteral("ab");
            QTest::addRow("%s: Backspace after an accent takes the accent alone", kind)
                << nameField << QStringLiteral("caf") + QStringLiteral("e\u0301") << QKeySequence(QStringLiteral("End"))
                << int(Qt::Key_Backspace) << QStringLiteral("cafe");
        }
    }
    void deleteAndBackspaceTakeAFlagWhole()
    {
        QFETCH(bool, nameField);
        QFETCH(QString, typed);
        QFETCH(QKeySequence, moves);
        QFETCH(int, key);
        QFETCH(QString, left);
        connectToRadio();
        QQuickItem *field = nullptr;
        if (nameField) {
            probe(RenameContactScreen::open(*await(db().getContact(aliceKey))));
            waitForScreen(RenameContactScreen::routeName());
            field = onlyVisible("customNameField");
        } else {
            openConversation(false);
            field = composer();
        }
        focus(field);
        type(typed);
        QCOMPARE(textOf(field), typed);
        QTest::keySequence(m_window, moves);
        QTest::keyClick(m_window, Qt::Key(key));
        QCOMPARE(textOf(field), left);
    }

    // A stored name longer than the radio holds shows whole, and its save is refused by its bytes.
    void aStoredLongNameShowsWholeAndIsRefused_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("refusal");
        const QString withHint = QStringLiteral("Name too long. 32/31 bytes used. Try removing emojis.");
        QTest::newRow("Rename Contact") << QStringLiteral("contact") << withHint;
        QTest::newRow("Rename Channel") << QStringLiteral("channel") << QStringLiteral("Name too long. 32/31 bytes used.");
        QTest::newRow("Settings' Name") << QStringLiteral("settings") << withHint;
        QTest::newRow("the repeater settings' Name") << QStringLiteral("remote") << withHint;
    }
    void aStoredLongNameShowsWholeAndIsRefused()
    {
        QFETCH(QString, screen);
        QFETCH(QString, refusal);
        if (screen == QStringLiteral("settings"))
            radio().self.name = name32;
        connectToRadio();
        QQuickItem *field = nullptr;
        QQuickItem *save = nullptr;
        if (screen == QStringLiteral("contact")) {
            await(db().renameContact(name32, aliceKey));
            probe(RenameContactScreen::open(*await(db().getContact(aliceKey))));
            waitForScreen(RenameContactScreen::routeName());
            field = onlyVisible("customNameField");
            QCOMPARE(textOf(onlyVisible("customNameCounter")), QStringLiteral("32/31"));
            save = onlyVisible("saveButton");
        } else if (screen == QStringLiteral("channel")) {
            await(db().renameChannel(Constants::publicChannelSecret(), name32));
            probe(RenameChannelScreen::open(*await(db().getChannel(0))));
            waitForScreen(RenameChannelScreen::routeName());
            field = onlyVisible("channelNameField");
            QCOMPARE(textOf(onlyVisible("channelNameCounter")), QStringLiteral("32/31"));
            save = onlyVisible("saveButton");
        } else if (screen == QStringLiteral("settings")) {
            probe(SettingsScreen::open());
            waitForScreen(SettingsScreen::routeName());
            QTRY_VERIFY((field = onlyVisible("nameField")) && !textOf(field).isEmpty());
            save = onlyVisible("saveButton");
        } else {
            ContactResponse stored = radio().contacts[1];
            stored.advName = name32;
            await(db().upsertContact(stored));
            tapContact(name32, QStringLiteral("/RepeaterLoginScreen"));
            logIn(QStringLiteral("password"));
            waitForScreen(QStringLiteral("/RepeaterManagementScreen"));
            chooseTab(QStringLiteral("Settings"), "remoteSettingsTab");
            QTRY_VERIFY((field = onlyVisible("remoteNameField")) && !textOf(field).isEmpty());
            save = onlyVisible("setNameButton");
        }
        QCOMPARE(textOf(field), name32);
        click(save);
        waitForError(refusal);
        QCOMPARE(textOf(field), name32);
        QTRY_VERIFY(DialogHost::instance()->messageFullyShown());
        saveScreenshot(QStringLiteral("stored-name-refused-") + screen + QStringLiteral(".png"));
        // Nothing went to the radio or the repeater, and the stored name is the one it was.
        QCOMPARE(commandsOf(Constants::commandCodes.setChannel), 0);
        QCOMPARE(commandsOf(Constants::commandCodes.setAdvertName), 0);
        for (const QString &command : sentCommands(radio().remoteNodes[0]))
            QVERIFY2(!command.startsWith(QStringLiteral("set name")), qPrintable(command));
        QCOMPARE(await(db().getContact(aliceKey))->customName,
                 screen == QStringLiteral("contact") ? std::optional<QString>(name32) : std::nullopt);
        QCOMPARE(await(db().getChannel(0))->name, screen == QStringLiteral("channel") ? name32 : QStringLiteral("Public"));
    }

    // The line-of-sight names hold 32 characters: an emoji as the 32nd goes in whole, the 33rd is refused.
    void aLineOfSightNameTakesAnEmojiWhole()
    {
        probe(LosMapToolSettingsScreen::open(869.525, QStringLiteral("Point A"), 5, QStringLiteral("Point B"), 5));
        waitForScreen(LosMapToolSettingsScreen::routeName());
        QQuickItem *name = onlyVisible("field", onlyVisible("pointANameField"));
        focus(name);
        QTest::keySequence(m_window, QKeySequence::SelectAll);
        type(QString(31, QLatin1Char('a')) + grin);
        QCOMPARE(textOf(name), QString(31, QLatin1Char('a')) + grin);
        type(grin);
        QCOMPARE(textOf(name), QString(31, QLatin1Char('a')) + grin);
        // What the screen gives back holds the emoji whole too.
        auto *state = m_window->findChild<LosMapToolSettingsScreenState *>();
        QVERIFY(state);
        QCOMPARE(state->result().pointAName, QString(31, QLatin1Char('a')) + grin);
    }
};

QTEST_MAIN(TextEntryViewTest)
#include "tst_text_entry_view.moc"
