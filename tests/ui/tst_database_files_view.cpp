/*
 * Runs the application's window against a fake radio over TCP while the database file behind it is
 * either overwritten with text or opened read-only. Each test prepares the file at m_path before
 * it calls connectToRadio(), so that connecting is what meets the bad file. The checks then read
 * the window's items, DialogHost's message and the keeper's count of messages still waiting to be
 * stored. Whether files open read-only is a process-wide setting, so tearDown puts it back
 * whatever the test did.
 */
#include "radio_window_test.h"
#include "test_util.h"
#include "window_probe.h"

#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "store/database/database.h"
#include "services/manager/message_keeper.h"
#include "store/manager/database_manager.h"
#include "store/database/contact_message_tables.h"
#include "ui/host/dialog_host.h"
#include "ui/qml_setup.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

// A static QML plugin has to be imported by the program that links it, or its types are not
// registered when the window loads.
Q_IMPORT_QML_PLUGIN(Quorvane_UiPlugin)

/**
 * A damaged or read-only database file in the application's window, as a user meets it when the radio
 * connects over TCP: the question with its way on, the home screen behind it, the new file filled from
 * the radio. With QUORVANE_SCREENSHOT_DIR set it saves each of them.
 */
class DatabaseFilesViewTest : public RadioWindowTest
{
    Q_OBJECT

    QString m_path;

    // The question is a top-level window of its own, so it is looked up among the application's
    // windows and not inside the main window. The result is null while no such window exists, and
    // a window that is hidden is still returned, so callers check isVisible() themselves.
    QQuickWindow *confirmWindow() const
    {
        for (QWindow *window : QGuiApplication::topLevelWindows())
            if (auto *quick = qobject_cast<QQuickWindow *>(window); quick && quick->objectName() == QLatin1String("confirmWindow"))
                return quick;
        return nullptr;
    }
    // Gives null both when the question's window does not exist and when it holds no item of that
    // name.
    QQuickItem *inConfirm(const char *name) const
    {
        QQuickWindow *window = confirmWindow();
        return window ? window->findChild<QQuickItem *>(QString::fromLatin1(name)) : nullptr;
    }
    // An empty string while no title is visible lets the QTRY checks poll this during connecting
    // without meeting a null item.
    QString subtitle() const { return onlyVisible("mainTitle") ? onlyVisible("mainTitle")->property("subtitle").toString() : QString(); }

protected:
    void setUp() override
    {
        // The radio has to be started first, as the lines below fill in its name and contacts
        // through radio().
        startRadio();
        radio().self.name = QStringLiteral("Base Camp \U0001F3D5");
        radio().contacts = {FakeRadio::numberedContact(4), FakeRadio::numberedContact(8)};
        radio().contacts[0].advName = QStringLiteral("Alice \U0001F98A");
        radio().contacts[1].advName = QStringLiteral("Bob");
        // Both contacts were last heard 600 seconds, ten minutes, before the test runs.
        for (ContactResponse &heard : radio().contacts)
            heard.lastAdvert = heard.lastMod = uint32_t(Clock::nowSeconds()) - 600;
        // The file's path follows from the radio's public key in hex, so a test can put a file
        // there before the application looks for it.
        m_path = Database::filePath(HexUtil::bytesToHex(radio().self.publicKey));
        openWindow();
    }
    void tearDown() override
    {
        // The setting is static and would outlive a test that failed half-way, making the next
        // test's database read-only too.
        Database::setReadOnlyOpenings(false);
        stopRadio();
    }

private Q_SLOTS:
    void initTestCase() { QmlSetup::setStyle(); }

    void aDamagedFileIsAskedAboutAndANewOneFilledFromTheRadio()
    {
        // The line is 43 bytes long, so the file holds 8600 bytes of plain text: it exists and is
        // not empty, yet it is no database.
        QVERIFY(writeFileContents(m_path, QByteArray("Notes another program saved over the file.\n").repeated(200)));
        // Queued before connecting, so the message arrives while there is no file to store it in.
        // The first six bytes of Alice's public key name her as the sender.
        radio().queueContactMessage({.pubKeyPrefix = radio().contacts[0].publicKey.left(6), .pathLen = 1,
                                     .senderTimestamp = uint32_t(Clock::nowSeconds()) - 60,
                                     .text = QStringLiteral("Are you at the hut?")});
        connectToRadio();
        // The null check comes first in the condition because the window may not exist yet on the
        // early polls.
        QTRY_VERIFY(confirmWindow() && confirmWindow()->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(confirmWindow()));
        QCOMPARE(textOf(inConfirm("confirmTitle")), QStringLiteral("Database Damaged"));
        QVERIFY(textOf(inConfirm("confirmText")).contains(QFileInfo(m_path).fileName() + QStringLiteral(".damaged")));
        QCOMPARE(textOf(inConfirm("confirmButton")), QStringLiteral("Start New File"));
        // The whole text is drawn inside the question's window.
        QQuickItem *text = inConfirm("confirmText");
        QVERIFY(text->property("truncated").toBool() == false);
        // Both points are mapped into the scene of the same window: the lower edge of the text's
        // content must not lie below the upper edge of the button.
        QVERIFY(text->mapToScene({0, text->property("contentHeight").toReal()}).y() <= inConfirm("confirmButton")->mapToScene({0, 0}).y());
        // Behind it: the radio named, and neither list claims to be empty.
        QTRY_VERIFY2(subtitle().endsWith(radio().self.name), qPrintable(subtitle()));
        QVERIFY(!onlyVisible("contactsEmptyState"));
        // The message the radio handed over is kept, and the bottom line says so beside the question.
        QTRY_VERIFY(DialogHost::instance()->messageFullyShown());
        QCOMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Failed to sync messages!"));
        QVERIFY(DialogHost::instance()->messageText().endsWith(QStringLiteral("Received messages are kept and stored once the file can be written.")));
        WindowProbe::waitForFrame(confirmWindow());
        if (!WindowProbe::screenshotDir().isEmpty())
            WindowProbe::saveScreenshot(confirmWindow()->grabWindow(), QStringLiteral("database-damaged-question.png"));
        saveScreenshot(QStringLiteral("database-damaged-home.png"));

        WindowProbe::click(confirmWindow(), inConfirm("confirmButton"));
        QTRY_VERIFY(!confirmWindow()->isVisible());
        QTRY_VERIFY(contactRow(QStringLiteral("Alice \U0001F98A")));
        QTRY_VERIFY(contactRow(QStringLiteral("Bob")));
        QTRY_VERIFY(subtitle().endsWith(radio().self.name));
        QVERIFY(QFile::exists(m_path + QStringLiteral(".damaged")));
        // The kept message is in the new file.
        QTRY_COMPARE(m_managers.keeper->keptCount(), 0);
        const QList<ContactMessage> stored = await(DatabaseManager::database()->select(DatabaseManager::database()->contactMessages()));
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().text_, QStringLiteral("Are you at the hut?"));
        saveScreenshot(QStringLiteral("database-new-file-home.png"));
    }

    // Writes the file through an ordinary Database, takes its bytes, and only then connects with
    // read-only openings on. The last check compares the bytes again, so connecting, listing and
    // opening a conversation must all leave the file as it was.
    void aReadOnlyFileIsNamedWithItsCauseAndShowsWhatItHolds()
    {
        // As the file of an earlier session that has become read-only opens (root may write any file).
        const QString alice = HexUtil::bytesToHex(radio().contacts[0].publicKey);
        const QString self = HexUtil::bytesToHex(radio().self.publicKey);
        radio().channels = {{.channelIdx = 0, .name = QStringLiteral("Public"), .secret = QByteArray(16, '\x5a')}};
        {
            Database earlier(self);
            await(earlier.upsertContacts(radio().contacts));
            await(earlier.upsertChannels(radio().channels));
            // One hour ago in seconds. The companion's last argument is the same moment in
            // milliseconds, hence the factor of 1000.
            const qint64 at = Clock::nowSeconds() - 3600;
            await(earlier.insert(earlier.contactMessages(),
                                 ContactMessagesCompanion::insert(QStringLiteral("received"), self, alice, 0, at,
                                                                  QStringLiteral("Meet at the hut at noon?"), at * 1000)));
            // Closed before the bytes are read below, so the comparison at the end starts from a
            // finished file.
            await(earlier.close());
        }
        const QByteArray before = fileContents(m_path);
        // Has to come after the earlier session's writes and before connecting, or either the file
        // could not be filled or it would open writable.
        Database::setReadOnlyOpenings(true);
        radio().queueContactMessage({.pubKeyPrefix = radio().contacts[0].publicKey.left(6), .pathLen = 1,
                                     .senderTimestamp = uint32_t(Clock::nowSeconds()) - 60,
                                     .text = QStringLiteral("Are you at the hut?")});
        connectToRadio();
        QTRY_VERIFY(DialogHost::instance()->messageFullyShown());
        QCOMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Database Read-Only"));
        QVERIFY(DialogHost::instance()->messageText().contains(QFileInfo(m_path).fileName()));
        QTRY_VERIFY2(subtitle().endsWith(radio().self.name), qPrintable(subtitle()));
        // The file's contacts and channels are listed as they are.
        QTRY_VERIFY(contactRow(QStringLiteral("Alice \U0001F98A")));
        QVERIFY(contactRow(QStringLiteral("Bob")));
        QVERIFY(!onlyVisible("contactsEmptyState"));
        QTRY_COMPARE(home()->channels().size(), 1);
        // The radio's message is kept; the one message says so, and nothing replaced it.
        QTRY_COMPARE(m_managers.keeper->keptCount(), 1);
        QCOMPARE(DialogHost::instance()->messageTitle(), QStringLiteral("Database Read-Only"));
        QVERIFY(DialogHost::instance()->messageText().endsWith(QStringLiteral("Received messages are kept and stored when Quorvane starts again.")));
        dismissMessage(QStringLiteral("database-read-only.png"));
        saveScreenshot(QStringLiteral("database-read-only-home.png"));

        // A conversation opens with its history.
        click(contactRow(QStringLiteral("Alice \U0001F98A")));
        QTRY_VERIFY(onlyVisible("contactMessagesScreen"));
        QTRY_VERIFY(stackIdle());
        QTRY_VERIFY(texts("messageText", onlyVisible("contactMessagesScreen")).contains(QStringLiteral("Meet at the hut at noon?")));
        saveScreenshot(QStringLiteral("database-read-only-conversation.png"));
        // Opening the conversation has brought up no further message after the first was
        // dismissed.
        QVERIFY(!DialogHost::instance()->messageVisible());
        QCOMPARE(fileContents(m_path), before);
    }
};

QTEST_MAIN(DatabaseFilesViewTest)
#include "tst_database_files_view.moc"
