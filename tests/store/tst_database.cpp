#include "radio/logging/app_logger.h"
#include "store/database/database.h"
#include "test_base.h"
#include "test_util.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

namespace {

const QString keyHex = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

ContactsCompanion contactInsert(char keyByte, const QString &name = QStringLiteral("Node"))
{
    return ContactsCompanion::insert(QByteArray(32, keyByte), 1, 0, -1, QByteArray(64, '\0'), name, 100, 0, 0, 200);
}

QStringList logLinesWith(const QString &part)
{
    QStringList found;
    for (const QString &line : MemoryLogger::lines())
        if (line.contains(part))
            found << line;
    return found;
}

} // namespace

class DatabaseTest : public TestBase
{
    Q_OBJECT
    std::unique_ptr<Database> db;

    void setUp() override
    {
        MemoryLogger::clear();
        db = std::make_unique<Database>(keyHex);
    }
    void tearDown() override
    {
        if (db)
            await(db->close());
        db.reset();
    }

private Q_SLOTS:
    void newFileIsCreatedInDocumentsAtCurrentVersion()
    {
        // The documents directory is made when it is missing.
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(QDir(documents).removeRecursively());
        await(db->waitUntilReady());
        const QString path = QDir(documents).filePath("quorvane_" + keyHex + ".sqlite");
        QCOMPARE(Database::filePath(keyHex), path);
        QVERIFY(QFile::exists(path));
        QCOMPARE(logLinesWith("[Database] database is ready").size(), 1);
        QVERIFY(logLinesWith("MigrationStrategy").isEmpty());

        const auto probe = await(db->run([](SqliteConnection &c) {
            QStringList tables;
            for (const SqlRow &row : c.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> "
                                             "'sqlite_sequence' ORDER BY rowid"))
                tables << std::get<QString>(row.at(0));
            return std::pair(c.userVersion(), tables);
        }));
        QCOMPARE(probe.first, 21);
        QCOMPARE(probe.second, (QStringList{"contacts", "discovered_contacts", "contact_messages",
                                            "contact_messages_read_state", "channels", "channel_messages",
                                            "channel_message_heard_repeats", "channel_messages_read_state",
                                            "blocked_channel_message_senders"}));
        await(db->waitUntilReady());
        QCOMPARE(logLinesWith("[Database] database is ready").size(), 2);
    }

    void onlyLowerCaseHexKeysNameAFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent directory") << QStringLiteral("../") + QString(61, QLatin1Char('a'));
        QTest::newRow("slash") << QString(32, QLatin1Char('a')) + QLatin1Char('/') + QString(31, QLatin1Char('a'));
        QTest::newRow("upper case") << keyHex.toUpper();
        QTest::newRow("63 digits") << keyHex.left(63);
        QTest::newRow("65 digits") << keyHex + QLatin1Char('0');
        QTest::newRow("empty") << QString();
        QTest::newRow("not hex") << QString(63, QLatin1Char('a')) + QLatin1Char('g');
        QTest::newRow("NUL") << QString(63, QLatin1Char('a')) + QChar(0);
    }
    void onlyLowerCaseHexKeysNameAFile()
    {
        QFETCH(QString, name);
        QVERIFY(Database::isValidName(keyHex));
        QVERIFY(!Database::isValidName(name));
        QVERIFY(Database::filePath(name).isEmpty());

        Database refused(name);
        QVERIFY_THROWS_EXCEPTION(StoreError, await(refused.waitUntilReady()));
        QVERIFY_THROWS_EXCEPTION(StoreError, await(refused.select(refused.contacts())));
        await(refused.close());
        // Nothing was made anywhere below the home directory.
        QDirIterator it(homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            QVERIFY2(!file.endsWith(QLatin1String(".sqlite")), qPrintable(file));
        }
    }

    void insertSelectAndIdsNeverReused()
    {
        QCOMPARE(await(db->insert(db->contacts(), contactInsert('a'))), 1);
        const auto first = await(db->selectSingleOrNull(db->contacts(), {.where = Where::eq("id", 1)}));
        QVERIFY(first);
        QCOMPARE(first->publicKey, QByteArray(32, 'a'));
        QCOMPARE(first->outPath, QByteArray(64, '\0'));   // kept although the path length is -1
        QVERIFY(!first->repeaterAdminPassword && !first->roomPassword && !first->lastMessageSentOrReceivedAt
                && !first->customName && !first->draftMessageText);
        // Read again: an equal row with its own byte arrays.
        QCOMPARE(await(db->selectSingleOrNull(db->contacts(), {})), first);

        QCOMPARE(await(db->insert(db->contacts(), contactInsert('b'))), 2);
        QCOMPARE(await(db->remove(db->contacts(), Where::eq("id", 2))), 1);
        QCOMPARE(await(db->insert(db->contacts(), contactInsert('c'))), 3);
    }

    void refusedInsertWritesNothing()
    {
        auto part = ContactMessagesCompanion::insert("sending", "aa", "bb", 0, 1, "hi", 2);
        part.text_ = {};
        try {
            await(db->insert(db->contactMessages(), part));
            QFAIL("insert without text_ succeeded");
        } catch (const InvalidDataError &e) {
            QCOMPARE(e.fields(), QStringList{"text_"});
        }
        QVERIFY(await(db->select(db->contactMessages())).isEmpty());
    }

    void uniqueKeysAndUpserts()
    {
        await(db->insert(db->channels(), ChannelsCompanion::insert(0, "Public", QByteArray(16, '\1'))));
        QVERIFY_THROWS_EXCEPTION(SqliteError, await(db->insert(db->channels(), ChannelsCompanion::insert(0, "Other", QByteArray(16, '\2')))));

        await(db->insertOnConflictUpdate(db->channels(), ChannelsCompanion::insert(0, "Renamed", QByteArray(16, '\3')),
                                         {"channel_idx"}));
        const auto channels = await(db->select(db->channels()));
        QCOMPARE(channels.size(), 1);
        QCOMPARE(channels[0].name, QStringLiteral("Renamed"));
        QVERIFY(channels[0].isNewMessageNotificationEnabled && channels[0].isSelfMentionNotificationEnabled);
        QVERIFY(!channels[0].draftMessageText && !channels[0].lastMessageSentOrReceivedAt);

        // Two-column key: an empty path is a key value of its own.
        const auto repeat = [&](QByteArray path, double snr, qint64 at) {
            return await(db->insertOnConflictUpdate(db->channelMessageHeardRepeats(),
                                                    ChannelMessageHeardRepeatsCompanion::insert(7, path, snr, at),
                                                    {"channel_message_id", "path"}));
        };
        repeat(QByteArray(), 1.5, 10);
        repeat(QByteArray("\x0a", 1), 2.0, 11);
        repeat(QByteArray(), 3.25, 12);
        const auto repeats = await(db->select(db->channelMessageHeardRepeats(), {.orderBy = {{"heard_at"}}}));
        QCOMPARE(repeats.size(), 2);
        QCOMPARE(repeats[1].path, QByteArray());
        QCOMPARE(repeats[1].snr, 3.25);
        QCOMPARE(repeats[1].heardAt, 12);
    }

    void updatesWriteOnlyPresentMembers()
    {
        auto part = contactInsert('a');
        part.customName = std::optional<QString>(QStringLiteral("Mine"));
        part.draftMessageText = std::optional<QString>(QStringLiteral("draft"));
        await(db->insert(db->contacts(), part));

        ContactsCompanion nothing;
        QCOMPARE(await(db->update(db->contacts(), nothing, Where::eq("id", 1))), 0);
        ContactsCompanion clear;
        clear.customName = std::nullopt;
        QCOMPARE(await(db->update(db->contacts(), clear, Where::eq("public_key", QByteArray(32, 'a')))), 1);
        const Contact row = *await(db->selectSingleOrNull(db->contacts()));
        QVERIFY(!row.customName);
        QCOMPARE(row.draftMessageText, QStringLiteral("draft"));
        QCOMPARE(row.advName, QStringLiteral("Node"));

        // An expression of our own raises a counter in one statement.
        await(db->insert(db->channelMessages(), ChannelMessagesCompanion::insert(0, 1, "x", 2)));
        await(db->update(db->channelMessages(), ChannelMessagesCompanion::custom({"repeats_heard_count + 1"}), Where::eq("id", 1)));
        await(db->update(db->channelMessages(), ChannelMessagesCompanion::custom({"repeats_heard_count + 1"}), Where::eq("id", 1)));
        QCOMPARE(await(db->select(db->channelMessages()))[0].repeatsHeardCount, 2);
    }

    void outsideTextIsOnlyEverBound()
    {
        const QString hostile = QStringLiteral("x'); DROP TABLE \"contacts\"; --");
        await(db->insert(db->contacts(), contactInsert('a', hostile)));
        const auto found = await(db->select(db->contacts(), {.where = Where::eq("adv_name", hostile)}));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].advName, hostile);
    }

    void selectOrderLimitOffset()
    {
        for (char k : {'c', 'a', 'b', 'd'})
            await(db->insert(db->contacts(), contactInsert(k, QString(QChar::fromLatin1(k)))));
        const auto rows = await(db->select(db->contacts(), {.orderBy = {{"adv_name", true}}, .limit = 2, .offset = 1}));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].advName, QStringLiteral("c"));
        QCOMPARE(rows[1].advName, QStringLiteral("b"));
        QVERIFY_THROWS_EXCEPTION(StoreError, await(db->select(db->contacts(), {.orderBy = {{"no_such"}}})));
        QVERIFY_THROWS_EXCEPTION(StoreError, await(db->selectSingleOrNull(db->contacts())));
    }

    void watchedQueryDeliversCurrentAndChangedResultsOnly()
    {
        await(db->insert(db->channels(), ChannelsCompanion::insert(0, "Public", QByteArray(16, '\1'))));
        QList<QStringList> seen;
        Subscription sub = db->watchSelect(db->channels(), {.orderBy = {{"channel_idx"}}}, [&](const QList<Channel> &rows) {
            QStringList names;
            for (const Channel &c : rows)
                names << c.name;
            seen << names;
        });
        QTRY_COMPARE(seen.size(), 1);
        QCOMPARE(seen[0], QStringList{"Public"});

        await(db->insert(db->channels(), ChannelsCompanion::insert(1, "Ops", QByteArray(16, '\2'))));
        QTRY_COMPARE(seen.size(), 2);
        QCOMPARE(seen[1], (QStringList{"Public", "Ops"}));

        // A write that leaves the result as it was, and a write to another table: nothing new.
        ChannelsCompanion same;
        same.name = QStringLiteral("Ops");
        await(db->update(db->channels(), same, Where::eq("channel_idx", 1)));
        await(db->insert(db->contacts(), contactInsert('a')));
        await(db->waitUntilReady());
        QCoreApplication::processEvents();
        QCOMPARE(seen.size(), 2);

        // Deleting every row is seen too (no silent truncation).
        await(db->remove(db->channels(), std::nullopt));
        QTRY_COMPARE(seen.size(), 3);
        QVERIFY(seen[2].isEmpty());

        sub.cancel();
        await(db->insert(db->channels(), ChannelsCompanion::insert(2, "Late", QByteArray(16, '\3'))));
        await(db->waitUntilReady());
        QCoreApplication::processEvents();
        QCOMPARE(seen.size(), 3);
    }

    void transactionsCommitOnceOrRollBack()
    {
        int deliveries = 0;
        qsizetype lastCount = -1;
        Subscription sub = db->watchSelect(db->contacts(), {}, [&](const QList<Contact> &rows) {
            ++deliveries;
            lastCount = rows.size();
        });
        QTRY_COMPARE(deliveries, 1);

        const auto table = db->contacts();
        QVERIFY_THROWS_EXCEPTION(SqliteError, await(db->transaction([table](SqliteConnection &c) {
            Sql::insert(c, table, contactInsert('a'));
            Sql::insert(c, table, contactInsert('a'));   // unique key: all of it is undone
        })));
        QVERIFY(await(db->select(db->contacts())).isEmpty());

        const qint64 last = await(db->transaction([table](SqliteConnection &c) {
            Sql::insert(c, table, contactInsert('a'));
            return Sql::insert(c, table, contactInsert('b'));
        }));
        QCOMPARE(last, 2);   // the rolled-back rows left no trace, not even their ids
        QTRY_COMPARE(lastCount, 2);
        QCOMPARE(deliveries, 2);
    }

    void closedDatabaseFailsStatements()
    {
        await(db->insert(db->contacts(), contactInsert('a')));
        auto pending = db->select(db->contacts());   // queued before the close: still runs
        auto otherClose = db->close();
        await(db->close());
        await(std::move(otherClose));   // every caller of close is told
        QCOMPARE(await(std::move(pending)).size(), 1);
        QVERIFY_THROWS_EXCEPTION(DatabaseClosedError, await(db->select(db->contacts())));
    }
};

QTEST_GUILESS_MAIN(DatabaseTest)
#include "tst_database.moc"
