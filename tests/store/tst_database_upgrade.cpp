/*
 * Writes SQLite files as older or newer schema versions would have left them, opens them through
 * Database and checks what the upgrade to version 21 does to rows, columns, passwords and raw
 * bytes. The table history drives writeFileAtVersion, which stamps the version that the opening
 * later reads. Outcomes are seen from four sides: the typed queries, the lines in MemoryLogger,
 * the questions recorded by FakePrompt and the file on disk. The file is inspected only after the
 * Database has been closed or destroyed, except where a test deliberately holds it with a second
 * connection.
 */
#include "radio/constants.h"
#include "radio/logging/app_logger.h"
#include "store/confirm_prompt.h"
#include "radio/utils/clock.h"
#include "store/database/database.h"
#include "store/database/database_schema.h"
#include "store/database/store_errors.h"
#include "store/own_files.h"
#include "store/secrets/password_cipher.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

#include <QFile>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>

namespace {

// setUp derives the path from this key and the Database objects are built with it, so the file
// written by hand is the one that gets opened.
const QString keyHex = QStringLiteral("aa00000000000000000000000000000000000000000000000000000000000000");

/** A column as some older schema had it: its definition and the version that added it. */
struct OldColumn {
    const char *name;
    const char *definition;
    int addedAt = 0;      // 0: in the table from the start
    // The two numbers form a half-open range: a column is present when addedAt <= version <
    // removedAt. With 0 and 11, channel_idx of channel_messages is there in version 10 and gone in
    // 11. The default 99 lies above the versions used here, so such a column stays.
    int removedAt = 99;   // the version that no longer has it
};
// A table belongs to a file when createdAt is not above the file's version. An empty column list
// means that the table has no recorded changes, and writeFileAtVersion then takes its definition
// from allTables().
struct OldTable {
    const char *name;
    int createdAt;   // 0: in the first schema
    QList<OldColumn> columns;
};

// The columns that contacts and discovered_contacts have in common. The list ends without a comma,
// so the using table adds one before its own further columns.
#define BASE_NODE_COLUMNS                                                                                          \
    {"id", R"("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT)"}, {"public_key", R"("public_key" BLOB NOT NULL UNIQUE)"}, \
        {"type", R"("type" INTEGER NOT NULL)"}, {"flags", R"("flags" INTEGER NOT NULL)"},                            \
        {"out_path_len", R"("out_path_len" INTEGER NOT NULL)"}, {"out_path", R"("out_path" BLOB NOT NULL)"},         \
        {"adv_name", R"("adv_name" TEXT NOT NULL)"}, {"last_advert", R"("last_advert" INTEGER NOT NULL)"},           \
        {"adv_lat", R"("adv_lat" INTEGER NOT NULL)"}, {"adv_lon", R"("adv_lon" INTEGER NOT NULL)"},                  \
        {"last_mod", R"("last_mod" INTEGER NOT NULL)"}

// The schema history, written out independently of the code under test.
const QList<OldTable> history{
    {"contacts", 3,
     {BASE_NODE_COLUMNS,
      {"repeater_admin_password", R"("repeater_admin_password" TEXT NULL)", 4},
      {"room_password", R"("room_password" TEXT NULL)", 5},
      {"last_message_sent_or_received_at", R"("last_message_sent_or_received_at" INTEGER NULL)", 8},
      {"custom_name", R"("custom_name" TEXT NULL)", 19},
      {"draft_message_text", R"("draft_message_text" TEXT NULL)", 21}}},
    {"discovered_contacts", 13, {BASE_NODE_COLUMNS, {"advert_path", R"("advert_path" BLOB NULL)", 18}}},
    {"contact_messages", 0,
     {{"id", R"("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT)"},
      {"status", R"("status" TEXT NOT NULL)"}, {"to", R"("to" TEXT NOT NULL)"}, {"from", R"("from" TEXT NOT NULL)"},
      {"path_len", R"("path_len" INTEGER NULL)"}, {"txt_type", R"("txt_type" INTEGER NOT NULL)"},
      {"sender_timestamp", R"("sender_timestamp" INTEGER NOT NULL)"}, {"text", R"("text" TEXT NOT NULL)"},
      {"expected_ack_crc", R"("expected_ack_crc" INTEGER NULL)"}, {"send_result", R"("send_result" INTEGER NULL)"},
      {"rtt", R"("rtt" INTEGER NULL)"}, {"error", R"("error" TEXT NULL)"},
      {"timestamp", R"("timestamp" INTEGER NOT NULL)"},
      {"room_post_author_pub_key_prefix", R"("room_post_author_pub_key_prefix" TEXT NULL)", 5},
      {"attempt", R"("attempt" INTEGER NULL)", 6}, {"snr", R"("snr" REAL NULL)", 7},
      {"max_attempts", R"("max_attempts" INTEGER NULL)", 12}}},
    {"contact_messages_read_state", 0,
     {{"id", R"("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT)"},
      {"contact_public_key", R"("contact_public_key" TEXT NOT NULL UNIQUE)"},
      {"last_read_timestamp", R"("last_read_timestamp" INTEGER NOT NULL)"}}},
    {"channels", 9,
     {{"id", R"("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT)"},
      {"channel_idx", R"("channel_idx" INTEGER NOT NULL UNIQUE)"}, {"name", R"("name" TEXT NOT NULL)"},
      {"secret", R"("secret" BLOB NOT NULL)"},
      {"last_message_sent_or_received_at", R"("last_message_sent_or_received_at" INTEGER NULL)"},
      {"is_new_message_notification_enabled", R"("is_new_message_notification_enabled" INTEGER NOT NULL DEFAULT 1 CHECK ("is_new_message_notification_enabled" IN (0, 1)))", 14},
      {"is_self_mention_notification_enabled", R"("is_self_mention_notification_enabled" INTEGER NOT NULL DEFAULT 1 CHECK ("is_self_mention_notification_enabled" IN (0, 1)))", 20},
      {"draft_message_text", R"("draft_message_text" TEXT NULL)", 21}}},
    {"channel_messages", 0,
     {{"id", R"("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT)"},
      {"channel_idx", R"("channel_idx" INTEGER NOT NULL)", 0, 11},
      {"from", R"("from" TEXT NULL)"}, {"path_len", R"("path_len" INTEGER NULL)"},
      {"txt_type", R"("txt_type" INTEGER NOT NULL)"}, {"sender_timestamp", R"("sender_timestamp" INTEGER NOT NULL)"},
      {"text", R"("text" TEXT NOT NULL)"}, {"timestamp", R"("timestamp" INTEGER NOT NULL)"},
      {"snr", R"("snr" REAL NULL)", 7}, {"channel_secret", R"("channel_secret" BLOB NULL)", 11},
      {"repeats_heard_count", R"("repeats_heard_count" INTEGER NOT NULL DEFAULT 0)", 15}}},
    {"channel_messages_read_state", 0,
     {{"id", R"("id" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT)"},
      {"channel_idx", R"("channel_idx" INTEGER NOT NULL UNIQUE)", 0, 10},
      {"channel_secret", R"("channel_secret" BLOB NOT NULL UNIQUE)", 10},
      {"last_read_timestamp", R"("last_read_timestamp" INTEGER NOT NULL)"}}},
    {"channel_message_heard_repeats", 17, {}},     // made by the code's own definition below
    {"blocked_channel_message_senders", 16, {}},
};

/** A file as the application of that version would have made it, with a few rows of every kind. */
void writeFileAtVersion(const QString &path, int version, const QStringList &skipTables = {})
{
    SqliteConnection c(path);
    for (const OldTable &table : history) {
        if (table.createdAt > version || skipTables.contains(QString::fromLatin1(table.name)))
            continue;
        if (table.columns.isEmpty()) {
            // Created at its present definition, unchanged since.
            for (const TableDef *def : allTables())
                if (def->name == QLatin1String(table.name))
                    c.execute(def->createSql());
            continue;
        }
        // Only the columns alive at this version are joined into the statement. For version 10,
        // channel_messages gets channel_idx and snr, but neither channel_secret, which came with
        // 11, nor repeats_heard_count, which came with 15.
        QStringList defs;
        for (const OldColumn &col : table.columns)
            if (col.addedAt <= version && version < col.removedAt)
                defs << QString::fromLatin1(col.definition);
        c.execute(QStringLiteral("CREATE TABLE \"%1\" (%2)").arg(table.name, defs.join(", ")));
    }
    // The columns named here have been in the table from the start, so one statement serves each
    // version. Later columns stay null, which the upgrade test relies on.
    for (int i = 0; i < 2; ++i)
        c.execute(R"(INSERT INTO "contact_messages" ("status", "to", "from", "txt_type", "sender_timestamp", "text", "timestamp") VALUES (?, ?, ?, 0, ?, ?, ?))",
                  {QStringLiteral("received"), QStringLiteral("me"), QStringLiteral("them"), qint64(100 + i),
                   QStringLiteral("direct %1").arg(i), qint64(1000 + i)});
    // Three rows for slots 0, 1 and 2. Up to version 10 a message knows its channel by index; from
    // 11 on by a 16-byte secret, here filled with a, b or c so that the rows can be told apart
    // after the upgrade.
    for (int slot = 0; slot < 3; ++slot) {
        if (version < 11)
            c.execute(R"(INSERT INTO "channel_messages" ("channel_idx", "txt_type", "sender_timestamp", "text", "timestamp") VALUES (?, 0, 1, ?, 2))",
                      {qint64(slot), QStringLiteral("slot %1").arg(slot)});
        else
            c.execute(R"(INSERT INTO "channel_messages" ("channel_secret", "txt_type", "sender_timestamp", "text", "timestamp") VALUES (?, 0, 1, ?, 2))",
                      {QByteArray(16, char('a' + slot)), QStringLiteral("slot %1").arg(slot)});
    }
    // The row can be written only if the table was made: contacts exists from version 3, and some
    // tests leave it out on purpose to make an upgrade step fail.
    if (version >= 3 && !skipTables.contains("contacts"))
        c.execute(R"(INSERT INTO "contacts" ("public_key", "type", "flags", "out_path_len", "out_path", "adv_name", "last_advert", "adv_lat", "adv_lon", "last_mod") VALUES (?, 1, 0, -1, ?, 'Node', 1, 0, 0, 1))",
                  {QByteArray(32, 'k'), QByteArray(64, '\0')});
    // The notification columns are not named, so where they exist their default of 1 applies.
    if (version >= 9)
        c.execute(R"(INSERT INTO "channels" ("channel_idx", "name", "secret") VALUES (0, 'Public', ?))", {QByteArray(16, 'p')});
    // A new SQLite file has user version 0, so without this stamp the opening could not tell which
    // schema it meets. For 22 or 25 the tables are those of version 21 and only the number
    // differs.
    c.setUserVersion(version);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened yields empty bytes. Compared with the bytes of a real database,
    // a missing copy therefore fails the test instead of passing unnoticed.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Reads the version through a connection of its own, independent of what a Database reports about
// itself.
int fileVersion(const QString &path)
{
    SqliteConnection c(path);
    return c.userVersion();
}

// Stands in for the dialog. It records the question, lets the test look around through whenAsked,
// and then either answers from answerAtOnce or stays suspended until the test completes later.
// With answerAtOnce unset the question stays open, which is how the tests hold an upgrade in the
// middle.
class FakePrompt : public ConfirmPrompt
{
public:
    QList<QStringList> asked;
    bool askedOnMainThread = false;
    std::optional<bool> answerAtOnce;
    Completer<bool> later;
    std::function<void()> whenAsked;

    QCoro::Task<bool> showConfirmDialog(QString message, QString title, QString confirm, QString cancel) override
    {
        asked << QStringList{message, title, confirm, cancel};
        // Runs while the question is still unanswered, so a callback sees the disk as it is before
        // a reset or a dismissal can take effect.
        if (whenAsked)
            whenAsked();
        askedOnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        if (answerAtOnce)
            co_return *answerAtOnce;
        const auto answer = co_await later.wait();
        // A wait that ends without a value counts as a no, so a reset needs an explicit yes.
        co_return answer.value_or(false);
    }
};

// Matches a substring, so the size of the result tells how often something was logged, and a short
// part such as "failed" can prove that nothing of the kind was.
QStringList logLinesWith(const QString &part)
{
    QStringList found;
    for (const QString &line : MemoryLogger::lines())
        if (line.contains(part))
            found << line;
    return found;
}

} // namespace

// One prompt object serves the whole test class, so setUp puts its answers back and tearDown
// withdraws it. Each test writes its file first and builds the Database afterwards.
class DatabaseUpgradeTest : public TestBase
{
    Q_OBJECT
    FakePrompt prompt;
    QString path;

    void setUp() override
    {
        MemoryLogger::clear();
        prompt.asked.clear();
        prompt.answerAtOnce.reset();
        // A completer that an earlier test has answered would answer the next question at once, so
        // each test gets a fresh one.
        prompt.later = Completer<bool>();
        ConfirmPrompt::setInstance(&prompt);
        path = Database::filePath(keyHex);
    }
    // The prompt is a member of this object, so the installed pointer must not remain after the
    // test.
    void tearDown() override { ConfirmPrompt::setInstance(nullptr); }

private Q_SLOTS:
    void upgradeKeepsEveryRow_data()
    {
        QTest::addColumn<int>("from");
        // Each version below the present one is a starting point of its own, because a file may
        // skip any number of releases. The extra row 25 covers a file from a newer schema, which
        // is brought to 21 as well.
        for (int v = 1; v <= 20; ++v)
            QTest::addRow("v%d", v) << v;
        QTest::addRow("v25 (newer)") << 25;
    }
    // Runs the complete path from each starting version and compares the result with what
    // writeFileAtVersion put in. The upgrade must log one line, ask nothing and end at version 21.
    void upgradeKeepsEveryRow()
    {
        QFETCH(int, from);
        writeFileAtVersion(path, from);
        Database db(keyHex);
        await(db.waitUntilReady());

        QCOMPARE(logLinesWith(QStringLiteral("[Database] MigrationStrategy.onUpgrade: from=%1, to=21").arg(from)).size(), 1);
        QVERIFY(logLinesWith("failed").isEmpty());
        QVERIFY(prompt.asked.isEmpty());

        // Every table has its present columns (in any physical order), and only those.
        const auto columns = await(db.run([](SqliteConnection &c) {
            QMap<QString, QStringList> m;
            for (const TableDef *t : allTables())
                m[t->name] = c.columnNames(t->name);
            return m;
        }));
        for (const TableDef *t : allTables()) {
            QStringList want;
            for (const ColumnDef &col : t->columns)
                want << col.name;
            QStringList have = columns[t->name];
            // Both lists are sorted because ALTER TABLE appends a column at the end, while a
            // freshly created table has the declared order.
            std::sort(want.begin(), want.end());
            std::sort(have.begin(), have.end());
            QCOMPARE(have, want);
        }

        const auto direct = await(db.select(db.contactMessages(), {.orderBy = {{"id"}}}));
        QCOMPARE(direct.size(), 2);
        QCOMPARE(direct[1].text_, QStringLiteral("direct 1"));
        // These columns came with versions 6, 7, 12 and 5. Whether the upgrade added them or the
        // old file had them unset, they must read as null.
        QVERIFY(!direct[1].attempt && !direct[1].snr && !direct[1].maxAttempts && !direct[1].roomPostAuthorPubKeyPrefix);

        const auto channelMessages = await(db.select(db.channelMessages(), {.orderBy = {{"id"}}}));
        QCOMPARE(channelMessages.size(), 3);
        for (int slot = 0; slot < 3; ++slot) {
            // An index alone does not identify a channel, so messages from before version 11 get
            // the public channel's secret. From version 10 the three rows of slots 0, 1 and 2 end
            // with that one secret; from version 11 they keep their 16 bytes of a, b and c.
            const QByteArray expected = from < 11 ? Constants::publicChannelSecret() : QByteArray(16, char('a' + slot));
            QCOMPARE(channelMessages[slot].channelSecret, expected);
            QCOMPARE(channelMessages[slot].repeatsHeardCount, 0);
            QCOMPARE(channelMessages[slot].text_, QStringLiteral("slot %1").arg(slot));
        }
        // Files below version 3 have no contact row and files below 9 no channel row, so there is
        // nothing to compare for them.
        if (from >= 3) {
            const auto contacts = await(db.select(db.contacts()));
            QCOMPARE(contacts.size(), 1);
            QVERIFY(!contacts[0].draftMessageText && !contacts[0].customName);
        }
        if (from >= 9) {
            const auto channels = await(db.select(db.channels()));
            QCOMPARE(channels.size(), 1);
            // Both flags must read true also where the upgrade added them: from version 9 neither
            // column existed, from 14 only the first did.
            QVERIFY(channels[0].isNewMessageNotificationEnabled && channels[0].isSelfMentionNotificationEnabled);
            QVERIFY(!channels[0].draftMessageText);
        }
        await(db.close());
        QCOMPARE(fileVersion(path), 21);
    }

    // A file a newer version wrote is lowered as before, once its bytes are kept beside it under its version.
    void aNewerFileIsKeptBeforeItIsLowered_data()
    {
        QTest::addColumn<bool>("earlierCopy");
        QTest::newRow("the first copy") << false;
        QTest::newRow("beside an earlier copy of that version") << true;
    }
    void aNewerFileIsKeptBeforeItIsLowered()
    {
        QFETCH(bool, earlierCopy);
        // Version 22 differs from 21 in its number only, so the rows can be read after the
        // lowering.
        writeFileAtVersion(path, 22);
        const QByteArray newer = fileBytes(path);
        // The earlier copy has other contents than the file about to be kept, so overwriting it
        // would lose data and show up in the comparison below.
        const QByteArray earlier = QByteArray("the copy of another file of version 22").repeated(50);
        if (earlierCopy) {
            QFile file(path + ".v22");
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(earlier) == earlier.size());
        }
        for (int opening = 0; opening < 2; ++opening) {
            // The second opening finds version 21: nothing more is kept.
            Database db(keyHex);
            await(db.waitUntilReady());
            QCOMPARE(await(db.select(db.contactMessages())).size(), 2);
            await(db.close());
        }
        // The plain name is used when it is free, otherwise a counter is added: with .v22 taken,
        // the copy becomes .v22-2.
        const QString copy = path + (earlierCopy ? ".v22-2" : ".v22");
        QCOMPARE(fileBytes(copy), newer);
        QCOMPARE(fileVersion(copy), 22);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(copy).constData(), &info), 0);
        // The copy holds the same messages and passwords as the database, so only the owner may
        // read and write it.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        QVERIFY(OwnFiles::holds(copy));
        if (earlierCopy)
            QCOMPARE(fileBytes(path + ".v22"), earlier);
        // The next free name must still be unused, which shows that the second opening kept no
        // further copy.
        QVERIFY(!QFile::exists(path + (earlierCopy ? ".v22-3" : ".v22-2")));
        QVERIFY(!QFile::exists(path + ".damaged"));
        QCOMPARE(fileVersion(path), 21);
        // One line for two openings: the first lowered the file to 21, and the second found
        // nothing to do.
        QCOMPARE(logLinesWith(QStringLiteral("[Database] MigrationStrategy.onUpgrade: from=22, to=21")).size(), 1);
    }

    // A file already at 21 opens without an upgrade line in the log, and its rows are untouched.
    void currentVersionRunsNoStep()
    {
        writeFileAtVersion(path, 21);
        Database db(keyHex);
        await(db.waitUntilReady());
        QVERIFY(logLinesWith("MigrationStrategy").isEmpty());
        QCOMPARE(await(db.select(db.contactMessages())).size(), 2);
    }

    // When an upgrade step fails and the user confirms, the tables are made anew and empty. The
    // missing contacts table exists again afterwards, and the file carries version 21, so the next
    // opening does not repeat the failure.
    void failedUpgradeConfirmedResetsAllTables()
    {
        writeFileAtVersion(path, 20, {"contacts"});   // step 21 cannot alter a missing table
        prompt.answerAtOnce = true;
        Database db(keyHex);
        await(db.waitUntilReady());

        QCOMPARE(prompt.asked.size(), 1);
        QCOMPARE(prompt.asked[0],
                 (QStringList{"The local database upgrade failed and needs to be reset. Unfortunately you will lose all message history.",
                              "Database Error", "Confirm", "Dismiss"}));
        QCOMPARE(logLinesWith("[Database] MigrationStrategy.onUpgrade: from=20, to=21 failed: no such table: contacts").size(), 1);
        // The file held two direct messages and one channel, so empty results prove the reset and
        // not just an empty start.
        QVERIFY(await(db.select(db.contactMessages())).isEmpty());
        QVERIFY(await(db.select(db.channels())).isEmpty());
        QVERIFY(await(db.select(db.contacts())).isEmpty());
        await(db.close());
        QCOMPARE(fileVersion(path), 21);
    }

    void anUpgradeThatFindsTheFileDamagedKeepsItsBytesFirst_data()
    {
        QTest::addColumn<bool>("reset");
        QTest::newRow("reset confirmed: a new file in its place") << true;
        QTest::newRow("reset dismissed: the file stays as it was") << false;
    }
    // A damaged file must be copied before the user is asked, since a yes replaces it. Both
    // answers are tried: yes gives a working new file, no leaves the damaged one byte for byte and
    // the opening fails.
    void anUpgradeThatFindsTheFileDamagedKeepsItsBytesFirst()
    {
        QFETCH(bool, reset);
        // Damage the page check cannot see: two indexes whose contents belong to each other's column.
        writeFileAtVersion(path, 10);
        {
            SqliteConnection c(path);
            // Version 10 has no channel_secret yet. The column is added by hand so that there are
            // two differing values per row to index: the same x'01' in each secret, and a text
            // that varies.
            c.execute(R"(ALTER TABLE "channel_messages" ADD COLUMN "channel_secret" BLOB NULL)");
            c.execute(R"(UPDATE "channel_messages" SET "channel_secret" = x'01')");
            c.execute(R"(CREATE INDEX "by_secret" ON "channel_messages" ("channel_secret"))");
            c.execute(R"(CREATE INDEX "by_text" ON "channel_messages" ("text"))");
            // SQLite refuses direct changes to sqlite_schema unless this is on. The two updates
            // swap the declared columns, but each index keeps its stored entries: by_secret now
            // claims to cover text while it holds secrets. A change to an indexed row looks for an
            // old entry that is not there, which SQLite reports as a malformed disk image.
            c.execute("PRAGMA writable_schema = ON");
            c.execute(R"(UPDATE sqlite_schema SET sql = 'CREATE INDEX "by_secret" ON "channel_messages" ("text")' WHERE name = 'by_secret')");
            c.execute(R"(UPDATE sqlite_schema SET sql = 'CREATE INDEX "by_text" ON "channel_messages" ("channel_secret")' WHERE name = 'by_text')");
        }
        {
            // A new connection reads the swapped definitions. quick_check does not compare index
            // contents with the table, so it still says ok and the damage comes to light only
            // during the upgrade.
            SqliteConnection c(path);
            QCOMPARE(std::get<QString>(c.query("PRAGMA quick_check").first().at(0)), QStringLiteral("ok"));
        }
        const QByteArray before = fileBytes(path);
        QByteArray copyWhenAsked;
        prompt.answerAtOnce = reset;
        // Reads the copy at the moment of the question. Looking only afterwards would not show
        // whether the copy was made before or after the answer.
        prompt.whenAsked = [&] { copyWhenAsked = fileBytes(path + ".damaged"); };
        // setUp does not clear this callback, and it refers to locals of this test, so it must be
        // gone on each way out, including a failed check.
        const auto forget = qScopeGuard([this] { prompt.whenAsked = {}; });
        {
            Database db(keyHex);
            if (reset) {
                await(db.waitUntilReady());
                QVERIFY(db.isWritable());
                QVERIFY(await(db.select(db.channelMessages())).isEmpty());
                QCOMPARE(await(db.insertOutgoingChannelMessage(QByteArray(32, 'o'), QByteArray(16, 's'), 1, "new")), 1);
            } else {
                // The exception's own details are checked, so it is caught here by hand. QFAIL
                // returns from the test if the opening goes through.
                try {
                    await(db.waitUntilReady());
                    QFAIL("the opening of a damaged file succeeded");
                } catch (const DatabaseUnwritableError &e) {
                    QVERIFY(e.isDamaged());
                    QCOMPARE(e.cause(), QStringLiteral("database disk image is malformed"));
                }
            }
            await(db.close());
        }
        QCOMPARE(prompt.asked.size(), 1);
        QCOMPARE(copyWhenAsked, before);
        QCOMPARE(fileBytes(path + ".damaged"), before);
        // A second copy would mean that the same damage was kept twice.
        QVERIFY(!QFile::exists(path + ".damaged-2"));
        if (reset) {
            QCOMPARE(fileVersion(path), 21);
        } else {
            QCOMPARE(fileBytes(path), before);
        }
    }

    void failedUpgradeDismissedLeavesTheFileAsItWas_data()
    {
        // Without a contacts table the step that first touches it fails; the steps before it
        // (from version 9: a dropped read-state table, a dropped column and every channel message
        // rewritten) have run by then and must all be undone.
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("failure");
        QTest::newRow("v9, fails at step 19") << 9 << "no such table: contacts";
        // The failing step is 19, which adds custom_name to contacts. From 9 the steps 10 to 18
        // come before it, from 13 the steps 14 to 18. From 20 only step 21 is left, and it fails
        // without earlier work to undo.
        QTest::newRow("v13, fails at step 19") << 13 << "no such table: contacts";
        QTest::newRow("v20, fails at once") << 20 << "no such table: contacts";
    }
    // A dismissed upgrade must be undone as a whole. The file is compared byte for byte, because a
    // matching version number alone would not show rows or columns changed by the earlier steps.
    void failedUpgradeDismissedLeavesTheFileAsItWas()
    {
        QFETCH(int, from);
        QFETCH(QString, failure);
        writeFileAtVersion(path, from, {"contacts"});
        const QByteArray before = fileBytes(path);
        prompt.answerAtOnce = false;
        {
            Database db(keyHex);
            QString first, second;
            try {
                await(db.waitUntilReady());
                QFAIL("opening succeeded");
            } catch (const SqliteError &e) {
                first = e.text();
            }
            try {
                // A statement after the failed opening must report the same error and neither ask
                // again nor run against the old schema.
                await(db.select(db.channelMessages()));
                QFAIL("a statement succeeded after the failed opening");
            } catch (const SqliteError &e) {
                second = e.text();
            }
            QCOMPARE(first, failure);
            QCOMPARE(second, first);
            QCOMPARE(prompt.asked.size(), 1);   // asked once, not per statement
            QCOMPARE(logLinesWith(QStringLiteral("[Database] MigrationStrategy.onUpgrade: from=%1, to=21 failed: %2")
                                      .arg(from).arg(failure)).size(), 1);
            await(db.close());
        }
        QCOMPARE(fileVersion(path), from);
        QCOMPARE(fileBytes(path), before);
        // A journal left behind would mean a transaction that still has to be rolled back by the
        // next reader.
        QVERIFY(!QFile::exists(path + "-journal"));

        // The next opening upgrades from the same old version again.
        prompt.answerAtOnce = true;
        Database again(keyHex);
        await(again.waitUntilReady());
        QCOMPARE(logLinesWith(QStringLiteral("[Database] MigrationStrategy.onUpgrade: from=%1, to=21 failed").arg(from)).size(), 2);
    }

    void fileHeldByAnotherConnection_data()
    {
        QTest::addColumn<bool>("released");   // the other connection lets go while the upgrade waits
        QTest::newRow("released while waiting: upgrades") << true;
        QTest::newRow("held past the busy time-out: in use, nothing reset") << false;
    }
    // A lock held by another program is not a failed upgrade: the opening waits, and if the lock
    // stays it reports the file as in use. The question about a reset must not appear in either
    // case, as a yes would destroy a healthy file.
    void fileHeldByAnotherConnection()
    {
        QFETCH(bool, released);
        writeFileAtVersion(path, 10);
        const QByteArray before = fileBytes(path);
        // Only the case that runs into the time-out shortens it. The other keeps the full time, so
        // that the release below comes well before the opening gives up.
        if (!released)
            Clock::setTimeoutScale(0.01);
        prompt.answerAtOnce = true;   // a reset, were it asked, would empty every table
        SqliteConnection holder(path);
        // BEGIN IMMEDIATE takes SQLite's write lock without changing anything, so other
        // connections can still read but not upgrade.
        holder.execute(QStringLiteral("BEGIN IMMEDIATE"));

        // Held in an optional so that the Database can be destroyed before the lock is released
        // and the bytes are compared.
        std::optional<Database> db(std::in_place, keyHex);
        // The opening runs on while the test continues. Awaiting it here would block the very code
        // that has to release the lock.
        auto ready = probe(db->waitUntilReady());
        // This line proves that the opening has met the lock. Releasing earlier might let it
        // through without having waited at all.
        QTRY_COMPARE(logLinesWith("[Database] the file is held by another connection; waiting").size(), 1);
        if (released)
            holder.execute(QStringLiteral("ROLLBACK"));
        QTRY_VERIFY(ready->done);
        QVERIFY(prompt.asked.isEmpty());
        if (released) {
            QCOMPARE(ready->error, QString());
            QCOMPARE(await(db->select(db->contactMessages())).size(), 2);
            await(db->close());
            QCOMPARE(fileVersion(path), 21);
            return;
        }
        QVERIFY(ready->exception);
        QVERIFY_THROWS_EXCEPTION(DatabaseInUseError, std::rethrow_exception(ready->exception));
        QCOMPARE(ready->error, QStringLiteral("The database is in use by another program. Close that program: Quorvane goes on when the file is free."));
        await(db->close());
        db.reset();
        holder.execute(QStringLiteral("ROLLBACK"));
        QCOMPARE(fileBytes(path), before);
        // The holder still reads the three channel messages and the one contact of version 10, so
        // the attempt left the data alone.
        QCOMPARE(holder.query(QStringLiteral("SELECT * FROM \"channel_messages\"")).size(), 3);
        QCOMPARE(holder.query(QStringLiteral("SELECT * FROM \"contacts\"")).size(), 1);

        // Once the other program is gone the same file upgrades.
        Database again(keyHex);
        await(again.waitUntilReady());
        QCOMPARE(await(again.select(again.channels())).size(), 1);
        QVERIFY(prompt.asked.isEmpty());
    }

    // An opening that gave up on a lock is not final. The same Database tries again with the next
    // statement, and a watch that received the failure recovers without a new subscription.
    void aHeldOpeningIsTriedAgainByTheSameDatabase()
    {
        writeFileAtVersion(path, 10);
        Clock::setTimeoutScale(0.1);   // half a second: every statement below is queued before the opening gives up
        SqliteConnection holder(path);
        holder.execute(QStringLiteral("BEGIN IMMEDIATE"));
        Database db(keyHex);
        // Records the changes of state, not the attempts: two failed openings during one lock must
        // give a single true.
        QList<bool> holds;
        QObject::connect(&db, &Database::inUseChanged, &db, [&holds](bool inUse) { holds << inUse; });
        QList<int> contactCounts;
        QStringList watchFailures;
        // The watch is registered while the file is locked, so its first news is the failure. Its
        // contact count arrives only after the release.
        Subscription watch = db.watchContacts([&](const QList<Contact> &rows) { contactCounts << int(rows.size()); },
                                              [&](std::exception_ptr failure) { watchFailures << errorText(failure); });
        // Everything that waited for the opening fails with it: the file was waited for once, not per statement.
        auto ready = probe(db.waitUntilReady());
        auto read = probe(db.select(db.channels()));
        QTRY_VERIFY(ready->done && read->done);
        QVERIFY_THROWS_EXCEPTION(DatabaseInUseError, std::rethrow_exception(ready->exception));
        QVERIFY_THROWS_EXCEPTION(DatabaseInUseError, std::rethrow_exception(read->exception));
        QTRY_COMPARE(watchFailures.size(), 1);
        // The wait, the select and the watch shared one opening, so the log shows one wait for the
        // three of them.
        QCOMPARE(logLinesWith("[Database] the file is held by another connection; waiting").size(), 1);
        QTRY_COMPARE(holds, QList<bool>{true});
        QVERIFY(db.isInUse());
        QCOMPARE(db.inUseHolds(), 1);

        // Still held: the next statement tries the file again and fails the same way, in the same hold.
        QVERIFY_THROWS_EXCEPTION(DatabaseInUseError, await(db.select(db.channels())));
        QCOMPARE(logLinesWith("[Database] the file is held by another connection; waiting").size(), 2);
        // The second attempt logs a wait of its own but belongs to the same hold, so the count
        // stays at 1.
        QCOMPARE(db.inUseHolds(), 1);

        // Released: the next statement opens (and upgrades) the file; the watch that failed delivers.
        holder.execute(QStringLiteral("ROLLBACK"));
        QCOMPARE(await(db.select(db.channels())).size(), 1);
        QTRY_COMPARE(holds, (QList<bool>{true, false}));
        QVERIFY(!db.isInUse());
        QTRY_COMPARE(contactCounts, QList<int>{1});
        QVERIFY(prompt.asked.isEmpty());
        await(db.close());
        QCOMPARE(fileVersion(path), 21);
    }

    // In-use state that a failed write has caused must survive a successful read, because the read
    // says nothing about the write lock.
    void aReadDuringAWriteHoldDoesNotEndIt()
    {
        writeFileAtVersion(path, 21);
        Clock::setTimeoutScale(0.01);
        Database db(keyHex);
        // The opening is finished before the lock is taken, so what fails below is the write and
        // not the opening.
        await(db.waitUntilReady());
        SqliteConnection holder(path);
        holder.execute(QStringLiteral("BEGIN IMMEDIATE"));
        QVERIFY_THROWS_EXCEPTION(DatabaseInUseError, await(db.updateChannelLastMessageSentOrReceivedAt(QByteArray(16, 'x'))));
        QTRY_VERIFY(db.isInUse());
        // Reads pass beside another program's write lock; the hold lasts until that lock is free.
        await(db.select(db.channels()));
        // A notice of a changed state could still be queued after the read, so it is given time to
        // arrive before the state is checked.
        QCoreApplication::processEvents();
        QVERIFY(db.isInUse());
        holder.execute(QStringLiteral("ROLLBACK"));
        // With the lock gone, a read is enough for the hold to end; no write has to succeed first.
        // The count stays at 1 because it was one hold throughout.
        await(db.select(db.channels()));
        QTRY_VERIFY(!db.isInUse());
        QCOMPARE(db.inUseHolds(), 1);
        await(db.close());
    }

    void olderFilesHaveTheirPasswordsSealed_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("sealedCount");
        // room_password came with version 5, so a file of version 4 has one password to seal and
        // the later ones have two.
        QTest::newRow("v4: admin password only") << 4 << 1;
        QTest::newRow("v10") << 10 << 2;
        QTest::newRow("v20") << 20 << 2;
        QTest::newRow("v21, upgraded before sealing") << 21 << 2;
    }
    // Passwords stored as plain text by older files must be sealed during the opening, also when
    // the file is already at 21 and no upgrade step runs. Callers of select still get the plain
    // values; only the stored form changes.
    void olderFilesHaveTheirPasswordsSealed()
    {
        QFETCH(int, from);
        QFETCH(int, sealedCount);
        writeFileAtVersion(path, from);
        {
            SqliteConnection c(path);
            c.execute(R"(UPDATE "contacts" SET "repeater_admin_password" = 's3cret-admin')");
            if (from >= 5)
                c.execute(R"(UPDATE "contacts" SET "room_password" = 's3cret-room')");
        }
        Database db(keyHex);
        const auto contacts = await(db.select(db.contacts()));
        QCOMPARE(contacts.size(), 1);
        QCOMPARE(contacts[0].repeaterAdminPassword, std::optional<QString>(QStringLiteral("s3cret-admin")));
        QCOMPARE(contacts[0].roomPassword, from >= 5 ? std::optional<QString>(QStringLiteral("s3cret-room")) : std::nullopt);
        // A raw query goes around the typed select and shows what is really stored in the columns.
        const auto raw = await(db.run([](SqliteConnection &c) {
            return c.query(R"(SELECT "repeater_admin_password", "room_password" FROM "contacts")");
        }));
        // The admin password is column 0 and the room password column 1. With a count of 1 only
        // the first is checked, as a file from version 4 has no room password to seal.
        for (int column = 0; column < sealedCount; ++column)
            QVERIFY(PasswordCipher::isSealed(std::get<QString>(raw[0].at(column))));
        QTRY_COMPARE(logLinesWith(QStringLiteral("[Database] sealed %1 remembered passwords of an older file").arg(sealedCount)).size(), 1);
        await(db.close());
        // Searches the whole file and not just the row, since SQLite can leave old contents in
        // freed space. Both passwords contain this text, so one search covers them.
        QVERIFY(!fileBytes(path).contains("s3cret"));

        // Sealed values are left alone on the next opening.
        MemoryLogger::clear();
        Database again(keyHex);
        QCOMPARE(await(again.select(again.contacts()))[0].repeaterAdminPassword, std::optional<QString>(QStringLiteral("s3cret-admin")));
        QVERIFY(logLinesWith("sealed").isEmpty());
    }

    // Sealing is separate from the upgrade: if it fails, the schema stays at 21, but the values
    // sealed so far go back to plain text, so no mixture is left. Calling DatabaseSchema::open
    // directly lets the test supply a sealing function that fails.
    void sealingThatFailsLeavesTheUpgradeDoneAndEveryValueAsItWas()
    {
        writeFileAtVersion(path, 10);
        SqliteConnection c(path);
        c.execute(R"(UPDATE "contacts" SET "repeater_admin_password" = 'one', "room_password" = 'two')");
        QStringList logged;
        int sealed = 0;
        const SchemaHooks hooks{
            [&](const QString &line) { logged << line; },
            [] { return false; },
            [&](const QString &password) -> QString {
                // The first call returns a marked value for one password and the second throws. If
                // the first result were kept, one of the columns would read with the prefix below.
                if (++sealed == 2)
                    throw StoreError(QStringLiteral("no key"));
                return PasswordCipher::prefix() + password;
            },
        };
        DatabaseSchema::open(c, hooks);
        QCOMPARE(sealed, 2);
        QCOMPARE(c.userVersion(), 21);
        const auto raw = c.query(R"(SELECT "repeater_admin_password", "room_password" FROM "contacts")");
        QCOMPARE(std::get<QString>(raw[0].at(0)), QStringLiteral("one"));
        QCOMPARE(std::get<QString>(raw[0].at(1)), QStringLiteral("two"));
        QCOMPARE(logged.filter(QStringLiteral("[Database] remembered passwords of an older file stay unsealed: no key")).size(), 1);
    }

    // The upgrade waits for the user's answer without blocking the main thread, and a statement
    // issued meanwhile waits with it instead of failing.
    void statementsWaitForTheAnswerWhileTheMainLoopRuns()
    {
        writeFileAtVersion(path, 20, {"contacts"});
        Database db(keyHex);
        bool done = false;
        // -1 cannot be a row count, so the final 0 shows that the select really delivered an empty
        // result.
        qsizetype rows = -1;
        // The lambda captures nothing and takes pointers, because parameters are copied into the
        // coroutine's frame. Captures would live in the temporary closure, which is gone once the
        // statement ends, while the coroutine is still suspended.
        auto waiting = [](Database *d, bool *flag, qsizetype *count) -> QCoro::Task<> {
            *count = (co_await d->select(d->channelMessages())).size();
            *flag = true;
        }(&db, &done, &rows);

        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
        timer.start(1);
        QTRY_COMPARE(prompt.asked.size(), 1);
        QTRY_VERIFY(ticks >= 3);   // the main loop keeps running while the opening waits
        QVERIFY(prompt.askedOnMainThread);
        // The question is open and unanswered, so the select must not have finished, neither with
        // rows nor with an error.
        QVERIFY(!done);

        // A yes resets the tables: the select now completes and finds 0 rows instead of the three
        // written.
        prompt.later.complete(true);
        QTRY_VERIFY(done);
        QCOMPARE(rows, 0);
        await(std::move(waiting));
    }

    // Destroying a Database during the question must neither hang nor reset anything. The opening
    // ends as if the user had said no, so the file keeps version 20 for another attempt.
    void destroyedWhileTheQuestionIsOpen()
    {
        writeFileAtVersion(path, 20, {"contacts"});
        // Declared outside the block because the task has to outlive the Database; its result is
        // awaited only after the destruction.
        std::optional<QCoro::Task<>> pending;
        {
            Database db(keyHex);
            pending = db.waitUntilReady();
            QTRY_COMPARE(prompt.asked.size(), 1);
            // Goes away unanswered: the worker stops without waiting for the user, as on a no.
        }
        QVERIFY_THROWS_EXCEPTION(SqliteError, await(std::move(*pending)));
        QCOMPARE(fileVersion(path), 20);
        prompt.later.complete(false);   // a late answer reaches nobody
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
    }
};

QTEST_GUILESS_MAIN(DatabaseUpgradeTest)
#include "tst_database_upgrade.moc"
