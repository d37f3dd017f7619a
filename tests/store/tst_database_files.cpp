/*
 * Tests what a database file goes through when it is damaged, incomplete, read-only or too widely
 * readable. A test usually has `writeCurrentFile` make a sound file, spoils it through raw bytes,
 * a plain `SqliteConnection` or permissions, and then opens it through `Database`. It checks the
 * failure reported, how often `writesStopped` fired, the log, and the bytes left on disk. The byte
 * baseline has to be taken after the spoiling and before the opening under test, and compared
 * again after `close()`. The read-only switch, the umask and the current database of
 * `DatabaseManager` are shared by the whole process, so they are put back after use.
 */
#include "radio/logging/app_logger.h"
#include "store/database/database.h"
#include "store/database/store_errors.h"
#include "store/manager/database_manager.h"
#include "store/own_files.h"
#include "stored_history.h"
#include "test_base.h"
#include "test_util.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Both `Database(keyHex)` and `path` come from this key, so raw edits made at `path` land in the
// file that the next `Database` opens.
const QString keyHex = QStringLiteral("bb00000000000000000000000000000000000000000000000000000000000000");

// Gives the permission bits alone, or 0 when `stat` fails. A missing file therefore fails a
// comparison with 0600 and cannot pass unnoticed.
mode_t modeOf(const QString &path)
{
    // The `struct` keyword is needed because `stat` also names the function called on the next
    // line.
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

// The key is one byte repeated 32 times, and the name is built from the same byte: '\x11' gives
// "Node 17" and '\x22' gives "Node 34". Tests can thus rebuild an expected contact from its byte
// alone.
ContactResponse contact(char keyByte)
{
    ContactResponse c;
    c.publicKey = QByteArray(32, keyByte);
    c.type = 1;
    c.outPathLen = -1;
    c.outPath = QByteArray(64, '\0');
    c.advName = QStringLiteral("Node %1").arg(int(keyByte));
    return c;
}

/** A current file of a few contacts and enough direct messages to fill many pages; gives its bytes. */
QByteArray writeCurrentFile(const QString &path)
{
    // The database is closed before its bytes are read, so they are those of a file at rest. The
    // two contacts and 400 messages written here are the counts the tests expect back, so a change
    // here must be carried over to them.
    Database db(keyHex);
    await(db.upsertContacts({contact('\x11'), contact('\x22')}));
    storeHistory(db, 400, 1700000000, QStringLiteral("message %1 with some words to fill a page"));
    await(db.close());
    return fileContents(path);
}

/** A page of the file overwritten, as a failing disk leaves it; with `seen`, SQLite's cache of it goes stale too. */
void damagePage(const QString &path, qint64 page, bool seen)
{
    // Pages count from 0, so page 3 covers bytes 12288 to 16383, and the size check demands that
    // the whole page exists. A failed check returns from this helper only: the test is marked as
    // failed, but its next lines still run.
    QByteArray bytes = fileContents(path);
    QVERIFY(bytes.size() >= (page + 1) * 4096);
    // The replacement is as long as the page, so the file keeps its size and the other pages keep
    // their places.
    bytes.replace(page * 4096, 4096, QByteArray(4096, '\x55'));
    // Byte 27 is the lowest byte of the big-endian counter in bytes 24 to 27 of the header. SQLite
    // compares that counter when a read begins and drops its cached pages if it differs. Without
    // the change, an open connection could go on answering from its sound cache and never meet the
    // damage. A wrap from 0xff to 0 still counts as a difference.
    if (seen) {
        // The file change counter: another connection changed the file.
        bytes[27] = char(bytes[27] + 1);
    }
    QVERIFY(writeFileContents(path, bytes));
}

QStringList logLinesWith(const QString &part) { return MemoryLogger::lines().filter(part); }
} // namespace

// A database file that is damaged or cannot be written, and who may read the files.
class DatabaseFilesTest : public TestBase
{
    Q_OBJECT
    QString path;

    // The log is emptied because some tests count matching lines exactly, and a line left from
    // before would spoil the count.
    void setUp() override
    {
        MemoryLogger::clear();
        path = Database::filePath(keyHex);
    }
    // The read-only switch is static. If it stayed on, the next test's `writeCurrentFile` could
    // not write its file.
    void tearDown() override
    {
        Database::setReadOnlyOpenings(false);
        await(DatabaseManager::shutdown());
    }

private Q_SLOTS:
    // `damage` picks the branch in the test, and `cause` must match the reported text exactly. The
    // first two causes are SQLite's own messages for a file without its header and for a corrupt
    // page. The last two rows leave a sound SQLite file whose schema lacks something.
    void aDamagedFileIsNeverWrittenAndItsBytesAreKept_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("cause");
        QTest::newRow("garbage") << "garbage" << "file is not a database";
        QTest::newRow("4 KiB overwritten in the middle") << "middle" << "database disk image is malformed";
        QTest::newRow("a table no step makes is missing") << "no contact_messages"
                                                          << "no such table: contact_messages";
        QTest::newRow("a column no step adds is missing") << "no text"
                                                          << "table contact_messages has no column named text";
    }
    void aDamagedFileIsNeverWrittenAndItsBytesAreKept()
    {
        QFETCH(QString, damage);
        QFETCH(QString, cause);
        const QByteArray written = writeCurrentFile(path);
        if (damage == QLatin1String("garbage")) {
            QVERIFY(writeFileContents(path, QByteArray("These are the notes of another program, not a database.\n").repeated(200)));
        } else if (damage == QLatin1String("middle")) {
            // The middle page is found by halving the page count: a file of 100 pages loses page
            // 50. No connection is open yet, so there is no cache to make stale.
            damagePage(path, written.size() / 4096 / 2, false);
        } else {
            // A plain connection changes the schema without the checks `Database` makes on
            // opening. It closes at the end of this block, before the baseline is read.
            SqliteConnection c(path);
            c.execute(damage == QLatin1String("no text") ? QStringLiteral("ALTER TABLE contact_messages DROP COLUMN text")
                                                         : QStringLiteral("DROP TABLE contact_messages"));
        }
        const QByteArray before = fileContents(path);
        {
            Database db(keyHex);
            // The spy is attached before the first wait, so it also sees a signal sent during the
            // opening.
            QSignalSpy stopped(&db, &Database::writesStopped);
            try {
                await(db.waitUntilReady());
                QFAIL("a damaged file opened");
            } catch (const DatabaseUnwritableError &e) {
                QVERIFY(e.isDamaged());
                QCOMPARE(e.cause(), cause);
            }
            // A later write fails with the same type of exception, yet the signal count stays at
            // one: the stop is announced once, not for each refused call.
            QVERIFY_THROWS_EXCEPTION(DatabaseUnwritableError, await(db.upsertContact(contact('\x33'))));
            QCOMPARE(stopped.count(), 1);
            QVERIFY(!db.isWritable());
            QCOMPARE(db.writeFailure()->cause(), cause);
            QCOMPARE(db.damagedCopyPath(), path + ".damaged");
            await(db.close());
        }
        // Compared only after the close, so a write made while closing would show as well.
        QCOMPARE(fileContents(path), before);
        QCOMPARE(fileContents(path + ".damaged"), before);
        QCOMPARE(modeOf(path + ".damaged"), mode_t(0600));
        QVERIFY(OwnFiles::holds(path + ".damaged"));
        // A rollback journal left here would be the trace of a write that had begun.
        QVERIFY(!QFile::exists(path + "-journal"));
    }

    void aStatementAnsweredCorruptStopsEveryWriteAtOnce()
    {
        const QByteArray written = writeCurrentFile(path);
        Database db(keyHex);
        QSignalSpy stopped(&db, &Database::writesStopped);
        // This read has to succeed first. It proves that the file was sound and the opening
        // complete, so the failure below can only come from the damage done in between.
        QCOMPARE(await(db.select(db.contactMessages())).size(), 400);
        // The disk fails under the open file: a page of the messages goes bad.
        damagePage(path, written.size() / 4096 - 2, true);
        // With N pages numbered from 0, N - 2 is the last but one. The baseline is read after the
        // damage, so it includes the changed counter too.
        const QByteArray damaged = fileContents(path);
        try {
            await(db.select(db.contactMessages()));
            QFAIL("a damaged page was read");
        } catch (const DatabaseUnwritableError &e) {
            QVERIFY(e.isDamaged());
            QCOMPARE(e.cause(), QStringLiteral("database disk image is malformed"));
        }
        QCOMPARE(stopped.count(), 1);
        // A write to a table of sound pages does not run either; reads of them still do.
        try {
            await(db.upsertContact(contact('\x33')));
            QFAIL("a write ran after the damage was found");
        } catch (const DatabaseUnwritableError &e) {
            QCOMPARE(e.cause(), QStringLiteral("database disk image is malformed"));
        }
        // Finding damage stops writes but not reads: the contacts lie on pages that are still
        // sound.
        QCOMPARE(await(db.getContacts()).size(), 2);
        await(db.close());
        QCOMPARE(fileContents(path), damaged);
        QCOMPARE(fileContents(path + ".damaged"), damaged);
    }

    // `repair` is the end of the log line expected after the statements have run. When a column
    // and a table are both missing, one line names both, separated by a comma.
    void aCurrentFileGetsWhatItsStepsMake_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<QString>("repair");
        QTest::newRow("a column an add step adds") << QStringList{"ALTER TABLE contacts DROP COLUMN custom_name"}
                                                   << "added column contacts.custom_name";
        QTest::newRow("a table a create step makes") << QStringList{"DROP TABLE channel_message_heard_repeats"}
                                                     << "created table channel_message_heard_repeats";
        QTest::newRow("both kinds") << QStringList{"ALTER TABLE contact_messages DROP COLUMN snr",
                                                   "DROP TABLE channel_messages_read_state"}
                                    << "added column contact_messages.snr, created table channel_messages_read_state";
    }
    void aCurrentFileGetsWhatItsStepsMake()
    {
        QFETCH(QStringList, statements);
        QFETCH(QString, repair);
        writeCurrentFile(path);
        {
            // The inner scope closes this connection before `Database` opens the same file.
            SqliteConnection c(path);
            for (const QString &statement : std::as_const(statements))
                c.execute(statement);
            // Dropping a column or table leaves the version number alone. The file still claims to
            // be current, so the missing parts have to be noticed by something other than an
            // upgrade from an older version.
            QCOMPARE(c.userVersion(), 21);
        }
        Database db(keyHex);
        await(db.waitUntilReady());
        QVERIFY(db.isWritable());
        QCOMPARE(logLinesWith(QStringLiteral("[Database] repaired the file: ") + repair).size(), 1);
        // Everything it held is there as it was, and every statement of the application runs.
        const QList<Contact> contacts = await(db.getContacts());
        QCOMPARE(contacts.size(), 2);
        QCOMPARE(contacts.first().advName, contact('\x11').advName);
        QCOMPARE(await(db.select(db.contactMessages())).size(), 400);
        await(db.renameContact(QStringLiteral("Local"), contact('\x11').publicKey));
        // The value returned here identifies the message for the repeat recorded next, so the
        // insert has to come first.
        const qint64 message = await(db.insertOutgoingChannelMessage(QByteArray(32, 'o'), QByteArray(16, 's'), 1, "hi"));
        await(db.recordOwnChannelMessageRepeat(message, QByteArray("\x01", 1), 2.5));
        await(db.updateChannelMessagesReadState(QByteArray(16, 's')));
        // A missing part that a step can make counts as a repair and not as damage, so no copy is
        // kept.
        QVERIFY(db.damagedCopyPath().isEmpty());
        await(db.close());
        QVERIFY(!QFile::exists(path + ".damaged"));

        // Repaired once: the next opening finds nothing missing.
        MemoryLogger::clear();
        Database again(keyHex);
        await(again.waitUntilReady());
        QVERIFY(logLinesWith(QStringLiteral("repaired")).isEmpty());
        await(again.close());
    }

    void aSecondDamagedFileKeepsTheEarlierCopy()
    {
        // The two damaged contents differ in their text, so the comparisons below can tell which
        // copy holds which file.
        const QByteArray first = QByteArray("first damage ").repeated(600);
        QVERIFY(writeFileContents(path, first));
        await(DatabaseManager::setCurrentDatabase(keyHex));
        // Holding this pointer keeps the old object alive across the replacement. That makes the
        // later `fresh != damaged` a comparison of two living objects, not of an address that
        // might have been used again.
        const std::shared_ptr<Database> damaged = DatabaseManager::database();
        QVERIFY_THROWS_EXCEPTION(DatabaseUnwritableError, await(damaged->waitUntilReady()));
        QTRY_VERIFY(!damaged->isWritable());

        // A new file for the same radio: the damaged one goes aside, its bytes stay in its copy.
        int announced = 0;
        // `scope` is the context of the connection and is declared after `announced`, so it is
        // destroyed first. The lambda can then never run with a counter that is gone.
        QObject scope;
        connect(&DatabaseManager::instance(), &DatabaseManager::databaseChangedStream, &scope, [&] { ++announced; });
        await(DatabaseManager::replaceDamagedDatabase(damaged));
        const std::shared_ptr<Database> fresh = DatabaseManager::database();
        QVERIFY(fresh != damaged);
        QCOMPARE(fresh->name(), keyHex);
        // The signal may arrive after the replacement has finished, so the check waits for it
        // while events are processed.
        QTRY_COMPARE(announced, 1);
        await(fresh->upsertContact(contact('\x11')));
        QCOMPARE(await(fresh->getContacts()).size(), 1);
        QCOMPARE(fileContents(path + ".damaged"), first);
        // The manager has to let go of the file before its bytes are overwritten below.
        await(DatabaseManager::shutdown());

        // That file is damaged in its turn, with a journal beside it that SQLite leaves alone.
        const QByteArray second = QByteArray("second damage ").repeated(600);
        // SQLite does not take a journal whose first byte is zero as hot, so it neither rolls it
        // back nor deletes it. The rest is filler, which makes 681 bytes in total.
        const QByteArray journal = QByteArray(1, '\0') + QByteArray("not a hot journal").repeated(40);
        QVERIFY(writeFileContents(path, second));
        QVERIFY(writeFileContents(path + "-journal", journal));
        // The name ".damaged" already belongs to the first file, so this one gets "-2". The second
        // pass must report that same name again, and the missing ".damaged-3" confirms that no
        // further copy was made.
        for (int opening = 0; opening < 2; ++opening) {
            // Met twice (the next start finds it again): one copy of it.
            Database db(keyHex);
            QVERIFY_THROWS_EXCEPTION(DatabaseUnwritableError, await(db.waitUntilReady()));
            QTRY_COMPARE(db.damagedCopyPath(), path + ".damaged-2");
            await(db.close());
        }
        QCOMPARE(fileContents(path + ".damaged"), first);
        QCOMPARE(fileContents(path + ".damaged-2"), second);
        // The journal's copy is named after the database copy with "-journal" added, which is
        // where SQLite looks for the journal of a file. The pair thus stays together.
        QCOMPARE(fileContents(path + ".damaged-2-journal"), journal);
        QCOMPARE(modeOf(path + ".damaged-2-journal"), mode_t(0600));
        QVERIFY(OwnFiles::holds(path + ".damaged-2-journal"));
        QVERIFY(!QFile::exists(path + ".damaged-3"));
        QCOMPARE(fileContents(path), second);
        QCOMPARE(fileContents(path + "-journal"), journal);
    }

    // `%1` stands for the folder, whose path is known only when the test runs.
    void aReadOnlyFileOrFolderIsNamedAndNeverWritten_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("cause");
        QTest::newRow("opened read-only, as a read-only file opens") << "opening" << "the file is read-only";
        QTest::newRow("a read-only file") << "file" << "the file is read-only";
        QTest::newRow("a read-only folder") << "folder" << "the folder %1 is read-only";
    }
    void aReadOnlyFileOrFolderIsNamedAndNeverWritten()
    {
        QFETCH(QString, how);
        QFETCH(QString, cause);
        // Permission bits do not hold root back, so those rows would prove nothing. The "opening"
        // row uses the switch instead and runs for any user.
        if (how != QLatin1String("opening") && geteuid() == 0)
            QSKIP("root writes a read-only file or folder: the row holds only for other users");
        writeCurrentFile(path);
        const QString folder = QFileInfo(path).absolutePath();
        // Set up before any permission is taken away, so a check that fails and returns early
        // still leaves a folder that can be cleaned up. `db` is declared later and is therefore
        // destroyed while the file is still read-only.
        const auto writableAgain = qScopeGuard([&] {
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        });
        // The folder keeps its execute bit, without which the file inside could not be reached at
        // all. What it loses is the right to create files, and SQLite needs to create a journal
        // there before it writes.
        if (how == QLatin1String("opening"))
            Database::setReadOnlyOpenings(true);
        else if (how == QLatin1String("file"))
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
        else
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const QByteArray before = fileContents(path);
        Database db(keyHex);
        QSignalSpy stopped(&db, &Database::writesStopped);
        // A current file is read as it is: its lists and history show.
        await(db.waitUntilReady());
        QCOMPARE(await(db.getContacts()).size(), 2);
        QCOMPARE(await(db.select(db.contactMessages())).size(), 400);
        try {
            await(db.upsertContact(contact('\x33')));
            QFAIL("a read-only file was written");
        } catch (const DatabaseUnwritableError &e) {
            QVERIFY(!e.isDamaged());
            // `replace` changes the string it is called on, so it works on a copy of `cause`. A
            // cause without `%1` comes through unchanged.
            QCOMPARE(e.cause(), QString(cause).replace(QStringLiteral("%1"), folder));
        }
        QCOMPARE(stopped.count(), 1);
        QVERIFY(!db.isWritable());
        QVERIFY(db.damagedCopyPath().isEmpty());
        QCOMPARE(await(db.getContacts()).size(), 2);
        await(db.close());
        QCOMPARE(fileContents(path), before);
        QVERIFY(!QFile::exists(path + ".damaged"));
        QVERIFY(!QFile::exists(path + "-journal"));
    }

    // A file that cannot be written and needs a write before it can be read (an upgrade, a repair, a
    // journal's rollback) is not opened, and damage found in it asks for nothing that could not be written.
    void aReadOnlyFileThatNeedsAWriteFirstIsNotOpened_data()
    {
        // `how` is either a keyword the test knows or, failing that, an SQL statement it runs as
        // it stands. An empty `logged` means that no particular log line is asked for.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QString>("logged");
        QTest::newRow("an older version") << "version 20" << false << "the file of version 20 waits";
        QTest::newRow("a newer version") << "version 22" << false << "the file of version 22 waits";
        QTest::newRow("a column an add step adds is missing") << "ALTER TABLE contacts DROP COLUMN custom_name" << false
                                                              << "the file's repair waits";
        QTest::newRow("a hot journal beside it") << "hot journal" << false << "the journal beside the file waits";
        QTest::newRow("4 KiB overwritten in the middle") << "middle" << true << "";
        QTest::newRow("a column no step adds is missing") << "ALTER TABLE contact_messages DROP COLUMN text" << true
                                                          << "";
        QTest::newRow("damaged in a read-only folder") << "middle, read-only folder" << true << "";
    }
    void aReadOnlyFileThatNeedsAWriteFirstIsNotOpened()
    {
        QFETCH(QString, how);
        QFETCH(bool, damaged);
        QFETCH(QString, logged);
        // The last row's text is read from both ends: its beginning chooses the damage and its
        // ending chooses the read-only folder over the switch.
        const bool folderReadOnly = how.endsWith(QLatin1String("read-only folder"));
        if (folderReadOnly && geteuid() == 0)
            QSKIP("root writes a read-only folder: the row holds only for other users");
        const QByteArray written = writeCurrentFile(path);
        // Stays empty except in the hot journal row, so the final comparison expects no journal
        // bytes in the others.
        QByteArray journal;
        if (how.startsWith(QLatin1String("version "))) {
            // "version " is 8 characters long, so "version 20" yields 20. Only the number changes;
            // the tables stay those of the current version.
            SqliteConnection(path).setUserVersion(how.mid(8).toInt());
        } else if (how == QLatin1String("hot journal")) {
            // As a write cut short by the end of its process leaves the pair: a small cache spills the
            // changed pages into the file, once the journal that takes them back is synced.
            SqliteConnection writer(path);
            // With room for only two pages, the update of 400 messages cannot stay in memory, and
            // changed pages reach the file before any commit.
            writer.execute(QStringLiteral("PRAGMA cache_size = 2"));
            writer.execute(QStringLiteral("BEGIN IMMEDIATE"));
            writer.execute(QStringLiteral("UPDATE contact_messages SET text = 'cut short'"));
            // File and journal have to be captured while the transaction is open. The rollback
            // then ends it properly, and only afterwards is the captured pair written back; in the
            // other order the rollback would undo the half-written state.
            const QByteArray cutShort = fileContents(path);
            journal = fileContents(path + "-journal");
            writer.execute(QStringLiteral("ROLLBACK"));
            // A first byte other than zero is what lets SQLite treat the journal as hot. The next
            // check proves that pages really spilled, since otherwise there would be nothing to
            // roll back.
            QVERIFY(!journal.isEmpty() && journal.at(0) != 0);
            QVERIFY(cutShort != written);
            QVERIFY(writeFileContents(path, cutShort));
            QVERIFY(writeFileContents(path + "-journal", journal));
        } else if (how.startsWith(QLatin1String("middle"))) {
            damagePage(path, written.size() / 4096 / 2, false);
        } else {
            SqliteConnection(path).execute(how);
        }
        const QString folder = QFileInfo(path).absolutePath();
        const auto writableAgain = qScopeGuard(
            [&] { QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); });
        if (folderReadOnly)
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        else
            Database::setReadOnlyOpenings(true);
        const QByteArray before = fileContents(path);
        Database db(keyHex);
        QSignalSpy stopped(&db, &Database::writesStopped);
        try {
            await(db.waitUntilReady());
            QFAIL("a file that needs a write was opened read-only");
        } catch (const DatabaseUnwritableError &e) {
            // Told as read-only, whatever it needs: the way on is to make it writable and start again.
            QVERIFY(!e.isDamaged());
            QCOMPARE(e.cause(), folderReadOnly ? QStringLiteral("the folder %1 is read-only").arg(folder)
                                               : QStringLiteral("the file is read-only"));
        }
        // Reads are refused here as well, unlike for a current read-only file, because this file
        // was never opened for use.
        QVERIFY_THROWS_EXCEPTION(DatabaseUnwritableError, await(db.getContacts()));
        QCOMPARE(stopped.count(), 1);
        QVERIFY(!db.writeFailure()->isDamaged());
        if (!logged.isEmpty())
            QCOMPARE(logLinesWith(QStringLiteral("[Database] ") + logged).size(), 1);
        QVERIFY(logLinesWith(QStringLiteral("MigrationStrategy")).isEmpty());
        QVERIFY(logLinesWith(QStringLiteral("repaired")).isEmpty());
        await(db.close());
        QCOMPARE(fileContents(path), before);
        // The journal must survive byte for byte: rolling it back or deleting it would already be
        // a write.
        QCOMPARE(fileContents(path + "-journal"), journal);
        QVERIFY(!QFile::exists(path + ".v22"));
        // A damaged file's bytes are kept where its folder takes them.
        QCOMPARE(QFile::exists(path + ".damaged"), damaged && !folderReadOnly);
        if (damaged && !folderReadOnly)
            QCOMPARE(fileContents(path + ".damaged"), before);
    }

    // Damage a read meets in a file opened read-only keeps its bytes, and the file stays a read-only one.
    void damageAReadMeetsInAReadOnlyFileKeepsItsBytes()
    {
        const QByteArray written = writeCurrentFile(path);
        Database::setReadOnlyOpenings(true);
        Database db(keyHex);
        QSignalSpy stopped(&db, &Database::writesStopped);
        QCOMPARE(await(db.getContacts()).size(), 2);
        // The signal has already fired although no write was tried: opening a file read-only
        // announces the stop by itself.
        QCOMPARE(stopped.count(), 1);
        damagePage(path, written.size() / 4096 - 2, true);
        const QByteArray damaged = fileContents(path);
        QVERIFY_THROWS_EXCEPTION(DatabaseUnwritableError, await(db.select(db.contactMessages())));
        // The copy may appear a little after the exception, so the check waits for it.
        QTRY_VERIFY(QFile::exists(path + ".damaged"));
        QCOMPARE(stopped.count(), 1);
        // The read threw because of the damage, but the stored failure remains the read-only one
        // from the opening, and no second signal is sent.
        QVERIFY(!db.writeFailure()->isDamaged());
        await(db.close());
        QCOMPARE(fileContents(path), damaged);
        QCOMPARE(fileContents(path + ".damaged"), damaged);
    }

    void theFilesAreTheOwnersOnly()
    {
        // Under this mask a new file would normally get 0644, so a result of 0600 cannot come from
        // the environment. The mask belongs to the whole process and is therefore restored.
        const mode_t previous = ::umask(022);
        const auto restore = qScopeGuard([previous] { ::umask(previous); });
        {
            // A new file, and its journal while a transaction writes.
            Database db(keyHex);
            const QString journal = path + "-journal";
            // The journal's mode has to be read inside the transaction and after the insert, since
            // SQLite creates the journal for the first change and normally removes it at the
            // commit. If it were missing, `modeOf` would give 0 and the comparison below would
            // fail.
            const int journalMode = await(db.transaction([journal, table = db.contacts()](SqliteConnection &c) {
                Sql::insert(c, table, ContactsCompanion::insert(QByteArray(32, 'k'), 1, 0, -1, QByteArray(), "A", 1, 0, 0, 1));
                return int(modeOf(journal));
            }));
            QCOMPARE(journalMode, 0600);
            QCOMPARE(modeOf(path), mode_t(0600));
            await(db.close());
        }
        // A file an older version made readable by everyone is the owner's after its opening.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        Database db(keyHex);
        // The mode is checked only after the opening has finished, because it is the opening that
        // takes the group's and others' read rights away.
        await(db.waitUntilReady());
        QCOMPARE(modeOf(path), mode_t(0600));
        await(db.close());
    }
};

// Runs the tests with an event loop but without a GUI. The include below brings in the meta-object
// code that `Q_OBJECT` needs when a class is declared in a .cpp file.
QTEST_GUILESS_MAIN(DatabaseFilesTest)
#include "tst_database_files.moc"
