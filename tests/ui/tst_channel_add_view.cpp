/*
 * Drives the add, share, rename and scan screens with clicks and key events, then compares what
 * the window shows with what the fake radio's channel slots hold. The helpers open a screen, wait
 * until the stack is at rest and look items up by object name, and the tests chain them into whole
 * journeys. A QR picture grabbed from or painted like the share screen goes back in through a
 * replaced file picker. Slots fill from 0 upwards, so the routes and slot numbers a test expects
 * depend on what it added before. Anything a test puts straight into the radio must be there
 * before connectOverTcp.
 */
#include "conversation_window.h"
#include "fake_radio_server.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"
#include "window_probe.h"

#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "services/services/file_picker_service.h"
#include "services/services/service_locator.h"
#include "services/utils/quorvane_url_util.h"
#include "store/manager/database_manager.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/qml_setup.h"
#include "ui/screens/channels/add_channel_screen_state.h"
#include "ui/screens/channels/create_channel_screen_state.h"
#include "ui/screens/channels/rename_channel_screen_state.h"
#include "ui/screens/channels/share_channel_screen_state.h"
#include "ui/screens/qr/qr_code_scanner_screen_state.h"
#include "ui/widgets/auto_link_text.h"
#include "ui/widgets/custom_qr_image_view.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

// A statically linked QML module has to be imported by name, or its types are missing when the
// window's QML loads.
Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

// A helper's failed check ends only the helper; the test must not go on with what it did not find.
#define RETURN_IF_FAILED()                                                                                             \
    do {                                                                                                               \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

namespace {
// Takes the place of the file dialog in the scanner: the photo button gets a picture the test has
// saved, with no native window that a test could not operate.
class ChosenFile : public FilePickerService
{
public:
    // The path is fixed here, so a test that wants another picture registers another factory.
    explicit ChosenFile(QString path) : m_path(std::move(path)) {}
    // Nothing is awaited, so the task is finished by the time the call returns. The optional
    // always holds a value, which means this picker cannot play a user who cancels.
    QCoro::Task<std::optional<QString>> pickImage() override { co_return m_path; }

private:
    QString m_path;
};

// Two lower-case digits for each byte, the form in which both the share screen and the channel
// link write a secret.
QString publicHex() { return QString::fromLatin1(Constants::publicChannelSecret().toHex()); }
} // namespace

/**
 * Creating, joining, sharing, renaming and scanning channels in the application's window, against a
 * fake radio with empty channel slots over loopback TCP, as a new user would. With
 * QUORVANE_SCREENSHOT_DIR set it saves the add menu, the create form in each mode with an error, the
 * share and rename screens and a bubble with all three chips and a link.
 */
class ChannelAddViewTest : public ConversationWindowTest
{
    Q_OBJECT

    InstalledManagers m_managers;
    // Made in setUp and dropped at the end of tearDown. Tests read and write its radio member
    // directly.
    std::unique_ptr<FakeRadioServer> m_server;
    // Holds the pictures fed to the scanner and is deleted with the test object. It is shared by
    // all tests, so a later picture of the same file name replaces the earlier one.
    QTemporaryDir m_files;

    static DialogHost *dialogs() { return DialogHost::instance(); }
    // Searches by the index the slot carries, not by its place in the list, and gives null when no
    // slot has it. Callers dereference the result at once, so ask for the indexes setUp creates, 0
    // to 3. The pointer leads into the radio's own list, so look it up again instead of keeping
    // it.
    const ChannelInfoResponse *slot(int index) const
    {
        for (const ChannelInfoResponse &c : m_server->radio.channels)
            if (c.channelIdx == index)
                return &c;
        return nullptr;
    }
    void showChannelsTab()
    {
        QObject *tabs = m_window->findChild<QObject *>(QStringLiteral("mainTabs"));
        QVERIFY(tabs);
        // Sets the tab index directly instead of clicking, then waits for the page, because rows
        // can be looked up only once it is visible.
        tabs->setProperty("currentIndex", 1);
        QTRY_VERIFY(onlyVisible("channelsTab"));
    }
    // Finds a row by the name drawn in it; with two channels of one name the first wins. Null
    // means not shown yet or already removed, which is why callers poll it and ask again instead
    // of holding on to the row.
    QQuickItem *channelRow(const QString &name) const
    {
        for (QQuickItem *row : visibleItems("channelRow"))
            if (textOf(onlyVisible("channelName", row)) == name)
                return row;
        return nullptr;
    }
    void openAddChannelFromTheMenu()
    {
        chooseFromMenu(onlyVisible("mainMenu"), QStringLiteral("Add Channel"));
        RETURN_IF_FAILED();
        waitForScreen(AddChannelScreen::routeName());
        // A closing menu's entries still take clicks over the screen beneath.
        QTRY_VERIFY(visibleItems("menuEntry").isEmpty());
    }
    // Needs the add menu on top. The entries used here all lead to the same route, so arriving
    // does not prove the mode; a test has to look at the title or the fields for that.
    void openForm(const char *entry)
    {
        click(onlyVisible(entry));
        waitForScreen(CreateChannelScreen::routeName());
    }
    /** Types one character, whatever its script: each code point as one key with its text. */
    void typeCharacters(const QString &text)
    {
        // Going by code point keeps a surrogate pair together: U+1F681 is two UTF-16 units but
        // goes out as one key. A joined sequence is still split, so U+1F3D4 U+FE0F goes out as two
        // keys.
        for (const char32_t point : text.toUcs4()) {
            const QString typed = QString::fromUcs4(&point, 1);
            const bool ascii = point < 0x80;
            // Qt's key codes for letters are the upper-case ASCII values, so b becomes 0x42, which
            // is Key_B. Other scripts have no code here and rely on the text sent with the event.
            const Qt::Key key = ascii ? Qt::Key(QChar(char16_t(point)).toUpper().unicode()) : Qt::Key_unknown;
            const bool capital = ascii && QChar(char16_t(point)).isUpper();
            // A capital needs Shift as well as its text, so that the event looks as it would from
            // a keyboard.
            QTest::sendKeyEvent(QTest::Click, m_window, key, typed, capital ? Qt::ShiftModifier : Qt::NoModifier);
        }
    }
    /** Clicks the field and types the text over what it held. */
    void typeOver(QQuickItem *field, const QString &text)
    {
        QVERIFY(field);
        click(field);
        // Key events go to whatever has the focus, so selecting before the field has it would act
        // on another item.
        QTRY_VERIFY(field->hasActiveFocus());
        // The first typed character replaces the selection. With an empty text nothing is typed
        // and the old content would stay.
        QTest::keySequence(m_window, QKeySequence::SelectAll);
        typeCharacters(text);
    }
    void pressCreate() { click(onlyVisible("createChannelButton")); }
    /** A screen that comes after the radio has answered: a loaded machine may take longer than a tap's wait. */
    void waitForScreenAfterRadio(const QString &route)
    {
        // The route is compared first and the stack's rest second, so that the clicks that follow
        // do not land on a screen still moving.
        QTRY_COMPARE_WITH_TIMEOUT(NavigationHost::instance()->topRoute(), route, 15000);
        QTRY_VERIFY(stackIdle());
    }
    void waitForMessage(const QString &title, const QString &text)
    {
        // Polls the text, since several refusals share the title Error. A message with the same
        // text that is still up would satisfy this at once, so dismiss it before expecting it
        // again.
        QTRY_COMPARE_WITH_TIMEOUT(dialogs()->messageText(), text, 15000);
        QCOMPARE(dialogs()->messageTitle(), title);
        QQuickItem *bar = m_window->findChild<QQuickItem *>(QStringLiteral("bottomMessage"));
        QVERIFY(bar);
        // The bar's y is relative to its parent, so the sum equals the window's height only when
        // the parent starts at the window's top.
        QTRY_COMPARE(bar->y() + bar->height(), qreal(m_window->height()));   // slid all the way in
    }
    /** Closes the bottom message and waits for it to go, so the next one is the one looked for. */
    void dismissMessage()
    {
        dialogs()->closeMessage();
        QTRY_VERIFY(dialogs()->messageGone());
    }
    // Goes back one step, so the route must be that of the screen directly beneath. An open
    // message is closed first, or it would still be up on the next screen.
    void goBackTo(const QString &route)
    {
        if (!dialogs()->messageGone())
            dismissMessage();
        NavigationHost::instance()->goBack();
        waitForScreen(route);
    }
    /** What a camera pointed at the drawn code reads back. */
    QrCapture readDrawnCode(const char *name, QImage *picture = nullptr)
    {
        // A missing code gives an empty capture, which the caller's check on the number of codes
        // turns into a failure.
        QQuickItem *code = onlyVisible(name);
        if (!code)
            return {};
        // Ten units are added on each side because a QR reader needs a light margin around the
        // code: a code 200 wide is cut out 220 wide, starting at -10.
        const QRectF area = code->mapRectToScene(QRectF(-10, -10, code->width() + 20, code->height() + 20));
        // Item positions are in logical units while the grabbed image is in device pixels. At a
        // ratio of 2 the 220 units become 440 pixels.
        const qreal ratio = m_window->effectiveDevicePixelRatio();
        // Lets a frame be drawn first, so that the grab does not catch the window before the code
        // is in it.
        WindowProbe::waitForFrame(m_window);
        const QImage shown = m_window->grabWindow().copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toRect());
        if (picture)
            *picture = shown;
        return QrDecoder::decode(shown);
    }
    /** The point of the bubble text where the rich text's link of that piece is drawn. */
    std::optional<QPointF> pointOfPiece(QQuickItem *richText, int piece) const
    {
        // The rich text names its link targets by the piece's place in the list, so the third
        // piece is looked for as piece:2.
        const QString wanted = QStringLiteral("piece:") + QString::number(piece);
        // Probes a grid 3 wide and 4 high from the top left and takes the first hit, so a link
        // that wraps is found on its upper line. Before the text is laid out there is no hit and
        // the result is empty.
        for (qreal y = 2; y < richText->height(); y += 4)
            for (qreal x = 2; x < richText->width(); x += 3) {
                QString link;
                QMetaObject::invokeMethod(richText, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, x), Q_ARG(qreal, y));
                // The point is returned in scene coordinates, which is what a mouse click on the
                // window takes.
                if (link == wanted)
                    return richText->mapToScene(QPointF(x, y));
            }
        return std::nullopt;
    }
    /** From the Channels tab, a tap on the public channel's row. */
    void openPublicChannel()
    {
        showChannelsTab();
        // The row appears only after the channel has come over from the radio. The route checked
        // below ends in the slot number, so Public must be in slot 0.
        QTRY_VERIFY(channelRow(QStringLiteral("Public")));
        click(channelRow(QStringLiteral("Public")));
        waitForScreen(QStringLiteral("/channels/0"));
    }
    /** Taps the first hashtag chip of the message text drawn by `richText`; the join form it opens comes up. */
    void tapHashtag(QQuickItem *richText, const QString &text)
    {
        // Splits the text with the same code the bubble uses, so the places in this list match the
        // numbers in the drawn links. The text must be exactly the bubble's, without the sender's
        // prefix, or the numbers may shift.
        const QList<AutoLinkPiece> pieces = AutoLinkTextState::pieces(text, false, QStringLiteral("Base"));
        const auto hashtag = std::find_if(pieces.begin(), pieces.end(),
                                          [](const AutoLinkPiece &p) { return p.kind == AutoLinkPiece::Kind::hashtag; });
        QVERIFY(hashtag != pieces.end());
        std::optional<QPointF> at;
        // Repeated because the bubble may not have its final size yet; the value tested is whether
        // the optional holds a point.
        QTRY_VERIFY((at = pointOfPiece(richText, int(hashtag - pieces.begin()))));
        QTest::mouseClick(m_window, Qt::LeftButton, {}, at->toPoint());
        waitForScreen(CreateChannelScreen::routeName());
    }

protected:
    void setUp() override
    {
        QVERIFY(m_files.isValid());
        installHosts(m_managers);
        m_server = std::make_unique<FakeRadioServer>();
        // The radio's own name, which decides whether a mention such as @[Base] is drawn as one's
        // own.
        m_server->radio.self.name = QStringLiteral("Base");
        // Four free slots, so that the first channel a test adds is expected in slot 0 and the
        // second in slot 1.
        m_server->radio.setChannelSlots(4, {});
        openWindow();
    }

    void tearDown() override
    {
        // Disconnects while the server still exists to answer. There is no connection when a test
        // failed before connecting. The server goes last, after the window and the hosts that
        // could still talk to it.
        if (Connection *connection = m_managers.connections->currentConnection())
            await(connection->disconnect());
        closeApp(m_managers);
        uninstallHosts(m_managers);
        m_server.reset();
    }

private Q_SLOTS:
    // Qt Quick Controls takes its style before the first QML that imports it is loaded, so this
    // cannot wait for setUp, which opens the window.
    void initTestCase() { QmlSetup::setStyle(); }

    // One round trip: the code drawn by the share screen is saved, the channel is removed, and the
    // saved picture alone must bring back the same name and secret in the same slot.
    void aNewUserJoinsThePublicChannelSharesItAndScansItBack()
    {
        connectOverTcp(m_server->port());
        showChannelsTab();
        RETURN_IF_FAILED();
        QTRY_COMPARE(textOf(onlyVisible("emptyStateTitle", onlyVisible("channelsTab"))), QStringLiteral("No Channels"));
        QQuickItem *addButton = onlyVisible("emptyStateButton", onlyVisible("channelsTab"));
        QCOMPARE(textOf(addButton), QStringLiteral("Add a Channel"));
        click(addButton);
        waitForScreen(AddChannelScreen::routeName());
        saveScreenshot(QStringLiteral("add-channel.png"));
        goBackTo(QStringLiteral("/"));

        click(onlyVisible("mainMenu"));
        QTRY_VERIFY(menuEntry(QStringLiteral("Add Channel")));
        // Compares the whole list in order, so a new, renamed or moved entry in the main menu has
        // to be entered here too.
        QCOMPARE(menuEntryTitles(), (QStringList{"Disconnect", "Add Contact", "Add Channel", "Discover Contacts",
                                                 "My Contact Code", "Internet Map", "Tools", "About Quorvane"}));
        QTest::keyClick(m_window, Qt::Key_Escape);
        // The next helper opens the same menu again, so the old entries must be gone first.
        QTRY_VERIFY(visibleItems("menuEntry").isEmpty());
        openAddChannelFromTheMenu();
        RETURN_IF_FAILED();
        openForm("joinPublicChannel");
        RETURN_IF_FAILED();
        QCOMPARE(textOf(onlyVisible("channelNameField")), QStringLiteral("Public"));
        // The public channel's name and key are given, so this mode offers no field for the
        // secret.
        QVERIFY(!onlyVisible("channelSecretField"));
        QCOMPARE(textOf(onlyVisible("createChannelTitle")), QStringLiteral("Join the Public Channel"));
        pressCreate();
        waitForScreenAfterRadio(QStringLiteral("/channels/0"));
        RETURN_IF_FAILED();
        waitForMessage(QStringLiteral("Success"), QStringLiteral("Channel has been added!"));
        QCOMPARE(slot(0)->name, QStringLiteral("Public"));
        QCOMPARE(slot(0)->secret, Constants::publicChannelSecret());
        QCOMPARE(NavigationHost::instance()->depth(), 2);   // the add menu went with the form
        dismissMessage();

        chooseFromMenu(onlyVisible("conversationMenu"), QStringLiteral("Share"));
        RETURN_IF_FAILED();
        waitForScreen(ShareChannelScreen::routeName());
        QCOMPARE(textOf(onlyVisible("shareChannelSecret")), publicHex());
        // Continue belongs to the share screen that follows a creation; opened from a
        // conversation, the way on is simply back.
        QVERIFY(!onlyVisible("continueToChannelButton"));
        QImage picture;
        const QrCapture read = readDrawnCode("shareChannelQrCode", &picture);
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.first().rawValue,
                 std::optional<QString>(QStringLiteral("quorvane://channel/add?name=Public&secret=") + publicHex()));
        saveScreenshot(QStringLiteral("share-channel.png"));
        const QString path = m_files.filePath(QStringLiteral("public.png"));
        // Kept for the scan further down, as the photo the user will choose.
        QVERIFY(picture.save(path));
        goBackTo(QStringLiteral("/channels/0"));
        goBackTo(QStringLiteral("/"));

        chooseFromMenu(onlyVisible("channelMenu", channelRow(QStringLiteral("Public"))), QStringLiteral("Remove Channel"));
        RETURN_IF_FAILED();
        QTRY_VERIFY(dialogs()->confirmVisible());
        dialogs()->answerConfirm(true);
        QTRY_VERIFY(!channelRow(QStringLiteral("Public")));
        // Removing overwrites the secret on the radio with 16 zero bytes. That frees slot 0, and
        // the scan below relies on landing there again.
        QTRY_COMPARE(slot(0)->secret, QByteArray(16, '\0'));
        dismissMessage();

        // Must be registered before the photo button is pressed. The path is captured by value, so
        // the factory does not depend on this function's locals.
        ServiceLocator::registerFactory<FilePickerService>([path] { return std::make_unique<ChosenFile>(path); });
        openAddChannelFromTheMenu();
        RETURN_IF_FAILED();
        click(onlyVisible("scanChannelQrCode"));
        waitForScreen(QrCodeScannerScreen::routeName());
        click(onlyVisible("photoButton"));
        // The form adds at once: no press is needed.
        waitForScreenAfterRadio(QStringLiteral("/channels/0"));
        RETURN_IF_FAILED();
        waitForMessage(QStringLiteral("Success"), QStringLiteral("Channel has been added!"));
        QCOMPARE(slot(0)->secret, Constants::publicChannelSecret());
        QCOMPARE(slot(0)->name, QStringLiteral("Public"));
        QCOMPARE(NavigationHost::instance()->depth(), 2);
    }

    // Three refusals, one for each mode, come first; as none of them takes a slot, the hashtag
    // channel created next gets slot 0 and the private one slot 1.
    void theFormRefusesInEachModeThenSharesAndRenames()
    {
        connectOverTcp(m_server->port());
        openAddChannelFromTheMenu();
        RETURN_IF_FAILED();

        openForm("createPrivateChannel");
        RETURN_IF_FAILED();
        QVERIFY(!onlyVisible("channelSecretField"));
        // The limit is in bytes, not characters: a euro sign takes 3 bytes in UTF-8, so 11 of them
        // make 33, two over the 31 allowed.
        typeOver(onlyVisible("channelNameField"), QString(11, QChar(0x20AC)));
        QCOMPARE(textOf(onlyVisible("channelNameField")), QString(11, QChar(0x20AC)));
        pressCreate();
        waitForMessage(QStringLiteral("Error"), QStringLiteral("Name too long. 33/31 bytes used."));
        saveScreenshot(QStringLiteral("create-private-error.png"));
        goBackTo(AddChannelScreen::routeName());

        openForm("joinPrivateChannel");
        RETURN_IF_FAILED();
        // Exactly 31 bytes: 16 up to the helicopter, 4 for it and 11 after it. The name passes, so
        // the refusal below can come only from the key.
        typeOver(onlyVisible("channelNameField"), QStringLiteral("Search & Rescue \U0001F681 Team North"));
        // One digit short of the 32 that make 16 bytes.
        replaceText(onlyVisible("channelSecretField"), QString(31, QLatin1Char('a')));
        pressCreate();
        waitForMessage(QStringLiteral("Invalid Secret Key"), QStringLiteral("Must be 32 hex characters. (16 bytes)"));
        saveScreenshot(QStringLiteral("create-join-error.png"));
        goBackTo(AddChannelScreen::routeName());

        openForm("joinHashtagChannel");
        RETURN_IF_FAILED();
        QQuickItem *name = onlyVisible("channelNameField");
        QCOMPARE(textOf(name), QStringLiteral("#"));
        click(name);
        QTRY_VERIFY(name->hasActiveFocus());
        // The click may have put the cursor elsewhere; position 1 is just behind the fixed #.
        name->setProperty("cursorPosition", 1);
        typeCharacters(QStringLiteral("Ab c-"));   // the capital and the blank cannot be typed
        QTRY_COMPARE(textOf(name), QStringLiteral("#bc-"));
        replaceText(name, QStringLiteral("#a--b"));
        pressCreate();
        waitForMessage(QStringLiteral("Invalid Name"), QStringLiteral("Channel name must not contain consecutive dashes."));
        saveScreenshot(QStringLiteral("create-hashtag-error.png"));
        dismissMessage();

        // The refusal left the form open, so the same field can be used again.
        replaceText(name, QStringLiteral("#hike"));
        pressCreate();
        waitForScreenAfterRadio(ShareChannelScreen::routeName());
        RETURN_IF_FAILED();
        QCOMPARE(textOf(onlyVisible("shareChannelName")), QStringLiteral("#hike"));
        // A hashtag channel's key is the first 16 bytes of the SHA-256 of its name with the #
        // included, so anyone who types the same name gets the same key.
        const QString hikeHex = QString::fromLatin1(
            QCryptographicHash::hash("#hike", QCryptographicHash::Sha256).left(16).toHex());
        QCOMPARE(textOf(onlyVisible("shareChannelSecret")), hikeHex);
        QVERIFY(onlyVisible("continueToChannelButton"));
        QCOMPARE(NavigationHost::instance()->depth(), 2);   // home, share: the add menu closed
        saveScreenshot(QStringLiteral("share-channel-continue.png"));
        click(onlyVisible("continueToChannelButton"));
        waitForScreen(QStringLiteral("/channels/0"));
        RETURN_IF_FAILED();
        QTRY_VERIFY(dialogs()->messageGone());
        click(onlyVisible("conversationMenu"));
        QTRY_VERIFY(menuEntry(QStringLiteral("Share")));
        QVERIFY(!menuEntry(QStringLiteral("Rename")));   // a hashtag's name follows from its key
        QTest::keyClick(m_window, Qt::Key_Escape);
        goBackTo(QStringLiteral("/"));

        // A private channel with a long emoji name, renamed from its row.
        openAddChannelFromTheMenu();
        RETURN_IF_FAILED();
        openForm("createPrivateChannel");
        RETURN_IF_FAILED();
        // Also exactly 31 bytes: 6 for the first word and blank, 4 for the mountain, 3 for its
        // selector and 18 for the rest. The counter further down shows 25, as it counts
        // characters: 6 + 1 + 18.
        const QString longName = QStringLiteral("Trail \U0001F3D4\uFE0F Crew of the North");
        typeOver(onlyVisible("channelNameField"), longName);
        QCOMPARE(textOf(onlyVisible("channelNameField")), longName);
        pressCreate();
        waitForScreenAfterRadio(ShareChannelScreen::routeName());
        RETURN_IF_FAILED();
        goBackTo(QStringLiteral("/"));
        // The row's own menu is needed next, and it can be clicked only with the Channels tab
        // showing.
        showChannelsTab();
        QTRY_VERIFY(channelRow(longName));
        chooseFromMenu(onlyVisible("channelMenu", channelRow(longName)), QStringLiteral("Rename"));
        RETURN_IF_FAILED();
        waitForScreen(RenameChannelScreen::routeName());
        QCOMPARE(textOf(onlyVisible("channelNameField")), longName);
        // The mountain and its presentation selector are one character.
        QCOMPARE(textOf(onlyVisible("channelNameCounter")), QStringLiteral("25/31"));
        saveScreenshot(QStringLiteral("rename-channel.png"));
        // Three blanks are not an empty string, yet they must be refused as a missing name.
        replaceText(onlyVisible("channelNameField"), QStringLiteral("   "));
        click(onlyVisible("saveButton"));
        waitForMessage(QStringLiteral("Error"), QStringLiteral("Name is required!"));
        saveScreenshot(QStringLiteral("rename-channel-error.png"));
        dismissMessage();
        replaceText(onlyVisible("channelNameField"), QStringLiteral("North Crew"));
        click(onlyVisible("saveButton"));
        // Renaming was started from the row, so saving leads back to the home screen and not into
        // the conversation.
        waitForScreenAfterRadio(QStringLiteral("/"));
        waitForMessage(QStringLiteral("Success"), QStringLiteral("Channel has been renamed!"));
        // Slot 0 still holds the hashtag channel. Looking at the radio shows that the new name was
        // sent and not merely drawn.
        QCOMPARE(slot(1)->name, QStringLiteral("North Crew"));
        QTRY_VERIFY(channelRow(QStringLiteral("North Crew")));
    }

    // A secret is checked by eye: at the default size the form and the share screen show all its digits at once.
    void aSecretShowsAllItsDigitsAtOnce()
    {
        connectOverTcp(m_server->port());
        openAddChannelFromTheMenu();
        RETURN_IF_FAILED();
        openForm("joinPrivateChannel");
        RETURN_IF_FAILED();
        typeOver(onlyVisible("channelNameField"), QStringLiteral("Ridge"));
        // The two halves of 16 digits differ, so lines that were swapped or repeated would not
        // pass for the right text.
        const QString hex = QStringLiteral("0123456789abcdef89abcdef01234567");
        QQuickItem *field = onlyVisible("channelSecretField");
        typeOver(field, hex);   // typed, so the cursor ends after the last digit as a user's does
        QCOMPARE(textOf(field), hex);
        // Gives the cursor's rectangle in the item's own coordinates. Position n lies before digit
        // n, so position 32 lies behind the last one.
        const auto at = [](QQuickItem *item, int position) {
            QRectF place;
            QMetaObject::invokeMethod(item, "positionToRectangle", Q_RETURN_ARG(QRectF, place), Q_ARG(int, position));
            return place;
        };
        const qreal left = field->property("leftPadding").toReal();
        const qreal right = field->width() - field->property("rightPadding").toReal();
        // A field that has scrolled to follow the cursor would put position 0 left of the padding.
        QCOMPARE(at(field, 0).x(), left);   // nothing scrolled out at the start
        QVERIFY2(at(field, hex.size()).right() <= right, qPrintable(QString::number(at(field, hex.size()).right())));
        // Equal heights at both ends mean that the digits stand on one line.
        QCOMPARE(at(field, hex.size()).y(), at(field, 0).y());
        saveScreenshot(QStringLiteral("create-join-secret.png"));
        pressCreate();
        waitForScreenAfterRadio(ShareChannelScreen::routeName());
        RETURN_IF_FAILED();
        QCOMPARE(slot(0)->secret, QByteArray::fromHex(hex.toLatin1()));

        QQuickItem *shown = onlyVisible("shareChannelSecret");
        QCOMPARE(textOf(shown), hex);   // the break is the field's width, not a character
        // The share screen breaks after 16 digits: 0 to 15 must be level with position 0, and 16
        // to 31 with position 16.
        for (int i = 0; i < hex.size(); ++i)
            QCOMPARE(at(shown, i).y(), at(shown, i < 16 ? 0 : 16).y());
        QVERIFY(at(shown, 16).y() > at(shown, 0).y());
        const qreal shownRight = shown->width() - shown->property("rightPadding").toReal();
        // Position 15 stands for the end of the first line because 16 already belongs to the
        // second.
        QVERIFY(at(shown, 15).right() <= shownRight && at(shown, 31).right() <= shownRight);
        const QRectF inWindow = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
        // The whole field must lie inside the window, so that no digit has to be scrolled into
        // view.
        QVERIFY(QRectF(0, 0, m_window->width(), m_window->height()).contains(inWindow));
        click(onlyVisible("copySecretButton"));
        // The copy must be the 32 digits in one run, without a break between the two lines.
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), hex);
        saveScreenshot(QStringLiteral("share-channel-secret.png"));
    }

    // A name the program gives the form (a scanned link's, a tapped hashtag's) reaches the byte check whole.
    void aGivenNameIsCheckedWhole_data()
    {
        QTest::addColumn<bool>("tapped");   // a hashtag tapped in a message, else a scanned link
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal");   // empty: the channel is created under that name
        QTest::newRow("a scanned 40-byte name") << false << QStringLiteral("Northern Ridge Search and Rescue Team 42")
                                                << QStringLiteral("Name too long. 40/31 bytes used.");
        // The longest name that fits: 31 ASCII characters, one byte each, so a limit that was one
        // too low would show here.
        QTest::newRow("a scanned 31-byte name") << false << QStringLiteral("Northern Ridge Search and Rescu") << QString();
        // The # counts as well: 1 + 26 letters + 10 digits = 37. A tapped row needs a refusal,
        // because the success branch below expects slot 0 and the scanned secret.
        QTest::newRow("a tapped 37-character hashtag") << true << QStringLiteral("#abcdefghijklmnopqrstuvwxyz0123456789")
                                                       << QStringLiteral("Name too long. 37/31 bytes used.");
    }
    void aGivenNameIsCheckedWhole()
    {
        QFETCH(bool, tapped);
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        const QByteArray secret = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        // The message needs a channel to arrive in, and the application learns of it on
        // connecting, so the slot is filled first.
        if (tapped)
            m_server->radio.channels[0] = {.channelIdx = 0, .name = QStringLiteral("Public"),
                                           .secret = Constants::publicChannelSecret()};
        connectOverTcp(m_server->port());
        // Counts the commands that write a channel, told by their first byte. The cast matters
        // because char may be signed, and a code above 127 would then compare as negative.
        const auto setChannelFrames = [this] {
            return std::count_if(m_server->radio.commands.cbegin(), m_server->radio.commands.cend(), [](const QByteArray &c) {
                return !c.isEmpty() && quint8(c[0]) == Constants::commandCodes.setChannel;
            });
        };
        if (tapped) {
            Database &db = *DatabaseManager::database();
            ChannelMessageRecvResponse received;
            received.channelIdx = 0;
            received.pathLen = 1;
            received.senderTimestamp = uint32_t(Clock::nowSeconds());
            received.text = QStringLiteral("Ann: join ") + name;
            // Written straight to the database instead of being sent by the radio. Channel 0 must
            // already be stored there, since the result is dereferenced at once.
            await(db.insertIncomingChannelMessage(*await(db.getChannel(0)), received));
            openPublicChannel();
            RETURN_IF_FAILED();
            QQuickItem *rich = nullptr;
            QTRY_VERIFY((rich = onlyVisible("autoLinkRichText", onlyVisible("messageList"))));
            // Drops the 5 characters of the sender's prefix, "Ann: ", so that the text is the one
            // the bubble splits into pieces.
            tapHashtag(rich, received.text.mid(5));
            RETURN_IF_FAILED();
            QCOMPARE(textOf(onlyVisible("createChannelTitle")), name);
            pressCreate();
        } else {
            const QImage modules = CustomQrImageView::encode(
                QuorvaneUrlUtil::addChannel(name, HexUtil::bytesToHex(secret)).toUtf8(), Qt::black);
            // Each pixel of the encoded image becomes a 6 by 6 square, with 24 white pixels on
            // each side as the margin a reader needs. An image 41 wide gives 41 * 6 + 48 = 294.
            QImage picture(modules.width() * 6 + 48, modules.height() * 6 + 48, QImage::Format_RGB32);
            picture.fill(Qt::white);
            // The temporary painter ends with this statement, so the picture is no longer being
            // painted on when it is saved.
            QPainter(&picture).drawImage(QRect(24, 24, modules.width() * 6, modules.height() * 6), modules);
            const QString path = m_files.filePath(QStringLiteral("link.png"));
            QVERIFY(picture.save(path));
            ServiceLocator::registerFactory<FilePickerService>([path] { return std::make_unique<ChosenFile>(path); });
            openAddChannelFromTheMenu();
            RETURN_IF_FAILED();
            click(onlyVisible("scanChannelQrCode"));
            waitForScreen(QrCodeScannerScreen::routeName());
            click(onlyVisible("photoButton"));   // the form adds at once
        }
        if (refusal.isEmpty()) {
            waitForScreenAfterRadio(QStringLiteral("/channels/0"));
            RETURN_IF_FAILED();
            QCOMPARE(slot(0)->name, name);
            QCOMPARE(slot(0)->secret, secret);
            return;
        }
        waitForMessage(QStringLiteral("Error"), refusal);
        QCOMPARE(NavigationHost::instance()->topRoute(), CreateChannelScreen::routeName());
        saveScreenshot(tapped ? QStringLiteral("join-hashtag-too-long.png") : QStringLiteral("scanned-name-too-long.png"));
        // Checked after the message is up, when the form has decided: a name that is too long must
        // be refused before anything is sent, not cut to fit.
        QCOMPARE(setChannelFrames(), 0);
        // Beyond the absence of a command, each slot must still be either empty or the public
        // channel placed there above.
        for (const ChannelInfoResponse &c : m_server->radio.channels)
            QVERIFY(c.secret == QByteArray(16, '\0') || c.secret == Constants::publicChannelSecret());
    }

    void aBubbleShowsChipsAndATappedHashtagOffersToJoin()
    {
        m_server->radio.channels[0] = {.channelIdx = 0, .name = QStringLiteral("Public"),
                                       .secret = Constants::publicChannelSecret()};
        connectOverTcp(m_server->port());
        Database &db = *DatabaseManager::database();
        const Channel channel = *await(db.getChannel(0));
        // Puts the kinds side by side: a mention of oneself, a hashtag with a capital, an emoji of
        // two code points, a link with a query, markup that must stay text, and a mention of
        // someone else.
        const QString text = QStringLiteral("@[Base] meet at #Test \U0001F3D5\uFE0F, map https://example.org/trail?id=7 <b>x</b> @[Ann]");
        ChannelMessageRecvResponse received;
        received.channelIdx = 0;
        received.pathLen = 1;
        received.senderTimestamp = uint32_t(Clock::nowSeconds());
        // The sender's name comes before the first colon and blank. The bubble is later found by
        // the text alone, so a prefix left in it would fail the search.
        received.text = QStringLiteral("Ann \U0001F98A of the very long ridge name: ") + text;
        await(db.insertIncomingChannelMessage(channel, received));
        await(db.insertOutgoingChannelMessage(m_server->radio.self.publicKey, channel.secret, Clock::nowSeconds(),
                                              QStringLiteral("on my way @[Ann] #test")));
        openPublicChannel();
        RETURN_IF_FAILED();

        QQuickItem *shown = nullptr;
        // There are two bubbles, so the right one is picked by its whole text. The search runs
        // afresh on each try, as the list may still be filling.
        QTRY_VERIFY([&] {
            for (QQuickItem *item : visibleItems("messageText"))
                if (textOf(item) == text)
                    shown = item;
            return shown != nullptr;
        }());
        QQuickItem *rich = onlyVisible("autoLinkRichText", shown);
        QVERIFY(rich);
        const QString drawn = textOf(rich);
        // Markup from a message must reach the rich text escaped, or it would be drawn as bold
        // instead of shown as typed.
        QVERIFY(drawn.contains(QStringLiteral("&lt;b&gt;x&lt;/b&gt;")));
        QVERIFY(drawn.contains(QStringLiteral("background-color:#2563eb")));   // the own name's chip
        saveScreenshot(QStringLiteral("channel-chips.png"));

        tapHashtag(rich, text);
        RETURN_IF_FAILED();
        // The message said #Test. The form offers it in lower case, which matters because the key
        // is derived from the name.
        QCOMPARE(textOf(onlyVisible("createChannelTitle")), QStringLiteral("#test"));
        QCOMPARE(textOf(onlyVisible("createChannelSubtitle")), QStringLiteral("You haven't joined this channel yet."));
        // The name comes from the tapped tag, so there is nothing to type in this mode.
        QVERIFY(!onlyVisible("channelNameField"));
        saveScreenshot(QStringLiteral("join-hashtag.png"));
        pressCreate();
        // Slot 0 is taken by the public channel, so the new one gets slot 1. Joining from a tag
        // opens the conversation directly, without the share screen.
        waitForScreenAfterRadio(QStringLiteral("/channels/1"));
        RETURN_IF_FAILED();
        QCOMPARE(slot(1)->name, QStringLiteral("#test"));
        QCOMPARE(NavigationHost::instance()->depth(), 3);   // the conversation the tag was in stays beneath
        // Unlike joining from the add menu, this way shows no success message.
        QVERIFY(dialogs()->messageGone());
    }
};

// The class is declared in this source file, so its generated moc code has to be included here as
// well, or the signals and slots machinery would not link.
QTEST_MAIN(ChannelAddViewTest)
#include "tst_channel_add_view.moc"
