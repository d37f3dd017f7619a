#include "fake_connection.h"
#include "fake_radio.h"
#include "in_process_radio.h"
#include "installed_managers.h"
#include "radio/constants.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/message_keeper.h"
#include "services/manager/request_manager.h"
#include "store/database/store_errors.h"
#include "store/journal/message_journal.h"
#include "store/manager/database_manager.h"
#include "store/preferences.h"
#include "stored_history.h"
#include "test_base.h"
#include "test_util.h"
#include "ui/host/dialog_host.h"
#include "ui/host/ui_prompts.h"
#include "ui/screens/main/channels_tab_state.h"
#include "ui/screens/main/contacts_tab_state.h"
#include "ui/screens/conversation/contact_messages_screen_state.h"
#include "ui/screens/main/main_screen_state.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>

#include <unistd.h>

namespace {
/** The home screen's state with its two tabs, as the window makes them. */
struct Home {
    MainScreenState state;
    ContactsTabState contactsTab;
    ChannelsTabState channelsTab;
    Home()
    {
        contactsTab.setMainState(&state);
        channelsTab.setHome(&state);
    }
};
} // namespace

// The home screen meets a database file that is damaged, cannot be written, or misses part of its schema.
class MainScreenDatabaseFilesTest : public TestBase
{
    Q_OBJECT

    InstalledManagers m_managers;
    std::unique_ptr<FakeRadio> m_radio;
    std::unique_ptr<FakeConnection> m_link;
    QString m_path;

    std::shared_ptr<Database> database() const { return DatabaseManager::database(); }
    DialogHost *host() const { return DialogHost::instance(); }

    void connectRadio()
    {
        m_link->responder = m_radio->responder();
        connect(m_radio.get(), &FakeRadio::pushed, m_link.get(), [this](const QByteArray &frame) { m_link->inject(frame); });
        m_managers.connections->setCurrentConnection(m_link.get());
    }

    /** The radio's file from an earlier session: its contacts, channels and a history of many pages. */
    QByteArray fileFromAnEarlierSession()
    {
        Database earlier(HexUtil::bytesToHex(m_radio->self.publicKey));
        await(earlier.upsertContacts(m_radio->contacts));
        await(earlier.upsertChannels(m_radio->channels));
        storeHistory(earlier, 300, 1600000000, QStringLiteral("an older message, number %1"));
        await(earlier.close());
        return fileContents(m_path);
    }

    void damage(const QString &how, const QByteArray &written)
    {
        if (how == QLatin1String("garbage")) {
            QVERIFY(writeFileContents(m_path, QByteArray("A spreadsheet saved over the file.\n").repeated(300)));
        } else if (how == QLatin1String("middle")) {
            QByteArray bytes = written;
            bytes.replace(bytes.size() / 4096 / 2 * 4096, 4096, QByteArray(4096, '\x55'));
            QVERIFY(writeFileContents(m_path, bytes));
        } else {
            SqliteConnection c(m_path);
            c.execute(how);
        }
    }

    /** A journal SQLite would roll back beside the file, as a write cut short by the end of its process leaves it. */
    void leaveHotJournal()
    {
        SqliteConnection writer(m_path);
        // A small cache spills the changed pages into the file once the journal that takes them back is synced.
        writer.execute(QStringLiteral("PRAGMA cache_size = 2"));
        writer.execute(QStringLiteral("BEGIN IMMEDIATE"));
        writer.execute(QStringLiteral("UPDATE contact_messages SET text = 'cut short'"));
        const QByteArray file = fileContents(m_path);
        const QByteArray journal = fileContents(m_path + "-journal");
        writer.execute(QStringLiteral("ROLLBACK"));
        QVERIFY(!journal.isEmpty() && journal.at(0) != 0);
        QVERIFY(writeFileContents(m_path, file));
        QVERIFY(writeFileContents(m_path + "-journal", journal));
    }

    /** The table's root page overwritten, the file counted as changed (so an open connection reads it again); gives the bytes. */
    QByteArray damageRootPage(const char *table)
    {
        SqliteConnection reader(m_path);
        const qint64 page = std::get<qint64>(
            reader.query(QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = ?"), {QString::fromLatin1(table)})
                .first()
                .at(0));
        QByteArray bytes = fileContents(m_path);
        bytes.replace((page - 1) * 4096, 4096, QByteArray(4096, '\x55'));
        bytes[27] = char(bytes[27] + 1);
        if (!writeFileContents(m_path, bytes))
            qFatal("the file could not be written");
        return bytes;
    }

    QString identity() const { return HexUtil::bytesToHex(m_radio->self.publicKey); }
    MessageKeeper &keeper() const { return *m_managers.keeper; }
    ContactMessageRecvResponse directFrom(int contact, const QString &text, uint32_t at) const
    {
        return {.pubKeyPrefix = m_radio->contacts[contact].publicKey.left(6), .pathLen = 1, .senderTimestamp = at, .text = text};
    }
    static ChannelMessageRecvResponse onPublic(const QString &text, uint32_t at)
    {
        return {.channelIdx = 0, .pathLen = 255, .senderTimestamp = at, .text = text};
    }
    /** The texts of a table's rows in the order they went in (the file read by a connection of its own). */
    QStringList texts(const char *table) const
    {
        SqliteConnection reader(m_path);
        QStringList found;
        for (const SqlRow &row : reader.query(QStringLiteral("SELECT text FROM %1 ORDER BY id").arg(QLatin1String(table))))
            found << std::get<QString>(row.at(0));
        return found;
    }
    /** Every fetched message is on disk: none only in memory, each in the identity's journal. */
    void keptOnDisk(int count)
    {
        QTRY_COMPARE(keeper().keptCount(), count);
        QCOMPARE(keeper().unsavedCount(), 0);
        QCOMPARE(MessageJournal(identity()).read().size(), count);
    }

    /** Every bottom message shown, as "kind|title|text", and every question asked, as "?title|text". */
    void recordTold(QObject *scope, QStringList &told)
    {
        InProcessRadio::recordMessages(scope, told);
        connect(host(), &DialogHost::confirmChanged, scope, [this, &told] {
            if (host()->confirmVisible())
                told << QStringLiteral("?") + host()->confirmTitle() + QLatin1Char('|') + host()->confirmText();
        });
    }

protected:
    void setUp() override
    {
        Clock::setTimeoutScale(1.0);
        DialogHost::setInstance(new DialogHost(this));
        // The services' messages (the kept messages' among them) show as the application's do.
        UiPrompts::install();
        m_managers.install();
        m_radio = std::make_unique<FakeRadio>();
        m_radio->contacts = {FakeRadio::numberedContact(4), FakeRadio::numberedContact(1)};
        m_radio->channels = {{.channelIdx = 0, .name = QStringLiteral("Public"), .secret = QByteArray(16, '\x5a')}};
        m_link = std::make_unique<FakeConnection>();
        m_path = Database::filePath(HexUtil::bytesToHex(m_radio->self.publicKey));
        MemoryLogger::clear();
    }

    void tearDown() override
    {
        Database::setReadOnlyOpenings(false);
        m_managers.connections->setCurrentConnection(nullptr);
        await(DatabaseManager::shutdown());
        m_managers.uninstall();
        m_link.reset();
        UiPrompts::uninstall();
        DialogHost::setInstance(nullptr);
    }

private Q_SLOTS:
    void aFileThatCannotBeUsedIsNamedAndLosesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("told");     // "damaged", "read-only" or "repaired"
        QTest::addColumn<QString>("cause");
        QTest::newRow("garbage") << "garbage" << "damaged" << "file is not a database";
        QTest::newRow("4 KiB overwritten in the middle") << "middle" << "damaged" << "database disk image is malformed";
        QTest::newRow("a column no step adds is missing") << "ALTER TABLE contact_messages DROP COLUMN text" << "damaged"
                                                          << "table contact_messages has no column named text";
        QTest::newRow("a second damaged file beside an earlier copy") << "second" << "damaged"
                                                                      << "file is not a database";
        QTest::newRow("opened read-only, as a read-only file opens") << "read-only opening" << "read-only"
                                                                     << "the file is read-only";
        QTest::newRow("a read-only file") << "read-only file" << "read-only" << "the file is read-only";
        QTest::newRow("a read-only folder") << "read-only folder" << "read-only" << "the folder %1 is read-only";
        QTest::newRow("a hot journal beside a read-only file") << "read-only opening, hot journal" << "read-only"
                                                               << "the file is read-only";
        QTest::newRow("a damaged file opened read-only") << "read-only opening, damaged" << "read-only"
                                                         << "the file is read-only";
        QTest::newRow("a column an add step adds is missing") << "ALTER TABLE contact_messages DROP COLUMN snr"
                                                              << "repaired" << "added column contact_messages.snr";
        QTest::newRow("a table a create step makes is missing") << "DROP TABLE channels" << "repaired"
                                                                << "created table channels";
    }
    void aFileThatCannotBeUsedIsNamedAndLosesNothing()
    {
        QFETCH(QString, how);
        QFETCH(QString, told);
        QFETCH(QString, cause);
        if ((how == QLatin1String("read-only file") || how == QLatin1String("read-only folder")) && geteuid() == 0)
            QSKIP("root writes a read-only file or folder: the row holds only for other users");
        const QString folder = QFileInfo(m_path).absolutePath();
        const QByteArray written = fileFromAnEarlierSession();
        const QByteArray earlierCopy = QByteArray("the copy of an earlier damage").repeated(100);
        const auto makeWritable = [&] {
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        };
        const auto writableAgain = qScopeGuard(makeWritable);
        if (how == QLatin1String("second")) {
            QVERIFY(writeFileContents(m_path + ".damaged", earlierCopy));
            damage(QStringLiteral("garbage"), written);
        } else if (how.startsWith(QLatin1String("read-only opening"))) {
            if (how.endsWith(QLatin1String("hot journal")))
                leaveHotJournal();
            else if (how.endsWith(QLatin1String("damaged")))
                damage(QStringLiteral("middle"), written);
            Database::setReadOnlyOpenings(true);
        } else if (how == QLatin1String("read-only file")) {
            QVERIFY(QFile::setPermissions(m_path, QFileDevice::ReadOwner));
        } else if (how == QLatin1String("read-only folder")) {
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        } else {
            damage(how, written);
        }
        const QByteArray before = fileContents(m_path);
        const QString copy = m_path + (how == QLatin1String("second") ? ".damaged-2" : ".damaged");
        // The start-up's drain fetches it, as every later drain fetches its own.
        m_radio->queueContactMessage(directFrom(0, QStringLiteral("while the file was damaged"), 1700000100));
        QStringList shown;
        QObject scope;
        recordTold(&scope, shown);
        Home home;
        MainScreenState &state = home.state;
        ContactsTabState &contactsTab = home.contactsTab;
        ChannelsTabState &channelsTab = home.channelsTab;
        connectRadio();

        if (told == QLatin1String("repaired")) {
            QTRY_VERIFY(state.hasSelfInfo());
            await(state.waitForStartUps());
            QTRY_VERIFY(m_radio->waitingMessages.isEmpty());
            QCOMPARE(MemoryLogger::lines().filter(QStringLiteral("[Database] repaired the file: ") + cause).size(), 1);
            QTRY_COMPARE(state.contacts().size(), 2);
            QTRY_COMPARE(state.channels().size(), 1);
            QCOMPARE(await(database()->select(database()->contactMessages())).size(), 301);
            QCOMPARE(texts("contact_messages").last(), QStringLiteral("while the file was damaged"));
            QCOMPARE(keeper().keptCount(), 0);
            QVERIFY2(shown.isEmpty(), qPrintable(shown.join(QLatin1Char('\n'))));
            QVERIFY(!QFile::exists(copy));
            return;
        }
        const QString expected = QStringLiteral("%1 in %2").arg(QFileInfo(m_path).fileName(), folder);
        if (told == QLatin1String("damaged")) {
            QTRY_VERIFY(host()->confirmVisible());
            QCOMPARE(host()->confirmTitle(), QStringLiteral("Database Damaged"));
            QCOMPARE(host()->confirmText(),
                     QStringLiteral("The database file %1 is damaged (%2). Quorvane writes nothing more into it; a copy "
                                    "of it is kept as %3. Start a new file for this radio: its contacts and channels "
                                    "come back from the radio, the messages kept meanwhile go into it, and the old "
                                    "history stays in the copy.")
                         .arg(expected, cause, QFileInfo(copy).fileName()));
            QCOMPARE(host()->confirmButtonText(), QStringLiteral("Start New File"));
        } else {
            QTRY_VERIFY(host()->messageVisible());
            QCOMPARE(host()->messageTitle(), QStringLiteral("Database Read-Only"));
            QCOMPARE(host()->messageText(),
                     QStringLiteral("Quorvane cannot write its database file %1 (%2). Make the file and its folder "
                                    "writable for your user, then start Quorvane again.\n\nReceived messages are "
                                    "kept and stored when Quorvane starts again.")
                         .arg(expected, QString(cause).replace(QStringLiteral("%1"), folder)));
        }
        await(state.waitForStartUps());
        // The radio answered: it is named, nobody is told to pair again, and no list claims to be empty.
        QVERIFY2(state.subtitle().endsWith(m_radio->self.name), qPrintable(state.subtitle()));
        QVERIFY2(shown.filter(QStringLiteral("forget this device")).isEmpty(), qPrintable(shown.join(QLatin1Char('\n'))));
        QCOMPARE(contactsTab.emptyState(), ContactsTabState::EmptyState::None);
        QCOMPARE(channelsTab.emptyState(), ChannelsTabState::EmptyState::none);
        // The drain went on: the radio gave its message up, and it is in the journal, not in the file.
        QTRY_VERIFY(m_radio->waitingMessages.isEmpty());
        keptOnDisk(1);
        m_radio->queueChannelMessage(onPublic(QStringLiteral("Bob: and one more"), 1700000101));
        m_radio->push(QByteArray(1, char(Constants::pushCodes.msgWaiting)));
        QTRY_VERIFY(m_radio->waitingMessages.isEmpty());
        keptOnDisk(2);
        QTRY_VERIFY(!state.isHandlingPushes());
        QCOMPARE(fileContents(m_path), before);
        // The file's own message names it; a damaged file's question, a window of its own, leaves the bottom
        // line to the kept messages, once. A read-only file's message says they are kept: nothing replaces it.
        const QStringList failures = shown.filter(QStringLiteral("Failed to"));
        if (told == QLatin1String("read-only")) {
            QVERIFY2(failures.isEmpty(), qPrintable(shown.join(QLatin1Char('\n'))));
            QCOMPARE(shown.filter(QStringLiteral("|Database Read-Only|")).size(), 1);
            // No question that could write nothing.
            QVERIFY(shown.filter(QStringLiteral("?Database Damaged|")).isEmpty());
            if (how.endsWith(QLatin1String("damaged"))) {
                // Its bytes are kept where its folder takes them; the next writable opening asks.
                QCOMPARE(fileContents(copy), before);
                return;
            }
            // Not lost: the next run, with the file writable again, stores both in their order.
            makeWritable();
            Database::setReadOnlyOpenings(false);
            m_managers.connections->setCurrentConnection(nullptr);
            await(DatabaseManager::shutdown());
            m_managers.keeper.reset();
            m_managers.keeper = std::make_unique<MessageKeeper>();
            MessageKeeper::setInstance(m_managers.keeper.get());
            MemoryLogger::clear();
            await(DatabaseManager::setCurrentDatabase(identity()));
            QTRY_COMPARE(MemoryLogger::lines().filter(QStringLiteral("[MessageKeeper] 2 kept messages from an earlier run")).size(), 1);
            QTRY_COMPARE(keeper().keptCount(), 0);
            QCOMPARE(texts("contact_messages").last(), QStringLiteral("while the file was damaged"));
            QCOMPARE(texts("channel_messages"), QStringList{QStringLiteral("Bob: and one more")});
            QVERIFY(!QFile::exists(MessageJournal::filePath(identity())));
            return;
        }
        QCOMPARE(failures, QStringList{QStringLiteral("error|Failed to sync messages!|The database file is damaged.\n\n"
                                                      "Received messages are kept and stored once the file can be written.")});
        QCOMPARE(fileContents(copy), before);
        if (how == QLatin1String("second"))
            QCOMPARE(fileContents(m_path + ".damaged"), earlierCopy);

        // The way on: a new file for the same radio, filled at once from the radio, then the kept messages.
        const std::shared_ptr<Database> damagedFile = database();
        host()->answerConfirm(true);
        QTRY_VERIFY(database() != damagedFile);
        QTRY_COMPARE(state.contacts().size(), 2);
        QTRY_COMPARE(state.channels().size(), 1);
        QTRY_COMPARE(keeper().keptCount(), 0);
        await(state.waitForStartUps());
        QVERIFY(database()->isWritable());
        QCOMPARE(texts("contact_messages"), QStringList{QStringLiteral("while the file was damaged")});
        QCOMPARE(texts("channel_messages"), QStringList{QStringLiteral("Bob: and one more")});
        QVERIFY(!QFile::exists(MessageJournal::filePath(identity())));
        QCOMPARE(contactsTab.shownCount(), 2);
        QCOMPARE(fileContents(copy), before);
        QCOMPARE(shown.filter(QStringLiteral("Failed to")).size(), 1);
        QCOMPARE(shown.filter(QStringLiteral("?Database Damaged|")).size(), 1);
    }

    // A current file that cannot be written is read as it is, before a connection and after one: its
    // lists and conversations show, what the radio hands over is kept, and the file is never written.
    void aReadOnlyFileShowsItsListsAndHistory()
    {
        fileFromAnEarlierSession();
        const QString alice = HexUtil::bytesToHex(m_radio->contacts[0].publicKey);
        {
            Database earlier(identity());
            for (int i = 0; i < 3; ++i)
                await(earlier.insert(earlier.contactMessages(),
                                     ContactMessagesCompanion::insert(QStringLiteral("received"), identity(), alice, 0,
                                                                      1650000000 + i, QStringLiteral("history %1").arg(i),
                                                                      (1650000000 + i) * qint64(1000))));
            await(earlier.close());
        }
        await(Preferences::currentSelfInfo().set(m_radio->self));
        Database::setReadOnlyOpenings(true);
        const QByteArray before = fileContents(m_path);
        QStringList shown;
        QObject scope;
        recordTold(&scope, shown);
        Home home;
        const auto conversationShows = [&] {
            ContactMessagesScreenState conversation;
            conversation.setPublicKeyHex(alice);
            QSignalSpy loaded(&conversation, &ContactMessagesScreenState::messagesLoaded);
            conversation.componentComplete();
            QTRY_COMPARE(loaded.size(), 1);
            QCOMPARE(conversation.messageCount(), 3);
        };

        // Before any connection: the stored radio's lists, and the file named with the way on.
        QTRY_COMPARE(home.state.contacts().size(), 2);
        QTRY_COMPARE(home.state.channels().size(), 1);
        QCOMPARE(home.contactsTab.shownCount(), 2);
        QCOMPARE(home.channelsTab.emptyState(), ChannelsTabState::EmptyState::none);
        QTRY_VERIFY(host()->messageVisible());
        QCOMPARE(host()->messageTitle(), QStringLiteral("Database Read-Only"));
        QVERIFY2(host()->messageText().endsWith(QStringLiteral("Received messages are kept and stored when Quorvane starts again.")),
                 qPrintable(host()->messageText()));
        conversationShows();
        if (QTest::currentTestFailed())
            return;

        // After the start-up: the same lists, the radio's message kept.
        m_radio->queueContactMessage(directFrom(0, QStringLiteral("while the file was read-only"), 1700000100));
        connectRadio();
        QTRY_VERIFY(home.state.hasSelfInfo());
        await(home.state.waitForStartUps());
        QTRY_VERIFY(m_radio->waitingMessages.isEmpty());
        keptOnDisk(1);
        QTRY_COMPARE(home.state.contacts().size(), 2);
        QTRY_COMPARE(home.state.channels().size(), 1);
        QCOMPARE(home.contactsTab.emptyState(), ContactsTabState::EmptyState::None);
        conversationShows();
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(!home.state.isHandlingPushes());
        QCOMPARE(fileContents(m_path), before);
        QVERIFY2(shown.filter(QStringLiteral("Failed to")).isEmpty(), qPrintable(shown.join(QLatin1Char('\n'))));
        QVERIFY(shown.filter(QStringLiteral("?Database Damaged|")).isEmpty());
    }

    // Damage a read meets in a file opened read-only asks nothing (a new file is for a file that takes
    // writes) and replaces nothing of the read-only message: the fetched message is kept, its bytes too.
    void damageInAReadOnlyFileIsNoQuestion()
    {
        fileFromAnEarlierSession();
        Database::setReadOnlyOpenings(true);
        QStringList shown;
        QObject scope;
        recordTold(&scope, shown);
        MainScreenState state;
        connectRadio();
        QTRY_VERIFY(state.hasSelfInfo());
        await(state.waitForStartUps());
        QTRY_COMPARE(state.contacts().size(), 2);
        QTRY_COMPARE(shown.filter(QStringLiteral("|Database Read-Only|")).size(), 1);
        // The disk fails under the open file: the direct messages' root page goes bad.
        const QByteArray damaged = damageRootPage("contact_messages");
        m_radio->queueContactMessage(directFrom(0, QStringLiteral("after the damage"), 1700000200));
        m_radio->push(QByteArray(1, char(Constants::pushCodes.msgWaiting)));
        QTRY_VERIFY(m_radio->waitingMessages.isEmpty());
        QTRY_VERIFY(!state.isHandlingPushes());
        keptOnDisk(1);
        QVERIFY(QFile::exists(m_path + ".damaged"));
        QVERIFY(!database()->writeFailure()->isDamaged());
        QCOMPARE(fileContents(m_path + ".damaged"), damaged);
        QCOMPARE(fileContents(m_path), damaged);
        // Every message queued behind the read-only one comes up (and is recorded) as the one before it goes.
        QTRY_VERIFY((host()->closeMessage(), host()->messageGone()));
        QVERIFY2(shown.filter(QStringLiteral("?Database Damaged|")).isEmpty(), qPrintable(shown.join(QLatin1Char('\n'))));
        QVERIFY2(shown.filter(QStringLiteral("Failed to")).isEmpty(), qPrintable(shown.join(QLatin1Char('\n'))));
        QCOMPARE(shown.filter(QStringLiteral("|Database Read-Only|")).size(), 1);
    }

    void damageFoundDuringASessionIsToldAndEveryFetchedMessageKept()
    {
        MainScreenState state;
        QStringList shown;
        QObject scope;
        recordTold(&scope, shown);
        connectRadio();
        QTRY_VERIFY(state.hasSelfInfo());
        await(state.waitForStartUps());
        QTRY_COMPARE(state.contacts().size(), 2);
        QTRY_COMPARE(state.channels().size(), 1);
        // The disk fails under the open file: the contacts' page goes bad.
        const QByteArray damaged = damageRootPage("contacts");
        state.refreshContacts();
        QTRY_VERIFY(host()->confirmVisible());
        QCOMPARE(host()->confirmTitle(), QStringLiteral("Database Damaged"));
        QVERIFY(!database()->isWritable());
        // Matched in the file before it went bad; the new file's sync brings their rows again.
        m_radio->queueContactMessage(directFrom(0, QStringLiteral("after the damage"), 1700000200));
        m_radio->queueChannelMessage(onPublic(QStringLiteral("Bob: on the channel"), 1700000201));
        m_radio->queueContactMessage(directFrom(1, QStringLiteral("and a third"), 1700000202));
        m_radio->push(QByteArray(1, char(Constants::pushCodes.msgWaiting)));
        // The drain goes on: each message fetched is in the journal, none lost, the file untouched.
        QTRY_VERIFY(m_radio->waitingMessages.isEmpty());
        keptOnDisk(3);
        QTRY_VERIFY(!state.isHandlingPushes());
        QCOMPARE(fileContents(m_path), damaged);
        QVERIFY2(shown.filter(QStringLiteral("|Failed to sync messages!|The database file is damaged.\n\n")).size() == 1,
                 qPrintable(shown.join(QLatin1Char('\n'))));

        const int downloads = int(std::count_if(m_radio->commands.cbegin(), m_radio->commands.cend(), [](const QByteArray &c) {
            return quint8(c.at(0)) == Constants::commandCodes.getContacts;
        }));
        host()->answerConfirm(true);
        // Into the new file, after its contact and channel sync, once each, in the radio's order.
        QTRY_COMPARE(keeper().keptCount(), 0);
        QTRY_COMPARE(state.contacts().size(), 2);
        await(state.waitForStartUps());
        QTRY_VERIFY(!state.isHandlingPushes());
        QCOMPARE(std::count_if(m_radio->commands.cbegin(), m_radio->commands.cend(),
                               [](const QByteArray &c) { return quint8(c.at(0)) == Constants::commandCodes.getContacts; }),
                 downloads + 1);
        QCOMPARE(texts("contact_messages"), (QStringList{QStringLiteral("after the damage"), QStringLiteral("and a third")}));
        QCOMPARE(texts("channel_messages"), QStringList{QStringLiteral("Bob: on the channel")});
        SqliteConnection reader(m_path);
        QCOMPARE(std::get<qint64>(reader.query(QStringLiteral(
                     "SELECT (SELECT timestamp FROM contact_messages WHERE text = 'after the damage') <= (SELECT timestamp FROM "
                     "channel_messages) AND (SELECT timestamp FROM channel_messages) <= (SELECT timestamp FROM contact_messages "
                     "WHERE text = 'and a third')")).first().at(0)),
                 qint64(1));
        QVERIFY(!QFile::exists(MessageJournal::filePath(identity())));
        QCOMPARE(fileContents(m_path + ".damaged"), damaged);
        QCOMPARE(shown.filter(QStringLiteral("?Database Damaged|")).size(), 1);
        QCOMPARE(shown.filter(QStringLiteral("Failed to")).size(), 1);
    }

    void theLastRadiosDamagedFileIsToldBeforeAnyConnection()
    {
        fileFromAnEarlierSession();
        damage(QStringLiteral("garbage"), {});
        await(Preferences::currentSelfInfo().set(m_radio->self));
        MainScreenState state;
        QTRY_VERIFY(host()->confirmVisible());
        QCOMPARE(host()->confirmTitle(), QStringLiteral("Database Damaged"));
        QVERIFY(!state.contactsRead());
        // A new file without a radio: the next connection fills it.
        host()->answerConfirm(true);
        QTRY_VERIFY(database() && database()->isWritable());
        await(database()->waitUntilReady());
        QVERIFY(await(database()->getContacts()).isEmpty());
        m_radio->queueContactMessage({.pubKeyPrefix = m_radio->contacts[1].publicKey.left(6), .pathLen = 1,
                                    .senderTimestamp = 1700000300, .text = QStringLiteral("first in the new file")});
        connectRadio();
        QTRY_VERIFY(state.hasSelfInfo());
        await(state.waitForStartUps());
        QTRY_VERIFY(m_radio->waitingMessages.isEmpty());
        QCOMPARE(await(database()->getContacts()).size(), 2);
        QCOMPARE(await(database()->select(database()->contactMessages())).size(), 1);
        QVERIFY(!host()->confirmVisible());
    }
};

QTEST_MAIN(MainScreenDatabaseFilesTest)
#include "tst_main_screen_database_files.moc"
