/*
 * Drives a real application window through three Qt Test cases and checks each result from two
 * sides: what the window and its screen states show, and what the in-process fake radio ends up
 * holding. Each case starts from the fixture built in setUp, connects over TCP, opens settings and
 * goes on from there, with file pickers and confirm dialogs answered through their host
 * singletons. Helpers that open screens fail by returning early from themselves, so a caller has
 * to test for failure before its next step. The radio can be changed before connecting, and its
 * reply delay slowed to make passing states visible.
 */
#include "app_fixture.h"
#include "fake_radio_server.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"
#include "window_probe.h"

#include "radio/constants.h"
#include "radio/utils/hex_util.h"
#include "services/manager/connection_manager.h"
#include "store/database/database.h"
#include "store/manager/database_manager.h"
#include "ui/host/app_state.h"
#include "ui/host/bottom_sheet_host.h"
#include "ui/host/dialog_host.h"
#include "ui/host/file_picker_host.h"
#include "ui/host/navigation_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/qml_setup.h"
#include "ui/screens/connect/connect_tcp_screen_state.h"
#include "ui/screens/main/main_screen_state.h"
#include "ui/screens/settings/export_configuration_screen_state.h"
#include "ui/screens/settings/import_configuration_screen_state.h"
#include "ui/screens/settings/manage_identity_key_screen_state.h"
#include "ui/screens/settings/purge_data_screen_state.h"
#include "ui/screens/settings/settings_screen_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

// A statically linked QML plugin has to be imported by name, or the linker may drop it and the
// window's QML module would not be found at run time.
Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

#define RETURN_IF_FAILED()                                                                                             \
    do {                                                                                                               \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)

/**
 * The identity key, export, purge and import screens in the application's window against the fake
 * radio over loopback TCP, as a user walks through them: export everything, purge every contact,
 * import the file, and the contacts are back. With QUORVANE_SCREENSHOT_DIR set it saves each screen
 * and its busy, finished and failed states.
 */
class ConfigViewTest : public AppWindowTest
{
    Q_OBJECT

    InstalledManagers m_managers;
    // Lives from setUp to tearDown, where it is reset only after the connection is dropped and the
    // app closed. Everything that goes through radio() needs it to exist.
    std::unique_ptr<FakeRadioServer> m_server;

    // A live reference into the server, not a copy: tests write to it to prepare the far side and
    // read it back to see what the app really sent.
    FakeRadio &radio() { return m_server->radio; }
    void saveScreenshot(const QString &file)
    {
        // Without a screenshot directory the wait for a frame and the grab are skipped, so
        // ordinary runs don't pay for them.
        if (WindowProbe::screenshotDir().isEmpty())
            return;
        // Property changes reach the screen only with a later frame, so a grab without this wait
        // could show the previous state.
        WindowProbe::waitForFrame(m_window);
        WindowProbe::saveScreenshot(m_window->grabWindow(), file);
    }
    QString messageText() const { return DialogHost::instance()->messageText(); }
    // Finds a page by its object name and reads its "state" property as T. Gives null when the
    // page isn't there yet or the state is of another type, so call it after the screen has opened
    // and check the result.
    template <typename T>
    T *stateOf(const char *screen) const
    {
        QObject *page = m_window->findChild<QObject *>(QLatin1String(screen));
        return page ? qvariant_cast<T *>(page->property("state")) : nullptr;
    }
    // Goes from the connect screen to the home route and returns once the contact list is as long
    // as the radio's. Contacts and limits the case depends on must be set on the radio before this
    // call.
    void connectOverTcp()
    {
        auto tcp = probe(ConnectTcpScreen::open());
        waitForScreen(QStringLiteral("/ConnectTcpScreen"));
        submitTcpAddress(m_server->port());
        QTRY_VERIFY_WITH_TIMEOUT(tcp->done, 10000);
        waitForScreen(QStringLiteral("/"));
        // home() is tested first because this expression is polled and may run before the home
        // state exists. With the contacts from setUp it waits for 3.
        QTRY_VERIFY_WITH_TIMEOUT(home() && home()->contacts().size() == radio().contacts.size(), 10000);
    }
    void openSettings()
    {
        click(onlyVisible("settingsButton"));
        waitForScreen(SettingsScreen::routeName());
        // A failed check inside waitForScreen returns only from that helper. Without this line the
        // code below would look for a screen that never opened.
        RETURN_IF_FAILED();
        QObject *screen = m_window->findChild<QObject *>(QStringLiteral("settingsScreen"));
        // Reaching the route is not enough: the rows are used only after the settings state
        // reports the radio's own details.
        QTRY_VERIFY(screen && screen->findChild<SettingsScreenState *>()->hasSelfInfo());
    }
    // Scrolls the settings column to the row and taps it.
    void openFromSettings(const char *row, const QString &route)
    {
        // Mapping into the content item gives the row's position in the whole column, whatever the
        // current scroll offset is.
        QQuickItem *item = onlyVisible(row);
        QVERIFY(item);
        QQuickItem *view = onlyVisible("settingsFlick");
        QQuickItem *content = view->property("contentItem").value<QQuickItem *>();
        const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
        // The largest valid offset; qMax keeps it at 0 when the column is shorter than the view,
        // so qBound never gets an upper limit below its lower one.
        const qreal most = qMax(0.0, view->property("contentHeight").toReal() - view->height());
        // Puts the row a third of the way down the view. With a view of 600 and content of 1500
        // the limit is 900: a row at 1000 scrolls to 800, one at 1300 would need 1100 and stops at
        // 900, and one at 100 would need -100 and stays at 0.
        view->setProperty("contentY", qBound(0.0, top - view->height() / 3, most));
        // The click goes to where the row is on screen, so the view must be at rest first.
        QTRY_VERIFY(!view->property("moving").toBool());
        click(item);
        waitForScreen(route);
    }
    // Clears a message left open by the previous step before pressing the back button. Two calls
    // in a row are normal, the second with no message open.
    void back(const QString &to)
    {
        DialogHost::instance()->closeMessage();
        QTRY_VERIFY(DialogHost::instance()->messageGone());
        click(onlyVisible("backButton"));
        waitForScreen(to);
    }
    // Waits for a question before answering it, so that consecutive calls can answer consecutive
    // questions.
    void answer(bool confirmed)
    {
        QTRY_VERIFY(DialogHost::instance()->confirmVisible());
        DialogHost::instance()->answerConfirm(confirmed);
    }

protected:
    // Installs the hosts and managers and fills the radio before openWindow, so the window finds
    // them in place. Nothing connects here, which leaves each case free to adjust the radio first.
    // The public key is derived from the private one so the two agree, and the names carry emoji
    // beyond the 16-bit range to take them through the screens and the suggested file name.
    void setUp() override
    {
        DialogHost::setInstance(new DialogHost(this));
        NavigationHost::setInstance(new NavigationHost(this));
        BottomSheetHost::setInstance(new BottomSheetHost(this));
        AppState::setInstance(new AppState(this));
        UiPrompts::install();
        m_managers.install();
        m_server = std::make_unique<FakeRadioServer>();
        radio().self.name = QStringLiteral("Ridge \U0001F3D4\uFE0F Base");
        radio().privateKey = QByteArray(64, char(0x42));
        radio().self.publicKey = FakeRadio::publicKeyOf(radio().privateKey);
        radio().contacts = {FakeRadio::numberedContact(1), FakeRadio::numberedContact(2), FakeRadio::numberedContact(3)};
        radio().contacts[0].advName = QStringLiteral("\U0001F431 Whiskers");
        radio().setChannelSlots(4, {0, 1});
        openWindow();
    }

    // Takes things down from the connection outwards. The disconnect is awaited while the server
    // can still take part, the app is closed while the managers it is handed are installed, and
    // the host instances are cleared last. A case that failed before connecting has no current
    // connection, hence the null check.
    void tearDown() override
    {
        if (Connection *connection = m_managers.connections->currentConnection())
            await(connection->disconnect());
        closeApp(m_managers);
        m_server.reset();
        m_managers.uninstall();
        DialogHost::setInstance(nullptr);
        NavigationHost::setInstance(nullptr);
        BottomSheetHost::setInstance(nullptr);
        AppState::setInstance(nullptr);
    }

private Q_SLOTS:
    // Qt Test runs this once before the first case, which is in time: a Qt Quick Controls style
    // has to be chosen before any QML using the controls is loaded.
    void initTestCase() { QmlSetup::setStyle(); }

    // The saved file is the only link between the halves: the purge leaves the radio with no
    // contacts, so the three found at the end must have come from the file. Each stage needs the
    // one before it to have passed.
    void exportPurgeAndImportBringTheContactsBack()
    {
        connectOverTcp();
        RETURN_IF_FAILED();
        openSettings();
        RETURN_IF_FAILED();

        // Export everything into a file only its owner reads.
        openFromSettings("exportConfigRow", ExportConfigurationScreen::routeName());
        RETURN_IF_FAILED();
        auto *exporting = stateOf<ExportConfigurationScreenState>("exportConfigurationScreen");
        QVERIFY(exporting);
        QTRY_VERIFY_WITH_TIMEOUT(exporting->isLoaded(), 10000);
        QTRY_COMPARE(int(visibleItems("sectionRow").size()), 7);
        click(onlyVisible("selectAllButton"));
        QTRY_COMPARE(int(visibleItems("sectionBox").size()), 7);
        // The import half relies on contacts being in the file, so each section's box is confirmed
        // as checked before exporting.
        for (QQuickItem *box : visibleItems("sectionBox"))
            QTRY_VERIFY(box->property("checked").toBool());
        saveScreenshot(QStringLiteral("export-config.png"));
        click(onlyVisible("exportButton"));
        auto *files = FilePickerHost::instance();
        // The picker host stands in for a file dialog: the app's request shows as saving(), and
        // finishSave() plays the user's choice.
        QTRY_VERIFY(files->saving());
        // Only the start of the name is compared, which shows that the radio's name, emoji
        // included, goes into it.
        QVERIFY(files->suggestedName().startsWith(QStringLiteral("Ridge \U0001F3D4\uFE0F Base_quorvane_config_")));
        const QString saved = homePath() + QStringLiteral("/Documents/backup.json");
        files->finishSave(QUrl::fromLocalFile(saved));
        QTRY_COMPARE(messageText(), QStringLiteral("Config Exported!"));
        // Masks the read and write bits of group and others, which must all be clear. Mode 0600
        // passes; 0644 fails because both read bits remain. Owner and execute bits are not looked
        // at.
        const QFileDevice::Permissions others =
            QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther;
        QCOMPARE(QFile::permissions(saved) & others, QFileDevice::Permissions());
        QTRY_VERIFY(DialogHost::instance()->messageFullyShown());
        saveScreenshot(QStringLiteral("export-config-done.png"));

        // Saving over that file asks first; the database's own file is refused without a question.
        DialogHost::instance()->closeMessage();
        QTRY_VERIFY(DialogHost::instance()->messageGone());
        click(onlyVisible("exportButton"));
        QTRY_VERIFY(files->saving());
        files->finishSave(QUrl::fromLocalFile(saved));
        // The path is the one written a moment ago, so the file exists and the question has to
        // come.
        QTRY_VERIFY(DialogHost::instance()->confirmVisible());
        QCOMPARE(DialogHost::instance()->confirmTitle(), QStringLiteral("File Already Exists"));
        // The question is a window of its own, so saveScreenshot(), which grabs the main window,
        // would miss it. The lookup is needed only for the picture.
        if (!WindowProbe::screenshotDir().isEmpty()) {
            QQuickWindow *question = nullptr;
            // The assignment sits inside the polled condition so that the lookup is repeated until
            // the window exists; a null result ends the expression before isVisible() is called.
            QTRY_VERIFY((question = qobject_cast<QQuickWindow *>(m_window->findChild<QObject *>(QStringLiteral("confirmWindow"))))
                        && question->isVisible());
            QVERIFY(QTest::qWaitForWindowExposed(question));
            WindowProbe::waitForFrame(question);
            WindowProbe::saveScreenshot(question->grabWindow(), QStringLiteral("export-config-replace.png"));
        }
        answer(true);
        QTRY_COMPARE(messageText(), QStringLiteral("Config Exported!"));
        DialogHost::instance()->closeMessage();
        QTRY_VERIFY(DialogHost::instance()->messageGone());
        click(onlyVisible("exportButton"));
        QTRY_VERIFY(files->saving());
        const QString database = Database::filePath(DatabaseManager::database()->name());
        // Taken before the attempt, so the later comparison shows that the refusal came without
        // truncating or replacing the file.
        const qint64 databaseSize = QFileInfo(database).size();
        files->finishSave(QUrl::fromLocalFile(database));
        QTRY_VERIFY_WITH_TIMEOUT(DialogHost::instance()->messageTitle() == QStringLiteral("Failed to Export Config"), 10000);
        QCOMPARE(messageText(), QStringLiteral("This file holds the app's own data. Choose another name."));
        QCOMPARE(QFileInfo(database).size(), databaseSize);
        QTRY_VERIFY(DialogHost::instance()->messageFullyShown());
        saveScreenshot(QStringLiteral("export-config-refused.png"));
        back(SettingsScreen::routeName());
        RETURN_IF_FAILED();

        // Purge all, slowly enough to see it count.
        m_server->answerGapMs = 150;
        openFromSettings("purgeDataRow", PurgeDataScreen::routeName());
        RETURN_IF_FAILED();
        saveScreenshot(QStringLiteral("purge-data.png"));
        auto *purging = stateOf<PurgeDataScreenState>("purgeDataScreen");
        QVERIFY(purging);
        click(onlyVisible("purgeContactsRow"));
        // Two questions follow each other. Declining the first doesn't cancel the purge;
        // confirming the second lets it run over all three contacts.
        answer(false);
        answer(true);
        // This text stands only while the second contact is being handled. The 150 ms reply gap
        // set above keeps it up long enough for a polling check; at full speed it could pass
        // between two polls.
        QTRY_VERIFY(purging->statusText().startsWith(QStringLiteral("Deleting contact: (2/3)")));
        QTRY_VERIFY(onlyVisible("settingsSpinner"));
        saveScreenshot(QStringLiteral("purge-progress.png"));
        QTRY_COMPARE_WITH_TIMEOUT(messageText(), QStringLiteral("Contacts Purged!"), 10000);
        // The radio is checked at once because the message comes after its work is done, while the
        // app's own list is given time to follow.
        QVERIFY(radio().contacts.isEmpty());
        QTRY_VERIFY(home()->contacts().isEmpty());
        // Back to full speed so the gap doesn't slow the steps that follow; the import sets its
        // own.
        m_server->answerGapMs = 0;
        back(SettingsScreen::routeName());
        RETURN_IF_FAILED();

        // Import the file back.
        openFromSettings("importConfigRow", ImportConfigurationScreen::routeName());
        RETURN_IF_FAILED();
        QVERIFY(onlyVisible("importEmptyState"));
        saveScreenshot(QStringLiteral("import-empty.png"));
        QCOMPARE(textOf(onlyVisible("emptyStateButton")), QStringLiteral("Select File"));
        click(onlyVisible("emptyStateButton"));
        QTRY_VERIFY(files->picking() && files->pickingAnyFile());
        files->finish(QUrl::fromLocalFile(saved));
        auto *importing = stateOf<ImportConfigurationScreenState>("importConfigurationScreen");
        QVERIFY(importing);
        QTRY_VERIFY(importing->isLoaded());
        // The same seven sections as on the export screen, so none was lost in the file.
        QTRY_COMPARE(int(visibleItems("sectionRow").size()), 7);
        click(onlyVisible("selectAllButton"));
        saveScreenshot(QStringLiteral("import-config.png"));
        m_server->answerGapMs = 100;
        click(onlyVisible("importButton"));
        // Another passing state, held visible by the 100 ms gap. The timeout is generous because
        // other selected sections may be sent before the contacts.
        QTRY_VERIFY_WITH_TIMEOUT(importing->statusText().startsWith(QStringLiteral("Importing: contacts")), 20000);
        saveScreenshot(QStringLiteral("import-progress.png"));
        QTRY_COMPARE_WITH_TIMEOUT(messageText(), QStringLiteral("Config Imported!"), 30000);
        // The success message may show before the importing flag drops, so the flag is waited for
        // separately.
        QTRY_VERIFY(!importing->isImporting());
        QTRY_VERIFY(DialogHost::instance()->messageFullyShown());
        saveScreenshot(QStringLiteral("import-done.png"));
        m_server->answerGapMs = 0;
        QCOMPARE(radio().contacts.size(), 3);

        back(SettingsScreen::routeName());
        RETURN_IF_FAILED();
        back(QStringLiteral("/"));
        RETURN_IF_FAILED();
        // First the state's list, then the rows drawn from it: the data can be complete before the
        // items exist.
        QTRY_COMPARE_WITH_TIMEOUT(home()->contacts().size(), 3, 10000);
        QTRY_COMPARE(int(visibleItems("contactRow").size()), 3);
    }

    // Two refusals on one connection, a private key of the wrong length and a configuration with
    // an impossible value. Both must show an error and leave the radio as it was.
    void aRefusedKeyAndARefusedImportShowTheirErrors()
    {
        const QString file = homePath() + QStringLiteral("/Documents/bad.json");
        QFile bad(file);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        // A spreading factor of 300 is far beyond LoRa's highest, 12. The valid name beside it is
        // the tell-tale: if settings were sent before the whole file was checked, the radio would
        // be renamed to "Other".
        bad.write(R"({"name": "Other", "radio_settings": {"frequency": 869525, "bandwidth": 62500, "spreading_factor": 300, "coding_rate": 5}})");
        bad.close();
        connectOverTcp();
        RETURN_IF_FAILED();
        openSettings();
        RETURN_IF_FAILED();
        openFromSettings("manageIdentityKeyRow", ManageIdentityKeyScreen::routeName());
        RETURN_IF_FAILED();
        auto *key = stateOf<ManageIdentityKeyScreenState>("manageIdentityKeyScreen");
        QVERIFY(key);
        click(onlyVisible("exportKeyButton"));
        // The 64-byte key from setUp reads as 128 hex digits.
        QTRY_COMPARE(key->keyText().size(), 128);
        // The masked field holds the real key as its text, so masking affects only how it is
        // drawn.
        QTRY_COMPARE(textOf(onlyVisible("maskedKeyField")), key->keyText());
        // Exactly one of the two fields is visible at a time; the check counts on onlyVisible()
        // giving null for the hidden one.
        QVERIFY(!onlyVisible("shownKeyField"));
        saveScreenshot(QStringLiteral("identity-key-masked.png"));
        click(onlyVisible("visibilityButton"));
        QTRY_VERIFY(onlyVisible("shownKeyField"));
        QTRY_COMPARE(textOf(onlyVisible("shownKeyField")), key->keyText());
        saveScreenshot(QStringLiteral("identity-key-shown.png"));
        click(onlyVisible("visibilityButton"));
        QTRY_VERIFY(onlyVisible("maskedKeyField"));
        // A key one byte short, typed over the exported one.
        replaceText(onlyVisible("maskedKeyField"), QString(126, QLatin1Char('a')));
        // The field accepts the 126 digits, 63 bytes, as typed; the refusal comes only when the
        // import button is pressed.
        QTRY_COMPARE(key->keyText().size(), 126);
        click(onlyVisible("importKeyButton"));
        QTRY_COMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Failed to import private key!"));
        // The length is rejected before any confirmation is asked for, so no question may be open
        // here.
        QVERIFY(!DialogHost::instance()->confirmVisible());
        QTRY_VERIFY(DialogHost::instance()->messageFullyShown());
        saveScreenshot(QStringLiteral("identity-key-refused.png"));
        QCOMPARE(radio().privateKey, QByteArray(64, char(0x42)));
        back(SettingsScreen::routeName());
        RETURN_IF_FAILED();

        const QString nameBefore = radio().self.name;
        openFromSettings("importConfigRow", ImportConfigurationScreen::routeName());
        RETURN_IF_FAILED();
        click(onlyVisible("emptyStateButton"));
        auto *files = FilePickerHost::instance();
        QTRY_VERIFY(files->picking());
        files->finish(QUrl::fromLocalFile(file));
        auto *importing = stateOf<ImportConfigurationScreenState>("importConfigurationScreen");
        // The file loads despite its bad value; the refusal is expected at the import step, not on
        // opening.
        QTRY_VERIFY(importing->isLoaded());
        click(onlyVisible("selectAllButton"));
        click(onlyVisible("importButton"));
        QTRY_VERIFY_WITH_TIMEOUT(DialogHost::instance()->messageTitle() == QStringLiteral("Failed to Import Config"), 10000);
        // The error names the offending entry by its path in the JSON, section first.
        QVERIFY(messageText().contains(QStringLiteral("radio_settings.spreading_factor")));
        QTRY_VERIFY(DialogHost::instance()->messageFullyShown());
        saveScreenshot(QStringLiteral("import-refused.png"));
        // Refused before its first frame: the file's name never reached the radio.
        QCOMPARE(radio().self.name, nameBefore);
        QCOMPARE(radio().privateKey, QByteArray(64, char(0x42)));
    }

    // Covers an import that stops midway: contacts already written stay on the radio, the message
    // gives the count, and the home list matches the radio afterwards.
    void anImportPastTheRadiosTableSaysHowFarItGotAndTheListShowsWhatItHolds()
    {
        radio().device.maxContacts = 10;   // three on it already: seven of the twelve fit
        QJsonArray contacts;
        for (int n = 1; n <= 12; ++n) {
            // Numbers 101 to 112 give keys apart from contacts 1 to 3 in setUp, so each import
            // needs a free slot instead of updating an existing entry.
            const ContactResponse c = FakeRadio::numberedContact(100 + n);
            contacts.append(QJsonObject{{"type", 1},
                                        {"name", QStringLiteral("Imported %1").arg(n)},
                                        {"public_key", HexUtil::bytesToHex(c.publicKey)},
                                        {"flags", 0},
                                        {"latitude", "1.5"},
                                        {"longitude", "-2.25"},
                                        {"last_advert", 1700000000 + n}});
        }
        const QString file = homePath() + QStringLiteral("/Documents/many.json");
        QFile many(file);
        QVERIFY(many.open(QIODevice::WriteOnly));
        // The file has a contacts section and nothing else, so selecting all sends contacts alone
        // and the full table is the reason for the failure.
        many.write(QJsonDocument(QJsonObject{{"contacts", contacts}}).toJson());
        many.close();
        connectOverTcp();
        RETURN_IF_FAILED();
        openSettings();
        RETURN_IF_FAILED();
        openFromSettings("importConfigRow", ImportConfigurationScreen::routeName());
        RETURN_IF_FAILED();
        click(onlyVisible("emptyStateButton"));
        QTRY_VERIFY(FilePickerHost::instance()->picking());
        FilePickerHost::instance()->finish(QUrl::fromLocalFile(file));
        auto *importing = stateOf<ImportConfigurationScreenState>("importConfigurationScreen");
        QTRY_VERIFY(importing && importing->isLoaded());
        click(onlyVisible("selectAllButton"));
        click(onlyVisible("importButton"));
        QTRY_VERIFY_WITH_TIMEOUT(DialogHost::instance()->messageTitle() == QStringLiteral("Failed to Import Config"), 20000);
        QCOMPARE(messageText(), QStringLiteral("Table Full. 7 of 12 contacts were written."));
        QTRY_VERIFY(DialogHost::instance()->messageFullyShown());
        saveScreenshot(QStringLiteral("import-table-full.png"));
        QTRY_VERIFY(!importing->isImporting());
        // Three from setUp plus the seven written; the failure doesn't roll those back.
        QCOMPARE(radio().contacts.size(), 10);

        // The seven it took are listed at once, without a sync by hand.
        back(SettingsScreen::routeName());
        RETURN_IF_FAILED();
        back(QStringLiteral("/"));
        RETURN_IF_FAILED();
        QTRY_COMPARE(home()->contacts().size(), 10);
    }
};

// Supplies main() and runs the private slots as test cases. The class is declared in a .cpp file,
// so the generated .moc file has to be included below it, or its meta-object code would be missing
// at link time.
QTEST_MAIN(ConfigViewTest)
#include "tst_config_view.moc"
