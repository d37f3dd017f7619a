/*
 * Checks which starts of the application shut one another out through a lock file, and what a
 * start does with a lock that cannot be made or was left behind. tryLock() answers whether the
 * start may go on, and holds() whether this object has the lock; they differ where no lock can be
 * made, and then failure() names the place. The lock's folder comes from the environment by way of
 * Database::directory(), or from the constructor's argument. Child processes made with fork()
 * supply the process ids of owners that have really ended.
 */
#include "services/utils/instance_lock.h"
#include "store/database/database.h"
#include "test_base.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSysInfo>

#include <ctime>

#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

class InstanceLockTest : public TestBase
{
    Q_OBJECT

    QByteArray m_runtime;
    // qgetenv() gives an empty array for an unset variable as well as for an empty one, so this
    // flag is what lets tearDown() restore the right one of the two states.
    bool m_hadRuntime = false;

    void setUp() override
    {
        m_hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        m_runtime = qgetenv("XDG_RUNTIME_DIR");
    }
    void tearDown() override
    {
        if (m_hadRuntime)
            qputenv("XDG_RUNTIME_DIR", m_runtime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

    QString inHome(const QString &relative) const { return QDir(homePath()).filePath(relative); }

    /** A configuration folder whose user directories name `documents` as the documents folder. */
    QString configNaming(const QString &config, const QString &documents) const
    {
        const QString folder = inHome(config);
        QDir().mkpath(folder);
        QFile dirs(QDir(folder).filePath(QStringLiteral("user-dirs.dirs")));
        // Qt looks up the documents folder in this file of the configuration folder, so a row can
        // move the database files, or keep them in place under another home, by writing one line.
        if (dirs.open(QIODevice::WriteOnly))
            dirs.write("XDG_DOCUMENTS_DIR=\"" + inHome(documents).toUtf8() + "\"\n");
        return folder;
    }

private Q_SLOTS:
    void theLockIsAHiddenFileBesideTheDatabaseFiles()
    {
        // The runtime folder is pointed away from the database folder, so a lock made there would
        // fail the path comparison below.
        qputenv("XDG_RUNTIME_DIR", inHome(QStringLiteral(".cache")).toUtf8());
        InstanceLock lock;
        QVERIFY(lock.tryLock());
        QVERIFY(lock.holds());
        QCOMPARE(lock.path(), QDir(Database::directory()).filePath(QStringLiteral(".quorvane.lock")));
        QVERIFY(QFile::exists(lock.path()));
    }

    void startsThatWouldOpenTheSameFilesExcludeEachOther_data()
    {
        // The second start's environment; the first has HOME, its .config and a runtime folder.
        QTest::addColumn<QString>("runtime");    // relative to HOME; "-" unset
        QTest::addColumn<QString>("home");       // relative to HOME; "" the same
        QTest::addColumn<QString>("config");     // relative to HOME; "" the first's
        QTest::addColumn<QString>("documents");  // what its user directories name; "" none
        QTest::addColumn<bool>("excluded");
        QTest::newRow("a shell without a runtime folder") << "-" << "" << "" << "" << true;
        QTest::newRow("another runtime folder") << "run2" << "" << "" << "" << true;
        // HOME moves to "other", but its configuration names Documents under the first home,
        // because inHome() keeps resolving against that one. The database folder is therefore
        // unchanged and the second start must be refused.
        QTest::newRow("another home naming the same documents") << "-" << "other" << "other/.config" << "Documents" << true;
        QTest::newRow("another configuration folder, the same home") << "run" << "" << "elsewhere" << "" << true;
        QTest::newRow("another documents folder: other files") << "run" << "" << "moved" << "Papers" << false;
    }
    void startsThatWouldOpenTheSameFilesExcludeEachOther()
    {
        QFETCH(QString, runtime);
        QFETCH(QString, home);
        QFETCH(QString, config);
        QFETCH(QString, documents);
        QFETCH(bool, excluded);
        for (const QString &dir : {QStringLiteral("run"), QStringLiteral("run2"), QStringLiteral("other"), QStringLiteral("elsewhere")})
            QVERIFY(QDir().mkpath(inHome(dir)));
        qputenv("XDG_RUNTIME_DIR", inHome(QStringLiteral("run")).toUtf8());
        InstanceLock first;
        QVERIFY(first.tryLock());
        QVERIFY(first.holds());

        // The first lock stays held while the environment changes. Both locks belong to this
        // process, so the exclusion has to work between two objects and not just between two
        // processes.
        if (runtime == QLatin1String("-"))
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", inHome(runtime).toUtf8());
        if (!home.isEmpty())
            qputenv("HOME", inHome(home).toUtf8());
        if (!config.isEmpty())
            qputenv("XDG_CONFIG_HOME", (documents.isEmpty() ? inHome(config) : configNaming(config, documents)).toUtf8());
        // Shows first that the row's environment leads to the shared folder, or away from it.
        // Without this a refused or granted second lock could have another cause than the one the
        // row describes.
        QCOMPARE(Database::directory() == QDir(homePath()).filePath(QStringLiteral("Documents")), excluded);
        InstanceLock second;
        QCOMPARE(second.tryLock(), !excluded);
        QCOMPARE(second.holds(), !excluded);
    }

    void aLockThatCannotBeMadeIsNoOtherInstance_data()
    {
        QTest::addColumn<bool>("readOnlyFolder");   // else the folder's parent is a file
        QTest::newRow("a file stands where the folder would be") << false;
        QTest::newRow("a read-only folder") << true;
    }
    void aLockThatCannotBeMadeIsNoOtherInstance()
    {
        QFETCH(bool, readOnlyFolder);
        if (readOnlyFolder && geteuid() == 0)
            QSKIP("root writes into a read-only folder: the row holds only for other users");
        QString folder = inHome(QStringLiteral("locked"));
        // Set up before the permissions are taken away, so the folder becomes writable again even
        // when a failed check returns early. The lambda holds its own copy of the path, which the
        // "/Documents" appended further down does not change.
        const auto writableAgain = qScopeGuard([folder] {
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        if (readOnlyFolder) {
            QVERIFY(QDir().mkpath(folder));
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        } else {
            QFile file(folder);
            // A plain file named "locked" stands where a parent folder is needed, so
            // locked/Documents cannot be created. Unlike missing write permission, this stops root
            // too.
            QVERIFY(file.open(QIODevice::WriteOnly));
            folder += QStringLiteral("/Documents");
        }
        InstanceLock lock(folder);
        // A failure to make the lock is no proof of another instance, so the start goes on without
        // holding anything.
        QVERIFY(lock.tryLock());
        QVERIFY(!lock.holds());
        QVERIFY2(lock.failure().contains(folder), qPrintable(lock.failure()));
    }

    void oneHolderAtATime()
    {
        const QString dir = homePath();
        // Kept by pointer so that reset() can destroy it in mid-test: its destruction releases the
        // lock, and the same second object that was refused before can then take it.
        auto first = std::make_unique<InstanceLock>(dir);
        QVERIFY(first->tryLock());
        InstanceLock second(dir);
        QVERIFY(!second.tryLock());
        first.reset();
        QVERIFY(second.tryLock());
    }

    void aLockLeftByAnEndedProcessIsTakenOver()
    {
        const QString dir = homePath();
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // Takes the lock and ends without letting it go, as a killed instance does.
            InstanceLock held(dir);
            // _exit() runs no destructors, so the lock file stays behind. The exit status carries
            // the result to the parent, since a failed check inside the child would not be seen
            // there.
            _exit(held.tryLock() ? 0 : 1);
        }
        int status = 0;
        // The child must be waited for before the next try: until then it remains as a zombie,
        // whose process id still counts as existing.
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        InstanceLock next(dir);
        // If the file were gone, the next line would take a fresh lock and prove nothing about
        // taking one over.
        QVERIFY(QFile::exists(next.path()));
        QVERIFY(next.tryLock());
    }

    void aStaleLockDoesNotStopAStartAndALiveOneDoes_data()
    {
        // What the lock file holds: "@live" this process's lock, "@ended" a lock of an ended process,
        // "@folder" a folder in its place (a lock that cannot be removed, even by root); else the text.
        QTest::addColumn<QByteArray>("held");
        QTest::addColumn<int>("ageSeconds");
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::addColumn<bool>("starts");
        QTest::addColumn<bool>("locked");   // the start holds the lock
        // Contents that name no process are judged by age: at 60 seconds they are taken over,
        // while an empty file of age 0 stops the start.
        QTest::newRow("other text, a minute old") << QByteArray("notes saved over the lock\n") << 60 << false << true << true;
        QTest::newRow("an empty file, a minute old") << QByteArray() << 60 << false << true << true;
        QTest::newRow("an empty file just made: perhaps a lock being written") << QByteArray() << 0 << false << false << false;
        // A negative number passed to kill() addresses a process group, so -4 must count as no
        // owner rather than be looked up.
        QTest::newRow("a negative process id, a minute old") << QByteArray("-4\nquorvane\n") << 60 << false << true << true;
        // Age alone does not make a lock stale. An hour-old lock still stops the start when its
        // owner lives, or when it names another host, whose processes cannot be looked up from
        // here.
        QTest::newRow("a live process's lock, an hour old") << QByteArray("@live") << 3600 << false << false << false;
        QTest::newRow("another host's lock, an hour old") << QByteArray("1\nquorvane\nanother-host.invalid\n") << 3600 << false
                                                          << false << false;
        QTest::newRow("an ended process's lock") << QByteArray("@ended") << 0 << false << true << true;
        // Here starts and locked part ways: the lock is known to be stale but cannot be replaced,
        // so the start goes on without holding it. A live owner's lock stops the start even in a
        // read-only folder.
        QTest::newRow("a stale lock that cannot be removed") << QByteArray("@folder") << 60 << false << true << false;
        QTest::newRow("other text in a read-only folder") << QByteArray("notes") << 60 << true << true << false;
        QTest::newRow("an ended process's lock in a read-only folder") << QByteArray("@ended") << 0 << true << true << false;
        QTest::newRow("a live process's lock in a read-only folder") << QByteArray("@live") << 0 << true << false << false;
    }
    void aStaleLockDoesNotStopAStartAndALiveOneDoes()
    {
        QFETCH(QByteArray, held);
        QFETCH(int, ageSeconds);
        QFETCH(bool, readOnlyFolder);
        QFETCH(bool, starts);
        QFETCH(bool, locked);
        if (readOnlyFolder && geteuid() == 0)
            QSKIP("root removes files from a read-only folder: the row holds only for other users");
        const QString dir = inHome(QStringLiteral("Documents"));
        QVERIFY(QDir().mkpath(dir));
        const QString path = QDir(dir).filePath(QStringLiteral(".quorvane.lock"));
        // The lock text is made of process id, program and host, one to a line. Program and host
        // are this process's own, so that the id is checked against the processes running here.
        const QByteArray program = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8();
        const QByteArray host = QSysInfo::machineHostName().toUtf8();
        if (held == "@ended") {
            const pid_t child = fork();
            QVERIFY(child >= 0);
            if (child == 0)
                _exit(0);
            QCOMPARE(waitpid(child, nullptr, 0), child);
            held = QByteArray::number(child) + '\n' + program + '\n' + host + '\n';
        } else if (held == "@live") {
            held = QByteArray::number(getpid()) + '\n' + program + '\n' + host + '\n';
        }
        if (held == "@folder") {
            QVERIFY(QDir().mkpath(path));
            // A folder cannot be opened through QFile to set its time, so utime() moves its access
            // and modification times back instead.
            const struct utimbuf earlier{::time(nullptr) - ageSeconds, ::time(nullptr) - ageSeconds};
            QCOMPARE(::utime(QFile::encodeName(path).constData(), &earlier), 0);
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(held);
            // Flushed before the time is set: bytes still in the buffer would be written at close
            // and bring the modification time back to now, which would turn a minute-old file into
            // a new one.
            QVERIFY(file.flush());
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-ageSeconds), QFileDevice::FileModificationTime));
        }
        const auto writableAgain = qScopeGuard([dir] {
            QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        if (readOnlyFolder)
            QVERIFY(QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

        InstanceLock lock(dir);
        QCOMPARE(lock.tryLock(), starts);
        QCOMPARE(lock.holds(), locked);
        if (starts && !locked)
            QVERIFY2(lock.failure().contains(path), qPrintable(lock.failure()));
        // A lock taken over is this process's own; one left in place is untouched.
        QFile after(path);
        // getLockInfo() reads the owner from the file without taking the lock. Where the lock was
        // not taken over, the file must still hold byte for byte what was written above.
        if (locked) {
            qint64 pid = 0;
            QString lockHost, lockProgram;
            QVERIFY(QLockFile(path).getLockInfo(&pid, &lockHost, &lockProgram));
            QCOMPARE(pid, qint64(getpid()));
        } else if (held != "@folder") {
            QVERIFY(after.open(QIODevice::ReadOnly));
            QCOMPARE(after.readAll(), held);
        }
    }
};

QTEST_GUILESS_MAIN(InstanceLockTest)
#include "tst_instance_lock.moc"
