/*
 * Runs the purge, export, import and identity key states as coroutines and checks them from three
 * sides: the frames in radio().commands, the rows in the current identity's database, and the
 * messages the dialog host showed. setUp fills the radio before installing it and puts a recording
 * saver and a message watcher in place; tearDown takes them out again, because the dialog host,
 * the saver and the service locator are shared by the whole process. A coroutine that stops to ask
 * something is started with probe, answered through answer() and then waited for, while one that
 * asks nothing is simply awaited. Tests that count frames mostly clear the command list just
 * before the step they measure, so that loading does not count.
 */
#include "in_process_radio.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/constants.h"
#include "radio/io/buffer_reader.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "services/manager/connection_manager.h"
#include "services/services/file_picker_service.h"
#include "services/services/service_locator.h"
#include "services/ui/file_saver.h"
#include "store/manager/database_manager.h"
#include "ui/host/dialog_host.h"
#include "ui/host/file_picker_host.h"
#include "ui/screens/main/main_screen_state.h"
#include "ui/screens/settings/export_configuration_screen_state.h"
#include "ui/screens/settings/import_configuration_screen_state.h"
#include "ui/screens/settings/manage_identity_key_screen_state.h"
#include "ui/screens/screen_util.h"
#include "ui/screens/settings/purge_data_screen_state.h"
#include "ui/screens/settings/settings_screen_state.h"

#include <QFile>
#include <QGuiApplication>
#include <QClipboard>
#include <QJsonArray>
#include <QScopeGuard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <algorithm>
#include <memory>

using namespace std::chrono_literals;
using C = Constants::CommandCodes;

namespace {
// Answers a save request at once, without a dialog or a disk, and keeps what it was asked for. The
// returned path is the suggested name under /chosen/, so a save that is not cancelled counts as
// successful.
class RecordingSaver : public FileSaver
{
public:
    bool cancel = false;
    QStringList names;
    QByteArray saved;
    // Empty until a save is requested, so comparing it with an explicit false also proves that the
    // saver was reached.
    std::optional<bool> ownerOnly;
    QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QByteArray bytes, bool onlyOwner) override
    {
        // The name and the permission wish are noted before the cancel check: a cancelled save
        // still shows that it was asked for, while the bytes are kept only when the save goes
        // through.
        names << suggestedName;
        ownerOnly = onlyOwner;
        if (cancel)
            co_return std::nullopt;
        saved = bytes;
        co_return QStringLiteral("/chosen/") + suggestedName;
    }
};

// Plays the user's choice in the file picker: with contents it returns them as a picked file, with
// nullopt it behaves like a picker closed without a choice. The service locator's factories build
// a new one for each choice a test needs.
class ChosenFile : public FilePickerService
{
public:
    explicit ChosenFile(std::optional<QByteArray> contents) : m_contents(std::move(contents)) {}
    QCoro::Task<std::optional<QString>> pickImage() override { co_return std::nullopt; }
    QCoro::Task<std::optional<PickedFile>> pickFile() override
    {
        if (!m_contents)
            co_return std::nullopt;
        co_return PickedFile{QStringLiteral("/chosen/config.json"), *m_contents};
    }

private:
    std::optional<QByteArray> m_contents;
};

// A private key of 64 equal bytes, so different small numbers give different keys that are easy to
// tell apart. keyOf(7) is the byte 07 repeated, 128 characters as hex.
QByteArray keyOf(int n) { return QByteArray(64, char(n)); }

// One entry of a file's contacts list. Coordinates are text, as the import reads them, so a test
// can pass a latitude that is no number at all.
QJsonObject contactEntry(int n, const QString &latitude = QStringLiteral("1.5"))
{
    // The offset of 100 keeps imported contacts apart from the ones setUp puts on the radio,
    // numbered 0 to 2. Entry 1 is therefore looked up later as numberedContact(101).
    const ContactResponse c = FakeRadio::numberedContact(100 + n);
    return QJsonObject{{"type", 1},
                       {"name", QStringLiteral("Imported %1").arg(n)},
                       {"public_key", HexUtil::bytesToHex(c.publicKey)},
                       {"flags", 0},
                       {"latitude", latitude},
                       {"longitude", QStringLiteral("-2.25")},
                       {"last_advert", 1700000000 + n}};
}

QByteArray fileOf(const QJsonObject &object) { return QJsonDocument(object).toJson(); }
} // namespace

/**
 * The purge, configuration export and import and identity key states against the fake radio and the
 * identity's database: what reaches the radio in which order, what lands in which database, and what
 * the user is told.
 */
class ConfigScreensTest : public TestBase
{
    Q_OBJECT

    std::unique_ptr<InProcessRadio> m_radio;
    // One object serves all tests and is installed by raw pointer, so setUp resets its contents
    // and tearDown removes the pointer.
    RecordingSaver m_saver;
    // The messages in the order shown, each as "title: text". A comparison with a whole list
    // therefore also proves that nothing else was told.
    QStringList m_messages;
    QMetaObject::Connection m_messageWatch;

    FakeRadio &radio() { return *m_radio->radio; }
    static DialogHost *dialogs() { return DialogHost::instance(); }
    // Waits until a question is on screen before answering it, which gives the probed coroutine
    // the event loop turns it needs to get there. It does not check which question it is; a test
    // that cares compares the title first.
    void answer(bool confirmed)
    {
        QTRY_VERIFY(dialogs()->confirmVisible());
        dialogs()->answerConfirm(confirmed);
    }
    int commandsOf(int code) const { return m_radio->commandsOf(code); }
    // The first byte of each frame is its command code. The cast to uchar keeps codes from 128 up
    // from turning negative where char is signed.
    QList<int> commandCodes() const
    {
        QList<int> codes;
        for (const QByteArray &command : std::as_const(m_radio->radio->commands))
            codes.append(uchar(command.at(0)));
        return codes;
    }
    // Searches from the end, so the newest frame with this code wins. With no such frame the
    // result is empty.
    QByteArray lastCommand(int code) const
    {
        const QList<QByteArray> &commands = m_radio->radio->commands;
        for (qsizetype i = commands.size() - 1; i >= 0; --i)
            if (uchar(commands[i].at(0)) == code)
                return commands[i];
        return {};
    }
    // Reads whichever database is current, so after a key change or setCurrentIdentity the same
    // call answers for another identity. Tests that compare several keys with another source sort
    // both sides first.
    QList<QByteArray> storedKeys()
    {
        QList<QByteArray> keys;
        for (const Contact &row : await(InProcessRadio::db().getContacts()))
            keys.append(row.publicKey);
        return keys;
    }
    // Takes the same road as a real file, from JSON text through loadFile. It does not check that
    // loading worked, and it hands out a unique_ptr so that a test can destroy the state while its
    // import is still running.
    std::unique_ptr<ImportConfigurationScreenState> loadedImport(const QJsonObject &file)
    {
        auto state = std::make_unique<ImportConfigurationScreenState>();
        await(state->loadFile(fileOf(file)));
        return state;
    }
    std::unique_ptr<ExportConfigurationScreenState> loadedExport()
    {
        auto state = std::make_unique<ExportConfigurationScreenState>();
        await(state->loadConfiguration());
        // Loading asks the radio for everything it shows; those frames are dropped so that only
        // what follows is counted.
        radio().commands.clear();
        return state;
    }

protected:
    void setUp() override
    {
        // The radio gets its key, name and contacts before install connects it, because the
        // installed app takes its identity and stored rows from them: tests find three stored
        // contacts without any sync of their own.
        m_radio = std::make_unique<InProcessRadio>();
        radio().privateKey = keyOf(7);
        // The public key is derived from the private one in the same way the tests derive it after
        // an import, so both identities can be compared by the same rule.
        radio().self.publicKey = FakeRadio::publicKeyOf(radio().privateKey);
        // The colon and the slash are there for the export, whose file names must lose them: this
        // name becomes "Base 12".
        radio().self.name = QStringLiteral("Base: 1/2");
        for (int n = 0; n < 3; ++n) {
            radio().contacts.append(FakeRadio::numberedContact(n));
            // No contact starts as a favourite, whatever numberedContact sets; a test marks its
            // own by setting flags to 1.
            radio().contacts.last().flags = 0;
        }
        m_radio->install(this);
        // A test before this one may have left cancel set or a saved file behind, since the member
        // outlives each test.
        m_saver = RecordingSaver();
        FileSaver::setInstance(&m_saver);
        m_messages.clear();
        // Watches the one dialog host for the length of a test. The connection is kept so that
        // tearDown can end it, as the next setUp makes a new one.
        m_messageWatch = connect(dialogs(), &DialogHost::messageChanged, this, [this] {
            const QString shown = dialogs()->messageTitle() + QStringLiteral(": ") + dialogs()->messageText();
            // The signal also comes when a message goes away, and may come more than once for the
            // same one. Only a visible text that differs from the last entry is added, so two
            // equal messages in a row count as one.
            if (dialogs()->messageVisible() && (m_messages.isEmpty() || m_messages.last() != shown))
                m_messages.append(shown);
        });
    }

    void tearDown() override
    {
        // The watcher goes first, so nothing shown while the radio is taken down lands in the
        // list.
        disconnect(m_messageWatch);
        FileSaver::setInstance(nullptr);
        // The current connection is cleared while the radio behind it still exists; only then is
        // the radio uninstalled and destroyed.
        m_radio->managers.connections->setCurrentConnection(nullptr);
        m_radio->uninstall();
        m_radio.reset();
        // Drops the file picker factories a test may have registered, so the next test does not
        // get its chosen file.
        ServiceLocator::clear();
    }

private Q_SLOTS:
    // Purge -----------------------------------------------------------------------------------------

    void keepingFavouritesDeletesTheOthersOneByOne()
    {
        radio().contacts[1].flags = 1;
        // The rows were stored when the flags were still 0, so they are written again to make the
        // database agree with the radio about the favourite.
        await(InProcessRadio::db().upsertContacts(radio().contacts));
        const QByteArray favourite = radio().contacts[1].publicKey;
        PurgeDataScreenState state;
        QStringList statuses;
        connect(&state, &PurgeDataScreenState::statusShown, this, [&statuses](const QString &s) { statuses << s; });
        // Awaiting here would never return, as the purge stops at its first question. The probe
        // lets it run while the test answers.
        auto purge = probe(state.purgeContacts());
        // The title is compared before each answer because answer() takes any visible question,
        // and the two questions decide different things: first whom to spare, then whether to go
        // ahead.
        QTRY_COMPARE(dialogs()->confirmTitle(), QStringLiteral("Keep Favourites?"));
        answer(true);
        QTRY_COMPARE(dialogs()->confirmTitle(), QStringLiteral("Purge Non-Favourite Contacts?"));
        answer(true);
        QTRY_VERIFY(purge->done);
        // Of three contacts one is a favourite, so the counter runs to 2: the total is the number
        // to delete, not the number fetched.
        QCOMPARE(statuses, (QStringList{"Fetching contacts", "Deleting contact: (1/2)", "Deleting contact: (2/2)"}));
        QCOMPARE(commandsOf(C::removeContact), 2);
        QCOMPARE(radio().contacts.size(), 1);
        QCOMPARE(radio().contacts[0].publicKey, favourite);
        // The deletion reaches the store too: only the favourite's row is left there, as on the
        // radio.
        QCOMPARE(storedKeys(), QList<QByteArray>{favourite});
        QCOMPARE(m_messages, QStringList{"Success: Contacts Purged!"});
        QVERIFY(!state.isBusy());
        QCOMPARE(state.statusText(), QString());
    }

    void theAnswersDecideWhatIsDeleted_data()
    {
        // keep answers the first question and sure the second. Saying no to the first is no
        // cancellation; it widens the purge to all contacts.
        QTest::addColumn<bool>("keep");
        QTest::addColumn<bool>("sure");
        QTest::addColumn<int>("removals");
        QTest::newRow("purge all") << false << true << 3;
        QTest::newRow("keep favourites") << true << true << 2;
        QTest::newRow("second question dismissed") << false << false << 0;
    }
    void theAnswersDecideWhatIsDeleted()
    {
        QFETCH(bool, keep);
        QFETCH(bool, sure);
        QFETCH(int, removals);
        // Only the radio's copy is marked, not the stored row. That two contacts go in the "keep
        // favourites" case shows that the flag is taken from the fetched list.
        radio().contacts[2].flags = 1;
        PurgeDataScreenState state;
        auto purge = probe(state.purgeContacts());
        answer(keep);
        // The wording of the second question follows the first answer, so waiting for it also
        // makes sure the first question is gone before the next answer is given.
        QTRY_COMPARE(dialogs()->confirmTitle(),
                     keep ? QStringLiteral("Purge Non-Favourite Contacts?") : QStringLiteral("Purge All Contacts?"));
        answer(sure);
        QTRY_VERIFY(purge->done);
        QCOMPARE(commandsOf(C::removeContact), removals);
        // The contacts are fetched only after the second yes; a purge dismissed there sends
        // neither a fetch nor a removal.
        QCOMPARE(commandsOf(C::getContacts), sure ? 1 : 0);
        QCOMPARE(int(radio().contacts.size()), 3 - removals);
        QCOMPARE(int(storedKeys().size()), 3 - removals);
        QCOMPARE(m_messages, sure ? QStringList{"Success: Contacts Purged!"} : QStringList());
        QVERIFY(!state.isBusy());
    }

    void aRefusedRemovalIsCountedAndItsRowStays()
    {
        const QByteArray refused = radio().contacts[1].publicKey;
        // Replies to each removal by key: one contact is refused as not found, the others are
        // taken out of the radio's list and confirmed.
        radio().setHandler(C::removeContact, [refused](FakeRadio &r, const QByteArray &command) {
            // The key is the 32 bytes right behind the command code.
            const QByteArray key = command.mid(1, 32);
            if (key == refused)
                return QList<QByteArray>{FakeRadio::errorFrame(Constants::errorCodes.notFound)};
            r.contacts.removeIf([&key](const ContactResponse &c) { return c.publicKey == key; });
            return QList<QByteArray>{FakeRadio::okFrame()};
        });
        PurgeDataScreenState state;
        auto purge = probe(state.purgeContacts());
        answer(false);
        answer(true);
        QTRY_VERIFY(purge->done);
        // A refusal does not stop the loop: the third contact is still tried after the second was
        // refused.
        QCOMPARE(commandsOf(C::removeContact), 3);
        // A row is deleted only for a contact whose removal the radio confirmed, so the refused
        // one stays in the store, and one failure in three attempts gives the message's "1 of the
        // 3".
        QCOMPARE(storedKeys(), QList<QByteArray>{refused});
        QCOMPARE(m_messages, QStringList{"Error: 1 of the 3 contacts could not be deleted."});
    }

    void withoutARadioNothingIsDeleted()
    {
        // The connection is gone before the purge starts, yet both questions are still asked; the
        // missing radio is noticed only when the work begins.
        m_radio->managers.connections->setCurrentConnection(nullptr);
        PurgeDataScreenState state;
        auto purge = probe(state.purgeContacts());
        answer(false);
        answer(true);
        QTRY_VERIFY(purge->done);
        QCOMPARE(m_messages, QStringList{"Error: Device is not connected"});
        QCOMPARE(storedKeys().size(), 3);
        QVERIFY(!state.isBusy());
    }

    void anEmptyRadioIsPurgedAtOnceAndStoreOnlyRowsStay()
    {
        // A copy taken before the radio is emptied, as its size is what the store must still hold
        // afterwards.
        const QList<ContactResponse> stored = radio().contacts;
        radio().contacts.clear();
        PurgeDataScreenState state;
        auto purge = probe(state.purgeContacts());
        answer(false);
        answer(true);
        QTRY_VERIFY(purge->done);
        QCOMPARE(commandsOf(C::removeContact), 0);
        // The purge works from the radio's list alone. An empty list is a success with no
        // removals, and rows that exist only in the store are not touched.
        QCOMPARE(storedKeys().size(), stored.size());
        QCOMPARE(m_messages, QStringList{"Success: Contacts Purged!"});
    }

    void aPurgeWhoseScreenClosedRunsOn()
    {
        auto state = std::make_unique<PurgeDataScreenState>();
        auto purge = probe(state->purgeContacts());
        answer(false);
        answer(true);
        // Waits until the fetch has been sent, so the state is destroyed in the middle of the work
        // and not while a question is open.
        QTRY_VERIFY(commandsOf(C::getContacts) == 1);
        // From here on the coroutine runs without its screen state, so whatever it still needs
        // must not live in that object. The checks below show that it finishes the removals and
        // still reports.
        state.reset();
        QTRY_VERIFY(purge->done);
        QCOMPARE(radio().contacts.size(), 0);
        QCOMPARE(storedKeys().size(), 0);
        QCOMPARE(m_messages, QStringList{"Success: Contacts Purged!"});
    }

    // Export ----------------------------------------------------------------------------------------

    void theFileNameLosesTheTenCharacters_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("colon and slash") << "Base: 1/2" << "Base 12_quorvane_config_2025-03-03-140509.json";
        // Nothing is left of such a name, and no substitute is put in: the file name then begins
        // with the underscore.
        QTest::newRow("only removed") << "..." << "_quorvane_config_2025-03-03-140509.json";
        // Eleven letters with each of the ten removed characters between two of them, so one
        // character the filter forgets would show up in the result.
        QTest::newRow("all ten") << "a/b\\c.d:e*f?g\"h<i>j|k" << "abcdefghijk_quorvane_config_2025-03-03-140509.json";
        QTest::newRow("emoji and spaces stay") << "\U0001F680 Ridge  Top" << "\U0001F680 Ridge  Top_quorvane_config_2025-03-03-140509.json";
        QTest::newRow("none") << "" << "_quorvane_config_2025-03-03-140509.json";
    }
    void theFileNameLosesTheTenCharacters()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        // A fixed moment with one-digit parts, to show the padding: 3 March 2025 at 14:05:09
        // becomes 2025-03-03-140509.
        const QDateTime at(QDate(2025, 3, 3), QTime(14, 5, 9));
        QCOMPARE(ExportConfigurationScreenState::fileNameFor(name, at), expected);
    }

    void nothingTickedWritesAnEmptyObject()
    {
        // Right after loading no section is ticked, which is the state this test exports.
        auto state = loadedExport();
        QVERIFY(state->isLoaded());
        await(state->exportConfiguration());
        // An export without sections is still a save: an empty object is written and reported as a
        // success.
        QCOMPARE(m_saver.saved, QByteArray("{}"));
        // The time in the name is the moment of the export, so only the part before it can be
        // compared.
        QVERIFY(m_saver.names.at(0).startsWith(QStringLiteral("Base 12_quorvane_config_")));
        QCOMPARE(m_saver.ownerOnly, std::optional<bool>(false));
        QCOMPARE(m_messages, QStringList{"Success: Config Exported!"});
        QVERIFY(!state->isExporting());
    }

    void everySectionIsWrittenAndTheKeyFileIsTheOwnersOnly()
    {
        // Set before loading, since the rows are built from what the load reads. Four slots with
        // two of them filled give "Channels (2)": empty slots are not counted.
        radio().setChannelSlots(4, {0, 2});
        auto state = loadedExport();
        QStringList titles;
        for (const QVariant &row : state->sectionRows())
            titles << row.toMap().value("title").toString();
        QCOMPARE(titles, (QStringList{"Name", "Private Identity Key", "Radio Settings", "Position Settings", "Other Settings",
                                      "Channels (2)", "Contacts (3)"}));
        state->selectAll();
        await(state->exportConfiguration());
        // The written text is parsed again and compared with the configuration in memory, so with
        // everything ticked a field lost or changed on the way into the file would show.
        const CompanionConfig written = CompanionConfig::fromFileText(m_saver.saved);
        QCOMPARE(written, *state->config());
        QCOMPARE(written.privateKey, std::optional<QString>(HexUtil::bytesToHex(keyOf(7))));
        // The private key in the file is what makes the save the owner's only; the exports without
        // it in the tests around this one ask for false.
        QCOMPARE(m_saver.ownerOnly, std::optional<bool>(true));
        // Two spaces a level.
        QVERIFY(m_saver.saved.startsWith("{\n  \"name\": "));
    }

    void aRefusedKeyExportShowsNoKeyRowAndWritesThePublicKeyOnly()
    {
        // The refusal must be in place before the load, because the key is read there and not at
        // the export.
        radio().keyExportDisabled = true;
        auto state = loadedExport();
        for (const QVariant &row : state->sectionRows())
            QVERIFY(row.toMap().value("section").toInt() != int(ConfigSection::identityKey));
        // Ticking everything covers only the rows on offer, so no private key gets in, though the
        // public key is still written. Without the private key the file needs no narrowed
        // permissions.
        state->selectAll();
        await(state->exportConfiguration());
        const QJsonObject written = QJsonDocument::fromJson(m_saver.saved).object();
        QVERIFY(written.contains("public_key"));
        QVERIFY(!written.contains("private_key"));
        QCOMPARE(m_saver.ownerOnly, std::optional<bool>(false));
    }

    void aCancelledDialogShowsNothing()
    {
        m_saver.cancel = true;
        auto state = loadedExport();
        state->selectAll();
        await(state->exportConfiguration());
        // One noted name proves that the save was requested, so the silence below comes from the
        // cancelled dialog and not from an export that never started.
        QCOMPARE(m_saver.names.size(), 1);
        QVERIFY(m_messages.isEmpty());
        QVERIFY(!state->isExporting());
    }

    void aFailedReadLeavesTheSpinnerAndSaysNothing()
    {
        // With no radio the load ends without a configuration and without a message. An export
        // called in that state returns before it reaches the saver.
        m_radio->managers.connections->setCurrentConnection(nullptr);
        ExportConfigurationScreenState state;
        await(state.loadConfiguration());
        QVERIFY(!state.isLoaded());
        await(state.exportConfiguration());
        QVERIFY(m_saver.names.isEmpty());
        QVERIFY(m_messages.isEmpty());
    }

    void theRowsShowTheRadioInItsUnits()
    {
        // The radio gives its frequency in kHz and its bandwidth in Hz, while the row shows MHz
        // and kHz: 915000 becomes 915.0 MHz and 62500 becomes 62.5 kHz. Positions are millionths
        // of a degree, so -36848461 reads -36.848461.
        radio().self.radioFreq = 915000;
        radio().self.radioBw = 62500;
        radio().self.advLat = -36848461;
        radio().self.advLon = 174763336;
        auto state = loadedExport();
        QString radioRow;
        QString positionRow;
        for (const QVariant &row : state->sectionRows()) {
            const QVariantMap map = row.toMap();
            if (map.value("title") == "Radio Settings")
                radioRow = map.value("subtitle").toString();
            if (map.value("title") == "Position Settings")
                positionRow = map.value("subtitle").toString();
        }
        // Compared only up to the spreading factor's label, as its value is whatever the fake
        // radio starts with.
        QVERIFY2(radioRow.startsWith("Frequency: 915.0 MHz\nBandwidth: 62.5 kHz\nSpreading Factor: "), qPrintable(radioRow));
        QCOMPARE(positionRow, QStringLiteral("-36.848461, 174.763336"));
    }

    void theWriterNarrowsAKeyFileBeforeWriting()
    {
        // With the recording saver out and the UI prompts installed, FileSaver::save goes through
        // this picker host to a file on disk, which is needed to look at real permissions.
        FilePickerHost::setInstance(new FilePickerHost(this));
        auto *host = FilePickerHost::instance();
        FileSaver::setInstance(nullptr);
        UiPrompts::install();
        const QString folder = homePath() + QStringLiteral("/Documents/");
        // Files there before keep their permissions unless the save is the owner's only.
        for (const char *name : {"key.json", "plain.json"}) {
            QFile existing(folder + QLatin1String(name));
            QVERIFY(existing.open(QIODevice::WriteOnly));
            existing.close();
            // Readable by group and others at first. That gives the owner-only save something to
            // take away, and the plain save something to leave alone.
            QVERIFY(existing.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                            | QFileDevice::ReadOther));
        }
        const struct {
            const char *name;
            // An existing key file is narrowed, a new one is created narrow, and an existing plain
            // file keeps its wider permissions.
            bool ownerOnly;
        } cases[] = {{"key.json", true}, {"new-key.json", true}, {"plain.json", false}};
        const QFileDevice::Permissions others =
            QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther;
        for (const auto &c : cases) {
            const QString path = folder + QLatin1String(c.name);
            // The save stays suspended until the host gets a path, so it is probed and finishSave
            // plays the user's choice.
            auto saved = probe(FileSaver::save(QStringLiteral("x.json"), QByteArray("{\"private_key\": \"00\"}"), c.ownerOnly));
            QTRY_VERIFY(host->saving());
            // Must be read before finishSave, which may already create the file. It tells whether
            // the question about replacing will come: it does for key.json and plain.json, but not
            // for new-key.json.
            const bool replacing = QFile::exists(path);
            host->finishSave(QUrl::fromLocalFile(path));
            if (replacing) {
                QTRY_VERIFY(dialogs()->confirmVisible());
                dialogs()->answerConfirm(true);
            }
            QTRY_VERIFY(saved->done);
            QVERIFY(saved->error.isEmpty());
            // One remaining group or other bit makes the left side true. It must be false for the
            // owner's files and true for plain.json, which still has its read bits.
            QCOMPARE(bool(QFile::permissions(path) & others), !c.ownerOnly);
            QVERIFY(QFile::permissions(path) & QFileDevice::ReadOwner);
            QFile written(path);
            QVERIFY(written.open(QIODevice::ReadOnly));
            QCOMPARE(written.readAll(), QByteArray("{\"private_key\": \"00\"}"));
        }
        // Later tests expect the recording saver again, and the host made above must not stay
        // reachable as the shared instance.
        FileSaver::setInstance(&m_saver);
        FilePickerHost::setInstance(nullptr);
    }

    // Import ----------------------------------------------------------------------------------------

    void anEmptyNameSendsNothing()
    {
        // The contact shows that only ticked sections are imported: it stays unticked, so it must
        // cause neither a frame nor a status.
        auto state = loadedImport({{"name", ""}, {"contacts", QJsonArray{contactEntry(1)}}});
        QStringList statuses;
        connect(state.get(), &ImportConfigurationScreenState::statusShown, this, [&statuses](const QString &s) { statuses << s; });
        state->setChecked(int(ConfigSection::name), true);
        radio().commands.clear();
        await(state->importConfiguration());
        // The status is shown when the step begins, before it turns out that an empty name has
        // nothing to send.
        QCOMPARE(statuses, QStringList{"Importing: name"});
        QVERIFY(radio().commands.isEmpty());
        QCOMPARE(m_messages, QStringList{"Success: Config Imported!"});
        // At 24 hours the message in effect stays until the user closes it.
        QCOMPARE(dialogs()->messageDuration(), std::chrono::milliseconds(24h));
        QVERIFY(!state->isImporting());
    }

    void aContactLatitudeThatIsNoNumberEndsTheImportAfterTheEarlierOnes()
    {
        // Text that is no number passes the range check made before the first frame and is met
        // only when its entry's turn comes. So entry 1 is already written, entry 2 ends the import
        // and entry 3 is never tried.
        auto state = loadedImport({{"contacts", QJsonArray{contactEntry(1), contactEntry(2, "abc"), contactEntry(3)}}});
        QStringList statuses;
        connect(state.get(), &ImportConfigurationScreenState::statusShown, this, [&statuses](const QString &s) { statuses << s; });
        state->selectAll();
        radio().commands.clear();
        await(state->importConfiguration());
        QCOMPARE(commandsOf(C::addUpdateContact), 1);
        QCOMPARE(m_messages, QStringList{"Failed to Import Config: Invalid double: abc"});
        QCOMPARE(dialogs()->messageDuration(), std::chrono::milliseconds(24h));
        // The entry before it is on the radio, and so in the list.
        QCOMPARE(statuses.mid(statuses.indexOf("Importing: contacts (1/3)")),
                 (QStringList{"Importing: contacts (1/3)", "Importing: contacts (2/3)", "Importing: syncing contacts"}));
        // Entry 1 is numberedContact(101). It is in the store because the contacts are synced from
        // the radio even though the import failed.
        QVERIFY(storedKeys().contains(FakeRadio::numberedContact(101).publicKey));
    }

    void anImportPastTheRadiosTableSaysHowFarItGotAndListsWhatTheRadioHolds()
    {
        radio().device.maxContacts = 10;   // three on it already: seven more fit
        QJsonArray contacts;
        // These entries become contacts 101 to 112, none of them on the radio yet, so each needs a
        // free place in the table.
        for (int n = 1; n <= 12; ++n) {
            QJsonObject entry = contactEntry(n);
            // Custom names are set in a step after the contacts, so each entry carries one to show
            // that this step is not reached after a failure.
            entry.insert(QStringLiteral("custom_name"), QStringLiteral("Named %1").arg(n));
            contacts.append(entry);
        }
        auto state = loadedImport({{"contacts", contacts}});
        QStringList statuses;
        connect(state.get(), &ImportConfigurationScreenState::statusShown, this, [&statuses](const QString &s) { statuses << s; });
        state->selectAll();
        radio().commands.clear();
        await(state->importConfiguration());
        QCOMPARE(commandsOf(C::addUpdateContact), 8);   // the eighth was refused
        // Ten places less the three taken leave seven. The eighth entry is refused and the last
        // four are not sent.
        QCOMPARE(m_messages, QStringList{"Failed to Import Config: Table Full. 7 of 12 contacts were written."});
        // The contacts the radio took are listed, as after any sync; the custom names are not set.
        QCOMPARE(statuses.mid(statuses.size() - 2),
                 (QStringList{"Importing: contacts (8/12)", "Importing: syncing contacts"}));
        // The three from setUp and the seven imported ones. The store must hold exactly the same
        // keys, and both lists are sorted because their order is not what is tested.
        QCOMPARE(radio().contacts.size(), 10);
        QList<QByteArray> onRadio;
        for (const ContactResponse &c : std::as_const(radio().contacts))
            onRadio.append(c.publicKey);
        QList<QByteArray> stored = storedKeys();
        std::sort(onRadio.begin(), onRadio.end());
        std::sort(stored.begin(), stored.end());
        QCOMPARE(stored, onRadio);
        for (const Contact &row : await(InProcessRadio::db().getContacts()))
            QVERIFY2(!row.customName, qPrintable(row.customName.value_or(QString())));
        QVERIFY(!state->isImporting());
    }

    void aFileOfTheWrongKindIsRefusedNamingThePlace()
    {
        QJsonObject third = contactEntry(3);
        // A boolean where a number belongs. Wrong kinds are found while loading, so the state
        // stays unloaded and no import can start.
        third.insert(QStringLiteral("flags"), true);
        ImportConfigurationScreenState state;
        await(state.loadFile(fileOf({{"contacts", QJsonArray{contactEntry(1), contactEntry(2), third}}})));
        QVERIFY(!state.isLoaded());
        // The index in the message counts from zero, so the third entry is contacts[2].
        QCOMPARE(m_messages, QStringList{"Failed to Load Config: The file's contacts[2].flags must be a number, not a boolean."});
    }

    void thePositionIsSentByFloorOfTheProduct_data()
    {
        QTest::addColumn<QString>("latitude");
        QTest::addColumn<QString>("longitude");
        QTest::addColumn<int>("sentLatitude");
        QTest::addColumn<int>("sentLongitude");
        // As a double 1.005 lies a little below its written value, and times a million it stays
        // under 1005000. The floor is therefore 1004999, where rounding to the nearest would give
        // 1005000.
        QTest::newRow("just below") << "1.005" << "-0.000001" << 1004999 << -1;
        QTest::newRow("whole") << "-36.848461" << "174.763336" << -36848461 << 174763336;
    }
    void thePositionIsSentByFloorOfTheProduct()
    {
        QFETCH(QString, latitude);
        QFETCH(QString, longitude);
        QFETCH(int, sentLatitude);
        QFETCH(int, sentLongitude);
        auto state = loadedImport({{"position_settings", QJsonObject{{"latitude", latitude}, {"longitude", longitude}}}});
        state->selectAll();
        await(state->importConfiguration());
        // Behind the code byte come latitude and longitude, in that order, each as a signed 32-bit
        // little-endian number of millionths.
        BufferReader reader(lastCommand(C::setAdvertLatLon).mid(1));
        QCOMPARE(reader.readInt32LE(), sentLatitude);
        QCOMPARE(reader.readInt32LE(), sentLongitude);
        QCOMPARE(m_messages, QStringList{"Success: Config Imported!"});
    }

    void aPositionThatIsNoNumberIsLeftOutAndTheImportGoesOn()
    {
        // One unreadable coordinate drops the whole position, the good longitude included, as both
        // travel in one frame. Unlike a contact's bad latitude this is no error: the later section
        // is still sent and the import succeeds.
        auto state = loadedImport({{"position_settings", QJsonObject{{"latitude", "abc"}, {"longitude", "12.5"}}},
                                   {"other_settings", QJsonObject{{"manual_add_contacts", 1}}}});
        state->selectAll();
        await(state->importConfiguration());
        QCOMPARE(commandsOf(C::setAdvertLatLon), 0);
        QCOMPARE(commandsOf(C::setOtherParams), 1);
        QCOMPARE(m_messages, QStringList{"Success: Config Imported!"});
    }

    void onlyOneOfTheRadioCommandsGoesWhenOnlyItsValuesAreThere()
    {
        // The coding rate is missing, and the frame for frequency, bandwidth, spreading factor and
        // coding rate goes only with all four. The transmit power has a command of its own and is
        // sent.
        auto state = loadedImport({{"radio_settings", QJsonObject{{"frequency", 869525}, {"bandwidth", 62500},
                                                                  {"spreading_factor", 9}, {"tx_power", 20}}}});
        state->selectAll();
        await(state->importConfiguration());
        QCOMPARE(commandsOf(C::setRadioParams), 0);
        QCOMPARE(commandsOf(C::setTxPower), 1);
        QCOMPARE(radio().self.txPower, 20);
    }

    void aValueTheWireWouldCutRefusesTheFileBeforeAnyFrame_data()
    {
        // Each row has a file with one value that does not fit its field, the path the message
        // must name, and a command that must not be sent.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("unsent");
        // Starts from settings that are complete and valid and changes one, so that nothing else
        // in the file can be the reason for the refusal.
        const auto radioWith = [](const char *key, qint64 value) {
            QJsonObject radio{{"frequency", 869525}, {"bandwidth", 62500}, {"spreading_factor", 9},
                              {"coding_rate", 5}, {"tx_power", 20}};
            radio[QLatin1String(key)] = value;
            return fileOf({{"radio_settings", radio}});
        };
        // The altered contact comes second, behind a good one, so the message has to give its real
        // index, contacts[1].
        const auto contactWith = [](const char *key, const QJsonValue &value) {
            QJsonObject entry = contactEntry(1);
            entry[QLatin1String(key)] = value;
            return fileOf({{"contacts", QJsonArray{contactEntry(0), entry}}});
        };
        // One byte holds this value on the wire; 300 would arrive as 44.
        QTest::newRow("spreading factor 300") << radioWith("spreading_factor", 300) << "radio_settings.spreading_factor" << int(C::setRadioParams);
        QTest::newRow("coding rate -1") << radioWith("coding_rate", -1) << "radio_settings.coding_rate" << int(C::setRadioParams);
        // 4294967296 is 2 to the power of 32, the first value that no longer fits and would be cut
        // to 0.
        QTest::newRow("frequency past 32 bits") << radioWith("frequency", 4294967296) << "radio_settings.frequency" << int(C::setRadioParams);
        QTest::newRow("bandwidth below 0") << radioWith("bandwidth", -1) << "radio_settings.bandwidth" << int(C::setRadioParams);
        QTest::newRow("power 256") << radioWith("tx_power", 256) << "radio_settings.tx_power" << int(C::setTxPower);
        // One below the smallest signed byte, -128; cut to eight bits it would arrive as 127.
        QTest::newRow("power -129") << radioWith("tx_power", -129) << "radio_settings.tx_power" << int(C::setRadioParams);
        QTest::newRow("manual add 256") << fileOf({{"other_settings", QJsonObject{{"manual_add_contacts", 256}}}})
                                        << "other_settings.manual_add_contacts" << int(C::setOtherParams);
        QTest::newRow("location policy -1") << fileOf({{"other_settings", QJsonObject{{"advert_location_policy", -1}}}})
                                            << "other_settings.advert_location_policy" << int(C::setOtherParams);
        // In millionths this is 2147483648, one more than a signed 32-bit number can hold.
        QTest::newRow("position past 32 bits") << fileOf({{"position_settings", QJsonObject{{"latitude", "2147.483648"}, {"longitude", "0"}}}})
                                               << "position_settings.latitude" << int(C::setAdvertLatLon);
        // Unlike plain words, "inf" does read as a number, but one that no integer can hold, so it
        // is refused and not just left out.
        QTest::newRow("position infinite") << fileOf({{"position_settings", QJsonObject{{"latitude", "0"}, {"longitude", "inf"}}}})
                                           << "position_settings.longitude" << int(C::setAdvertLatLon);
        QTest::newRow("contact type 256") << contactWith("type", 256) << "contacts[1].type" << int(C::addUpdateContact);
        QTest::newRow("contact flags -1") << contactWith("flags", -1) << "contacts[1].flags" << int(C::addUpdateContact);
        QTest::newRow("last advert past 32 bits") << contactWith("last_advert", qint64(4294967296)) << "contacts[1].last_advert" << int(C::addUpdateContact);
        QTest::newRow("last modified below 0") << contactWith("last_modified", -1) << "contacts[1].last_modified" << int(C::addUpdateContact);
        // In millionths -2147483649, one below the smallest signed 32-bit number.
        QTest::newRow("contact latitude past 32 bits") << contactWith("latitude", "-2147.483649") << "contacts[1].latitude" << int(C::addUpdateContact);
        QTest::newRow("contact key 31 bytes") << contactWith("public_key", QString(62, 'a')) << "contacts[1].public_key" << int(C::addUpdateContact);
        // The length is right at 64 characters, so only the check of the digits can catch this
        // one.
        QTest::newRow("contact key not hex") << contactWith("public_key", QString(64, 'z')) << "contacts[1].public_key" << int(C::addUpdateContact);
        // Two hex characters make a byte: 32 give the 16 bytes a secret needs, 30 only 15. The
        // good channel comes first, so the message must point at channels[1].
        QTest::newRow("channel secret 15 bytes")
            << fileOf({{"channels", QJsonArray{QJsonObject{{"name", "Ok"}, {"secret", QString(32, 'b')}},
                                               QJsonObject{{"name", "Short"}, {"secret", QString(30, 'a')}}}}})
            << "channels[1].secret" << int(C::setChannel);
        // The public key has to be there as well, because a private key without one is not offered
        // for import and would never be checked.
        QTest::newRow("private key 63 bytes")
            << fileOf({{"public_key", QString(64, 'a')}, {"private_key", QString(126, 'a')}}) << "private_key" << int(C::importPrivateKey);
    }
    void aValueTheWireWouldCutRefusesTheFileBeforeAnyFrame()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, field);
        QFETCH(int, unsent);
        // Earlier sections the radio would take: the refusal must come before them too.
        QJsonObject object = QJsonDocument::fromJson(file).object();
        object.insert(QStringLiteral("name"), QStringLiteral("Renamed"));
        // The row about the private key keeps its own bad key; the others get a valid pair, so a
        // key import would be possible if the refusal came too late.
        if (!object.contains(QStringLiteral("private_key"))) {
            object.insert(QStringLiteral("public_key"), HexUtil::bytesToHex(FakeRadio::publicKeyOf(keyOf(9))));
            object.insert(QStringLiteral("private_key"), HexUtil::bytesToHex(keyOf(9)));
        }
        auto state = loadedImport(object);
        // Values out of range do not stop the loading, unlike values of the wrong kind; they are
        // refused when the import starts.
        QVERIFY(state->isLoaded());
        state->selectAll();
        radio().commands.clear();
        await(state->importConfiguration());
        QCOMPARE(commandsOf(unsent), 0);
        // No frame of any sort may go out, so the whole file is checked before the first step. The
        // radio's name and key below confirm that nothing was changed.
        QCOMPARE(commandCodes(), QList<int>{});
        QCOMPARE(radio().self.name, QStringLiteral("Base: 1/2"));
        QCOMPARE(radio().privateKey, keyOf(7));
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages.at(0).startsWith(QStringLiteral("Failed to Import Config: The file's ") + field), qPrintable(m_messages.at(0)));
        QVERIFY(!state->isImporting());
    }

    void eachFlagIsReadWhenItsStepBegins()
    {
        auto state = loadedImport({{"name", "Renamed"}, {"contacts", QJsonArray{contactEntry(1)}}});
        state->selectAll();
        radio().commands.clear();
        // The coroutine runs up to its first wait inside this call, so the status can be compared
        // right after it without a turn of the event loop.
        auto importing = probe(state->importConfiguration());
        // The name is on its way; the contacts step has not begun.
        QCOMPARE(state->statusText(), QStringLiteral("Importing: name"));
        // The boxes are not copied at the start: unticking the contacts while the name is under
        // way still keeps that step from running.
        state->setChecked(int(ConfigSection::contacts), false);
        QTRY_VERIFY(importing->done);
        QCOMPARE(commandCodes(), QList<int>{C::setAdvertName});
        QCOMPARE(m_messages, QStringList{"Success: Config Imported!"});
    }

    void anImportWhoseScreenClosedRunsOnWithItsLastBoxes_data()
    {
        QTest::addColumn<bool>("untickContacts");
        QTest::newRow("as ticked") << false;
        QTest::newRow("contacts unticked before closing") << true;
    }
    void anImportWhoseScreenClosedRunsOnWithItsLastBoxes()
    {
        QFETCH(bool, untickContacts);
        auto state = loadedImport({{"name", "Renamed"}, {"contacts", QJsonArray{contactEntry(1), contactEntry(2)}}});
        state->selectAll();
        auto importing = probe(state->importConfiguration());
        // The box is changed after the start and before the state is destroyed, so it must be the
        // last setting, not the first, that the import carries on with.
        if (untickContacts)
            state->setChecked(int(ConfigSection::contacts), false);
        // The import loses its screen state here while it waits for the radio. It must go on with
        // the file and the boxes as they last stood.
        state.reset();
        QTRY_VERIFY(importing->done);
        QCOMPARE(radio().self.name, QStringLiteral("Renamed"));
        QCOMPARE(commandsOf(C::addUpdateContact), untickContacts ? 0 : 2);
        QCOMPARE(m_messages, QStringList{"Success: Config Imported!"});
    }

    void theSettingsReadTheRadioAgainWhenTheImportCloses()
    {
        // Puts the settings route on the navigation stack, beneath the import screen opened later.
        // The call is probed because it is not expected to end during the test.
        auto settingsScreen = probe(SettingsScreen::open());
        SettingsScreenState settings;
        await(settings.reload());
        QCOMPARE(settings.nameInput(), QStringLiteral("Base: 1/2"));
        // Changed directly on the fake radio, so the settings can learn of it only by reading the
        // radio again.
        radio().self.name = QStringLiteral("Changed Meanwhile");
        auto opening = probe(settings.openImportConfiguration());
        // The import screen has to be on top before it can be closed; closeIfOnTop acts only on
        // the topmost route.
        QTRY_COMPARE(NavigationHost::instance()->topRoute(), ImportConfigurationScreen::routeName());
        QVERIFY(ScreenUtil::closeIfOnTop(ImportConfigurationScreen::routeName()));
        // Opening the import ends only when that screen closes, and by then the settings have been
        // read again.
        QTRY_VERIFY(opening->done);
        QCOMPARE(settings.nameInput(), QStringLiteral("Changed Meanwhile"));
    }

    void aPrivateKeyWithoutItsPublicKeyIsNotImported()
    {
        auto state = loadedImport({{"private_key", HexUtil::bytesToHex(keyOf(9))}, {"name", "Other"}});
        // The file has two entries but only the name makes a row: the key is not offered without
        // its public half, so selectAll cannot tick it.
        QCOMPARE(state->sectionRows().size(), 1);
        state->selectAll();
        await(state->importConfiguration());
        QCOMPARE(commandsOf(C::importPrivateKey), 0);
        QCOMPARE(radio().privateKey, keyOf(7));
        QCOMPARE(m_messages, QStringList{"Success: Config Imported!"});
    }

    void aRefusedKeyImportEndsAfterTheName()
    {
        // The radio will answer the key import with a refusal. Key and name come before the radio
        // settings and the contacts, so the refusal keeps both of those from being sent.
        radio().keyImportDisabled = true;
        auto state = loadedImport({{"name", "Next"}, {"public_key", QString(64, 'a')}, {"private_key", HexUtil::bytesToHex(keyOf(9))},
                                   {"radio_settings", QJsonObject{{"tx_power", 20}}},
                                   {"contacts", QJsonArray{contactEntry(1)}}});
        state->selectAll();
        radio().commands.clear();
        await(state->importConfiguration());
        QCOMPARE(commandCodes(), (QList<int>{C::setAdvertName, C::importPrivateKey}));
        QCOMPARE(m_messages, QStringList{"Failed to Import Config: disabled"});
    }

    void customNamesCountAllEntries()
    {
        QJsonArray entries;
        for (int n = 0; n < 10; ++n) {
            QJsonObject entry = contactEntry(n);
            // Two of the ten entries are to be renamed, and one of them is also the entry that
            // loses its last advert below.
            if (n == 3 || n == 8)
                entry["custom_name"] = QStringLiteral("Friend %1").arg(n);
            if (n == 8)
                entry.remove("last_advert");   // skipped, yet renamed
            entries.append(entry);
        }
        auto state = loadedImport({{"contacts", entries}});
        QStringList statuses;
        connect(state.get(), &ImportConfigurationScreenState::statusShown, this, [&statuses](const QString &s) { statuses << s; });
        state->selectAll();
        radio().commands.clear();
        await(state->importConfiguration());
        // The entry without a last advert is not written, which leaves nine of ten.
        QCOMPARE(commandsOf(C::addUpdateContact), 9);
        // Name and identity key show their status even for a file without them.
        QCOMPARE(statuses.mid(0, 3), (QStringList{"Importing: name", "Importing: identity key", "Importing: contacts (1/10)"}));
        // Position 12 follows the two statuses for name and key and the ten for the contacts, so
        // the skipped entry was counted too. The renaming counter runs over the two named entries
        // only, but its total is the number of all entries.
        QCOMPARE(statuses.mid(12), (QStringList{"Importing: syncing contacts", "Importing: set custom name (1/10)",
                                               "Importing: set custom name (2/10)"}));
        // Entry 3 of the file is numberedContact(103); its custom name is kept in the store's row.
        const std::optional<Contact> named = await(InProcessRadio::db().getContact(FakeRadio::numberedContact(103).publicKey));
        QVERIFY(named);
        QCOMPARE(named->customName, std::optional<QString>(QStringLiteral("Friend 3")));
        QCOMPARE(m_messages, QStringList{"Success: Config Imported!"});
    }

    void aStoredChannelSecretIsSkippedWhateverItsName()
    {
        radio().setChannelSlots(4, {0});
        // Brings the channel on the radio into the store first, so that its secret is already
        // known when the import compares.
        await(RequestManager::instance().syncChannels());
        const ChannelInfoResponse stored = radio().channels[0];
        const QString newSecret = QString(32, 'c');
        // Three cases in one list: a known secret under another name, a new secret, and an entry
        // without any secret.
        auto state = loadedImport({{"channels", QJsonArray{QJsonObject{{"name", "Renamed"}, {"secret", HexUtil::bytesToHex(stored.secret)}},
                                                          QJsonObject{{"name", "Fresh"}, {"secret", newSecret}},
                                                          QJsonObject{{"name", "No secret"}}}}});
        QStringList statuses;
        connect(state.get(), &ImportConfigurationScreenState::statusShown, this, [&statuses](const QString &s) { statuses << s; });
        state->selectAll();
        await(state->importConfiguration());
        QCOMPARE(statuses, (QStringList{"Importing: name", "Importing: identity key", "Importing: channels (1/3)", "Importing: channels (2/3)", "Importing: channels (3/3)",
                                       "Importing: syncing channels"}));
        QMap<int, QString> names;
        for (const ChannelInfoResponse &slot : std::as_const(radio().channels))
            names.insert(slot.channelIdx, slot.name);
        // The known secret leaves slot 0 with its old name. The new channel takes the first free
        // slot, 1, and the entry without a secret writes nothing, so slot 2 has no name.
        QCOMPARE(names.value(0), stored.name);
        QCOMPARE(names.value(1), QStringLiteral("Fresh"));
        QCOMPARE(names.value(2), QString());
        QCOMPARE(m_messages, QStringList{"Success: Config Imported!"});
    }

    void aFileThatDoesNotLoadIsReportedAndOneLoadedStays()
    {
        ImportConfigurationScreenState state;
        await(state.loadFile("{\"name\": 5}"));
        QVERIFY(!state.isLoaded());
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages.at(0).startsWith(QStringLiteral("Failed to Load Config: ")));

        // The picker comes from the locator each time, so registering another factory changes what
        // the next selection returns. This first one stands for a cancelled choice, which changes
        // nothing.
        ServiceLocator::registerFactory<FilePickerService>([] { return std::make_unique<ChosenFile>(std::nullopt); });
        await(state.selectConfigurationFile());
        QVERIFY(!state.isLoaded());
        ServiceLocator::registerFactory<FilePickerService>([] { return std::make_unique<ChosenFile>(QByteArray("{\"name\": \"First\"}")); });
        await(state.selectConfigurationFile());
        QCOMPARE(state.config()->name, std::optional<QString>(QStringLiteral("First")));
        ServiceLocator::registerFactory<FilePickerService>([] { return std::make_unique<ChosenFile>(QByteArray("{\"name\": \"Second\"}")); });
        await(state.selectConfigurationFile());
        // Once a file is loaded a further selection does not replace it, so the second file's name
        // must not appear.
        QCOMPARE(state.config()->name, std::optional<QString>(QStringLiteral("First")));
    }

    // The identity changes ---------------------------------------------------------------------------

    void aKeyImportMovesTheLaterStepsToTheNewIdentity()
    {
        // Noted before the key changes, to switch back at the end and prove that the old
        // identity's rows were left alone.
        const QByteArray oldKey = radio().self.publicKey;
        const QList<QByteArray> oldStored = storedKeys();
        // With a home screen running, the start-up for the new identity happens there, and its
        // list must follow. A test further down does the same without one.
        MainScreenState home;
        await(home.startUp(m_radio->link.get()));
        QCOMPARE(home.contacts().size(), 3);

        const QByteArray newPrivate = keyOf(9);
        const QByteArray newPublic = FakeRadio::publicKeyOf(newPrivate);
        auto state = loadedImport({{"public_key", HexUtil::bytesToHex(newPublic)},
                                   {"private_key", HexUtil::bytesToHex(newPrivate)},
                                   {"contacts", QJsonArray{contactEntry(1), contactEntry(2)}}});
        state->selectAll();
        // The radio would keep its contacts across the key change and bring them into the new
        // database. Emptied, only the two imported contacts can end up there.
        radio().contacts.clear();
        await(state->importConfiguration());
        QCOMPARE(m_messages.last(), QStringLiteral("Success: Config Imported!"));
        QCOMPARE(radio().privateKey, newPrivate);
        QCOMPARE(m_radio->managers.connections->currentSelfInfo()->publicKey, newPublic);
        // The start-up ran for the new identity before the contacts were written.
        const QList<int> codes = commandCodes();
        // The home screen has already sent one appStart when it first started, so the search for
        // the next begins at the key import.
        const qsizetype imported = codes.indexOf(C::importPrivateKey);
        QVERIFY(codes.indexOf(C::appStart, imported) > imported);
        QVERIFY(codes.indexOf(C::appStart, imported) < codes.indexOf(C::addUpdateContact));

        const QList<QByteArray> expected{FakeRadio::numberedContact(101).publicKey, FakeRadio::numberedContact(102).publicKey};
        QList<QByteArray> inNew = storedKeys();
        std::sort(inNew.begin(), inNew.end());
        QList<QByteArray> sortedExpected = expected;
        std::sort(sortedExpected.begin(), sortedExpected.end());
        QCOMPARE(inNew, sortedExpected);
        // The list changes by way of the database switch and may lag behind the import, so it is
        // waited for.
        QTRY_COMPARE(home.contacts().size(), 2);
        QList<QByteArray> shown;
        for (const Contact &row : home.contacts())
            shown.append(row.publicKey);
        std::sort(shown.begin(), shown.end());
        QCOMPARE(shown, sortedExpected);

        // Back to the first identity: each has a database of its own, and the import wrote only to
        // the new one.
        await(DatabaseManager::setCurrentIdentity(oldKey));
        QCOMPARE(storedKeys(), oldStored);
    }

    void theHomeListsFollowAnyDatabaseSwitch()
    {
        MainScreenState home;
        await(home.startUp(m_radio->link.get()));
        QCOMPARE(home.contacts().size(), 3);
        // An identity no other step here has used, so its database starts empty and the list must
        // drop the three rows of the first.
        const QByteArray otherIdentity(32, char(0x5c));
        await(DatabaseManager::setCurrentIdentity(otherIdentity));
        QTRY_VERIFY(home.contacts().isEmpty());
        // A row written after the switch shows that the home screen now watches the new database
        // and has not merely cleared its list.
        await(InProcessRadio::db().upsertContacts({FakeRadio::numberedContact(60)}));
        QTRY_COMPARE(home.contacts().size(), 1);
        QCOMPARE(home.contacts().at(0).publicKey, FakeRadio::numberedContact(60).publicKey);
    }

    void withoutTheHomeScreenTheIdentitysDatabaseStillSwitches()
    {
        const QByteArray newPrivate = keyOf(11);
        // The public key in the file does not belong to the private one. It only has to be present
        // for the key to be offered; the identity used afterwards is the one the radio reports.
        auto state = loadedImport({{"public_key", QString(64, 'a')},
                                   {"private_key", HexUtil::bytesToHex(newPrivate)},
                                   {"contacts", QJsonArray{contactEntry(4)}}});
        state->selectAll();
        await(state->importConfiguration());
        QCOMPARE(m_radio->managers.connections->currentSelfInfo()->publicKey, FakeRadio::publicKeyOf(newPrivate));
        // A database is named after its identity's public key in hex.
        QCOMPARE(DatabaseManager::database()->name(), HexUtil::bytesToHex(FakeRadio::publicKeyOf(newPrivate)));
        // The radio keeps its contact table across the key change; the new file holds it and the import.
        QVERIFY(storedKeys().contains(FakeRadio::numberedContact(104).publicKey));
        // Three contacts were still on the radio and one was imported.
        QCOMPARE(storedKeys().size(), 4);
    }

    void aFailedStartUpFailsTheImport()
    {
        Clock::setTimeoutScale(0.01);   // the start-up after the key change runs out its time-outs
        MainScreenState home;
        await(home.startUp(m_radio->link.get()));
        // Set only after the home screen's first start-up, which needs appStart to work; the one
        // after the key change then fails.
        radio().failingCommands.insert(C::appStart, Constants::errorCodes.badState);
        auto state = loadedImport({{"public_key", QString(64, 'a')},
                                   {"private_key", HexUtil::bytesToHex(keyOf(12))},
                                   {"contacts", QJsonArray{contactEntry(1)}}});
        state->selectAll();
        radio().commands.clear();
        await(state->importConfiguration());
        // The contacts step waits for the new identity's start-up. As that fails, nothing may be
        // written, or it could land under the wrong identity.
        QCOMPARE(commandsOf(C::addUpdateContact), 0);
        // The start-up's own message comes first; the import's replaces it.
        QTRY_VERIFY2(m_messages.last().startsWith(QStringLiteral("Failed to Import Config: ")), qPrintable(m_messages.join('|')));
        QVERIFY(m_messages.contains(QStringLiteral("Success: Config Imported!")) == false);
    }

    // The new identity's file cannot be written: the home screen tells it with its way on, and the screen
    // that changed the key adds no message over it (when the file needs a write before it can be read,
    // the import stops before the new identity's steps; else they go on to the radio).
    void aNewIdentitysFileThatCannotBeWrittenIsToldOnce_data()
    {
        // Chooses the way the key is changed: the identity key screen, which asks first, or a
        // configuration import, which does not.
        QTest::addColumn<bool>("fromKeyScreen");
        QTest::addColumn<bool>("needsWrite");   // an upgrade
        QTest::newRow("a configuration import") << false << true;
        QTest::newRow("the identity key screen") << true << true;
        QTest::newRow("a configuration import, the file read as it is") << false << false;
        QTest::newRow("the identity key screen, the file read as it is") << true << false;
    }
    void aNewIdentitysFileThatCannotBeWrittenIsToldOnce()
    {
        QFETCH(bool, fromKeyScreen);
        QFETCH(bool, needsWrite);
        MainScreenState home;
        await(home.startUp(m_radio->link.get()));
        const QByteArray newPrivate = keyOf(13);
        // The new identity's file from an earlier session has become read-only.
        {
            // Opening and closing a database under the new identity's name leaves its file behind,
            // as an earlier session would. This must happen before openings become read-only, or
            // the file could not be made.
            Database earlier(HexUtil::bytesToHex(FakeRadio::publicKeyOf(newPrivate)));
            await(earlier.waitUntilReady());
            await(earlier.close());
            if (needsWrite)
                SqliteConnection(earlier.path()).setUserVersion(20);
        }
        Database::setReadOnlyOpenings(true);
        // The setting holds for the whole process, and a failed check leaves the test at once; the
        // guard turns it off on each way out.
        const auto writable = qScopeGuard([] { Database::setReadOnlyOpenings(false); });
        // Whatever the home screen's start-up showed or sent is dropped, so the counts below
        // belong to the key change alone.
        m_messages.clear();
        radio().commands.clear();
        if (fromKeyScreen) {
            ManageIdentityKeyScreenState state;
            state.setKeyText(HexUtil::bytesToHex(newPrivate));
            auto imported = probe(state.importPrivateKey());
            answer(true);
            QTRY_VERIFY(imported->done);
        } else {
            auto state = loadedImport({{"public_key", HexUtil::bytesToHex(FakeRadio::publicKeyOf(newPrivate))},
                                       {"private_key", HexUtil::bytesToHex(newPrivate)},
                                       {"contacts", QJsonArray{contactEntry(1)}}});
            state->selectAll();
            await(state->importConfiguration());
            // If the file needs an upgrade it cannot be read, and the import ends before the
            // contacts; otherwise the contact still goes to the radio.
            QCOMPARE(commandsOf(C::addUpdateContact), needsWrite ? 0 : 1);
        }
        // The home screen's start-up for the new identity may outlast the screen that changed the
        // key, and it is the one that shows the read-only message.
        await(home.waitForStartUps());
        // The key change itself took effect on the radio; only the file of the new identity is the
        // trouble.
        QCOMPARE(m_radio->managers.connections->currentSelfInfo()->publicKey, FakeRadio::publicKeyOf(newPrivate));
        // It comes behind the key screen's success, which was still on its way in.
        QTRY_VERIFY2_WITH_TIMEOUT(!m_messages.isEmpty() && m_messages.last().startsWith(QStringLiteral("Database Read-Only: ")),
                                  qPrintable(m_messages.join('|')), 20000);
        // Closed, it lets what would queue behind it show (each waits its turn while one slides in).
        dialogs()->closeMessage();
        QTRY_VERIFY(dialogs()->messageGone() || !m_messages.last().startsWith(QStringLiteral("Database Read-Only: ")));
        // Counted over the whole list, so a second telling is caught even when other messages came
        // between.
        QCOMPARE(m_messages.filter(QStringLiteral("Database Read-Only")).size(), 1);
        QVERIFY2(m_messages.filter(QStringLiteral("Failed to")).isEmpty(), qPrintable(m_messages.join('|')));
        // The radio took what the file read as it is lets the import go on to.
        QCOMPARE(m_messages.contains(QStringLiteral("Success: Config Imported!")), !fromKeyScreen && !needsWrite);
    }

    // Identity key screen ---------------------------------------------------------------------------

    void anExportFillsTheFieldAndStaysMasked()
    {
        ManageIdentityKeyScreenState state;
        await(state.exportPrivateKey());
        QCOMPARE(state.keyText(), HexUtil::bytesToHex(keyOf(7)));
        QCOMPARE(state.keyText().size(), 128);
        QVERIFY(state.isKeyHidden());
        // Sixty-four bytes make 128 hex characters, each masked by one bullet. Only the shown text
        // is masked; keyText has held the real key since the export.
        QCOMPARE(state.shownText(), QString(128, QChar(0x2022)));
        state.setKeyHidden(false);
        QCOMPARE(state.shownText(), state.keyText());
        await(state.copyKey());
        QCOMPARE(QGuiApplication::clipboard()->text(), HexUtil::bytesToHex(keyOf(7)));
        QCOMPARE(m_messages, QStringList{"Success: Copied to clipboard!"});
    }

    void aRefusalOrFailureGetsItsText_data()
    {
        QTest::addColumn<bool>("exporting");
        QTest::addColumn<bool>("disabled");
        QTest::addColumn<QString>("message");
        // How long the message stays: the long firmware texts get 30 seconds, the short ones 15.
        QTest::addColumn<int>("seconds");
        QTest::newRow("export disabled")
            << true << true
            << "Failed to export private key!: Exporting private keys is disabled in your device firmware. You will need to "
               "flash new firmware with this setting enabled to export your private key."
            << 30;
        QTest::newRow("import disabled")
            << false << true
            << "Failed to import private key!: Importing private keys is disabled in your device firmware. You will need to "
               "flash new firmware with this setting enabled to import a private key."
            << 30;
        QTest::newRow("export without radio") << true << false << "Failed to export private key!: Device is not connected" << 15;
        QTest::newRow("import without radio") << false << false << "Failed to import private key!: Device is not connected" << 15;
    }
    void aRefusalOrFailureGetsItsText()
    {
        QFETCH(bool, exporting);
        QFETCH(bool, disabled);
        QFETCH(QString, message);
        QFETCH(int, seconds);
        radio().keyExportDisabled = disabled;
        radio().keyImportDisabled = disabled;
        // Two different causes: either the radio answers that keys are disabled, or there is no
        // radio to ask.
        if (!disabled)
            m_radio->managers.connections->setCurrentConnection(nullptr);
        ManageIdentityKeyScreenState state;
        // Put in the field before both actions, to check at the end that a failed export does not
        // overwrite it and a failed import does not clear it.
        const QString typed = HexUtil::bytesToHex(keyOf(3));
        state.setKeyText(typed);
        auto running = probe(exporting ? state.exportPrivateKey() : state.importPrivateKey());
        // Only an import asks for confirmation, as it replaces the device's identity; an export
        // starts at once.
        if (!exporting)
            answer(true);
        QTRY_VERIFY(running->done);
        QCOMPARE(m_messages, QStringList{message});
        QCOMPARE(dialogs()->messageDuration(), std::chrono::milliseconds(std::chrono::seconds(seconds)));
        QCOMPARE(state.keyText(), typed);
    }

    void aKeyThatIsNot64BytesIsRefusedBeforeAsking_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("odd length") << QString(127, 'a');
        QTest::newRow("63 bytes") << QString(126, 'a');
        QTest::newRow("65 bytes") << QString(130, 'a');
        QTest::newRow("empty") << QString();
        // 64 and 63 letters with a space between are 128 characters, the right length, so the
        // space itself has to be noticed.
        QTest::newRow("inner space") << (QString(64, 'a') + QStringLiteral(" ") + QString(63, 'a'));
    }
    void aKeyThatIsNot64BytesIsRefusedBeforeAsking()
    {
        QFETCH(QString, text);
        ManageIdentityKeyScreenState state;
        state.setKeyText(text);
        radio().commands.clear();
        // Awaited without an answer at hand: the key is checked before the question is asked, and
        // a question here would leave the call waiting.
        await(state.importPrivateKey());
        QVERIFY(!dialogs()->confirmVisible());
        QVERIFY(radio().commands.isEmpty());
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages.at(0).startsWith(QStringLiteral("Failed to import private key!: ")));
        // The message must not repeat the start of the typed key. The empty text is let through
        // because every string contains the empty one.
        QVERIFY(!m_messages.at(0).contains(text.left(8)) || text.isEmpty());
        QCOMPARE(state.keyText(), text);
    }

    void anImportAsksThenSwitchesTheHomeScreenToTheNewIdentity()
    {
        MainScreenState home;
        await(home.startUp(m_radio->link.get()));
        QCOMPARE(home.contacts().size(), 3);
        ManageIdentityKeyScreenState state;
        // Upper-case digits must be accepted too; the radio's key is later compared as bytes,
        // where the case no longer matters.
        const QString typed = HexUtil::bytesToHex(keyOf(5)).toUpper();

        state.setKeyText(typed);
        auto dismissed = probe(state.importPrivateKey());
        QTRY_COMPARE(dialogs()->confirmTitle(), QStringLiteral("Import Private Key?"));
        answer(false);
        QTRY_VERIFY(dismissed->done);
        // A dismissed question sends nothing and leaves the field as typed, so the second attempt
        // needs no new input.
        QCOMPARE(commandsOf(C::importPrivateKey), 0);
        QCOMPARE(state.keyText(), typed);

        // Gives the radio one contact in place of three before the second attempt, so the home
        // screen's new list cannot be mistaken for the old one.
        radio().contacts = {FakeRadio::numberedContact(50)};
        auto imported = probe(state.importPrivateKey());
        answer(true);
        QTRY_VERIFY(imported->done);
        QCOMPARE(radio().privateKey, keyOf(5));
        // After a success the key is cleared from the field, unlike after a refusal or a
        // dismissal.
        QCOMPARE(state.keyText(), QString());
        // The first message, not the whole list, since the home screen's start-up for the new
        // identity may add its own afterwards.
        QCOMPARE(m_messages.first(),
                 QStringLiteral("Success: Private key imported successfully. Your device identity has been updated."));
        QCOMPARE(m_radio->managers.connections->currentSelfInfo()->publicKey, FakeRadio::publicKeyOf(keyOf(5)));
        QTRY_COMPARE(home.contacts().size(), 1);
        QCOMPARE(home.contacts().at(0).publicKey, FakeRadio::numberedContact(50).publicKey);
    }
};

// Supplies a main with a Qt application object, which the event loop and the clipboard need. The
// moc output is included below because the Q_OBJECT class is declared in a source file and not in
// a header.
QTEST_MAIN(ConfigScreensTest)
#include "tst_config_screens.moc"
