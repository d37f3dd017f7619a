#pragma once

#include "radio/utils/async_mutex.h"
#include "radio/utils/completer.h"
#include "services/manager/message_intake.h"
#include "store/journal/kept_message.h"
#include "store/journal/message_journal.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

class Database;

/**
 * Keeps what the radio handed over or took while its identity's file does not take its row (an own
 * text always, from the radio's answer until its row is in), whatever the failure (a held, full,
 * damaged or read-only file, an I/O error, a missing column or table):
 * in memory in the order it came, and at once in the identity's journal on disk (MessageJournal).
 * It lives with the process, not with a screen. It stores the kept messages in their file once the
 * file takes them, in order and exactly once: it tries the first one again every retryInterval
 * (never without a wait; not after a failure only the file's next opening mends: a read-only or
 * damaged file, a table or column missing), at once when a hold ends or a file of the identity
 * becomes current, and it replays the journal an earlier run left at the identity's first opening
 * in this run. A
 * message whose sender's or channel's row is not in the file waits for that file's contact and
 * channel sync (RequestManager tells it, listsSynced). A sync that met a store failure runs again
 * once the file takes writes again (a hold ends, a kept message is stored) while the radio is
 * connected, so what waits for it is matched in this connection.
 */
class MessageKeeper : public QObject
{
    Q_OBJECT
public:
    /** How often a kept message's write is tried again (before the time-out scale). */
    static constexpr std::chrono::milliseconds retryInterval{3000};
    static constexpr const char *syncFailedTitle = "Failed to sync messages!";
    /** What is said of the kept messages: in the journal, and the file takes them once it can. */
    static constexpr const char *keptText = "Received messages are kept and stored once the file can be written.";
    /** The journal refused them too. */
    static constexpr const char *keptInMemoryText =
        "Received messages are kept only while Quorvane runs: free space on the disk so that they are not lost.";
    /** Only the file's next opening takes them (a read-only file, or a table or column another program dropped). */
    static constexpr const char *keptUntilRestartText = "Received messages are kept and stored when Quorvane starts again.";

    /** Follows DatabaseManager's current file from now on (and the one current now). */
    MessageKeeper();
    ~MessageKeeper() override;

    static MessageKeeper &instance();
    /** Installs a keeper (nullptr: the next instance() uses the process-wide one); not owned. */
    static void setInstance(MessageKeeper *keeper);

    enum class Taken {
        /** Stored, or nothing to store (an unknown sender, a duplicate, no file open). */
        handled,
        /** Kept and in its journal: the drain may ask the radio for the next message. */
        kept,
        /** Kept in memory only: neither the file nor the journal took it, the drain should stop. */
        notSaved,
    };

    /**
     * A message the drain fetched, for the current file's identity: stored now when nothing of that
     * identity is kept before it, else kept behind what is. A store failure keeps it (and is shown
     * once per cause and file, "Failed to sync messages!"; a held or read-only file has its own message); a
     * failure after its row is stored (the notification, the sender's re-sync) reaches the caller.
     */
    QCoro::Task<Taken> take(KeptMessage message, MessageIntake::KnownRows rows);

    /** Kept messages of every identity. */
    int keptCount() const;
    /** Kept messages that are in no journal: the end of the process would lose them. */
    int unsavedCount() const;
    /** A line for each of those, for the log at the end of the process. */
    QStringList unsavedDescriptions() const;
    /**
     * Before the process ends: every kept message in no journal yet (one whose first store still
     * waits on its file, say) is written to it, so the end loses only what the journal refuses.
     */
    void journalUnsaved();
    /** Whether a message fetched now would be kept on disk if its file does not take it. */
    bool takesMessages() const { return unsavedCount() == 0; }
    /** Whether the kept writes are tried again by themselves (the next try is due within retryInterval). */
    bool isRetrying() const { return m_retry.isActive(); }

    /** A contact sync (or, with contacts false, a channel sync) of the file has run. */
    void listsSynced(const std::shared_ptr<Database> &database, bool contacts);
    /** That sync met a store failure: it is run again once the file takes writes. */
    void listsSyncFailed(const std::shared_ptr<Database> &database, bool contacts);

    // Own texts the radio took: the senders keep them here until their rows are in their file.
    using StoredCallback = std::function<void(qint64 rowId)>;
    /**
     * Keeps a sent direct text or channel text (its identity is the file it was sent for) as soon as the
     * radio took it, writes it to the journal at once and tries its row at once, behind what is kept
     * before it (so before anything fetched later); gives its number. The conversations show it from
     * memory meanwhile, whatever the file does. Once a file of the identity has taken its row,
     * `stored` gets the row's id (while `context` lives), and from then on the row is the sender's. A
     * direct text is stored as "sending" while its attempts run, else "delivered" when a confirmation
     * was seen and "failed" ("timeout") when not; a remote command (text type 1) stays "sending".
     * After the end of the process it is replayed in the same way.
     */
    quint64 keepSent(KeptMessage message, QPointer<QObject> context = {}, StoredCallback stored = {});
    /**
     * An own row that a send the radio took replaces: deleted once its file takes the deletion, and
     * named by `replacedRows` until then, so no conversation shows it meanwhile.
     */
    void deleteReplaced(std::shared_ptr<Database> database, bool channel, qint64 rowId);
    /** The identity's direct (or channel) rows whose deletion waits. */
    QList<qint64> replacedRows(const QString &identity, bool channel) const;
    /**
     * A later attempt of a kept direct text, once no store of it runs: true when the kept text took it;
     * false once its row is in its file (`stored` has had the row's id: the update is the sender's).
     */
    QCoro::Task<bool> updateSentAttempt(quint64 number, qint64 attempt, qint64 expectedAckCode);
    /** The attempts of a kept direct text have ended; false once its row is in its file, as above. */
    QCoro::Task<bool> endSent(quint64 number);
    /**
     * A confirmation for the identity: true when a kept direct text whose row is not being written
     * expects the code (it is then delivered); false leaves the code to the file's rows (a kept text
     * whose row is being written is marked all the same, so its send sees it).
     */
    bool confirmSent(const QString &identity, qint64 ackCode);
    /** A kept own text whose row is not in its file yet. */
    bool isKept(quint64 number) const;
    /** A kept direct text whose confirmation was seen. */
    bool isConfirmed(quint64 number) const;

    struct KeptSend {
        quint64 number = 0;
        KeptMessage kept;
        /** Its row's id once the row is in its file (its later steps may still be kept). */
        std::optional<qint64> rowId;
    };
    /**
     * The own texts this run kept for the identity before their rows went in, in the order kept, as long
     * as the keeper holds them: with their row's id once the row is in.
     */
    QList<KeptSend> keptSends(const QString &identity) const;

    /**
     * The radio confirmed a direct text of the file's identity: a kept one is marked; else the stored
     * row is delivered, and a write its file refuses is written with the kept messages once it takes it.
     */
    QCoro::Task<> confirmationHeard(std::shared_ptr<Database> database, qint64 ackCode);
    /**
     * A store step of an own text whose row is in `database` (a later attempt, the read after the
     * wait, the failed mark): run now, and when the file does not take it tried again as the kept
     * messages are. Gives false, the step dropped, once that file is no longer the current one.
     */
    QCoro::Task<bool> storeWhenWritable(std::shared_ptr<Database> database, std::function<QCoro::Task<>()> step);
    /** The same, waiting only for the first try: when the file does not take it, the tries go on by themselves. */
    QCoro::Task<> storeNowOrLater(std::shared_ptr<Database> database, std::function<QCoro::Task<>()> step, QString what);

    /**
     * A write the file owes for a change the radio took (or the user made, such as the drafts'
     * clearing): run now when nothing waits before it for that file, else queued behind what waits;
     * when the file does not take it, queued too. The queue runs in order, one step at a time, once
     * the file takes writes, connected or not, as long as the file is current. `key` names the row a
     * queued deletion removes (dropDeferred). True when it ran now. Kept in memory only.
     */
    QCoro::Task<bool> storeInOrder(std::shared_ptr<Database> database, std::function<QCoro::Task<>()> step, QString what,
                                   QByteArray key = {});
    /** The radio holds the row again: a queued deletion of it no longer runs. */
    void dropDeferred(const std::shared_ptr<Database> &database, const QByteArray &key);
    /** The steps queued by storeInOrder that have not run yet. */
    int deferredCount() const { return int(m_deferred.size()); }

Q_SIGNALS:
    /** The kept messages changed: one more, one stored, or one written to its journal. */
    void keptChanged();
    /** Every kept message is on disk again (in its journal or its file): a stopped drain may go on. */
    void takesMessagesAgain();

private:
    struct Entry;
    struct Queue;
    std::shared_ptr<Queue> queueFor(const QString &identity);
    void journal(Queue &queue, Entry &entry);
    void unjournal(Queue &queue, const Entry &entry);
    void onDatabaseChanged(const std::shared_ptr<Database> &database);
    /** Stores what the current file's identity keeps; runs once at a time, again when asked meanwhile. */
    void storeKept();
    QCoro::Task<> storeKeptRuns();
    QCoro::Task<> storeKeptOnce();
    void finish(Queue &queue, const std::shared_ptr<Entry> &entry, MessageIntake::Outcome outcome);
    /** An own text whose row has gone into its file: its codes are remembered and its sender given the row. */
    void handOver(Entry &entry);
    /** Changes a kept direct text once no store of it runs, journals it; false once its row is in its file. */
    QCoro::Task<bool> changeSent(quint64 number, std::function<void(Entry &, KeptMessage::SentDirect &)> change);
    /** Waits for the next try of the kept messages' writes (at once when the keeper goes). */
    QCoro::Task<> nextTry();
    void failed(const std::shared_ptr<Database> &database, const Entry &entry, std::exception_ptr failure);
    void retryLater();
    bool listsSyncedFor(const std::shared_ptr<Database> &database) const;
    /** The file took a write (or its hold ended): its failed syncs run again while the radio is connected. */
    void fileTakesWrites(const std::shared_ptr<Database> &database);
    QCoro::Task<> syncAgain(std::weak_ptr<Database> database);
    std::shared_ptr<Entry> sentEntry(quint64 number, Queue **queue = nullptr) const;
    void noteUnsaved(int before);
    /** A confirmation heard before a direct text's row went in: the kept text takes it. */
    static bool takeEarlyConfirmations(KeptMessage &kept);
    QCoro::Task<> deleteWhenWritable(std::shared_ptr<Database> database, bool channel, qint64 rowId);
    struct Deferred {
        quint64 number = 0;
        std::weak_ptr<Database> database;
        std::function<QCoro::Task<>()> step;
        QString what;
        QByteArray key;
    };
    QCoro::Task<> runDeferred();

    QHash<QString, std::shared_ptr<Queue>> m_queues;
    std::shared_ptr<AsyncMutex> m_storing = std::make_shared<AsyncMutex>();
    bool m_running = false;
    bool m_runAgain = false;
    QTimer m_retry;
    QList<Completer<bool>> m_tryWaiters;
    quint64 m_nextNumber = 1;
    // An own text's number to its identity and its number in that identity's journal.
    QHash<quint64, std::pair<QString, quint64>> m_sentNumbers;
    // Replaced own rows whose deletion waits, under their identity and "/direct" or "/channel".
    QHash<QString, QList<qint64>> m_replaced;
    QMetaObject::Connection m_holdConnection;
    // Whose contact and channel syncs have run (this run).
    std::weak_ptr<Database> m_contactsSyncedFor;
    std::weak_ptr<Database> m_channelsSyncedFor;
    // Whose syncs met a store failure, which of them, and whether they run again now.
    std::weak_ptr<Database> m_syncsFailedFor;
    bool m_contactsSyncFailed = false;
    bool m_channelsSyncFailed = false;
    bool m_syncingAgain = false;
    // "Failed to sync messages!" once per cause and file.
    std::weak_ptr<Database> m_failureShownFor;
    QSet<QString> m_failuresShown;
    // The writes the file owes, in the order taken (storeInOrder).
    QList<Deferred> m_deferred;
    quint64 m_nextDeferred = 1;
    bool m_runningDeferred = false;
};
