/*
 * Tests the process-wide DatabaseManager, which keeps one Database current and announces a change
 * of it through databaseChangedStream. A switch is an awaited task, but its announcement is waited
 * for through the event loop, so tests poll for the expected count, and some then process events
 * to catch a surplus one. The current database would outlive a test, so tearDown awaits the
 * shutdown and the next test starts with none.
 */
#include "radio/logging/app_logger.h"
#include "store/manager/database_manager.h"
#include "test_base.h"
#include "test_util.h"

#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>

namespace {

const QString keyA = QString(64, QLatin1Char('a'));
// 64 lowercase hex digits are the name form of a 32-byte identity: 32 bytes of 0xbb give exactly
// this name.
const QString keyB = QString(64, QLatin1Char('b'));

} // namespace

class DatabaseManagerTest : public TestBase
{
    Q_OBJECT
    void tearDown() override { await(DatabaseManager::shutdown()); }

private Q_SLOTS:
    void sameNameKeepsTheDatabase()
    {
        QSignalSpy announced(&DatabaseManager::instance(), &DatabaseManager::databaseChangedStream);
        QVERIFY(!DatabaseManager::database());
        await(DatabaseManager::setCurrentDatabase(keyA));
        const auto first = DatabaseManager::database();
        await(DatabaseManager::setCurrentDatabase(keyA));
        QCOMPARE(DatabaseManager::database(), first);
        QTRY_COMPARE(announced.size(), 1);
        // A second announcement for the repeated name could still be queued, so it gets the chance
        // to arrive before the count is compared again.
        QCoreApplication::processEvents();
        QCOMPARE(announced.size(), 1);
        QCOMPARE(announced[0][0].value<std::shared_ptr<Database>>(), first);
    }

    void switchingClosesThePreviousAndMakesANewObject()
    {
        QList<std::shared_ptr<Database>> announced;
        QObject listener;
        QObject::connect(&DatabaseManager::instance(), &DatabaseManager::databaseChangedStream, &listener,
                         [&](const std::shared_ptr<Database> &db) { announced << db; });
        await(DatabaseManager::setCurrentDatabase(keyA));
        const auto a = DatabaseManager::database();
        // This row marks the file of A: B must not show it, and the object made for A after
        // switching back must.
        await(a->insert(a->channels(), ChannelsCompanion::insert(0, "A", QByteArray(16, 'a'))));
        await(DatabaseManager::setCurrentIdentity(QByteArray(32, '\xbb')));
        const auto b = DatabaseManager::database();
        QVERIFY(await(b->select(b->channels())).isEmpty());
        await(DatabaseManager::setCurrentDatabase(keyA));
        QTRY_COMPARE(announced.size(), 3);
        QCOMPARE(announced[1]->name(), keyB);
        // The old object is still held through a, so a new one cannot have been given its address
        // and the comparison is meaningful.
        QVERIFY(announced[2] != a);
        QCOMPARE(announced[2]->name(), keyA);
        QVERIFY(a->isClosing());
        QVERIFY_THROWS_EXCEPTION(DatabaseClosedError, await(a->select(a->channels())));

        // Both files side by side; the new object for A sees what the old one wrote.
        const QDir documents(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        QVERIFY(documents.exists("quorvane_" + keyA + ".sqlite"));
        QVERIFY(documents.exists("quorvane_" + keyB + ".sqlite"));
        QCOMPARE(await(announced[2]->select(announced[2]->channels())).size(), 1);
    }

    void switchesQueueUnderTheLock()
    {
        // Issued together: each waits for the one before, then compares with what it made current.
        QList<QString> announced;
        QObject listener;
        QObject::connect(&DatabaseManager::instance(), &DatabaseManager::databaseChangedStream, &listener,
                         [&](const std::shared_ptr<Database> &db) { announced << db->name(); });
        auto one = DatabaseManager::setCurrentDatabase(keyA);
        auto two = DatabaseManager::setCurrentDatabase(keyB);
        auto three = DatabaseManager::setCurrentDatabase(keyB);
        // Awaiting in the order three, one, two shows that the switches follow the order of the
        // calls, not that of the awaits. The third request finds B already current, so three calls
        // give two announcements.
        await(std::move(three));
        await(std::move(one));
        await(std::move(two));
        QTRY_COMPARE(announced.size(), 2);
        QCOMPARE(announced, (QList<QString>{keyA, keyB}));
        QCOMPARE(DatabaseManager::database()->name(), keyB);
    }

    void invalidNameKeepsTheCurrentDatabase()
    {
        await(DatabaseManager::setCurrentDatabase(keyA));
        const auto a = DatabaseManager::database();
        QSignalSpy announced(&DatabaseManager::instance(), &DatabaseManager::databaseChangedStream);
        // The three characters of the path prefix and 61 of keyB make 64, so the length is right
        // and the refusal must come from the characters. The identity below is one byte short of
        // 32.
        QVERIFY_THROWS_EXCEPTION(StoreError, await(DatabaseManager::setCurrentDatabase("../" + keyB.left(61))));
        QVERIFY_THROWS_EXCEPTION(StoreError, await(DatabaseManager::setCurrentIdentity(QByteArray(31, '\xbb'))));
        QCOMPARE(DatabaseManager::database(), a);
        QVERIFY(!a->isClosing());
        await(a->waitUntilReady());
        // The lock was released: a valid switch still goes through.
        await(DatabaseManager::setCurrentDatabase(keyB));
        QCOMPARE(DatabaseManager::database()->name(), keyB);
        QTRY_COMPARE(announced.size(), 1);
    }

    void lateListenerGetsNoReplay()
    {
        await(DatabaseManager::setCurrentDatabase(keyA));
        // The announcement of A is delivered before the spy connects; otherwise it could be
        // mistaken for a replay.
        QCoreApplication::processEvents();
        QSignalSpy late(&DatabaseManager::instance(), &DatabaseManager::databaseChangedStream);
        QCoreApplication::processEvents();
        QCOMPARE(late.size(), 0);
    }

    void readinessIsLoggedPerWait()
    {
        MemoryLogger::clear();
        await(DatabaseManager::setCurrentDatabase(keyA));
        await(DatabaseManager::database()->waitUntilReady());
        await(DatabaseManager::database()->waitUntilReady());
        QCOMPARE(MemoryLogger::lines().filter("[Database] database is ready").size(), 2);
    }
};

QTEST_GUILESS_MAIN(DatabaseManagerTest)
#include "tst_database_manager.moc"
