#include "services/utils/instance_lock.h"
#include "test_base.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/wait.h>
#include <unistd.h>

class InstanceLockTest : public TestBase
{
    Q_OBJECT

    QByteArray m_runtime;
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

private Q_SLOTS:
    void theLockLivesInTheRuntimeDirectory_data()
    {
        QTest::addColumn<QString>("runtime");   // relative to HOME; "-" unset
        QTest::addColumn<bool>("inRuntime");
        QTest::newRow("runtime directory") << "run" << true;
        QTest::newRow("unset: the cache directory") << "-" << false;
        QTest::newRow("empty: the cache directory") << "" << false;
        QTest::newRow("missing directory: the cache directory") << "gone" << false;
    }
    void theLockLivesInTheRuntimeDirectory()
    {
        QFETCH(QString, runtime);
        QFETCH(bool, inRuntime);
        const QString dir = QDir(homePath()).filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkpath(dir));
        if (runtime == QLatin1String("-"))
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", runtime.isEmpty() ? QByteArray() : QDir(homePath()).filePath(runtime).toUtf8());
        const QString expected = inRuntime ? dir : QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        QCOMPARE(InstanceLock::defaultDirectory(), expected);
        InstanceLock lock;
        QVERIFY(lock.tryLock());
        QCOMPARE(lock.path(), QDir(expected).filePath(QStringLiteral("quorvane.lock")));
        QVERIFY(QFile::exists(lock.path()));
    }

    void oneHolderAtATime()
    {
        const QString dir = homePath();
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
            _exit(held.tryLock() ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        InstanceLock next(dir);
        QVERIFY(QFile::exists(next.path()));
        QVERIFY(next.tryLock());
    }
};

QTEST_GUILESS_MAIN(InstanceLockTest)
#include "tst_instance_lock.moc"
