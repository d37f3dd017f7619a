/*
 * Checks that questions, messages, clipboard copies, file saves and links asked for by lower
 * layers end up in the window's dialogs, the file picker or the desktop. setUp creates the dialog
 * host and installs the prompts, after which the tests call the lower layers' entry points and
 * play the user on the hosts. Calls that wait for an answer are started through a probe, answered
 * on the host, and then read for their value or error. The largest test runs one save routine over
 * a table of targets, to settle when it asks, when it refuses and what is left on disk.
 */
#include "portal_stand_in.h"
#include "private_bus.h"
#include "radio/connection/ble_connection_host.h"
#include "store/database/database.h"
#include "store/journal/message_journal.h"
#include "store/preferences/preference.h"
#include "store/secrets/password_key_store.h"
#include "ui/host/desktop_file_chooser.h"
#include "services/ui/clipboard.h"
#include "services/ui/file_saver.h"
#include "ui/host/file_picker_host.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include "store/confirm_prompt.h"
#include <QClipboard>
#include <QGuiApplication>
#include "task_probe.h"
#include "test_util.h"
#include "test_base.h"
#include "ui/host/dialog_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/utils/navigation_util.h"
#include "radio/exceptions/errors.h"

using namespace std::chrono_literals;

// The lower layers' questions and messages reach the window's dialogs once the UI installs itself.
class UiPromptsTest : public TestBase
{
    Q_OBJECT
protected:
    void setUp() override
    {
        DialogHost::setInstance(new DialogHost(this));
        UiPrompts::install();
    }
    // Undone in the reverse order of setUp, so that no installed prompt is left pointing at a
    // dialog host that is gone.
    void tearDown() override
    {
        UiPrompts::uninstall();
        DialogHost::setInstance(nullptr);
    }

private Q_SLOTS:
    void resetQuestionIsTheConfirmWindow()
    {
        // Runs as a probe because the call ends only when the question is answered further down;
        // waiting for it here would block the test.
        auto answer = probe(ConfirmPrompt::instance()->showConfirmDialog(
            QStringLiteral("Reset?"), QStringLiteral("Database"), QStringLiteral("Reset"), QStringLiteral("Dismiss")));
        auto *host = DialogHost::instance();
        // Checked without polling: the question has to be open by the time the call first gives
        // way.
        QVERIFY(host->confirmVisible());
        QCOMPARE(host->confirmTitle(), QStringLiteral("Database"));
        QCOMPARE(host->confirmButtonText(), QStringLiteral("Reset"));
        host->answerConfirm(true);
        QTRY_VERIFY(answer->done);
        QCOMPARE(*answer->value, true);
    }

    void failedConnectIsABottomMessage()
    {
        BleErrorMessagePrompt::instance()->showErrorMessage(QStringLiteral("Failed to connect!"), QStringLiteral("Error"), 30s);
        auto *host = DialogHost::instance();
        QTRY_VERIFY(host->messageVisible());
        QCOMPARE(host->messageText(), QStringLiteral("Failed to connect!"));
        // The 30 seconds passed by the caller arrive unchanged, as 30000 milliseconds.
        QCOMPARE(host->messageDuration(), std::chrono::milliseconds(30000));
        QCOMPARE(host->messageKind(), QStringLiteral("error"));
    }

    void servicesCopyToTheSystemClipboard()
    {
        await(Clipboard::copyText(QStringLiteral("quorvane://contact/add?name=Base"), true));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("quorvane://contact/add?name=Base"));
        // The copy also tells the user about itself, in a message that is set to last two seconds.
        QCOMPARE(DialogHost::instance()->messageText(), QStringLiteral("Copied to clipboard!"));
        QCOMPARE(DialogHost::instance()->messageDuration(), std::chrono::milliseconds(2000));
    }

    void savesWriteTheChosenFileOrNothing()
    {
        FilePickerHost::setInstance(new FilePickerHost(this));
        auto *host = FilePickerHost::instance();
        const QString target = homePath() + QStringLiteral("/Documents/quorvane_contacts.json");
        // The save waits for a place to be chosen, so it runs as a probe while the test plays the
        // picker.
        auto saved = probe(FileSaver::save(QStringLiteral("quorvane_contacts.json"), QByteArray("[]")));
        QTRY_VERIFY(host->saving());
        QCOMPARE(host->suggestedName(), QStringLiteral("quorvane_contacts.json"));
        host->finishSave(QUrl::fromLocalFile(target));
        QTRY_VERIFY(saved->done);
        QCOMPARE(*saved->value, std::optional<QString>(target));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("[]"));

        const QString other = homePath() + QStringLiteral("/Documents/other.json");
        auto cancelled = probe(FileSaver::save(QStringLiteral("other.json"), QByteArray("x")));
        QTRY_VERIFY(host->saving());
        // An empty URL is how the picker reports that the user gave up. This is not an error: the
        // save finishes with an empty path and writes nothing.
        host->finishSave(QUrl());
        QTRY_VERIFY(cancelled->done);
        QCOMPARE(*cancelled->value, std::optional<QString>());
        QVERIFY(!QFile::exists(other));

        auto failing = probe(FileSaver::save(QStringLiteral("x.json"), QByteArray("x")));
        QTRY_VERIFY(host->saving());
        // The directory does not exist, so the write itself fails. The failure has to come back to
        // the caller as an error, unlike the cancel above.
        host->finishSave(QUrl::fromLocalFile(homePath() + QStringLiteral("/no/such/dir/x.json")));
        QTRY_VERIFY(failing->done);
        QVERIFY(!failing->error.isEmpty());
        FilePickerHost::setInstance(nullptr);
    }

    void aSaveAsksBeforeReplacingAndNeverTakesTheAppsOwnFiles_data()
    {
        // Two made-up identities, each 32 equal bytes written as 64 hex digits. The rows need
        // both, since the database of an identity other than the first is refused as well.
        const QString own = QString::fromLatin1(QByteArray(32, '\x11').toHex());
        const QString other = QString::fromLatin1(QByteArray(32, '\xc4').toHex());
        QTest::addColumn<QString>("target");     // under the temporary home; "@key", "@settings" and "@journal" are the app's
        QTest::addColumn<QString>("linkTo");     // made a symbolic link to this file first, when not empty
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("byPortal");
        QTest::addColumn<bool>("replace");       // the answer to the question, when one is asked
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("written");
        const QString db = QStringLiteral("/Documents/") + Database::fileName(own);
        // target linkTo existing byPortal replace asked refused written
        QTest::newRow("a new name") << "/Documents/new.json" << "" << false << false << false << false << false << true;
        // The "asked" column is true only for an existing file that is not the app's own, chosen
        // in the window's picker. Refused targets have "replace" set to true as well, so a Replace
        // would be no excuse for writing them, but no question may come up at all.
        QTest::newRow("an existing file, Replace") << "/Documents/old.json" << "" << true << false << true << true << false << true;
        QTest::newRow("an existing file, Dismiss") << "/Documents/old.json" << "" << true << false << false << true << false << false;
        QTest::newRow("the database") << db << "" << true << false << true << false << true << false;
        QTest::newRow("another identity's database") << "/Documents/" + Database::fileName(other) << "" << true << false << true
                                                     << false << true << false;
        QTest::newRow("a journal file") << db + "-journal" << "" << true << false << true << false << true << false;
        // SQLite keeps such side files next to its database and may create them at any time, so
        // the name is refused even while no file is there. The rows for the lock's helper and the
        // new journal follow the same idea.
        QTest::newRow("a write-ahead log not there now") << db + "-wal" << "" << false << false << true << false << true << false;
        // The same file under a longer spelling: a plain comparison of path strings would let it
        // through. The next row does the same with a symbolic link whose own name is harmless.
        QTest::newRow("the database through ../") << "/Documents/../Documents/" + Database::fileName(own) << "" << true << false
                                                 << true << false << true << false;
        QTest::newRow("a link to the database") << "/elsewhere/link.json" << db << true << false << true << false << true << false;
        QTest::newRow("the one-instance lock") << "/Documents/.quorvane.lock" << "" << true << false << true << false << true
                                               << false;
        QTest::newRow("the lock's helper, not there now") << "/Documents/.quorvane.lock.rmlock" << "" << false << false << true
                                                          << false << true << false;
        QTest::newRow("a kept copy of damaged settings") << "@settings.damaged-2" << "" << true << false << true << false << true
                                                         << false;
        QTest::newRow("the password key file") << "@key" << "" << true << false << true << false << true << false;
        QTest::newRow("the settings") << "@settings" << "" << true << false << true << false << true << false;
        QTest::newRow("an identity's journal of kept messages") << "@journal" << "" << true << false << true << false << true
                                                                << false;
        QTest::newRow("a journal of kept messages not there now") << "@journal-new" << "" << false << false << true << false
                                                                  << true << false;
        // The file exists, yet the app asks nothing when the name came from the desktop's chooser,
        // and writes straight away.
        QTest::newRow("the desktop's chooser names an existing file") << "/Documents/old.json" << "" << true << true << false
                                                                     << false << false << true;
    }

    void aSaveAsksBeforeReplacingAndNeverTakesTheAppsOwnFiles()
    {
        QFETCH(QString, target);
        QFETCH(QString, linkTo);
        QFETCH(bool, existing);
        QFETCH(bool, byPortal);
        QFETCH(bool, replace);
        QFETCH(bool, asked);
        QFETCH(bool, refused);
        QFETCH(bool, written);
        const QString identity = QString::fromLatin1(QByteArray(32, '\x11').toHex());
        // Turns the "@" names into the paths the app itself uses, so the table does not repeat
        // them. Any other target is taken relative to the temporary home. A new "@" name needs its
        // own branch here, or it becomes an ordinary path.
        const QString path = target == QLatin1String("@key")           ? PasswordKeyStore::defaultKeyFilePath()
                             : target == QLatin1String("@settings")    ? PreferenceStore::filePath()
                             : target == QLatin1String("@settings.damaged-2") ? PreferenceStore::filePath() + ".damaged-2"
                             : target == QLatin1String("@journal")     ? MessageJournal::filePath(identity)
                             : target == QLatin1String("@journal-new") ? MessageJournal::filePath(QString(64, QLatin1Char('7')))
                                                                       : homePath() + target;
        const QByteArray before("kept as it was");
        const QFileDevice::Permissions readable =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        // Needed besides the target's own directory: in the link row the target lies in
        // /elsewhere, while the database it points to lies in /Documents.
        QVERIFY(QDir().mkpath(homePath() + QStringLiteral("/Documents")));
        // The file that really holds the bytes. It differs from path only in the link row, where
        // path is the link and this is the database behind it.
        const QString held = linkTo.isEmpty() ? path : homePath() + linkTo;
        if (existing) {
            QFile file(held);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(before);
            file.close();
            // Opened to group and others on purpose, and set explicitly so that the umask has no
            // say. The last check can then tell a file that was replaced from one left untouched.
            QVERIFY(file.setPermissions(readable));
        }
        if (!linkTo.isEmpty())
            QVERIFY(QFile::link(held, path));

        FilePickerHost::setInstance(new FilePickerHost(this));
        auto *files = FilePickerHost::instance();
        PrivateBus bus;
        std::unique_ptr<PortalStandIn> portal;
        std::unique_ptr<DesktopFileChooser> desktop;
        if (byPortal) {
            QVERIFY(!bus.address().isEmpty());
            QDBusConnection portalSide = bus.connect(QStringLiteral("portal"));
            portal = std::make_unique<PortalStandIn>(portalSide);
            portal->uris = {QUrl::fromLocalFile(path).toString()};
            QVERIFY(portalSide.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
            QVERIFY(portalSide.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal.get(),
                                              QDBusConnection::ExportAllSlots));
            desktop = std::make_unique<DesktopFileChooser>(bus.connect(QStringLiteral("app")));
            files->setDesktopChooser(desktop.get());
        }
        const QByteArray bytes("{\"private_key\": \"00\"}");
        // Unlike the saves in the test before, this one passes true as its last argument, and the
        // permission check at the end expects the written file to be closed to group and others.
        auto saved = probe(FileSaver::save(QStringLiteral("x.json"), bytes, true));
        // With the portal the answer comes from the address in portal->uris, and the window's
        // picker is not used. Otherwise the test waits until the picker is open in the window and
        // names the path itself.
        if (!byPortal) {
            QTRY_VERIFY(files->saving() && files->inWindow());
            files->finishSave(QUrl::fromLocalFile(path));
        }
        auto *dialogs = DialogHost::instance();
        // The expected text names old.json, the target of both rows that are asked; a further
        // asked row with another name would need its own text. In rows that are not asked, a
        // question would stay unanswered and the wait for the end of the save would fail.
        if (asked) {
            QTRY_VERIFY(dialogs->confirmVisible());
            QCOMPARE(dialogs->confirmTitle(), QStringLiteral("File Already Exists"));
            QCOMPARE(dialogs->confirmText(), QStringLiteral("Are you sure you want to replace \"old.json\"? The existing file will be overwritten!"));
            QCOMPARE(dialogs->confirmButtonText(), QStringLiteral("Replace"));
            QCOMPARE(dialogs->cancelButtonText(), QStringLiteral("Dismiss"));
            dialogs->answerConfirm(replace);
        }
        QTRY_VERIFY(saved->done);
        QVERIFY(!dialogs->confirmVisible());
        // A refusal is given to the caller as an error and is not shown by the save itself.
        QVERIFY(!dialogs->messageVisible());
        QCOMPARE(saved->error, refused ? QStringLiteral("This file holds the app's own data. Choose another name.") : QString());
        // The result is an optional inside an optional. A refused save has no value at all, and a
        // dismissed one has a value that holds no path; value_or makes both an empty result that
        // compares equal.
        QCOMPARE(saved->value.value_or(std::nullopt), written ? std::optional<QString>(path) : std::nullopt);
        // Reads the file behind the link rather than the link, so that row proves the database
        // kept its bytes.
        QFile file(held);
        // A name refused while no file was there must not have been created either, as with the
        // "-wal" row. In the other rows a file exists and holds the new bytes if written, the old
        // ones if not.
        if (!existing && !written) {
            QVERIFY(!file.exists());
        } else {
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), written ? bytes : before);
            // A replaced file holding a secret is its owner's alone, as a new one is.
            QCOMPARE(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                     written ? QFileDevice::Permissions() : QFileDevice::ReadGroup | QFileDevice::ReadOther);
        }
        // The host was given a bare pointer to the chooser, so it has to let go before the local
        // chooser is destroyed.
        files->setDesktopChooser(nullptr);
        FilePickerHost::setInstance(nullptr);
    }

    void linksGoToTheDesktopAndAFailureIsShown_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("opened") << QString();
        QTest::newRow("the desktop cannot open it") << QStringLiteral("No application could open quorvane.example");
    }

    void linksGoToTheDesktopAndAFailureIsShown()
    {
        QFETCH(QString, failure);
        QList<QUrl> handed;
        // Stands in for the desktop, so no browser is started. In the failing row it records the
        // address first and then throws, so both rows can check what was handed over.
        NavigationUtil::setUrlOpener([&](const QUrl &url) {
            handed << url;
            if (!failure.isEmpty())
                throw TextError(failure);
        });
        const QUrl link(QStringLiteral("https://quorvane.example/map?x=1"));
        // Returns normally in both rows: the opener's error is turned into a message and does not
        // reach the caller.
        await(NavigationUtil::openUrl(link));
        // Reset before the checks, since a failed check returns from the test at once and would
        // leave an opener that refers to destroyed locals.
        NavigationUtil::setUrlOpener({});
        QCOMPARE(handed, QList<QUrl>{link});
        auto *host = DialogHost::instance();
        QCOMPARE(host->messageVisible(), !failure.isEmpty());
        if (!failure.isEmpty()) {
            QCOMPARE(host->messageKind(), QStringLiteral("error"));
            QCOMPARE(host->messageTitle(), QStringLiteral("Failed to open link!"));
            QCOMPARE(host->messageText(), failure);
        }
    }

    void uninstallLeavesNothingBehind()
    {
        // tearDown uninstalls once more after this, so a second call has to be harmless.
        UiPrompts::uninstall();
        QVERIFY(!ConfirmPrompt::instance());
        QVERIFY(!BleErrorMessagePrompt::instance());
        QVERIFY(!Clipboard::instance());
        QVERIFY(!FileSaver::instance());
    }
};

// The clipboard test needs a QGuiApplication, which this macro creates when the test is built with
// Qt Gui. The moc include has to follow because the class is defined in this source file.
QTEST_MAIN(UiPromptsTest)
#include "tst_ui_prompts.moc"
