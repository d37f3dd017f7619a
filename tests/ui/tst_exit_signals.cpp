// The ending signals, on real processes: the application itself, and a small program on the same
// start-up with a fake radio in it (ending_app.cpp) for the messages a signal must not lose.

#include "store/database/sqlite_connection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {
constexpr int startBound = 60000;

// One run of a program under a home of the test's own; its output lines are gathered as they come.
class Run
{
public:
    Run(const QString &program, const QString &home, const QStringList &arguments = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        QDir().mkpath(home + QStringLiteral("/runtime"));
        QFile::setPermissions(home + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                                     | QFileDevice::ExeOwner);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString());
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
    }
    ~Run()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(startBound);
        }
    }

    // Waits for a line of the helper's own on standard output, or for a log line ending so ("[App] ...").
    bool waitFor(const QString &line, int bound = startBound)
    {
        QElapsedTimer timer;
        timer.start();
        while (!seen(line)) {
            if (process.state() == QProcess::NotRunning || timer.elapsed() > bound)
                return false;
            process.waitForReadyRead(100);
            read();
        }
        return true;
    }
    bool seen(const QString &line)
    {
        read();
        if (!line.startsWith(QLatin1Char('[')))
            return out.split(QLatin1Char('\n')).contains(line);
        const QStringList logged = err.split(QLatin1Char('\n'));
        return std::any_of(logged.cbegin(), logged.cend(), [&line](const QString &l) { return l.endsWith(line); });
    }
    void say(const QByteArray &line) { process.write(line + '\n'); }
    bool endsBy(int signal)
    {
        ::kill(pid_t(process.processId()), signal);
        const bool ended = process.waitForFinished(startBound);
        read();
        return ended;
    }
    QString log()
    {
        read();
        return out + QStringLiteral("\n--- stderr ---\n") + err;
    }

    QProcess process;

private:
    void read()
    {
        out += QString::fromUtf8(process.readAllStandardOutput());
        err += QString::fromUtf8(process.readAllStandardError());
    }
    QString out;
    QString err;
};

QString identityIn(Run &run)
{
    const QString all = run.log();
    const int at = all.indexOf(QStringLiteral("identity "));
    return at < 0 ? QString() : all.mid(at + 9, 64);
}

// The database file of the radio a run has said it is connected to.
QString databaseOf(Run &run, const QTemporaryDir &home)
{
    return home.path() + QStringLiteral("/Documents/quorvane_") + identityIn(run) + QStringLiteral(".sqlite");
}

// The direct message rows of a database file ("text|status|error"), read by a connection of the test's own.
QStringList messageRows(const QString &path)
{
    QStringList rows;
    SqliteConnection reader(path);
    for (const SqlRow &row : reader.query(QStringLiteral(
             "SELECT text, COALESCE(status, '-'), COALESCE(error, '-') FROM contact_messages ORDER BY id"))) {
        QStringList values;
        for (qsizetype i = 0; i < row.size(); ++i)
            values.append(std::get<QString>(row.at(i)));
        rows.append(values.join(QLatin1Char('|')));
    }
    return rows;
}
} // namespace

class TestExitSignals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void eachEndingSignalEndsTheApplicationAsClosingItsWindowDoes_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("name");
        QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM";
        QTest::newRow("SIGINT") << int(SIGINT) << "SIGINT";
        QTest::newRow("SIGHUP") << int(SIGHUP) << "SIGHUP";
    }
    void eachEndingSignalEndsTheApplicationAsClosingItsWindowDoes()
    {
        QFETCH(int, signal);
        QFETCH(QString, name);
        QTemporaryDir home;
        Run app(QStringLiteral(QUORVANE_APP), home.path());
        QVERIFY2(app.waitFor(QStringLiteral("[App] started")), qPrintable(app.log()));

        QVERIFY2(app.endsBy(signal), qPrintable(app.log()));
        QCOMPARE(app.process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(app.process.exitCode(), 0);
        QVERIFY2(app.seen(QStringLiteral("[App] ") + name + QStringLiteral(": the application ends")), qPrintable(app.log()));
        // It took its instance lock down on the way: the next start runs at once.
        Run next(QStringLiteral(QUORVANE_APP), home.path());
        QVERIFY2(next.waitFor(QStringLiteral("[App] started")), qPrintable(next.log()));
        QVERIFY(next.endsBy(SIGTERM));
    }

    // A received message and an own text the application sent while its file was held: SIGTERM ends
    // the process while the text's attempts run, and the next start stores both, once, from the
    // journal: the text failed, or delivered when its confirmation came during the hold.
    void keptMessagesOutliveSigtermAndAreStoredOnceAtTheNextStart_data()
    {
        QTest::addColumn<QByteArray>("send");
        QTest::addColumn<QString>("sentRow");
        QTest::newRow("an own text never confirmed") << QByteArray("sent") << "sent before the end|failed|timeout";
        QTest::newRow("an own text confirmed during the hold") << QByteArray("sent confirmed") << "sent before the end|delivered|-";
    }
    void keptMessagesOutliveSigtermAndAreStoredOnceAtTheNextStart()
    {
        QFETCH(QByteArray, send);
        QFETCH(QString, sentRow);
        QTemporaryDir home;
        QString databasePath;
        {
            Run first(QStringLiteral(QUORVANE_ENDING_APP), home.path(), {QStringLiteral("--radio")});
            QVERIFY2(first.waitFor(QStringLiteral("ready")), qPrintable(first.log()));
            databasePath = databaseOf(first, home);
            QVERIFY2(QFile::exists(databasePath), qPrintable(databasePath));

            SqliteConnection holder(databasePath);
            holder.execute(QStringLiteral("BEGIN EXCLUSIVE"));
            first.say("message");
            QVERIFY2(first.waitFor(QStringLiteral("kept 1 unsaved 0")), qPrintable(first.log()));
            first.say(send);
            QVERIFY2(first.waitFor(QStringLiteral("kept 2 unsaved 0")), qPrintable(first.log()));
            if (send.endsWith("confirmed"))
                QVERIFY2(first.waitFor(QStringLiteral("confirmed")), qPrintable(first.log()));
            QVERIFY2(first.endsBy(SIGTERM), qPrintable(first.log()));
            QCOMPARE(first.process.exitCode(), 0);
            QVERIFY2(first.seen(QStringLiteral("[App] SIGTERM: the application ends")), qPrintable(first.log()));
            holder.execute(QStringLiteral("ROLLBACK"));
            QCOMPARE(messageRows(databasePath), QStringList());
        }

        Run second(QStringLiteral(QUORVANE_ENDING_APP), home.path());
        QVERIFY2(second.waitFor(QStringLiteral("kept 0 unsaved 0")), qPrintable(second.log()));
        const QStringList stored{QStringLiteral("received before the end|received|-"), sentRow};
        QCOMPARE(messageRows(databasePath), stored);
        const QString data = home.path() + QStringLiteral("/.local/share/quorvane/quorvane");
        QVERIFY2(QDir(data).entryList({QStringLiteral("kept_messages_*")}, QDir::Files).isEmpty(), qPrintable(data));
        QVERIFY(second.endsBy(SIGTERM));

        // And only once: a third start has nothing to add.
        Run third(QStringLiteral(QUORVANE_ENDING_APP), home.path());
        QVERIFY2(third.waitFor(QStringLiteral("ready")), qPrintable(third.log()));
        QCOMPARE(messageRows(databasePath), stored);
        QVERIFY(third.endsBy(SIGTERM));
    }

    // The signal comes while the message's first store still waits on the held file, before anything
    // has kept it: it is in the journal all the same, and the next start stores it once.
    void aMessageWhoseStoreStillWaitsOutlivesSigterm_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("stored");
        QTest::newRow("received") << QByteArray("message") << QStringLiteral("received before the end|received|-");
        QTest::newRow("sent") << QByteArray("sent") << QStringLiteral("sent before the end|failed|timeout");
    }
    void aMessageWhoseStoreStillWaitsOutlivesSigterm()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, stored);
        QTemporaryDir home;
        QString databasePath;
        {
            Run first(QStringLiteral(QUORVANE_ENDING_APP), home.path(), {QStringLiteral("--radio")});
            QVERIFY2(first.waitFor(QStringLiteral("ready")), qPrintable(first.log()));
            databasePath = databaseOf(first, home);
            SqliteConnection holder(databasePath);
            holder.execute(QStringLiteral("BEGIN EXCLUSIVE"));
            first.say(line);
            QVERIFY2(first.waitFor(QStringLiteral("[Database] the file is held by another connection; waiting")),
                     qPrintable(first.log()));
            QVERIFY2(first.endsBy(SIGTERM), qPrintable(first.log()));
            QCOMPARE(first.process.exitCode(), 0);
            QVERIFY2(!first.log().contains(QStringLiteral("[App] lost: ")), qPrintable(first.log()));
            holder.execute(QStringLiteral("ROLLBACK"));
        }
        Run second(QStringLiteral(QUORVANE_ENDING_APP), home.path());
        QVERIFY2(second.waitFor(QStringLiteral("kept 0 unsaved 0")), qPrintable(second.log()));
        QCOMPARE(messageRows(databasePath), QStringList{stored});
        QVERIFY(second.endsBy(SIGTERM));
    }

    // Neither the held file nor the journal (its folder is a file now) takes the message: the
    // signal still ends the process, and the log says what is lost.
    void aSignalLogsTheKeptMessagesNoJournalTook()
    {
        QTemporaryDir home;
        Run app(QStringLiteral(QUORVANE_ENDING_APP), home.path(), {QStringLiteral("--radio")});
        QVERIFY2(app.waitFor(QStringLiteral("ready")), qPrintable(app.log()));
        const QString databasePath = databaseOf(app, home);
        const QString data = home.path() + QStringLiteral("/.local/share/quorvane/quorvane");
        QVERIFY(QDir(data).removeRecursively());
        QVERIFY(QDir().mkpath(QFileInfo(data).absolutePath()));
        QFile blocker(data);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        SqliteConnection holder(databasePath);
        holder.execute(QStringLiteral("BEGIN EXCLUSIVE"));
        app.say("message");
        QVERIFY2(app.waitFor(QStringLiteral("kept 1 unsaved 1")), qPrintable(app.log()));
        QVERIFY2(app.endsBy(SIGTERM), qPrintable(app.log()));
        QCOMPARE(app.process.exitCode(), 0);
        QVERIFY2(app.seen(QStringLiteral("[App] SIGTERM: the application ends; 1 kept messages were not saved and are lost")),
                 qPrintable(app.log()));
        const QString log = app.log();
        const qsizetype lost = log.indexOf(QStringLiteral("[App] lost: "));
        QVERIFY2(lost > 0 && log.indexOf(QStringLiteral("received before the end"), lost) > lost, qPrintable(log));
    }
};

QTEST_GUILESS_MAIN(TestExitSignals)
#include "tst_exit_signals.moc"
