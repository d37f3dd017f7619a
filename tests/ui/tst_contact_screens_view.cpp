/*
 * Qt Test cases that click and type in the application's QML window and check the results in three
 * places: the text on screen, the commands the fake radio received and the contact database. setUp
 * installs the hosts, fills a new fake radio with two contacts and opens the window; a test then
 * calls connectOverTcp before it touches a contact, and tearDown takes it all down in reverse
 * dependency order. Scanning needs no camera, since a test paints or grabs a code, saves it as a
 * picture and registers a file picker that returns its path. Most steps finish asynchronously, so
 * the tests poll with QTRY macros or waitForScreen, and helpers that can fail are followed by a
 * check before the test goes on.
 */
#include "app_fixture.h"
#include "fake_radio_server.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"
#include "window_probe.h"

#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "services/services/file_picker_service.h"
#include "services/services/service_locator.h"
#include "services/utils/quorvane_url_util.h"
#include "store/manager/database_manager.h"
#include "ui/host/app_state.h"
#include "ui/host/bottom_sheet_host.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/qml_setup.h"
#include "ui/screens/connect/connect_tcp_screen_state.h"
#include "ui/screens/contacts/add_contact_screen_state.h"
#include "ui/screens/contacts/rename_contact_screen_state.h"
#include "ui/screens/qr/qr_code_scanner_screen_state.h"
#include "ui/widgets/custom_qr_image_view.h"

#include <QPainter>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

// The plugin is linked statically, so it has to be named here; otherwise nothing refers to it and
// its QML types are not registered.
Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

// A helper's failed check ends only the helper; the test must not go on with what it did not find.
#define RETURN_IF_FAILED()                                                                                             \
    do {                                                                                                               \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

namespace {
// A 32-byte key that differs from both contacts set up on the fake radio and so stands for a
// newcomer.
const QByteArray deeKey = QByteArray::fromHex("d0e1f2a3b4c5d6e7f8091a2b3c4d5e6fd0e1f2a3b4c5d6e7f8091a2b3c4d5e6f");

// Builds a contact as the radio reports it. The key is one byte repeated 32 times, so a test can
// rebuild it without keeping the contact: heard('\x22', ...) is found again with QByteArray(32,
// '\x22').
ContactResponse heard(char keyByte, const QString &name)
{
    ContactResponse c;
    c.publicKey = QByteArray(32, keyByte);
    c.type = 1;
    c.outPathLen = -1;
    c.outPath = QByteArray(ContactResponse::outPathSize, '\0');
    c.advName = name;
    // Ten minutes before now, taken from the clock so that the contact's age is the same whenever
    // the test runs.
    c.lastAdvert = c.lastMod = uint32_t(Clock::nowSeconds()) - 600;
    return c;
}

// A picker that returns a fixed path at once, so no native dialog opens that the test could not
// operate.
class ChosenFile : public FilePickerService
{
public:
    explicit ChosenFile(QString path) : m_path(std::move(path)) {}
    QCoro::Task<std::optional<QString>> pickImage() override { co_return m_path; }

private:
    QString m_path;
};
} // namespace

/**
 * Adding, scanning, renaming and sharing contacts in the application's window against the fake
 * radio over loopback TCP, as a user clicks through them. With QUORVANE_SCREENSHOT_DIR set it saves
 * the add screen, the scanner without a camera, the share sheet, the share and the rename screens.
 */
class ContactScreensViewTest : public AppWindowTest
{
    Q_OBJECT

    InstalledManagers m_managers;
    std::unique_ptr<FakeRadioServer> m_server;
    // Lives as long as the test object and is deleted with it. The pictures have fixed names, so a
    // later code.png replaces an earlier one.
    QTemporaryDir m_files;

    void saveScreenshot(const QString &file)
    {
        if (!WindowProbe::screenshotDir().isEmpty())
            WindowProbe::saveScreenshot(m_window->grabWindow(), file);
    }
    // Reads the names from the rows on screen rather than from the database, so a test that waits
    // on it also proves that the list has followed the change.
    QStringList rowNames() const
    {
        QStringList names;
        for (QQuickItem *row : visibleItems("contactRow"))
            names << row->property("displayName").toString();
        return names;
    }
    QString messageText() const { return DialogHost::instance()->messageText(); }
    // The lambda keeps its own copy of the path, because the factory runs later, when the caller's
    // string may be gone.
    void pickerGives(const QString &path)
    {
        ServiceLocator::registerFactory<FilePickerService>([path] { return std::make_unique<ChosenFile>(path); });
    }

    // The picker gives a picture of the link's code, drawn on white with a quiet zone.
    void pickerGivesCodeOf(const QString &link)
    {
        const QImage modules = CustomQrImageView::encode(link.toUtf8(), Qt::black);
        // Each pixel of the encoded image becomes a 6 by 6 square, with 24 pixels of white on
        // every side, which is four such squares. An encoded width of 33 gives 33 * 6 + 48 = 246
        // pixels.
        QImage picture(modules.width() * 6 + 48, modules.height() * 6 + 48, QImage::Format_RGB32);
        picture.fill(Qt::white);
        // The painter is a temporary, so painting has ended before the picture is saved. Without
        // smoothing hints the enlarged squares keep hard edges.
        QPainter(&picture).drawImage(QRect(24, 24, modules.width() * 6, modules.height() * 6), modules);
        const QString path = m_files.filePath(QStringLiteral("code.png"));
        QVERIFY(picture.save(path));
        pickerGives(path);
    }

    // Connects through the TCP screen and returns only when the contacts are listed. Each wait
    // covers a later stage: the screen's task is done, the main screen is back, the title shows
    // the radio's name, and there is a row for each contact. Tests look up rows and contacts
    // straight afterwards and depend on the last wait.
    void connectOverTcp()
    {
        auto tcp = probe(ConnectTcpScreen::open());
        waitForScreen(QStringLiteral("/ConnectTcpScreen"));
        submitTcpAddress(m_server->port());
        QTRY_VERIFY_WITH_TIMEOUT(tcp->done, 10000);
        waitForScreen(QStringLiteral("/"));
        QTRY_VERIFY_WITH_TIMEOUT(onlyVisible("mainTitle")->property("subtitle").toString().endsWith(m_server->radio.self.name), 10000);
        QTRY_COMPARE(int(visibleItems("contactRow").size()), int(m_server->radio.contacts.size()));
    }

    // Main menu, "Add Contact", "Scan a QR Code"; a screenshot of each when asked.
    void openScannerFromTheMenu(const QString &addShot = {}, const QString &scannerShot = {})
    {
        chooseFromMenu(onlyVisible("mainMenu"), QStringLiteral("Add Contact"));
        RETURN_IF_FAILED();
        waitForScreen(QStringLiteral("/AddContactScreen"));
        RETURN_IF_FAILED();
        if (!addShot.isEmpty())
            saveScreenshot(addShot);
        click(onlyVisible("scanQrCode"));
        waitForScreen(QrCodeScannerScreen::routeName());
        RETURN_IF_FAILED();
        if (!scannerShot.isEmpty())
            saveScreenshot(scannerShot);
    }

    // Bob's rename screen with its custom name field focused and all of it selected; null when it did not open.
    QQuickItem *selectedCustomNameOfBob()
    {
        // The callers check the returned pointer with QVERIFY, which also reports the null
        // returned when the field gets no focus, as that path records no failure itself.
        connectOverTcp();
        if (QTest::currentTestFailed())
            return nullptr;
        const Contact bob = *await(DatabaseManager::database()->getContact(QByteArray(32, '\x22')));
        probe(RenameContactScreen::open(bob));   // the screen ends with the test
        waitForScreen(RenameContactScreen::routeName());
        QQuickItem *field = onlyVisible("customNameField");
        if (QTest::currentTestFailed() || !field)
            return nullptr;
        click(field);
        // Key presses go to the item with active focus, so selecting all before the field has it
        // would miss the field. The selection matters because the first character typed then
        // replaces the name already there.
        if (!QTest::qWaitFor([field] { return field->hasActiveFocus(); }))
            return nullptr;
        QTest::keySequence(m_window, QKeySequence::SelectAll);
        return field;
    }

    // Counts the add or update commands for one key, so that a test can demand exactly one, or
    // none. Byte 0 of a command is its code and bytes 1 to 32 are the key; a command too short to
    // hold a whole key yields fewer bytes and does not match.
    int addCommandsFor(const QByteArray &key) const
    {
        int count = 0;
        for (const QByteArray &command : std::as_const(m_server->radio.commands))
            count += command.at(0) == char(Constants::commandCodes.addUpdateContact) && command.mid(1, 32) == key;
        return count;
    }

protected:
    void setUp() override
    {
        // The hosts and managers go in before the window opens, and the radio gets its name and
        // contacts before a test connects and reads them.
        installHosts(m_managers);
        m_server = std::make_unique<FakeRadioServer>();
        // The accent here and the emoji in Alice's name take several bytes each in UTF-8, so names
        // that are not plain ASCII pass through the whole connection.
        m_server->radio.self.name = QStringLiteral("Base Camp \u00e9");
        m_server->radio.contacts = {heard('\x21', QStringLiteral("Alice \U0001F3D4\uFE0F")),
                                    heard('\x22', QStringLiteral("Bob"))};
        openWindow();
    }

    void tearDown() override
    {
        // There is no connection when a test failed before connecting. Otherwise the disconnect is
        // awaited while the server still exists; only then is the app closed, the server destroyed
        // and the managers uninstalled.
        if (Connection *connection = m_managers.connections->currentConnection())
            await(connection->disconnect());
        closeApp(m_managers);
        m_server.reset();
        uninstallHosts(m_managers);
    }

private Q_SLOTS:
    // Runs once, before the first window opens, because Qt Quick Controls cannot change its style
    // after its QML has been loaded.
    void initTestCase() { QmlSetup::setStyle(); }

    void aContactIsAddedFromAPictureOfItsCode()
    {
        pickerGivesCodeOf(QuorvaneUrlUtil::addContact(QStringLiteral("Dee \U0001F680"), HexUtil::bytesToHex(deeKey), 2));
        RETURN_IF_FAILED();

        connectOverTcp();
        RETURN_IF_FAILED();
        openScannerFromTheMenu(QStringLiteral("add-contact.png"), QStringLiteral("qr-scanner-no-camera.png"));
        RETURN_IF_FAILED();
        QVERIFY(onlyVisible("noCameraView"));   // no camera on this machine
        QVERIFY(!onlyVisible("cameraView"));
        click(onlyVisible("photoButton"));

        // The command arrives over the socket some time after the click, so the count is polled.
        // It must be exactly one: a picture handled twice would show up as two.
        QTRY_COMPARE(addCommandsFor(deeKey), 1);
        QTRY_COMPARE(messageText(), QStringLiteral("Contact has been added!"));
        // Back at the main screen, so both the scanner and the add screen beneath it have closed.
        QCOMPARE(NavigationHost::instance()->topRoute(), QStringLiteral("/"));
        QTRY_VERIFY(rowNames().contains(QStringLiteral("Dee \U0001F680")));
    }

    // A scanned name longer than the radio holds is cut to the whole characters within 31 bytes and
    // added; the user is told after the add's own message.
    void aScannedNameTooLongIsShortenedAndAdded()
    {
        // A rocket takes 4 bytes in UTF-8, and so does "Zed " with its space. Eight rockets make 4
        // + 32 = 36 bytes, which is over the limit. Six make 28 and fit, while seven would make
        // 32, one byte too many, so six are expected in the list.
        const QString rocket = QStringLiteral("\U0001F680");
        pickerGivesCodeOf(QuorvaneUrlUtil::addContact(QStringLiteral("Zed ") + rocket.repeated(8),
                                                      HexUtil::bytesToHex(deeKey), 1));
        RETURN_IF_FAILED();

        connectOverTcp();
        RETURN_IF_FAILED();
        openScannerFromTheMenu();
        RETURN_IF_FAILED();
        click(onlyVisible("photoButton"));
        QTRY_COMPARE(addCommandsFor(deeKey), 1);
        QTRY_COMPARE(messageText(), QStringLiteral("Contact has been added!"));
        waitForScreen(QStringLiteral("/"));
        RETURN_IF_FAILED();
        QTRY_VERIFY(rowNames().contains(QStringLiteral("Zed ") + rocket.repeated(6)));
        // The second message appears only after the first has been closed, so the test closes it
        // instead of waiting for it to go.
        DialogHost::instance()->closeMessage();
        QTRY_COMPARE(messageText(), QString::fromUtf8(AddContactScreenState::shortenedNameText));
        QCOMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Info"));
        QQuickItem *bar = m_window->findChild<QQuickItem *>(QStringLiteral("bottomMessage"));
        QVERIFY(bar);
        // The bar has finished sliding in when its lower edge meets the bottom of the window; a
        // screenshot taken earlier would catch it halfway.
        QTRY_COMPARE(bar->y() + bar->height(), qreal(m_window->height()));
        saveScreenshot(QStringLiteral("add-contact-name-shortened.png"));
    }

    // Takes the own code full circle: the code on screen is grabbed and decoded, then the same
    // picture goes through the scanner, where the app must refuse to add the radio to its own
    // contacts.
    void myContactCodeScansBackToTheOwnLink()
    {
        connectOverTcp();
        RETURN_IF_FAILED();
        chooseFromMenu(onlyVisible("mainMenu"), QStringLiteral("My Contact Code"));
        RETURN_IF_FAILED();
        waitForScreen(QStringLiteral("/ShareContactScreen"));
        RETURN_IF_FAILED();
        const FakeRadio &radio = m_server->radio;
        QCOMPARE(onlyVisible("shareName")->property("text").toString(), radio.self.name);
        QVERIFY(onlyVisible("shareShortKey")->property("text").toString().startsWith(QLatin1Char('<')));
        saveScreenshot(QStringLiteral("share-contact.png"));

        // What a phone pointed at the screen reads: the drawn code with its white margin.
        QQuickItem *code = onlyVisible("shareQrCode");
        QVERIFY(code);
        const QRectF area = code->mapRectToScene(QRectF(-10, -10, code->width() + 20, code->height() + 20));
        // Scene coordinates are in logical pixels but the grabbed image is in device pixels, so
        // position and size are both scaled. At a ratio of 2, an area starting at x = 40 starts at
        // pixel 80 of the image.
        const qreal ratio = m_window->effectiveDevicePixelRatio();
        const QImage shown = m_window->grabWindow().copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toRect());
        const QrCapture read = QrDecoder::decode(shown);
        QCOMPARE(read.size(), 1);
        // The expected link is wrapped in an optional, so a code read without a value fails the
        // comparison instead of being dereferenced.
        QCOMPARE(read.first().rawValue, std::optional<QString>(QuorvaneUrlUtil::addContact(
                                            radio.self.name, HexUtil::bytesToHex(radio.self.publicKey), radio.self.type)));

        const QString path = m_files.filePath(QStringLiteral("own.png"));
        QVERIFY(shown.save(path));
        pickerGives(path);
        // The main menu is on the main screen, so the share screen has to be left before the
        // scanner can be opened from there.
        NavigationHost::instance()->goBack();
        waitForScreen(QStringLiteral("/"));
        RETURN_IF_FAILED();
        openScannerFromTheMenu();
        RETURN_IF_FAILED();
        click(onlyVisible("photoButton"));
        QTRY_COMPARE(messageText(), QString::fromUtf8(RequestManager::addSelfText));
        QCOMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Failed to add contact!"));
        // After a refusal the add screen stays open with the scanned name filled in, unlike a
        // successful add, which returns to the main screen. No add command for the own key may
        // have reached the radio.
        QCOMPARE(NavigationHost::instance()->topRoute(), QStringLiteral("/AddContactScreen"));
        QCOMPARE(onlyVisible("nameField")->property("text").toString(), radio.self.name);
        QCOMPARE(addCommandsFor(radio.self.publicKey), 0);
        // The scanner has slid away and the message is all in.
        waitForScreen(QStringLiteral("/AddContactScreen"));
        RETURN_IF_FAILED();
        QQuickItem *bar = m_window->findChild<QQuickItem *>(QStringLiteral("bottomMessage"));
        QVERIFY(bar);
        QTRY_COMPARE(bar->y() + bar->height(), qreal(m_window->height()));
        saveScreenshot(QStringLiteral("add-contact-refused.png"));
    }

    void theRowMenuSharesAContact()
    {
        connectOverTcp();
        RETURN_IF_FAILED();
        // The first row must be Alice's; the sheet's subtitle and the key received by the radio
        // confirm it below. The menu is searched for inside this row, so that one in another row
        // cannot match.
        QQuickItem *alice = visibleItems("contactRow").first();
        chooseFromMenu(onlyVisible("contactMenu", alice), QStringLiteral("Share"));
        RETURN_IF_FAILED();
        QTRY_VERIFY(onlyVisible("shareContactSheet"));
        // Position 1.0 means the sheet is fully open. A button clicked while the sheet still moves
        // could have left the spot where the click lands.
        QTRY_VERIFY(m_window->findChild<QObject *>(QStringLiteral("bottomSheet"))->property("position").toReal() == 1.0);
        QCOMPARE(onlyVisible("shareContactSheet")->property("sheetState").value<QObject *>()->property("subtitle").toString(),
                 QStringLiteral("Alice \U0001F3D4\uFE0F"));
        saveScreenshot(QStringLiteral("share-sheet.png"));
        click(onlyVisible("shareZeroHopAdvert"));
        // Comparing the whole list proves that one contact was shared, and that it was Alice.
        QTRY_COMPARE(m_server->radio.sharedContacts, QList<QByteArray>{QByteArray(32, '\x21')});
        QTRY_COMPARE(messageText(), QStringLiteral("Contact has been adverted"));
        QVERIFY(!BottomSheetHost::instance()->isOpen());
    }

    void aBlankCustomNameBringsBackTheAdvertName()
    {
        connectOverTcp();
        RETURN_IF_FAILED();
        const QByteArray bobKey(32, '\x22');
        // Sets the custom name directly in the database, so the test starts from a renamed
        // contact. Bob is read again only after this, because the rename screen is opened with the
        // contact as it was read.
        await(DatabaseManager::database()->renameContact(QStringLiteral("Bobby the Builder"), bobKey));
        QTRY_VERIFY(rowNames().contains(QStringLiteral("Bobby the Builder")));
        const Contact bob = *await(DatabaseManager::database()->getContact(bobKey));
        auto screen = probe(RenameContactScreen::open(bob));
        waitForScreen(RenameContactScreen::routeName());
        RETURN_IF_FAILED();
        QCOMPARE(onlyVisible("originalNameField")->property("text").toString(), QStringLiteral("Bob"));
        // "Bobby the Builder" has 17 characters, counting its two spaces.
        QCOMPARE(onlyVisible("customNameCounter")->property("text").toString(), QStringLiteral("17/31"));
        saveScreenshot(QStringLiteral("rename-contact.png"));
        click(onlyVisible("clearButton"));
        QTRY_COMPARE(onlyVisible("customNameField")->property("text").toString(), QString());
        click(onlyVisible("saveButton"));
        QTRY_VERIFY(screen->done);
        QTRY_COMPARE(messageText(), QStringLiteral("Contact has been renamed!"));
        // The list is searched for a whole entry, so "Bobby the Builder" would not pass for "Bob".
        QTRY_VERIFY(rowNames().contains(QStringLiteral("Bob")));
        // The custom name must be absent, not stored as an empty text: an optional that holds an
        // empty string would still count as true here.
        QVERIFY(!await(DatabaseManager::database()->getContact(bobKey))->customName);
    }

    // An emoji is one character: the counter counts it once, and the limit never cuts inside one.
    void aCustomNameCountsEmojiAsCharacters()
    {
        QQuickItem *field = selectedCustomNameOfBob();
        QVERIFY(field);
        const QString grin = QStringLiteral("\U0001F600");
        // An emoji has no key code of its own, so the key event carries it as text.
        const auto type = [this, &grin](int times) {
            for (int i = 0; i < times; ++i)
                QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key_unknown, grin, Qt::NoModifier);
        };
        // The first press replaces the selected name. Eleven of these emoji are 22 UTF-16 units
        // and 44 bytes in UTF-8, so a counter showing 11 counts neither units nor bytes.
        type(11);
        QCOMPARE(textOf(field), grin.repeated(11));
        QCOMPARE(textOf(onlyVisible("customNameCounter")), QStringLiteral("11/31"));
        saveScreenshot(QStringLiteral("rename-contact-emoji.png"));
        // 11 + 25 is 36 presses, five more than the limit; the extra ones must leave the text as
        // it is at 31.
        type(25);
        QCOMPARE(textOf(field), grin.repeated(31));
        QCOMPARE(textOf(onlyVisible("customNameCounter")), QStringLiteral("31/31"));
    }

    // A flag is one character for the cursor too: it steps over the flag whole, so typing never splits it.
    void theCursorNeverStopsInsideAFlag_data()
    {
        QTest::addColumn<QKeySequence>("keys");   // empty: a click in the middle of the flag
        QTest::addColumn<QString>("typedX");
        const QString grin = QStringLiteral("\U0001F600");
        const QString france = QStringLiteral("\U0001F1EB\U0001F1F7");
        // Each row moves the cursor and then types an x, whose place in the text shows where the
        // cursor stood. In UTF-16 units the emoji covers 0 to 2 and the flag 2 to 6, so one Left
        // from the end must go from 6 to 2, not to 4 between the flag's halves.
        QTest::newRow("End, Left") << QKeySequence(QStringLiteral("End, Left")) << grin + "x" + france;
        QTest::newRow("Home, Right, Right")
            << QKeySequence(QStringLiteral("Home, Right, Right")) << grin + france + "x";
        // One Shift+Left selects both halves of the flag, so the x replaces all of it.
        QTest::newRow("End, Shift+Left selects the flag")
            << QKeySequence(QStringLiteral("End, Shift+Left")) << grin + "x";
        QTest::newRow("a click from the end") << QKeySequence() << grin + "x" + france;
    }
    void theCursorNeverStopsInsideAFlag()
    {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, typedX);
        QQuickItem *field = selectedCustomNameOfBob();
        QVERIFY(field);
        // The flag consists of two code points and each is sent as its own key event, so the field
        // has to join them into one character as they arrive. Three code points of two UTF-16
        // units each put the cursor at 6, while the counter shows 2.
        for (const char32_t point : QStringLiteral("\U0001F600\U0001F1EB\U0001F1F7").toUcs4())
            QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key_unknown, QString::fromUcs4(&point, 1), Qt::NoModifier);
        QCOMPARE(field->property("cursorPosition").toInt(), 6);
        QCOMPARE(textOf(onlyVisible("customNameCounter")), QStringLiteral("2/31"));
        if (keys.isEmpty()) {
            QRectF flagStart, flagEnd;
            // The field is asked by name for the cursor rectangles before and after the flag. With
            // centres at x = 20 and x = 40 the click goes to 30, right between the two halves, and
            // the cursor is expected to settle before the flag.
            QMetaObject::invokeMethod(field, "positionToRectangle", Q_RETURN_ARG(QRectF, flagStart), Q_ARG(int, 2));
            QMetaObject::invokeMethod(field, "positionToRectangle", Q_RETURN_ARG(QRectF, flagEnd), Q_ARG(int, 6));
            const QPointF middle((flagStart.center().x() + flagEnd.center().x()) / 2, flagStart.center().y());
            // The test click takes window coordinates, so the point is first mapped out of the
            // field's own.
            QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, field->mapToScene(middle).toPoint());
        } else {
            QTest::keySequence(m_window, keys);
        }
        QTest::sendKeyEvent(QTest::Click, m_window, Qt::Key_X, QStringLiteral("x"), Qt::NoModifier);
        QCOMPARE(textOf(field), typedX);
        // One row is enough for the picture; saving it in each would overwrite the file with
        // another state.
        if (QByteArrayView(QTest::currentDataTag()) == "End, Left")
            saveScreenshot(QStringLiteral("rename-contact-flag.png"));
    }
};

// Supplies main, which runs the test slots. The class is declared in a source file, so the code
// moc generates for it has to be included below it.
QTEST_MAIN(ContactScreensViewTest)
#include "tst_contact_screens_view.moc"
