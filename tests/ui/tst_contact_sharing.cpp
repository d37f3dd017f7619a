/*
 * Runs Qt Test cases that build the UI state objects directly, call their coroutines and check the
 * outcome in the dialog, navigation and sheet hosts, the fake radio's command log, the clipboard
 * and the database. Most tests first call connectRadio(), which links the fakes to the managers
 * and stores the radio's contacts, so changes to the fake radio have to be made before it.
 * Long-running calls are held in probes, whose done flag shows whether a screen has closed or a
 * task has finished, while await() is used where the test can simply wait for the end. Slots
 * ending in _data supply the rows for the slot of the same name.
 */
#include "fake_connection.h"
#include "fake_radio.h"
#include "installed_managers.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "services/services/file_picker_service.h"
#include "services/services/service_locator.h"
#include "services/utils/quorvane_url_util.h"
#include "store/manager/database_manager.h"
#include "ui/host/bottom_sheet_host.h"
#include "ui/host/dialog_host.h"
#include "ui/host/navigation_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/screens/contacts/add_contact_screen_state.h"
#include "ui/screens/contacts/rename_contact_screen_state.h"
#include "ui/screens/contacts/share_contact_screen_state.h"
#include "ui/screens/contacts/share_contact_sheet_state.h"
#include "ui/screens/main/main_screen_state.h"
#include "ui/screens/qr/qr_code_scanner_screen_state.h"
#include "ui/widgets/custom_qr_image_view.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>

using namespace std::chrono_literals;

namespace {
// Three different 32-byte keys, so that a lookup or refusal can be traced to one party: the radio
// itself, a contact it already holds, and one it has not met. The first two are a repeated byte,
// so selfKey in hex is "5e" 32 times.
const QByteArray selfKey(32, '\x5e');
const QByteArray aliceKey(32, '\x21');
const QByteArray newKey = QByteArray::fromHex("a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90");
// Lower-case, as toHex() writes it. It is built from newKey, so it must stay below it: constants
// in one source file are initialised in the order they stand.
const QString newKeyHex = QString::fromLatin1(newKey.toHex());

// Builds a contact in the form the radio reports it. Every field but key and name is fixed, and
// the path is filled to its full outPathSize with zero bytes, so tests can compare contacts by key
// and name alone.
ContactResponse radioContact(const QByteArray &key, const QString &name)
{
    ContactResponse c;
    c.publicKey = key;
    c.type = 1;
    c.outPathLen = -1;
    c.outPath = QByteArray(ContactResponse::outPathSize, '\0');
    c.advName = name;
    c.lastAdvert = 1700000000;
    c.lastMod = 1700000000;
    return c;
}

// A code as a camera or a picture holds it: scaled up on white with a quiet zone.
QImage qrPicture(const QString &text)
{
    // One pixel per module. The picture draws each as 8 by 8 pixels and leaves 32 pixels, or 4
    // modules, on each side: a code 25 modules wide gives 25 * 8 + 64 = 264 pixels.
    const QImage modules = CustomQrImageView::encode(text.toUtf8(), Qt::black);
    QImage picture(modules.width() * 8 + 64, modules.height() * 8 + 64, QImage::Format_RGB32);
    // A new QImage holds uninitialised memory, so the white has to be painted before the code is
    // drawn; otherwise the quiet zone would be random pixels.
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawImage(QRect(32, 32, modules.width() * 8, modules.height() * 8), modules);
    return picture;
}

// Where the add form's name and key come from before the add runs.
enum class Source { typed, clipboardLink, pickedPicture };

// Wraps the text in the type the scanner hands back. Passing std::nullopt gives a barcode that was
// seen but carries no text, which is a different case from no barcode at all.
QrBarcode barcode(std::optional<QString> text) { return QrBarcode{std::move(text)}; }

// The file picker of a user who picks one file, or cancels.
class ChosenFile : public FilePickerService
{
public:
    explicit ChosenFile(std::optional<QString> path) : m_path(std::move(path)) {}
    // Finishes without waiting on anything, so a test needs no dialog to answer. An empty optional
    // stands for a cancelled picker.
    QCoro::Task<std::optional<QString>> pickImage() override { co_return m_path; }

private:
    std::optional<QString> m_path;
};
} // namespace

// QTest::addColumn and QFETCH accept only types known to the meta-type system. Both declarations
// have to be at global scope, outside the unnamed namespace, and ahead of the first column that
// uses them.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(Source)

/**
 * The add, rename and share states against the fake radio and a real database, and the scanner's
 * single result: what the user is told, what reaches the radio and what is stored.
 */
class ContactSharingTest : public TestBase
{
    Q_OBJECT

    InstalledManagers m_managers;
    // The radio holds the state and the command log; the link carries frames to it through the
    // responder set in connectRadio(). The connection manager is given only a raw pointer to the
    // link, so the link must outlive its use there.
    std::unique_ptr<FakeRadio> m_radio;
    std::unique_ptr<FakeConnection> m_link;

    // Brings the app to the connected state. A test that changes the radio's contacts, own data or
    // failing commands does so before this call, because contacts are copied into the database
    // here once and later changes to the fake would not be stored.
    void connectRadio()
    {
        // The responder goes in before the connection is announced, so that a command sent in
        // reaction to the new connection already gets an answer.
        m_link->responder = m_radio->responder();
        m_managers.connections->setCurrentConnection(m_link.get());
        // The self info is awaited before the first use of the database below, and supplies the
        // own key that the "own key" row is refused for.
        await(m_managers.connections->setCurrentSelfInfo(m_radio->self, true));
        for (const ContactResponse &c : std::as_const(m_radio->contacts))
            await(DatabaseManager::database()->upsertContact(c));
    }

    // Counts the logged commands whose first byte is the given code. The code is cast to char
    // because at() returns char; without the cast, a code above 127 would not match where char is
    // signed.
    int commandsOf(int code) const
    {
        int count = 0;
        for (const QByteArray &command : std::as_const(m_radio->commands))
            count += command.at(0) == char(code);
        return count;
    }

    static DialogHost *dialogs() { return DialogHost::instance(); }
    static QString topRoute() { return NavigationHost::instance()->topRoute(); }
    static void setClipboard(const QString &text) { QGuiApplication::clipboard()->setText(text); }
    static QString clipboard() { return QGuiApplication::clipboard()->text(); }

protected:
    // Starts from fresh hosts, managers and fakes. The radio knows only Alice, so adding newKey
    // goes straight through while adding aliceKey has to ask first.
    void setUp() override
    {
        DialogHost::setInstance(new DialogHost(this));
        NavigationHost::setInstance(new NavigationHost(this));
        BottomSheetHost::setInstance(new BottomSheetHost(this));
        UiPrompts::install();
        m_managers.install();
        m_radio = std::make_unique<FakeRadio>();
        m_radio->self.publicKey = selfKey;
        m_radio->self.name = QStringLiteral("Base");
        m_radio->contacts = {radioContact(aliceKey, QStringLiteral("Alice"))};
        m_link = std::make_unique<FakeConnection>();
        // The clipboard belongs to the application and outlives a single test. Text left by an
        // earlier one would break the share rows that expect it to be empty.
        QGuiApplication::clipboard()->clear();
    }

    // Takes things down in order of dependence: the manager lets go of the link before the link is
    // destroyed, the database is shut down and awaited while the managers are still installed, and
    // the hosts go last.
    void tearDown() override
    {
        m_managers.connections->setCurrentConnection(nullptr);
        UiPrompts::uninstall();
        await(DatabaseManager::shutdown());
        m_link.reset();
        m_managers.uninstall();
        DialogHost::setInstance(nullptr);
        NavigationHost::setInstance(nullptr);
        BottomSheetHost::setInstance(nullptr);
    }

private Q_SLOTS:
    // Rows for the add form. Each gives the input and its source, the message expected and the
    // name stored. The refusals are all typed rows, which lets the test compare the form's fields
    // with the input afterwards.
    void addChecksInOrder_data()
    {
        QTest::addColumn<Source>("source");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("storedName");   // empty: nothing reaches the radio
        const Source typed = Source::typed;
        QTest::newRow("blank name") << typed << "   " << newKeyHex << "Error" << "Name is required" << "";
        QTest::newRow("empty key") << typed << "Bob" << "" << "Error" << "Public Key is required" << "";
        // Two digits fewer than 64 leave 31 whole bytes, and the next row has 33. Both are valid
        // hex, so only the length can be the reason for the refusal.
        QTest::newRow("62 digits") << typed << "Bob" << newKeyHex.chopped(2) << "Failed to add contact!"
                                   << AddContactScreenState::invalidKeyText << "";
        QTest::newRow("66 digits") << typed << "Bob" << newKeyHex + "00" << "Failed to add contact!"
                                   << AddContactScreenState::invalidKeyText << "";
        // The right length with the wrong characters: a check of the length alone would let this
        // through.
        QTest::newRow("64 characters, not hex") << typed << "Bob" << QString(64, QLatin1Char('z'))
                                                << "Failed to add contact!" << AddContactScreenState::invalidKeyText
                                                << "";
        // The key is well formed, so it passes the form's own checks; the text comes from
        // RequestManager. Still no command may be sent.
        QTest::newRow("own key") << typed << "Me" << QString::fromLatin1(selfKey.toHex()) << "Failed to add contact!"
                                 << RequestManager::addSelfText << "";
        QTest::newRow("surrounding blanks removed") << typed << "  Bob  " << newKeyHex << "Success"
                                                    << "Contact has been added!" << "Bob";
        // Capitals must decode to the same bytes: the test looks the contact up by newKey, not by
        // the text that was typed.
        QTest::newRow("key in capitals") << typed << "Bob" << newKeyHex.toUpper() << "Success"
                                         << "Contact has been added!" << "Bob";

        // The radio's name field holds 31 bytes; a longer name is refused before its key is looked at.
        const QString ascii31(31, QLatin1Char('b'));
        // One rocket is 4 bytes in UTF-8 but 2 units in a QString, so counting QString units would
        // give the wrong limit.
        const QString rocket = QStringLiteral("\U0001F680");
        // 4 bytes for "Zed " with its blank, 6 * 4 for the rockets and 3 for "abc" make exactly
        // 31, although the QString's size is only 19.
        const QString emoji31 = QStringLiteral("Zed ") + rocket.repeated(6) + QStringLiteral("abc");
        QTest::newRow("31 bytes, ASCII") << typed << ascii31 << newKeyHex << "Success" << "Contact has been added!"
                                         << ascii31;
        QTest::newRow("31 bytes with emoji") << typed << emoji31 << newKeyHex << "Success" << "Contact has been added!"
                                             << emoji31;
        // 33 bytes as typed and 31 once trimmed, so the blanks must be removed before the length
        // is measured.
        QTest::newRow("31 bytes inside blanks") << typed << " " + ascii31 + " " << newKeyHex << "Success"
                                                << "Contact has been added!" << ascii31;
        QTest::newRow("32 bytes, ASCII") << typed << ascii31 + "b" << newKeyHex << "Error"
                                         << "Name too long. 32/31 bytes used. Try removing emojis." << "";
        // Alice's key: a name that got past the length would be asked about first.
        const QString zed = QStringLiteral("Zed ") + rocket.repeated(8);
        const QString aliceHex = QString::fromLatin1(aliceKey.toHex());
        // "Zed " is 4 bytes and eight rockets are 32, which gives the 36 in the message. A typed
        // name is refused rather than cut; the same name from a link, in the next row but one pair
        // of lines below, is cut to 4 + 6 * 4 = 28 bytes, since a seventh rocket would make 32.
        const QString tooLong = QStringLiteral("Name too long. 36/31 bytes used. Try removing emojis.");
        QTest::newRow("36 bytes typed") << typed << zed << aliceHex << "Error" << tooLong << "";
        // A link's name is cut to the whole characters within 31 bytes, and the user told so.
        QTest::newRow("36 bytes from the clipboard link") << Source::clipboardLink << zed << newKeyHex << "Success"
                                                          << "Contact has been added!" << "Zed " + rocket.repeated(6);
        // Plain ASCII can be cut at the limit exactly: the 32nd byte, "c", is dropped and 31
        // remain.
        QTest::newRow("32 bytes from a picked picture") << Source::pickedPicture << ascii31 + "c" << newKeyHex << "Success"
                                                        << "Contact has been added!" << ascii31;
        // 30 letters, then "e" with a combining accent of 2 bytes, 33 in all. The bare "e" would
        // fit as byte 31, but that would split what the user sees as one character, so the letter
        // and its accent both go.
        QTest::newRow("an accented letter across the edge") << Source::clipboardLink << QString(30, QLatin1Char('a')) + QStringLiteral("e\u0301")
                                                             << newKeyHex << "Success" << "Contact has been added!"
                                                             << QString(30, QLatin1Char('a'));
        // Trimming comes before cutting for links too. Nothing but blanks is lost here, so the
        // user must not get the notice about a shortened name.
        QTest::newRow("31 bytes inside blanks from a link") << Source::clipboardLink << " " + ascii31 + " " << newKeyHex
                                                            << "Success" << "Contact has been added!" << ascii31;
    }

    // Feeds a row in by its source, then checks one of two endings: refused, with nothing sent and
    // the form untouched, or added, with the contact stored and the screen closed.
    void addChecksInOrder()
    {
        QFETCH(Source, source);
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, storedName);
        connectRadio();
        // Connecting may itself send commands, so a refused row is checked against this count
        // rather than against zero.
        const qsizetype framesBefore = m_radio->commands.size();
        // The task of open() finishes when the screen closes, so screen->done tells later whether
        // the add closed it.
        auto screen = probe(AddContactScreen::open());
        AddContactScreenState state;
        // Type 3 here matches index 2 in the typed branch, so one check of the stored type serves
        // all three sources.
        const QString link = QuorvaneUrlUtil::addContact(name, key, 3);
        QTemporaryDir pictures;
        std::shared_ptr<TaskProbe<bool>> adding;
        switch (source) {
        case Source::typed:
            state.setTypeIndex(2);   // the drop-down's third choice, "Room Server"
            state.setName(name);
            state.setPublicKey(key);
            adding = probe(state.add());
            break;
        case Source::clipboardLink:
            setClipboard(link);
            adding = probe(state.importFromClipboard());
            break;
        case Source::pickedPicture: {
            // The file lies in a temporary directory that is deleted with the pictures object,
            // which is why that object is declared outside the switch and lives until the test
            // returns.
            const QString path = pictures.filePath(QStringLiteral("code.png"));
            QVERIFY(qrPicture(link).save(path));
            ServiceLocator::registerFactory<FilePickerService>([path] { return std::make_unique<ChosenFile>(path); });
            adding = probe(state.scanQrCode());
            // The scanner must be the top route before its state delivers a result, because that
            // result is what lets scanQrCode() go on to fill the form and add.
            QTRY_COMPARE(topRoute(), QrCodeScannerScreen::routeName());
            QrCodeScannerScreenState scanner;
            await(scanner.pickPhotoTask());
            break;
        }
        }
        // Waiting for either event keeps an unexpected question from ending in a timeout: the add
        // would hang on the dialog, and the next line reports that at once. This is what would
        // catch the 36-byte name typed with Alice's key.
        QTRY_VERIFY(adding->done || dialogs()->confirmVisible());
        QVERIFY(!dialogs()->confirmVisible());
        QCOMPARE(dialogs()->messageTitle(), title);
        QCOMPARE(dialogs()->messageText(), text);
        QVERIFY(!state.isAdding());
        if (storedName.isEmpty()) {
            // A refusal has to happen before anything is sent, and must leave the input as typed,
            // blanks included, so that the user can correct it.
            QCOMPARE(m_radio->commands.size(), framesBefore);
            QCOMPARE(topRoute(), AddContactScreen::routeName());   // stays open with its input
            QCOMPARE(state.name(), name);
            QCOMPARE(state.publicKey(), key);
            QVERIFY(!screen->done);
            return;
        }
        QTRY_VERIFY(screen->done);
        // Rows that succeed all use newKey, in one spelling or another, so a single lookup by its
        // bytes covers them.
        const std::optional<Contact> stored = await(DatabaseManager::database()->getContact(newKey));
        QVERIFY(stored);
        QCOMPARE(stored->advName, storedName);
        QCOMPARE(stored->type, qint64(3));
        // Only a cut name is told of, after the add's own message.
        const bool shortened = source != Source::typed && storedName != name.trimmed();
        // The comparison is with the trimmed name, so a link that lost only its blanks does not
        // count as shortened. When the name was cut, the form shows the cut version too.
        if (shortened)
            QCOMPARE(state.name(), storedName);
        // The notice waits behind the success message and can appear only once that one is closed.
        // Without a cut, closing it must leave no message at all.
        dialogs()->closeMessage();
        if (shortened) {
            QTRY_COMPARE(dialogs()->messageText(), QString::fromUtf8(AddContactScreenState::shortenedNameText));
            QCOMPARE(dialogs()->messageKind(), QStringLiteral("info"));
        } else {
            QTRY_VERIFY(dialogs()->messageGone());
        }
    }

    // A second add() while the first is still running returns at once and sends nothing.
    void twoQuickTapsAddOnce()
    {
        connectRadio();
        auto screen = probe(AddContactScreen::open());
        AddContactScreenState state;
        state.setName(QStringLiteral("Bob"));
        state.setPublicKey(newKeyHex);
        // No event loop runs between the two calls, so the first is still waiting for the radio
        // when the second begins. That isAdding() stays true afterwards shows that the rejected
        // call did not clear the first one's flag.
        auto first = probe(state.add());
        auto second = probe(state.add());
        QVERIFY(second->done);
        QVERIFY(state.isAdding());
        QTRY_VERIFY(first->done);
        QCOMPARE(commandsOf(Constants::commandCodes.addUpdateContact), 1);
        QVERIFY(!state.isAdding());
    }

    void anExistingKeyAsksFirst_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("dismissed") << false;
        QTest::newRow("confirmed") << true;
    }

    // Alice is already stored by connectRadio(), so the add stops at a question. Dismissing it
    // sends nothing, shows no message and leaves the screen open; confirming sends one command and
    // closes the screen.
    void anExistingKeyAsksFirst()
    {
        QFETCH(bool, confirmed);
        connectRadio();
        auto screen = probe(AddContactScreen::open());
        AddContactScreenState state;
        state.setName(QStringLiteral("Alice Renamed"));
        state.setPublicKey(QString::fromLatin1(aliceKey.toHex()));
        auto adding = probe(state.add());
        // The add is probed, not awaited: it cannot finish until answerConfirm() is called, so
        // await() here would block the test.
        QTRY_VERIFY(dialogs()->confirmVisible());
        QCOMPARE(dialogs()->confirmTitle(), QStringLiteral("Contact Already Exists"));
        QCOMPARE(dialogs()->confirmText(),
                 QStringLiteral("Are you sure you want to add this contact? The existing contact will be overwritten!"));
        dialogs()->answerConfirm(confirmed);
        QTRY_VERIFY(adding->done);
        QCOMPARE(commandsOf(Constants::commandCodes.addUpdateContact), confirmed ? 1 : 0);
        QTRY_COMPARE(screen->done, confirmed);
        QCOMPARE(dialogs()->messageText(), confirmed ? QStringLiteral("Contact has been added!") : QString());
    }

    // When the radio answers with an error, its text is shown, the screen stays open and
    // isAdding() is cleared so that the user can try again.
    void aRefusingRadioKeepsTheScreen()
    {
        m_radio->failingCommands.insert(Constants::commandCodes.addUpdateContact, Constants::errorCodes.tableFull);
        connectRadio();
        auto screen = probe(AddContactScreen::open());
        AddContactScreenState state;
        state.setName(QStringLiteral("Bob"));
        state.setPublicKey(newKeyHex);
        await(state.add());
        QCOMPARE(dialogs()->messageTitle(), QStringLiteral("Failed to add contact!"));
        QCOMPARE(dialogs()->messageText(), QStringLiteral("Table Full"));
        QVERIFY(!screen->done);
        QVERIFY(!state.isAdding());
    }

    // Rows for text on the clipboard. Errors the parser can name get their own text, such as a
    // missing field or an unsupported type; other unusable input gets the general hint.
    void clipboardImport_data()
    {
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("filledName");   // empty: the form stays as it was
        // The leading "&" lets this piece follow the name in each link that uses it.
        const QString key = QStringLiteral("&public_key=") + newKeyHex;
        const QString hint = QString::fromUtf8(AddContactScreenState::importHint);
        // The prefix in capitals must still be recognised: the expected message names type 5,
        // which can be known only after the link was parsed.
        QTest::newRow("type 5, prefix in capitals") << "QUORVANE://contact/add?name=A" + key + "&type=5"
                                                    << "Failed to Import Contact" << "Unsupported contact type: 5" << "";
        QTest::newRow("no public_key") << "quorvane://contact/add?name=A&type=1" << "Failed to Import Contact"
                                       << "quorvane:// URL is missing type, name or public_key." << "";
        QTest::newRow("not a link") << "hello" << "Failed to Import Contact" << hint << "";
        QTest::newRow("empty clipboard") << "" << "Failed to Import Contact" << hint << "";
        QTest::newRow("type not a number") << "quorvane://contact/add?name=A" + key + "&type=x"
                                           << "Failed to Import Contact" << hint << "";
        QTest::newRow("bad escape") << "quorvane://contact/add?name=%ZZ" + key + "&type=1" << "Failed to Import Contact"
                                    << hint << "";
        // Text after the prefix that is no contact link is taken as an advert in hex, and "xyz"
        // cannot be decoded, so nothing is sent to the radio.
        QTest::newRow("advert that is not hex") << "quorvane://xyz" << "Failed to Import Contact" << hint << "";
        // Parsing a link does not check the key's length. The form is filled first, and the
        // refusal then comes from the same check that a typed key goes through.
        QTest::newRow("62-digit key fills the form and is refused")
            << "quorvane://contact/add?name=Bob&public_key=" + newKeyHex.chopped(2) + "&type=2"
            << "Failed to add contact!" << AddContactScreenState::invalidKeyText << "Bob";
        // "Base+Camp%20%C3%A9" holds both spellings of a blank, and the two escaped bytes C3 A9
        // are one letter in UTF-8. Scheme and path are in mixed case as well.
        QTest::newRow("plus and %20 are blanks") << "Quorvane://Contact/Add?name=Base+Camp%20%C3%A9" + key + "&type=2"
                                                 << "Success" << "Contact has been added!" << "Base Camp \u00e9";
    }

    void clipboardImport()
    {
        QFETCH(QString, clipboard);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, filledName);
        connectRadio();
        auto screen = probe(AddContactScreen::open());
        AddContactScreenState state;
        setClipboard(clipboard);
        await(state.importFromClipboard());
        QCOMPARE(dialogs()->messageTitle(), title);
        QCOMPARE(dialogs()->messageText(), text);
        QCOMPARE(state.name(), filledName);
        // Contact links are added as contacts and must not go out as an advert import, whichever
        // way the row ends.
        QCOMPARE(commandsOf(Constants::commandCodes.importContact), 0);
        const bool added = title == QStringLiteral("Success");
        QCOMPARE(commandsOf(Constants::commandCodes.addUpdateContact), added ? 1 : 0);
        if (added) {
            QCOMPARE(state.type(), 2);
            QCOMPARE(state.publicKey(), newKeyHex);
            QCOMPARE(await(DatabaseManager::database()->getContact(newKey))->advName, filledName);
        }
    }

    // Carries an advert from one fake radio to another through the clipboard. This path sends the
    // advert's bytes as they are instead of filling in the form.
    void anExportedAdvertIsImported()
    {
        FakeRadio other;
        ContactResponse carol = radioContact(newKey, QStringLiteral("Carol"));
        other.contacts = {carol};
        // The whole link is put in capitals, then its first 11 characters, the 8 letters of the
        // scheme and "://", are replaced by a mixed-case prefix. The bytes compared below show
        // that neither changes what is decoded.
        const QString link = QuorvaneUrlUtil::advert(other.advertOf(newKey)).toUpper().replace(0, 11, "QuorVane://");
        connectRadio();
        auto screen = probe(AddContactScreen::open());
        AddContactScreenState state;
        setClipboard(link);
        await(state.importFromClipboard());
        QCOMPARE(m_radio->importedAdverts, QList<QByteArray>{other.advertOf(newKey)});
        QCOMPARE(dialogs()->messageText(), QStringLiteral("Contact has been imported"));
        // The full sync that follows stores the imported contact; the screen stays open.
        QCOMPARE(commandsOf(Constants::commandCodes.getContacts), 1);
        QCOMPARE(await(DatabaseManager::database()->getContact(newKey))->advName, QStringLiteral("Carol"));
        QVERIFY(!screen->done);
    }

    // "0011" is valid hex, so it gets past the app's own check and the radio does the refusing.
    // The message must therefore differ from the format hint, and no contact sync may follow a
    // failed import.
    void aRefusedImportShowsTheRadiosAnswer()
    {
        m_radio->failingCommands.insert(Constants::commandCodes.importContact, Constants::errorCodes.illegalArg);
        connectRadio();
        AddContactScreenState state;
        setClipboard(QStringLiteral("quorvane://0011"));
        await(state.importFromClipboard());
        QCOMPARE(dialogs()->messageTitle(), QStringLiteral("Failed to Import Contact"));
        QVERIFY(!dialogs()->messageText().isEmpty());
        QVERIFY(dialogs()->messageText() != QString::fromUtf8(AddContactScreenState::importHint));
        QCOMPARE(commandsOf(Constants::commandCodes.getContacts), 0);
    }

    // Rows for what the scanner can return. A link with no name or with a type that is no number
    // ends silently here, although the clipboard import reports both.
    void scanResults_data()
    {
        QTest::addColumn<QVariant>("result");   // invalid: the user went back
        QTest::addColumn<QString>("text");      // empty: no message
        QTest::addColumn<bool>("added");
        const QString key = QStringLiteral("&public_key=") + newKeyHex;
        const QString format = QString::fromUtf8(AddContactScreenState::invalidFormatText);
        QTest::newRow("went back") << QVariant() << "" << false;
        // The variant holds a plain string, not a QrBarcode, so it is refused for its type
        // whatever the text says.
        QTest::newRow("not a barcode") << QVariant(QStringLiteral("quorvane://contact/add")) << format << false;
        QTest::newRow("a barcode without text") << QVariant::fromValue(barcode(std::nullopt))
                                                << "There is no data available." << false;
        QTest::newRow("not a link") << QVariant::fromValue(barcode(QStringLiteral("https://example.org"))) << format
                                    << false;
        QTest::newRow("a channel link") << QVariant::fromValue(barcode(QStringLiteral("quorvane://channel/add?name=A")))
                                        << format << false;
        QTest::newRow("no name: silent") << QVariant::fromValue(barcode("quorvane://contact/add?type=1" + key)) << ""
                                         << false;
        QTest::newRow("type not a number: silent")
            << QVariant::fromValue(barcode("quorvane://contact/add?name=A&type=one" + key)) << "" << false;
        QTest::newRow("type 7") << QVariant::fromValue(barcode("quorvane://contact/add?name=A&type=7" + key))
                                << "Unsupported contact type: 7" << false;
        QTest::newRow("a contact link") << QVariant::fromValue(barcode("quorvane://contact/add?name=Dee&type=1" + key))
                                        << "Contact has been added!" << true;
    }

    void scanResults()
    {
        QFETCH(QVariant, result);
        QFETCH(QString, text);
        QFETCH(bool, added);
        connectRadio();
        auto screen = probe(AddContactScreen::open());
        AddContactScreenState state;
        // An invalid variant marks the row where the user went back; it is turned into the empty
        // optional that a closed scanner returns.
        await(state.handleScanResult(result.isValid() ? std::optional<QVariant>(result) : std::nullopt));
        QCOMPARE(dialogs()->messageText(), text);
        // The title is checked only for refusals that show a message: silent rows have none, and a
        // successful add has a title of its own.
        if (!text.isEmpty() && !added)
            QCOMPARE(dialogs()->messageTitle(), QStringLiteral("Invalid QR Code"));
        QCOMPARE(commandsOf(Constants::commandCodes.addUpdateContact), added ? 1 : 0);
        QTRY_COMPARE(screen->done, added);
    }

    void theScannerReturnsOneBarcodeOnce()
    {
        auto scanner = probe(QrCodeScannerScreen::open());
        QrCodeScannerScreenState state;
        state.handleBarcode({});   // nothing in view: it keeps scanning
        QVERIFY(!state.hasHandledCapture());
        // Two codes in one view: the first is returned. The call after it must be ignored, since
        // the scanner has already given its one result.
        state.handleBarcode({barcode(QStringLiteral("first")), barcode(QStringLiteral("second"))});
        state.handleBarcode({barcode(QStringLiteral("again"))});
        QTRY_VERIFY(scanner->done);
        // There are two layers: the outer optional is set once the task has finished, the inner
        // one holds a result only if something was scanned.
        QVERIFY(scanner->value && *scanner->value);
        QCOMPARE((*scanner->value)->value<QrBarcode>(), barcode(QStringLiteral("first")));
        QCOMPARE(topRoute(), QStringLiteral("/"));
    }

    // Puts a readable code into the video sink while no camera is present and checks that it is
    // not taken as a scan. The test expects to run on a machine for which hasCamera() is false.
    void withoutACameraFramesAreNotRead()
    {
        auto scanner = probe(QrCodeScannerScreen::open());
        QrCodeScannerScreenState state;
        QVERIFY(!state.hasCamera());
        QVideoSink sink;
        state.setVideoSink(&sink);
        // On a little-endian machine ARGB32 lies in memory as blue, green, red, alpha, the same
        // order as the frame's BGRA8888, so rows can be copied without converting pixels.
        const QImage picture = qrPicture(QStringLiteral("quorvane://contact/add?name=A")).convertToFormat(QImage::Format_ARGB32);
        QVideoFrame frame(QVideoFrameFormat(picture.size(), QVideoFrameFormat::Format_BGRA8888));
        QVERIFY(frame.map(QVideoFrame::WriteOnly));
        // Copied row by row because the frame may pad its lines: the target steps by
        // bytesPerLine(), while only width * 4 bytes of each row are pixels. bits() is valid only
        // between map() and unmap().
        for (int y = 0; y < picture.height(); ++y)
            memcpy(frame.bits(0) + y * frame.bytesPerLine(0), picture.constScanLine(y), size_t(picture.width()) * 4);
        frame.unmap();
        sink.setVideoFrame(frame);
        // Gives any queued handling of the frame a chance to run; without it the check below could
        // pass simply because nothing had been processed yet.
        QCoreApplication::processEvents();
        QVERIFY(!state.hasHandledCapture());
        QCOMPARE(topRoute(), QrCodeScannerScreen::routeName());
        NavigationHost::instance()->goBack();
        QTRY_VERIFY(scanner->done);
        QVERIFY(!scanner->value->has_value());   // back without a scan returns nothing
    }

    // A picture without a code gives no message and leaves the scanner open, just as cancelling
    // does. Only a file that cannot be read as an image reports an error.
    void pickedPhotos_data()
    {
        QTest::addColumn<QString>("file");            // empty: the user cancels the picker
        QTest::addColumn<QString>("code");            // what the picture holds; empty: no code
        QTest::addColumn<QString>("error");
        QTest::newRow("cancelled") << "" << "" << "";
        QTest::newRow("a code") << "code.png" << "quorvane://contact/add?name=Z%C3%BC&type=1" << "";
        QTest::newRow("a picture without a code") << "blank.png" << "" << "";
        QTest::newRow("not a picture") << "notes.png" << "" << "The image could not be read";
    }

    void pickedPhotos()
    {
        QFETCH(QString, file);
        QFETCH(QString, code);
        QFETCH(QString, error);
        QTemporaryDir dir;
        const QString path = dir.filePath(file);
        // The branches depend on their order: a code makes a real QR picture, an expected error
        // makes a text file with a picture's suffix, and a bare file name makes a blank white
        // picture. The cancelled row writes no file.
        if (!code.isEmpty()) {
            QVERIFY(qrPicture(code).save(path));
        } else if (!error.isEmpty()) {
            QFile text(path);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("not an image");
        } else if (!file.isEmpty()) {
            QImage blank(300, 300, QImage::Format_RGB32);
            blank.fill(Qt::white);
            QVERIFY(blank.save(path));
        }
        ServiceLocator::registerFactory<FilePickerService>([chosen = file.isEmpty() ? std::optional<QString>() : path] {
            return std::make_unique<ChosenFile>(chosen);
        });
        auto scanner = probe(QrCodeScannerScreen::open());
        QrCodeScannerScreenState state;
        await(state.pickPhotoTask());
        QVERIFY(!state.isPicking());
        if (error.isEmpty()) {
            QCOMPARE(dialogs()->messageText(), QString());
        } else {
            // Only the beginning is compared, because the message may go on with details after it.
            QVERIFY2(dialogs()->messageText().startsWith(error), qPrintable(dialogs()->messageText()));
            QCOMPARE(dialogs()->messageTitle(), QStringLiteral("Error"));
        }
        QCOMPARE(state.hasHandledCapture(), !code.isEmpty());
        if (code.isEmpty()) {
            QCOMPARE(topRoute(), QrCodeScannerScreen::routeName());
            return;
        }
        QTRY_VERIFY(scanner->done);
        // The text comes back exactly as it was in the picture, with "%C3%BC" still escaped;
        // decoding it is left to whoever parses the link.
        QCOMPARE((*scanner->value)->value<QrBarcode>().rawValue, std::optional<QString>(code));
    }

    // Rows for the custom name. Refused names leave "Old" in place, while blank or empty input is
    // valid and removes the custom name, which is stored as an empty optional and not as an empty
    // string.
    void rename_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("stored");
        const QString emoji = QStringLiteral("\U0001F600");
        const std::optional<QString> unchanged = QStringLiteral("Old");
        QTest::newRow("colon") << "a:b" << "Name must not contain a colon ':'" << unchanged;
        QTest::newRow("brackets") << "[x]" << "Name must not contain '[' or ']'" << unchanged;
        // 11 emoji of 4 bytes each give the 44 in the message.
        QTest::newRow("eleven emoji") << emoji.repeated(11) << "Name too long. 44/31 bytes used. Try removing emojis."
                                      << unchanged;
        QTest::newRow("31 bytes") << QString(31, QLatin1Char('n')) << "Contact has been renamed!"
                                  << std::optional<QString>(QString(31, QLatin1Char('n')));
        QTest::newRow("blanks around") << "  Ridge  " << "Contact has been renamed!" << std::optional<QString>("Ridge");
        QTest::newRow("all blank clears") << "   " << "Contact has been renamed!" << std::optional<QString>();
        QTest::newRow("empty clears") << "" << "Contact has been renamed!" << std::optional<QString>();
    }

    void rename()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, stored);
        connectRadio();
        // Writes a custom name straight to the database first, so that "left unchanged" and
        // "cleared" can be told apart when the row is checked.
        await(DatabaseManager::database()->renameContact(QStringLiteral("Old"), aliceKey));
        const Contact alice = *await(DatabaseManager::database()->getContact(aliceKey));
        auto screen = probe(RenameContactScreen::open(alice));
        RenameContactScreenState state;
        // The state is given its contact through these setters. The key goes in as hex and decides
        // which record is renamed, so it has to be set before save().
        state.setPublicKeyHex(QString::fromLatin1(aliceKey.toHex()));
        state.setOriginalName(alice.advName);
        state.setCustomName(typed);
        // Compared after the save to prove that renaming sends no command at all, whether the name
        // was accepted or refused.
        const int sentBefore = int(m_radio->commands.size());
        await(state.save());
        QCOMPARE(dialogs()->messageText(), text);
        QCOMPARE(await(DatabaseManager::database()->getContact(aliceKey))->customName, stored);
        QCOMPARE(int(m_radio->commands.size()), sentBefore);   // a local name only
        QTRY_COMPARE(screen->done, text == QStringLiteral("Contact has been renamed!"));
        QVERIFY(!state.isSaving());
    }

    // The same guard as for adding: the second save() returns at once while the first is still
    // writing, and isSaving() is cleared only when the first ends.
    void twoQuickSavesSaveOnce()
    {
        connectRadio();
        RenameContactScreenState state;
        state.setPublicKeyHex(QString::fromLatin1(aliceKey.toHex()));
        state.setCustomName(QStringLiteral("Ridge"));
        auto first = probe(state.save());
        auto second = probe(state.save());
        QVERIFY(second->done);
        QVERIFY(state.isSaving());
        QTRY_VERIFY(first->done);
        QVERIFY(!state.isSaving());
    }

    // Builds the link from a key in capitals and expects it in lower case, with blanks as "+" and
    // the accented letter as its two UTF-8 bytes. The short key keeps the first and last 4 bytes,
    // 8 digits each.
    void theShareScreenLink()
    {
        ShareContactScreenState state;
        state.setType(2);
        state.setName(QStringLiteral("Base Camp \u00e9"));
        state.setPublicKeyHex(newKeyHex.toUpper());
        QCOMPARE(state.link(), QStringLiteral("quorvane://contact/add?name=Base+Camp+%C3%A9&public_key=") + newKeyHex +
                                   QStringLiteral("&type=2"));
        QCOMPARE(state.shortKey(), QStringLiteral("<a1b2c3d4...6d7e8f90>"));
        // What another installation reads back from the drawn code.
        const QrCapture read = QrDecoder::decode(qrPicture(state.link()));
        // Exactly one code must be found before first() is used below, as first() on an empty list
        // is not allowed.
        QCOMPARE(read.size(), 1);
        const auto parsed = QuorvaneUrlUtil::parseContactLink(*read.first().rawValue);
        QVERIFY(parsed.link);
        QCOMPARE(parsed.link->name, QStringLiteral("Base Camp \u00e9"));
        QCOMPARE(parsed.link->publicKey, newKey);
        QCOMPARE(parsed.link->type, 2);
    }

    // Rows for the share sheet, for a stored or a discovered contact, with and without the contact
    // on the radio. The type 1 in the expected link is the one both kinds of contact are given in
    // the test.
    void shareSheetRows_data()
    {
        QTest::addColumn<bool>("discovered");
        QTest::addColumn<bool>("onRadio");
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("clipboard");   // "advert": the radio's exported advert link
        QTest::addColumn<QString>("text");
        using Entry = ShareContactSheetState::Entry;
        const QString link = QuorvaneUrlUtil::addContact(QStringLiteral("Alice"), HexUtil::bytesToHex(aliceKey), 1);
        QTest::newRow("stored: key") << false << true << int(Entry::copyPublicKey) << HexUtil::bytesToHex(aliceKey)
                                     << "Copied to clipboard!";
        QTest::newRow("stored: link") << false << true << int(Entry::copyLink) << "advert" << "Copied to clipboard!";
        QTest::newRow("stored: zero hop") << false << true << int(Entry::zeroHopAdvert) << "" << "Contact has been adverted";
        QTest::newRow("discovered: key") << true << false << int(Entry::copyPublicKey) << HexUtil::bytesToHex(aliceKey)
                                         << "Copied to clipboard!";
        // For a discovered contact the plain link is copied and then replaced by the radio's
        // signed-off export if there is one; the next row has no contact on the radio, so the
        // plain link stays and the message says why.
        QTest::newRow("discovered, held by the radio: advert replaces the link")
            << true << true << int(Entry::copyLink) << "advert" << "Copied to clipboard!";
        QTest::newRow("discovered, not on the radio: the link stays")
            << true << false << int(Entry::copyLink) << link << RequestManager::noRecentAdvertText;
        // This entry is not offered for discovered contacts. Running it anyway must do nothing
        // beyond closing the sheet: no message, no clipboard text, no share.
        QTest::newRow("discovered: no zero hop row") << true << false << int(Entry::zeroHopAdvert) << "" << "";
    }

    void shareSheetRows()
    {
        QFETCH(bool, discovered);
        QFETCH(bool, onRadio);
        QFETCH(int, row);
        QFETCH(QString, clipboard);
        QFETCH(QString, text);
        // Emptied before connecting, so that the contact is missing from the database as well as
        // from the radio.
        if (!onRadio)
            m_radio->contacts.clear();
        connectRadio();
        const ContactResponse alice = radioContact(aliceKey, QStringLiteral("Alice"));
        Contact stored;
        stored.publicKey = aliceKey;
        stored.type = 1;
        stored.advName = QStringLiteral("Alice");
        DiscoveredContact heard;
        heard.publicKey = aliceKey;
        heard.type = alice.type;
        heard.advName = alice.advName;
        auto sheet = probe(discovered ? ContactShareUtil::shareDiscoveredContact(heard)
                                      : ContactShareUtil::shareContact(stored));
        // The state belongs to the open sheet. It is read and run here but not used again
        // afterwards, since running a row closes the sheet.
        auto *state = qobject_cast<ShareContactSheetState *>(BottomSheetHost::instance()->sheetState());
        QVERIFY(state);
        QCOMPARE(state->title(), discovered ? QStringLiteral("Share Discovered Contact") : QStringLiteral("Share Contact"));
        QCOMPARE(state->subtitle(), QStringLiteral("Alice"));
        await(state->run(ShareContactSheetState::Entry(row)));
        QTRY_VERIFY(sheet->done);   // every row closes the sheet first
        QVERIFY(!BottomSheetHost::instance()->isOpen());
        // The marker is swapped for the real link only now, because the advert has to be asked
        // from the radio set up for this row.
        if (clipboard == QStringLiteral("advert"))
            clipboard = QuorvaneUrlUtil::advert(m_radio->advertOf(aliceKey));
        QTRY_COMPARE(dialogs()->messageText(), text);
        // The fetched column hides the helper of the same name, so the helper has to be called
        // through this.
        QCOMPARE(this->clipboard(), clipboard);
        QCOMPARE(m_radio->sharedContacts.size(), text == QStringLiteral("Contact has been adverted") ? 1 : 0);
    }

    // Without self info there is nothing to put in the code, so the first request must not push a
    // screen. Once a connection has delivered the info, the same request opens the share screen
    // with the radio's own data.
    void myContactCodeWaitsForTheSelfInfo()
    {
        MainScreenState home;
        QSignalSpy pushes(NavigationHost::instance(), &NavigationHost::pushRequested);
        home.openMyContactCode();
        QCOMPARE(pushes.size(), 0);

        m_radio->self.type = Constants::advTypes.room;
        m_link->responder = m_radio->responder();
        // connectRadio() is not used here because it would set the self info by hand; this test
        // lets the app fetch it after the connection appears.
        m_managers.connections->setCurrentConnection(m_link.get());
        QTRY_VERIFY(home.hasSelfInfo());
        // Lets the work started by the new connection finish, so that it does not overlap with the
        // navigation checked below.
        await(home.waitForStartUps());
        home.openMyContactCode();
        QTRY_COMPARE(pushes.size(), 1);
        QCOMPARE(topRoute(), ShareContactScreen::routeName());
        // The signal's second argument holds the properties for the pushed screen.
        const QVariantMap shown = pushes.first().at(1).toMap();
        QCOMPARE(shown.value(QStringLiteral("type")).toInt(), Constants::advTypes.room);
        QCOMPARE(shown.value(QStringLiteral("name")).toString(), QStringLiteral("Base"));
        QCOMPARE(shown.value(QStringLiteral("publicKeyHex")).toString(), HexUtil::bytesToHex(selfKey));
    }

    // Opens the QR screen from the sheet for a contact with a custom name. No radio is connected,
    // as neither the sheet nor the code needs one.
    void showQrCodeOpensTheShareScreen()
    {
        Contact stored;
        stored.publicKey = aliceKey;
        stored.type = 2;
        stored.advName = QStringLiteral("Hilltop");
        stored.customName = QStringLiteral("My Hill");
        auto sheet = probe(ContactShareUtil::shareContact(stored));
        auto *state = qobject_cast<ShareContactSheetState *>(BottomSheetHost::instance()->sheetState());
        QVERIFY(state);
        QCOMPARE(state->subtitle(), QStringLiteral("My Hill"));   // the display name
        // Probed because this row ends only when the QR screen is closed again; awaiting it would
        // block before goBack() is reached. The sheet itself is done earlier, while that screen is
        // still showing.
        auto row = probe(state->run(ShareContactSheetState::Entry::showQrCode));
        QTRY_COMPARE(topRoute(), ShareContactScreen::routeName());
        QTRY_VERIFY(sheet->done);
        NavigationHost::instance()->goBack();
        QTRY_VERIFY(row->done);
    }
};

// Supplies main() with an application object, which the clipboard and the images need. The moc
// output is included below because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(ContactSharingTest)
#include "tst_contact_sharing.moc"
