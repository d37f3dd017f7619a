/*
 * Drives a MessageKeeper through held files, restarts and journals that cannot be written, and
 * compares the rows in the SQLite file with what was handed in. A message enters by take() or
 * keepSent(); while the file refuses it, it stays counted and goes to the identity's
 * MessageJournal, from where a later keeper replays it. A second SQLite connection with an
 * exclusive transaction acts as another program, and restartAfter() as the end and next start of
 * the process. Storing goes on in the background, so the tests wait on counts and log lines before
 * they read rows.
 */
#include "fake_connection.h"
#include "fake_radio.h"
#include "installed_managers.h"
#include "task_probe.h"
#include "test_base.h"
#include "test_util.h"

#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "services/manager/message_keeper.h"
#include "store/database/store_errors.h"
#include "store/journal/message_journal.h"
#include "store/manager/database_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>

/**
 * What the radio handed over or took while its file did not take it is kept in a journal and
 * stored exactly once: at the identity's next opening after the end of the process, in the file
 * and channel it belongs to, and an own text as its send came to stand.
 */
class MessageKeeperTest : public TestBase
{
    Q_OBJECT

    InstalledManagers m_managers;
    // The keeper under test, used instead of the one from InstalledManagers.
    // MessageKeeper::setInstance() gets its plain pointer, so the instance is cleared before this
    // object is destroyed.
    std::unique_ptr<MessageKeeper> m_keeper;
    // Must stay declared before m_identity, whose initialiser reads it: members are initialised in
    // the order of their declaration.
    const QByteArray m_ownKey = QByteArray(32, '\x0e');
    const QString m_identity = HexUtil::bytesToHex(m_ownKey);
    const QByteArray m_alice = QByteArray(32, '\x11');
    const QByteArray m_public = QByteArray(16, '\x5a');

    static ContactResponse contact(const QByteArray &key, const QString &name)
    {
        ContactResponse c;
        c.publicKey = key;
        c.type = 1;
        c.outPathLen = -1;
        c.outPath = QByteArray(64, '\0');
        c.advName = name;
        return c;
    }
    static ChannelInfoResponse slot(int index, const QString &name, const QByteArray &secret)
    {
        ChannelInfoResponse channel;
        channel.channelIdx = index;
        channel.name = name;
        channel.secret = secret;
        return channel;
    }

    // The message carries a prefix of six equal bytes, which fits a contact whose key repeats the
    // same byte: '\x11' leads to Alice. The contact key beside the message is left empty, so the
    // keeper has to find the sender itself.
    KeptMessage received(char keyByte, const QString &text, uint32_t at = 1700000100) const
    {
        ContactMessageRecvResponse message;
        message.pubKeyPrefix = QByteArray(6, keyByte);
        message.pathLen = 1;
        message.senderTimestamp = at;
        message.text = text;
        KeptMessage kept;
        kept.identity = m_identity;
        kept.message = KeptMessage::ReceivedDirect{message, std::nullopt};
        return kept;
    }
    // Without a channel the entry knows just its slot number, which has to be looked up in the
    // file. With one it also carries the secret of the channel it came through, which stays right
    // when the slot is given to another channel.
    KeptMessage heard(int index, const QString &text, std::optional<KeptChannel> channel = std::nullopt) const
    {
        ChannelMessageRecvResponse message;
        message.channelIdx = index;
        message.pathLen = 255;
        message.senderTimestamp = 1700000200;
        message.text = text;
        KeptMessage kept;
        kept.identity = m_identity;
        kept.message = KeptMessage::ReceivedChannel{message, channel};
        return kept;
    }
    // The code is what confirmSent() is matched against later, so a test picks it to be able to
    // confirm this text or to miss it.
    KeptMessage sentTo(const QByteArray &key, const QString &text, qint64 code) const
    {
        KeptMessage::SentDirect sent;
        sent.contactKey = key;
        sent.senderTimestamp = 1700000300;
        sent.text = text;
        sent.maxAttempts = 3;
        sent.expectedAckCodes = {code};
        KeptMessage kept;
        kept.identity = m_identity;
        kept.message = sent;
        return kept;
    }
    KeptMessage sentOn(const KeptChannel &channel, const QString &text) const
    {
        KeptMessage kept;
        kept.identity = m_identity;
        kept.message = KeptMessage::SentChannel{channel, 1700000400, text};
        return kept;
    }

    // Assigning the new keeper destroys the old one, so the instance is cleared first and does not
    // point to a destroyed object.
    void newKeeper()
    {
        MessageKeeper::setInstance(nullptr);
        m_keeper = std::make_unique<MessageKeeper>();
        MessageKeeper::setInstance(m_keeper.get());
    }
    /** The file as an earlier session left it; its statements wait a short busy time-out (and the held file is tried as often). */
    void openTheFile(const QList<ContactResponse> &contacts, const QList<ChannelInfoResponse> &channels)
    {
        // The small scale is in force just while the file is opened, which is when the busy
        // time-out is settled. It is back at 1.0 before the lists are written, so waits started
        // later keep their usual length.
        Clock::setTimeoutScale(0.01);
        await(DatabaseManager::setCurrentDatabase(m_identity));
        Clock::setTimeoutScale(1.0);
        await(DatabaseManager::database()->upsertContacts(contacts));
        await(DatabaseManager::database()->upsertChannels(channels));
    }
    /** The end of the process and the next start: a new keeper, and the identity's file opened anew. */
    void restart() { restartAfter({}); }
    /** The same with `meanwhile` done between the end and the next start. */
    void restartAfter(const std::function<void()> &meanwhile)
    {
        // The keeper goes before the database is shut down, so it cannot store anything after its
        // "process" has ended. `meanwhile` then runs with neither in place, and the new keeper
        // exists before the file is opened, so that it is there when its identity becomes current.
        MessageKeeper::setInstance(nullptr);
        m_keeper.reset();
        await(DatabaseManager::shutdown());
        if (meanwhile)
            meanwhile();
        // The waits below look for log lines of the new run; lines left from the earlier one would
        // satisfy them too soon.
        MemoryLogger::clear();
        newKeeper();
        await(DatabaseManager::setCurrentDatabase(m_identity));
    }
    /** The file as the next run finds it, before the keeper of that run has looked at it. */
    void writeJournal(const QList<KeptMessage> &entries)
    {
        // Entries are numbered from 1 upwards in list order, and the tests expect their rows in
        // that same order.
        MessageJournal journal(m_identity);
        quint64 number = 1;
        for (const KeptMessage &kept : entries)
            journal.write(number++, kept);
    }
    /** The keeper has read the journal and tried its first entry, which waits for the file's lists. */
    void waitUntilItWaits(int entries)
    {
        // The first line shows that the journal was read with this many entries, the second that
        // one was tried and put back. Without both, a check that nothing has been stored could
        // pass before the keeper had begun.
        QTRY_COMPARE(MemoryLogger::lines().filter(QStringLiteral("[MessageKeeper] %1 kept messages from an earlier run").arg(entries)).size(), 1);
        QTRY_VERIFY(!MemoryLogger::lines().filter(QStringLiteral("waits for its file's contact and channel sync")).isEmpty());
    }

    /** The journal an earlier run left is read, and every entry of it stored or let go. */
    void waitUntilReplayed(int entries)
    {
        // The count can be 0 before the journal has been read as well as after the replay, so the
        // log line is awaited first.
        QTRY_COMPARE(MemoryLogger::lines().filter(QStringLiteral("[MessageKeeper] %1 kept messages from an earlier run").arg(entries)).size(), 1);
        QTRY_COMPARE(m_keeper->keptCount(), 0);
    }

    // Reads through a connection of its own, so it sees what is committed in the file rather than
    // what the Database object knows. Cells are joined with '|' and blobs are written in hex; a
    // null, or another type such as a floating-point number, becomes "-". A database must be
    // current, as its name gives the path.
    static QStringList rows(const QString &sql)
    {
        SqliteConnection reader(Database::filePath(DatabaseManager::database()->name()));
        QStringList values;
        for (const SqlRow &row : reader.query(sql)) {
            QStringList cells;
            for (qsizetype i = 0; i < row.size(); ++i) {
                const SqlValue &cell = row.at(i);
                cells << (std::holds_alternative<QString>(cell)  ? std::get<QString>(cell)
                          : std::holds_alternative<qint64>(cell) ? QString::number(std::get<qint64>(cell))
                          : std::holds_alternative<QByteArray>(cell) ? HexUtil::bytesToHex(std::get<QByteArray>(cell))
                                                                     : QStringLiteral("-"));
            }
            values << cells.join(QLatin1Char('|'));
        }
        return values;
    }

protected:
    void setUp() override
    {
        MemoryLogger::clear();
        m_managers.install();
        // Each "process" of a test has a keeper of its own.
        m_managers.keeper.reset();
        newKeeper();
    }
    void tearDown() override
    {
        MessageKeeper::setInstance(nullptr);
        m_keeper.reset();
        await(DatabaseManager::shutdown());
        m_managers.uninstall();
    }

private Q_SLOTS:
    void whatWasKeptDuringAHoldIsStoredOnceAtTheNextStart_data()
    {
        QTest::addColumn<bool>("confirmed");
        // Holds two expected columns in one string, taken apart below with section(): the status
        // before the bar and the error after it, where "-" means null.
        QTest::addColumn<QString>("status");
        QTest::newRow("an own text whose confirmation did not come") << false << "failed|timeout";
        QTest::newRow("an own text whose confirmation came during the hold") << true << "delivered|-";
    }
    void whatWasKeptDuringAHoldIsStoredOnceAtTheNextStart()
    {
        QFETCH(bool, confirmed);
        QFETCH(QString, status);
        openTheFile({contact(m_alice, QStringLiteral("Alice"))}, {slot(0, QStringLiteral("Public"), m_public)});
        // A separate connection, as another program would have. Its exclusive transaction keeps
        // the keeper's statements out until ROLLBACK, so each store fails once its busy time-out
        // is over.
        SqliteConnection holder(Database::filePath(m_identity));
        holder.execute(QStringLiteral("BEGIN EXCLUSIVE"));
        QCOMPARE(await(m_keeper->take(received('\x11', QStringLiteral("one")), {})), MessageKeeper::Taken::kept);
        QCOMPARE(await(m_keeper->take(heard(0, QStringLiteral("Bob: two")), {})), MessageKeeper::Taken::kept);
        const quint64 text = m_keeper->keepSent(sentTo(m_alice, QStringLiteral("on my way"), 77));
        QVERIFY(m_keeper->isKept(text));
        // Code 76 belongs to no kept text and is refused. Code 77 was given to sentTo() above, so
        // in the confirmed row the next call accepts it.
        QCOMPARE(m_keeper->confirmSent(m_identity, 76), false);
        if (confirmed)
            QVERIFY(m_keeper->confirmSent(m_identity, 77));
        m_keeper->keepSent(sentOn(KeptChannel{0, m_public, QStringLiteral("Public")}, QStringLiteral("three")));
        // The two counts measure different things: four messages are not yet in the database file,
        // but none is missing from the journal, so ending the process now loses nothing.
        QCOMPARE(m_keeper->keptCount(), 4);
        QCOMPARE(m_keeper->unsavedCount(), 0);
        QVERIFY(QFile::exists(MessageJournal::filePath(m_identity)));

        // The process ends while the file is held; the other program lets go before the next start.
        restartAfter([&holder] { holder.execute(QStringLiteral("ROLLBACK")); });
        waitUntilReplayed(4);
        QCOMPARE(rows(QStringLiteral("SELECT text, status, \"from\" FROM contact_messages ORDER BY id")),
                 (QStringList{QStringLiteral("one|received|") + HexUtil::bytesToHex(m_alice),
                              QStringLiteral("on my way|") + status.section(QLatin1Char('|'), 0, 0) + QLatin1Char('|') + m_identity}));
        // Without a confirmation this reads timeout|0|3|77, with one -|0|3|77. A text still open
        // when its process ended is stored as failed, since nobody is left to wait for its
        // confirmation.
        QCOMPARE(rows(QStringLiteral("SELECT COALESCE(error, '-'), attempt, max_attempts, expected_ack_crc FROM contact_messages "
                                     "WHERE text = 'on my way'")),
                 QStringList{status.section(QLatin1Char('|'), 1) + QStringLiteral("|0|3|77")});
        // A channel message that was heard carries no sender key, so its "from" is null and shows
        // as "-"; the own one has this identity there.
        QCOMPARE(rows(QStringLiteral("SELECT text, COALESCE(\"from\", '-'), channel_secret FROM channel_messages ORDER BY id")),
                 (QStringList{QStringLiteral("Bob: two|-|") + HexUtil::bytesToHex(m_public),
                              QStringLiteral("three|") + m_identity + QLatin1Char('|') + HexUtil::bytesToHex(m_public)}));
        // Storing an entry also stamps its contact or channel with a last-message time, so one row
        // of each kind must have it.
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM contacts WHERE last_message_sent_or_received_at IS NOT NULL")),
                 QStringList{QStringLiteral("1")});
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM channels WHERE last_message_sent_or_received_at IS NOT NULL")),
                 QStringList{QStringLiteral("1")});
        QVERIFY(!QFile::exists(MessageJournal::filePath(m_identity)));
    }

    void anEntryWhoseRowIsStoredAlreadyIsOnlyRemoved()
    {
        openTheFile({contact(m_alice, QStringLiteral("Alice"))}, {slot(0, QStringLiteral("Public"), m_public)});
        Database &db = *DatabaseManager::database();
        // The entries name their contact and channel, as they do once these have been looked up.
        // The rows are inserted past the keeper, which then has to recognise them from the journal
        // entries alone.
        const KeptChannel open{0, m_public, QStringLiteral("Public")};
        KeptMessage direct = received('\x11', QStringLiteral("one"));
        std::get<KeptMessage::ReceivedDirect>(direct.message).contactKey = m_alice;
        const KeptMessage channel = heard(0, QStringLiteral("Bob: two"), open);
        const KeptMessage text = sentTo(m_alice, QStringLiteral("on my way"), 77);
        const KeptMessage own = sentOn(open, QStringLiteral("three"));
        // Their rows went in before the end of the process cut the journal's last words short.
        Contact alice;
        alice.publicKey = m_alice;
        Channel publicChannel;
        publicChannel.secret = m_public;
        await(db.insertIncomingContactMessage(m_ownKey, alice, std::get<KeptMessage::ReceivedDirect>(direct.message).message));
        await(db.insertIncomingChannelMessage(publicChannel, std::get<KeptMessage::ReceivedChannel>(channel.message).message));
        SentResponse sent;
        sent.expectedAckCrc = 77;
        // Same contact, time, text and code as the entry from sentTo(), but already delivered. The
        // entry holds no confirmation and would be stored as failed, so "delivered" at the end
        // shows that the row was left as it was.
        await(db.insertKeptOutgoingContactMessage(0, m_alice, m_ownKey, 1700000300, sent, QStringLiteral("on my way"), 0, 3,
                                                  QStringLiteral("delivered")));
        await(db.insertOutgoingChannelMessage(m_ownKey, m_public, 1700000400, QStringLiteral("three")));
        writeJournal({direct, channel, text, own});

        restart();
        waitUntilReplayed(4);
        QCOMPARE(rows(QStringLiteral("SELECT text, status FROM contact_messages ORDER BY id")),
                 (QStringList{QStringLiteral("one|received"), QStringLiteral("on my way|delivered")}));
        QCOMPARE(rows(QStringLiteral("SELECT text FROM channel_messages ORDER BY id")),
                 (QStringList{QStringLiteral("Bob: two"), QStringLiteral("three")}));
        QVERIFY(!QFile::exists(MessageJournal::filePath(m_identity)));
    }

    void anEntryInsertedBeforeTheEndGetsOnlyItsLastMessageTime()
    {
        openTheFile({contact(m_alice, QStringLiteral("Alice"))}, {slot(0, QStringLiteral("Public"), m_public)});
        KeptMessage channel = heard(0, QStringLiteral("Bob: two"), KeptChannel{0, m_public, QStringLiteral("Public")});
        Channel publicChannel;
        publicChannel.secret = m_public;
        await(DatabaseManager::database()->insertIncomingChannelMessage(
            publicChannel, std::get<KeptMessage::ReceivedChannel>(channel.message).message));
        // Marks an entry whose row went in but whose last-message time did not. The replay must
        // skip the insert, leaving one row, and still stamp the channel.
        channel.inserted = true;
        writeJournal({channel});
        restart();
        waitUntilReplayed(1);
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM channel_messages")), QStringList{QStringLiteral("1")});
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM channels WHERE last_message_sent_or_received_at IS NOT NULL")),
                 QStringList{QStringLiteral("1")});
    }

    void aChannelEntryGoesToTheChannelItCameFrom()
    {
        // The slot the message came through holds another channel when the application starts again.
        const QByteArray old(16, '\x21');
        const QByteArray now(16, '\x42');
        openTheFile({}, {slot(0, QStringLiteral("#new"), now)});
        // The entry names slot 0 with the old secret, while the file has slot 0 with the new one.
        // Matching by slot number would deliver the messages to #new, so the secret has to decide.
        const KeptChannel cameFrom{0, old, QStringLiteral("#old")};
        writeJournal({heard(0, QStringLiteral("Bob: before the change"), cameFrom), sentOn(cameFrom, QStringLiteral("mine"))});
        restart();
        // Its channel is not in the file: it waits for the contact and channel sync, which may bring it back.
        waitUntilItWaits(2);
        QCOMPARE(m_keeper->keptCount(), 2);
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM channel_messages")), QStringList{QStringLiteral("0")});
        // The contact and channel syncs are reported by separate calls, told apart by the flag.
        // Once both are in and the old channel has not come back, the entries are stored under its
        // secret all the same, so they do not wait for ever.
        m_keeper->listsSynced(DatabaseManager::database(), true);
        m_keeper->listsSynced(DatabaseManager::database(), false);
        QTRY_COMPARE(m_keeper->keptCount(), 0);
        QCOMPARE(rows(QStringLiteral("SELECT text, channel_secret FROM channel_messages ORDER BY id")),
                 (QStringList{QStringLiteral("Bob: before the change|") + HexUtil::bytesToHex(old),
                              QStringLiteral("mine|") + HexUtil::bytesToHex(old)}));
        // The slot's present channel gets nothing, neither a message nor a last-message time.
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM channels WHERE last_message_sent_or_received_at IS NOT NULL")),
                 QStringList{QStringLiteral("0")});
    }

    void anUnmatchedEntryWaitsForTheFilesFirstContactAndChannelSync()
    {
        // Kept before its sender or channel could be looked for (the file could not even be read).
        const QByteArray carol(32, '\x33');
        const QByteArray hashtag(16, '\x77');
        openTheFile({}, {slot(0, QStringLiteral("Public"), m_public)});
        // Neither entry can be matched yet: the file has no contact whose key starts with 0x33 and
        // no channel in slot 1.
        writeJournal({received('\x33', QStringLiteral("from carol")), heard(1, QStringLiteral("Dan: on slot one"))});
        restart();
        waitUntilItWaits(2);
        QCOMPARE(m_keeper->keptCount(), 2);
        QCOMPARE(rows(QStringLiteral("SELECT COUNT(*) FROM contact_messages")), QStringList{QStringLiteral("0")});

        // A contact sync that fails (no link yet) brings nothing: they wait on, past the channel sync.
        await(m_managers.requests->syncContacts());
        // The failed sync does not throw to its caller, so the log line is what shows that it
        // failed and did not merely bring an empty list.
        QCOMPARE(MemoryLogger::lines().filter(QStringLiteral("[syncContacts] exception")).size(), 1);
        // This radio has what the entries lack: Carol's full key for the prefix 0x33, and #test
        // with its secret in slot 1.
        FakeRadio radio;
        radio.contacts = {contact(carol, QStringLiteral("Carol"))};
        radio.channels = {slot(0, QStringLiteral("Public"), m_public), slot(1, QStringLiteral("#test"), hashtag)};
        FakeConnection link;
        link.responder = radio.responder();
        m_managers.connections->setCurrentConnection(&link);
        await(m_managers.requests->syncChannels());
        // The radio's contacts come: the sender is known now.
        await(m_managers.requests->syncContacts());
        QTRY_COMPARE(m_keeper->keptCount(), 0);
        QCOMPARE(rows(QStringLiteral("SELECT text, \"from\" FROM contact_messages")),
                 QStringList{QStringLiteral("from carol|") + HexUtil::bytesToHex(carol)});
        QCOMPARE(rows(QStringLiteral("SELECT text, channel_secret FROM channel_messages")),
                 QStringList{QStringLiteral("Dan: on slot one|") + HexUtil::bytesToHex(hashtag)});
        // The link is a local object, so it is detached before it goes out of scope and leaves the
        // managers with a dangling pointer.
        m_managers.connections->setCurrentConnection(nullptr);
    }

    void aCutLastLineCostsOnlyItsOwnMessage()
    {
        openTheFile({contact(m_alice, QStringLiteral("Alice"))}, {});
        writeJournal({received('\x11', QStringLiteral("one")), received('\x11', QStringLiteral("two"), 1700000101),
                      received('\x11', QStringLiteral("three"), 1700000102)});
        QFile file(MessageJournal::filePath(m_identity));
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Cutting nine bytes leaves the third entry incomplete, as when the process ends in the
        // middle of a write. The replay must count two entries, and the damaged rest must not keep
        // the journal file alive.
        QVERIFY(file.resize(file.size() - 9));
        file.close();
        restart();
        waitUntilReplayed(2);
        QCOMPARE(rows(QStringLiteral("SELECT text FROM contact_messages ORDER BY id")),
                 (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
        QVERIFY(!QFile::exists(MessageJournal::filePath(m_identity)));
    }

    void anOwnTextKeptWhileItsAttemptsRunIsStoredAsItsSendStands_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("stored");
        QTest::newRow("its attempts still run") << "" << "sending|-|1|2";
        QTest::newRow("its attempts have ended") << "ended" << "failed|timeout|1|2";
        // The expected text is status, error, attempt and code. The confirmation bears code 1,
        // from before the attempt was updated, and still counts although the newest code is 2; the
        // row keeps 2.
        QTest::newRow("the first attempt's confirmation came") << "confirmed" << "delivered|-|1|2";
    }
    void anOwnTextKeptWhileItsAttemptsRunIsStoredAsItsSendStands()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, stored);
        openTheFile({contact(m_alice, QStringLiteral("Alice"))}, {});
        SqliteConnection holder(Database::filePath(m_identity));
        holder.execute(QStringLiteral("BEGIN EXCLUSIVE"));
        // The sender's own write met the hold.
        QVERIFY_THROWS_EXCEPTION(DatabaseInUseError, await(DatabaseManager::database()->getContacts()));
        QObject screen;
        std::optional<qint64> id;
        // The callback receives the id of the new row once the text is stored, which is how a
        // sender can go on with that row itself. Until then the returned number is the handle for
        // updates.
        const quint64 text = m_keeper->keepSent(sentTo(m_alice, QStringLiteral("on my way"), 1), &screen,
                                                [&id](qint64 row) { id = row; });
        // Records attempt 1 with code 2, the 1|2 at the end of the expected rows. The result is
        // true as long as the keeper still has the text, and false once its row exists.
        QVERIFY(await(m_keeper->updateSentAttempt(text, 1, 2)));
        if (meanwhile == QLatin1String("ended"))
            QVERIFY(await(m_keeper->endSent(text)));
        if (meanwhile == QLatin1String("confirmed"))
            QVERIFY(m_keeper->confirmSent(m_identity, 1));
        holder.execute(QStringLiteral("ROLLBACK"));
        QTRY_VERIFY(id.has_value());
        QVERIFY(!m_keeper->isKept(text));
        // Its row is the sender's from here on.
        QVERIFY(!await(m_keeper->updateSentAttempt(text, 2, 3)));
        QVERIFY(!await(m_keeper->endSent(text)));
        // Attempt and code still read 1 and 2, so the refused update to 2 and 3 changed nothing,
        // and the id is the one the callback was given.
        QCOMPARE(rows(QStringLiteral("SELECT id, status, COALESCE(error, '-'), attempt, expected_ack_crc FROM contact_messages")),
                 QStringList{QString::number(*id) + QLatin1Char('|') + stored});
        QVERIFY(!QFile::exists(MessageJournal::filePath(m_identity)));
    }

    // The radio handed the message over first: an own text kept while the message's store still runs
    // comes behind it, in this run and in the next.
    void anOwnTextKeptWhileAFetchedMessageIsTriedComesBehindIt_data()
    {
        QTest::addColumn<bool>("restarted");
        QTest::newRow("stored in this run") << false;
        QTest::newRow("stored at the next start") << true;
    }
    void anOwnTextKeptWhileAFetchedMessageIsTriedComesBehindIt()
    {
        QFETCH(bool, restarted);
        openTheFile({contact(m_alice, QStringLiteral("Alice"))}, {});
        SqliteConnection holder(Database::filePath(m_identity));
        holder.execute(QStringLiteral("BEGIN EXCLUSIVE"));
        // probe() starts the task without waiting for it, so the test can act while the store is
        // still held up by the transaction. Awaiting take() here would let the attempt fail first
        // and miss that moment.
        const auto taking = probe(m_keeper->take(received('\x11', QStringLiteral("first, from Alice")), {}));
        QVERIFY(!taking->done);
        // Until its store has failed it is in memory only.
        QCOMPARE(m_keeper->unsavedCount(), 1);
        // Handed in while the fetched message is not yet in the journal, which is when the order
        // of the two could turn round.
        m_keeper->keepSent(sentTo(m_alice, QStringLiteral("then mine"), 7));
        QTRY_VERIFY(taking->done);
        QCOMPARE(taking->value, std::optional(MessageKeeper::Taken::kept));
        QCOMPARE(m_keeper->unsavedCount(), 0);
        if (restarted) {
            restartAfter([&holder] { holder.execute(QStringLiteral("ROLLBACK")); });
            waitUntilReplayed(2);
        } else {
            holder.execute(QStringLiteral("ROLLBACK"));
            QTRY_COMPARE(m_keeper->keptCount(), 0);
        }
        QCOMPARE(rows(QStringLiteral("SELECT text FROM contact_messages ORDER BY id")),
                 (QStringList{QStringLiteral("first, from Alice"), QStringLiteral("then mine")}));
    }

    // The process's end journals a message whose first store still waits; when that store then
    // succeeds the entry leaves the journal, so no later start finds it.
    void aMessageJournaledWhileItsStoreWaitsLeavesTheJournalOnceStored()
    {
        openTheFile({contact(m_alice, QStringLiteral("Alice"))}, {});
        SqliteConnection holder(Database::filePath(m_identity));
        holder.execute(QStringLiteral("BEGIN EXCLUSIVE"));
        const auto taking = probe(m_keeper->take(received('\x11', QStringLiteral("from Alice")), {}));
        QVERIFY(!taking->done);
        QCOMPARE(m_keeper->unsavedCount(), 1);
        // Writes the waiting message to the journal without waiting for its store: the unsaved
        // count drops from 1 to 0 and a second journal object reads one entry.
        m_keeper->journalUnsaved();
        QCOMPARE(m_keeper->unsavedCount(), 0);
        QCOMPARE(MessageJournal(m_identity).read().size(), 1);
        holder.execute(QStringLiteral("ROLLBACK"));
        // With the hold gone, the store that was waiting succeeds. The entry has to be taken out
        // of the journal again, or the next start would find a message that is stored already.
        QTRY_VERIFY(taking->done);
        QTRY_COMPARE(m_keeper->keptCount(), 0);
        QCOMPARE(MessageJournal(m_identity).read().size(), 0);
        QCOMPARE(rows(QStringLiteral("SELECT text FROM contact_messages")), QStringList{QStringLiteral("from Alice")});
    }

    // A repaired or new file of the identity becoming current does not wait for the next retry.
    void aKeptMessageIsStoredAtOnceWhenAFileOfItsIdentityBecomesCurrent()
    {
        openTheFile({contact(m_alice, QStringLiteral("Alice"))}, {});
        SqliteConnection other(Database::filePath(m_identity));
        // Without this column the insert fails for another reason than a held file: the database
        // can be opened and read, but it takes no message until the column is back.
        other.execute(QStringLiteral("ALTER TABLE contact_messages DROP COLUMN snr"));
        // The retries are far apart here: only the new file can bring the write.
        Clock::setTimeoutScale(100);
        // Puts the scale back even when a check below returns early, so that later tests do not
        // run with waits a hundred times as long.
        const auto scale = qScopeGuard([] { Clock::setTimeoutScale(1.0); });
        QCOMPARE(await(m_keeper->take(received('\x11', QStringLiteral("one")), {})), MessageKeeper::Taken::kept);
        QCOMPARE(MemoryLogger::lines().filter(QStringLiteral("a message is kept until its file takes it")).size(), 1);
        other.execute(QStringLiteral("ALTER TABLE contact_messages ADD COLUMN snr REAL"));
        await(DatabaseManager::shutdown());
        // Shutting the database down does not let go of the message. What stores it is the
        // identity's file becoming current again on the next line, long before a retry would be
        // due.
        QCOMPARE(m_keeper->keptCount(), 1);
        await(DatabaseManager::setCurrentDatabase(m_identity));
        QTRY_COMPARE(m_keeper->keptCount(), 0);
        QCOMPARE(rows(QStringLiteral("SELECT text FROM contact_messages")), QStringList{QStringLiteral("one")});
        // Still one line: the message was reported as kept once, and storing it later added no
        // second report.
        QCOMPARE(MemoryLogger::lines().filter(QStringLiteral("a message is kept until its file takes it")).size(), 1);
    }

    void aMessageNoJournalTakesIsCountedUntilOneDoes()
    {
        openTheFile({contact(m_alice, QStringLiteral("Alice"))}, {});
        SqliteConnection holder(Database::filePath(m_identity));
        holder.execute(QStringLiteral("BEGIN EXCLUSIVE"));
        // No folder can be made where the data folder should be.
        const QString data = QFileInfo(MessageJournal::filePath(m_identity)).absolutePath();
        QVERIFY(QDir(data).removeRecursively());
        {
            QFile blocker(data);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        // The database is held and the journal has no folder, so the message exists in memory
        // alone. The result notSaved tells the caller so, and takesMessages() turns false while
        // that lasts.
        QCOMPARE(await(m_keeper->take(received('\x11', QStringLiteral("one")), {})), MessageKeeper::Taken::notSaved);
        QCOMPARE(m_keeper->unsavedCount(), 1);
        QVERIFY(!m_keeper->takesMessages());
        // The sender shows as the six prefix bytes in hex, 0x11 six times over, because the
        // message carries no full key.
        QCOMPARE(m_keeper->unsavedDescriptions(),
                 QStringList{QStringLiteral("a direct message from 111111111111 sent at 1700000100: \"one\"")});
        // Behind it, the next is not saved either.
        QCOMPARE(await(m_keeper->take(received('\x11', QStringLiteral("two"), 1700000101), {})), MessageKeeper::Taken::notSaved);

        // The folder comes back: the next try writes both to the journal, still before the file takes them.
        QSignalSpy again(m_keeper.get(), &MessageKeeper::takesMessagesAgain);
        // The spy is in place before the blocking file goes, so the signal of the next try cannot
        // be missed. That try comes at the keeper's own pace, hence the wait of up to 20 seconds.
        QVERIFY(QFile::remove(data));
        QTRY_COMPARE_WITH_TIMEOUT(again.count(), 1, 20000);
        QCOMPARE(m_keeper->unsavedCount(), 0);
        // The hold is still on, so both messages remain kept; what has changed is that the journal
        // now has them. They reach the database file after the ROLLBACK, in the order they were
        // handed in.
        QCOMPARE(m_keeper->keptCount(), 2);
        QCOMPARE(MessageJournal(m_identity).read().size(), 2);
        holder.execute(QStringLiteral("ROLLBACK"));
        QTRY_COMPARE(m_keeper->keptCount(), 0);
        QCOMPARE(rows(QStringLiteral("SELECT text FROM contact_messages ORDER BY id")),
                 (QStringList{QStringLiteral("one"), QStringLiteral("two")}));
    }
};

QTEST_GUILESS_MAIN(MessageKeeperTest)
#include "tst_message_keeper.moc"
