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
#include "ui/screens/settings/settings_screen_state.h"
#include "ui/screens/tools/map_tool_settings_screen_state.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

namespace {
const QString grin = QStringLiteral("\U0001F600");
const QByteArray aliceKey(32, '\x21');
// 32 characters and 32 bytes: one more than the radio's name fields hold.
const QString name32 = QStringLiteral("Northern Ridge Search & Rescue 1");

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
 * Typing into limited fields, in the application's window against the fake radio over loopback TCP:
 * a field takes at most its number of characters from the user, whole characters only; text the
 * screen puts in (a stored name) goes in whole and is refused by its bytes.
 */
class TextEntryViewTest : public RadioWindowTest
{
    Q_OBJECT

    Database &db() const { return *DatabaseManager::database(); }

    /** Clicks the shown part of the field and waits for its focus. */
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
    }
};

QTEST_MAIN(TextEntryViewTest)
#include "tst_text_entry_view.moc"
