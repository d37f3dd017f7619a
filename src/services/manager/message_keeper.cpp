#include "services/manager/message_keeper.h"

#include "radio/constants.h"
#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/request_manager.h"
#include "services/ui/dialogs.h"
#include "store/database/database.h"
#include "store/database/store_errors.h"
#include "store/manager/ack_code_manager.h"
#include "store/manager/database_manager.h"

#include <algorithm>
#include <utility>

namespace {
MessageKeeper *installedMessageKeeper = nullptr;

/** Whether a later try on the same file object can take what this failure refused. */
bool retryMends(const std::exception_ptr &failure)
{
    return !DatabaseUnwritableError::from(failure) && !SqliteError::isSchemaMissing(failure);
}

QString describe(const KeptMessage &kept)
{
    const auto text = [](const QString &t) { return QStringLiteral(" \"") + t + QLatin1Char('"'); };
    if (const auto *direct = std::get_if<KeptMessage::ReceivedDirect>(&kept.message))
        return QStringLiteral("a direct message from %1 sent at %2:")
                   .arg(HexUtil::bytesToHex(direct->message.pubKeyPrefix))
                   .arg(direct->message.senderTimestamp)
               + text(direct->message.text);
    if (const auto *channel = std::get_if<KeptMessage::ReceivedChannel>(&kept.message))
        return QStringLiteral("a channel message on slot %1 sent at %2:")
                   .arg(channel->message.channelIdx)
                   .arg(channel->message.senderTimestamp)
               + text(channel->message.text);
    if (const auto *sent = std::get_if<KeptMessage::SentDirect>(&kept.message))
        return QStringLiteral("an own text to %1 sent at %2:")
                   .arg(HexUtil::bytesToHex(sent->contactKey.left(6)))
                   .arg(sent->senderTimestamp)
               + text(sent->text);
    const auto &own = std::get<KeptMessage::SentChannel>(kept.message);
    return QStringLiteral("an own text on channel \"%1\" sent at %2:").arg(own.channel.name).arg(own.senderTimestamp)
           + text(own.text);
}
} // namespace

struct MessageKeeper::Entry {
    quint64 number = 0;
    KeptMessage kept;
    bool journaled = false;
    // Fetched in this run: notified and its sender re-synced once stored.
    bool afterSteps = false;
    MessageIntake::Found found;
    // An own text's number for its sender (0 for a received message).
    quint64 handle = 0;
    QPointer<QObject> context;
    StoredCallback stored;
    // Read from the journal an earlier run left: its row may have gone in before that run ended.
    bool fromEarlierRun = false;
    // A store of it runs: a confirmation now would miss the row being written, so it goes to the file.
    bool storing = false;
    // Its row's id has gone to its sender.
    bool handedOver = false;
    // An own text kept before its row went in: the conversations show it from memory.
    bool rowKept = false;
};

struct MessageKeeper::Queue {
    explicit Queue(const QString &identity) : journal(identity) {}
    MessageJournal journal;
    QList<std::shared_ptr<Entry>> entries;
    bool journalRead = false;
    quint64 nextNumber = 1;
};

MessageKeeper::MessageKeeper()
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &MessageKeeper::storeKept);
    connect(&DatabaseManager::instance(), &DatabaseManager::databaseChangedStream, this, &MessageKeeper::onDatabaseChanged);
    if (std::shared_ptr<Database> current = DatabaseManager::database())
        onDatabaseChanged(current);
}

MessageKeeper::~MessageKeeper()
{
    if (installedMessageKeeper == this)
        installedMessageKeeper = nullptr;
    // Steps waiting for the next try end (they find the keeper gone).
    for (Completer<bool> &waiter : m_tryWaiters)
        waiter.complete(false);
}

MessageKeeper &MessageKeeper::instance()
{
    if (installedMessageKeeper)
        return *installedMessageKeeper;
    static MessageKeeper *processWide = new MessageKeeper;   // lives as long as the process
    return *processWide;
}

void MessageKeeper::setInstance(MessageKeeper *keeper) { installedMessageKeeper = keeper; }

std::shared_ptr<MessageKeeper::Queue> MessageKeeper::queueFor(const QString &identity)
{
    std::shared_ptr<Queue> &queue = m_queues[identity];
    if (!queue)
        queue = std::make_shared<Queue>(identity);
    if (queue->journalRead)
        return queue;
    queue->journalRead = true;
    // What an earlier run kept comes before anything of this run.
    try {
        const QList<MessageJournal::Entry> left = queue->journal.read();
        if (!left.isEmpty())
            AppLogger::logDebug(QStringLiteral("[MessageKeeper] %1 kept messages from an earlier run").arg(left.size()));
        for (const MessageJournal::Entry &stored : left) {
            auto entry = std::make_shared<Entry>();
            entry->number = stored.number;
            entry->kept = stored.kept;
            // An earlier run's sends have ended with it.
            if (auto *sent = std::get_if<KeptMessage::SentDirect>(&entry->kept.message))
                sent->sending = false;
            entry->journaled = true;
            entry->fromEarlierRun = true;
            queue->entries.append(entry);
        }
    } catch (const std::exception &e) {
        AppLogger::logDebug(QStringLiteral("[MessageKeeper] the journal of an identity cannot be read: ") + errorText(e));
    }
    queue->nextNumber = std::max(queue->nextNumber, queue->journal.nextNumber());
    if (!queue->entries.isEmpty())
        Q_EMIT keptChanged();
    return queue;
}

void MessageKeeper::journal(Queue &queue, Entry &entry)
{
    try {
        queue.journal.write(entry.number, entry.kept);
        entry.journaled = true;
    } catch (const std::exception &e) {
        // The journal is tried again (with the file) until it takes it.
        retryLater();
        if (entry.journaled)
            AppLogger::logDebug(QStringLiteral("[MessageKeeper] a kept message's steps cannot be written to its journal: ")
                                + errorText(e));
        else
            AppLogger::logDebug(QStringLiteral("[MessageKeeper] a kept message cannot be written to its journal: ")
                                + errorText(e));
    }
}

void MessageKeeper::unjournal(Queue &queue, const Entry &entry)
{
    try {
        queue.journal.remove(entry.number);
    } catch (const std::exception &e) {
        // Its row is there: a replay finds it and stores nothing twice.
        AppLogger::logDebug(QStringLiteral("[MessageKeeper] a stored message stays in its journal: ") + errorText(e));
    }
}

void MessageKeeper::journalUnsaved()
{
    bool wrote = false;
    for (const std::shared_ptr<Queue> &queue : std::as_const(m_queues))
        for (const std::shared_ptr<Entry> &entry : std::as_const(queue->entries))
            if (!entry->journaled) {
                journal(*queue, *entry);
                wrote = wrote || entry->journaled;
            }
    if (wrote)
        Q_EMIT keptChanged();
}

QCoro::Task<MessageKeeper::Taken> MessageKeeper::take(KeptMessage message, MessageIntake::KnownRows rows)
{
    QPointer<MessageKeeper> self(this);
    std::shared_ptr<Database> database = DatabaseManager::database();
    if (!database)
        co_return Taken::handled;   // no file: the store steps are skipped
    const std::shared_ptr<AsyncMutex> mutex = m_storing;
    QCoro::Task<AsyncMutex::Guard> locking = mutex->lock();
    AsyncMutex::Guard guard = co_await std::move(locking);
    if (!self)
        co_return Taken::notSaved;
    message.identity = database->name();
    const std::shared_ptr<Queue> queue = queueFor(message.identity);
    auto entry = std::make_shared<Entry>();
    entry->number = queue->nextNumber++;
    entry->kept = message;
    entry->afterSteps = true;
    const int unsavedBefore = unsavedCount();
    if (!queue->entries.isEmpty()) {
        // Behind what is kept already: the radio's order holds, and the write is tried when theirs is.
        journal(*queue, *entry);
        queue->entries.append(entry);
        Q_EMIT keptChanged();
        noteUnsaved(unsavedBefore);
        co_return entry->journaled ? Taken::kept : Taken::notSaved;
    }
    // In its place while its store runs: an own text kept meanwhile comes behind it, and the end of the
    // process counts it as not saved.
    queue->entries.append(entry);
    std::exception_ptr failure;
    MessageIntake::Outcome outcome = MessageIntake::Outcome::dropped;
    try {
        MessageIntake::Context context{std::move(rows), listsSyncedFor(database), false};
        QCoro::Task<MessageIntake::Outcome> storing = MessageIntake::store(entry->kept, database, context, entry->found);
        outcome = co_await std::move(storing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return Taken::notSaved;
    if (failure || outcome == MessageIntake::Outcome::waits) {
        journal(*queue, *entry);
        Q_EMIT keptChanged();
        if (failure)
            failed(database, *entry, failure);
        noteUnsaved(unsavedBefore);
        co_return entry->journaled ? Taken::kept : Taken::notSaved;
    }
    queue->entries.removeAll(entry);
    // Journaled while its store waited (the process was ending): its row is in now.
    if (entry->journaled)
        unjournal(*queue, *entry);
    guard.unlock();
    if (outcome == MessageIntake::Outcome::stored) {
        QCoro::Task<> after = MessageIntake::afterStored(entry->kept, entry->found);
        co_await std::move(after);
    }
    co_return Taken::handled;
}

void MessageKeeper::failed(const std::shared_ptr<Database> &database, const Entry &entry, std::exception_ptr failure)
{
    AppLogger::logDebug(QStringLiteral("[MessageKeeper] a message is kept until its file takes it: ") + errorText(failure));
    // A held file has a message of its own, and the worker notices the hold's end by itself.
    if (DatabaseInUseError::isInUse(failure))
        return;
    // The file's own state (a read-only file stays one whatever a read finds) before this failure's.
    const std::optional<DatabaseUnwritableError> unwritable =
        database->writeFailure() ? database->writeFailure() : DatabaseUnwritableError::from(failure);
    const bool mends = !unwritable && retryMends(failure);
    if (mends)
        retryLater();
    else
        AppLogger::logDebug(QStringLiteral("[MessageKeeper] only a new file of the identity, or its next opening, takes it"));
    if (!entry.kept.isReceived())
        return;
    // A read-only file's own message says that received messages are kept till the next start; a
    // second one would replace it, unless that is not true.
    if (unwritable && !unwritable->isDamaged() && entry.journaled)
        return;
    if (m_failureShownFor.lock() != database) {
        m_failureShownFor = database;
        m_failuresShown.clear();
    }
    // A damaged file's question names the file and SQLite's words: here its kind says enough.
    const QString cause = unwritable && unwritable->isDamaged() ? QStringLiteral("The database file is damaged.")
                                                                : errorText(failure);
    // A damaged file's messages go into the new file it offers.
    const char *kept = keptText;
    if (!entry.journaled)
        kept = keptInMemoryText;
    else if (!mends && !(unwritable && unwritable->isDamaged()))
        kept = keptUntilRestartText;
    const QString text = cause + QStringLiteral("\n\n") + QString::fromUtf8(kept);
    if (m_failuresShown.contains(text))
        return;
    m_failuresShown.insert(text);
    detachTask(Dialogs::errorMessage(text, QString::fromUtf8(syncFailedTitle)), QStringLiteral("the kept messages' failure"));
}

void MessageKeeper::retryLater()
{
    if (!m_retry.isActive())
        m_retry.start(Clock::scaled(retryInterval));
}

void MessageKeeper::onDatabaseChanged(const std::shared_ptr<Database> &database)
{
    QObject::disconnect(m_holdConnection);
    if (!database)
        return;
    m_holdConnection = connect(database.get(), &Database::inUseChanged, this, [this, weak = std::weak_ptr(database)](bool inUse) {
        if (inUse)
            return;
        storeKept();
        fileTakesWrites(weak.lock());
    });
    // A new file of the identity (or the identity's first opening in this run) takes what is kept at once.
    storeKept();
}

void MessageKeeper::listsSynced(const std::shared_ptr<Database> &database, bool contacts)
{
    if (!database)
        return;
    (contacts ? m_contactsSyncedFor : m_channelsSyncedFor) = database;
    if (m_syncsFailedFor.lock() == database)
        (contacts ? m_contactsSyncFailed : m_channelsSyncFailed) = false;
    if (listsSyncedFor(database))
        storeKept();
}

void MessageKeeper::listsSyncFailed(const std::shared_ptr<Database> &database, bool contacts)
{
    if (!database)
        return;
    if (m_syncsFailedFor.lock() != database) {
        m_syncsFailedFor = database;
        m_contactsSyncFailed = m_channelsSyncFailed = false;
    }
    (contacts ? m_contactsSyncFailed : m_channelsSyncFailed) = true;
}

void MessageKeeper::fileTakesWrites(const std::shared_ptr<Database> &database)
{
    // One run at a time, and only on news of the file: a sync that fails again waits for the next.
    if (m_syncingAgain || !database || m_syncsFailedFor.lock() != database || !(m_contactsSyncFailed || m_channelsSyncFailed))
        return;
    if (DatabaseManager::database() != database || !ConnectionManager::instance().isConnected())
        return;
    detachTask(syncAgain(database), QStringLiteral("the failed syncs, run again"));
}

QCoro::Task<> MessageKeeper::syncAgain(std::weak_ptr<Database> database)
{
    QPointer<MessageKeeper> self(this);
    m_syncingAgain = true;
    AppLogger::logDebug(QStringLiteral("[MessageKeeper] the file takes writes again: its failed syncs run again"));
    // Contacts before channels, as a start-up syncs them.
    if (m_contactsSyncFailed && m_syncsFailedFor.lock() == database.lock()) {
        QCoro::Task<> contacts = RequestManager::instance().syncContacts();
        co_await std::move(contacts);
        if (!self)
            co_return;
    }
    if (m_channelsSyncFailed && m_syncsFailedFor.lock() == database.lock()) {
        QCoro::Task<> channels = RequestManager::instance().syncChannels();
        co_await std::move(channels);
        if (!self)
            co_return;
    }
    m_syncingAgain = false;
}

bool MessageKeeper::listsSyncedFor(const std::shared_ptr<Database> &database) const
{
    return database && m_contactsSyncedFor.lock() == database && m_channelsSyncedFor.lock() == database;
}

void MessageKeeper::storeKept()
{
    for (Completer<bool> &waiter : std::exchange(m_tryWaiters, {}))
        waiter.complete(true);
    if (m_running) {
        m_runAgain = true;
        return;
    }
    detachTask(storeKeptRuns(), QStringLiteral("storing the kept messages"));
}

QCoro::Task<> MessageKeeper::storeKeptRuns()
{
    QPointer<MessageKeeper> self(this);
    m_running = true;
    do {
        m_runAgain = false;
        QCoro::Task<> once = storeKeptOnce();
        co_await std::move(once);
    } while (self && m_runAgain);
    if (self)
        m_running = false;
}

QCoro::Task<> MessageKeeper::storeKeptOnce()
{
    QPointer<MessageKeeper> self(this);
    const std::shared_ptr<AsyncMutex> mutex = m_storing;
    QCoro::Task<AsyncMutex::Guard> locking = mutex->lock();
    AsyncMutex::Guard guard = co_await std::move(locking);
    if (!self)
        co_return;
    const int unsavedBefore = unsavedCount();
    // Whatever the files do, what only memory holds goes to its journal as soon as the journal takes it
    // (a journal that refuses it asks for the next try itself).
    journalUnsaved();
    std::shared_ptr<Database> database = DatabaseManager::database();
    if (database && !database->isClosing() && !database->isInUse() && database->hasPendingDeliveries()) {
        try {
            QCoro::Task<> delivering = database->writePendingDeliveries();
            co_await std::move(delivering);
        } catch (...) {
            AppLogger::logDebug(QStringLiteral("[MessageKeeper] the deliveries heard wait for their file: ")
                                + errorText(std::current_exception()));
            if (self && retryMends(std::current_exception()))
                retryLater();
        }
        if (!self)
            co_return;
    }
    bool storedAny = false;
    if (database && !database->isClosing()) {
        const std::shared_ptr<Queue> queue = queueFor(database->name());
        while (self && !queue->entries.isEmpty()) {
            if (DatabaseManager::database() != database || database->isClosing() || database->isInUse())
                break;
            const std::shared_ptr<Entry> entry = queue->entries.first();
            const KeptMessage before = entry->kept;
            std::exception_ptr failure;
            MessageIntake::Outcome outcome = MessageIntake::Outcome::waits;
            entry->storing = true;
            std::weak_ptr<Entry> stored = entry;
            entry->found.rowIn = [self, stored] {
                if (const std::shared_ptr<Entry> in = stored.lock(); in && self)
                    self->handOver(*in);
            };
            try {
                MessageIntake::Context context{{}, listsSyncedFor(database), entry->fromEarlierRun};
                QCoro::Task<MessageIntake::Outcome> storing = MessageIntake::store(entry->kept, database, context, entry->found);
                outcome = co_await std::move(storing);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self)
                co_return;
            entry->storing = false;
            // A row that went in is its sender's from now on, also when a later step failed.
            handOver(*entry);
            if (failure) {
                // A confirmation heard during the write waits in the unmatched list: the kept text takes it.
                takeEarlyConfirmations(entry->kept);
                // A step done stays done, also after the end of the process.
                if (entry->kept != before)
                    journal(*queue, *entry);
                failed(database, *entry, failure);
                break;
            }
            if (outcome == MessageIntake::Outcome::waits) {
                // The file's contact and channel sync brings its row, or says there is none.
                AppLogger::logDebug(QStringLiteral("[MessageKeeper] a kept message waits for its file's contact and channel sync"));
                break;
            }
            storedAny = storedAny || outcome == MessageIntake::Outcome::stored;
            finish(*queue, entry, outcome);
        }
    }
    if (!self)
        co_return;
    noteUnsaved(unsavedBefore);
    // What was kept went in: the file takes writes again (space was freed, say).
    if (storedAny)
        fileTakesWrites(database);
}

void MessageKeeper::finish(Queue &queue, const std::shared_ptr<Entry> &entry, MessageIntake::Outcome outcome)
{
    queue.entries.removeAll(entry);
    m_sentNumbers.remove(entry->handle);
    if (entry->journaled)
        unjournal(queue, *entry);
    Q_EMIT keptChanged();
    if (outcome != MessageIntake::Outcome::stored)
        return;
    if (entry->afterSteps)
        detachTask(MessageIntake::afterStored(entry->kept, entry->found), QStringLiteral("a kept message's notification"));
}

void MessageKeeper::handOver(Entry &entry)
{
    if (entry.handedOver || !entry.found.rowId)
        return;
    entry.handedOver = true;
    const qint64 rowId = *entry.found.rowId;
    const auto *sent = std::get_if<KeptMessage::SentDirect>(&entry.kept.message);
    if (sent && sent->txtType == Constants::txtTypes.plain) {
        // A confirmation that comes from now on finds the row by any attempt's code; one that came while
        // the row was being written waits in the unmatched list and is delivered now.
        const std::shared_ptr<Database> database = entry.found.database.lock();
        for (qint64 code : sent->expectedAckCodes)
            if (AckCodeManager::rememberContactMessageAckCode(rowId, code, entry.kept.identity) && database)
                detachTask(confirmationHeard(database, code), QStringLiteral("a delivery heard while its row was written"));
    }
    if (entry.stored && entry.context)
        entry.stored(rowId);
    Q_EMIT keptChanged();
}

void MessageKeeper::noteUnsaved(int before)
{
    if (before > 0 && unsavedCount() == 0)
        Q_EMIT takesMessagesAgain();
}

int MessageKeeper::keptCount() const
{
    int count = 0;
    for (const std::shared_ptr<Queue> &queue : m_queues)
        count += int(queue->entries.size());
    return count;
}

int MessageKeeper::unsavedCount() const
{
    int count = 0;
    for (const std::shared_ptr<Queue> &queue : m_queues)
        for (const std::shared_ptr<Entry> &entry : queue->entries)
            count += entry->journaled ? 0 : 1;
    return count;
}

QStringList MessageKeeper::unsavedDescriptions() const
{
    QStringList lines;
    for (const std::shared_ptr<Queue> &queue : m_queues)
        for (const std::shared_ptr<Entry> &entry : queue->entries)
            if (!entry->journaled)
                lines << describe(entry->kept);
    return lines;
}

quint64 MessageKeeper::keepSent(KeptMessage message, QPointer<QObject> context, StoredCallback stored)
{
    const std::shared_ptr<Queue> queue = queueFor(message.identity);
    auto entry = std::make_shared<Entry>();
    entry->number = queue->nextNumber++;
    entry->kept = std::move(message);
    entry->context = context;
    entry->stored = std::move(stored);
    // Numbers are per identity in the journal; the senders get one that names it in the whole process.
    entry->handle = m_nextNumber++;
    entry->rowKept = !entry->kept.inserted;
    m_sentNumbers.insert(entry->handle, {entry->kept.identity, entry->number});
    // The radio may have confirmed it already.
    takeEarlyConfirmations(entry->kept);
    const int unsavedBefore = unsavedCount();
    journal(*queue, *entry);
    queue->entries.append(entry);
    Q_EMIT keptChanged();
    noteUnsaved(unsavedBefore);
    // Its first write: at once when nothing is kept before it (a file known held is not asked).
    storeKept();
    return entry->handle;
}

bool MessageKeeper::takeEarlyConfirmations(KeptMessage &kept)
{
    auto *sent = std::get_if<KeptMessage::SentDirect>(&kept.message);
    if (!sent || sent->txtType != Constants::txtTypes.plain || kept.inserted)
        return false;
    bool took = false;
    for (qint64 code : sent->expectedAckCodes)
        if (AckCodeManager::takeUnmatchedConfirmation(code, kept.identity))
            took = sent->confirmed = true;
    return took;
}

void MessageKeeper::deleteReplaced(std::shared_ptr<Database> database, bool channel, qint64 rowId)
{
    if (!database)
        return;
    m_replaced[database->name() + (channel ? QStringLiteral("/channel") : QStringLiteral("/direct"))].append(rowId);
    Q_EMIT keptChanged();
    detachTask(deleteWhenWritable(std::move(database), channel, rowId), QStringLiteral("deleting a replaced message"));
}

QCoro::Task<> MessageKeeper::deleteWhenWritable(std::shared_ptr<Database> database, bool channel, qint64 rowId)
{
    QPointer<MessageKeeper> self(this);
    const QString key = database->name() + (channel ? QStringLiteral("/channel") : QStringLiteral("/direct"));
    std::function<QCoro::Task<>()> step = [database, channel, rowId] {
        return channel ? database->deleteChannelMessageById(rowId) : database->deleteContactMessageById(rowId);
    };
    QCoro::Task<bool> deleting = storeWhenWritable(database, std::move(step));
    co_await std::move(deleting);
    if (!self)
        co_return;
    // Gone from the file, or never to be: the conversations read what it holds.
    QList<qint64> &rows = m_replaced[key];
    rows.removeOne(rowId);
    if (rows.isEmpty())
        m_replaced.remove(key);
    Q_EMIT keptChanged();
}

QList<qint64> MessageKeeper::replacedRows(const QString &identity, bool channel) const
{
    return m_replaced.value(identity + (channel ? QStringLiteral("/channel") : QStringLiteral("/direct")));
}

std::shared_ptr<MessageKeeper::Entry> MessageKeeper::sentEntry(quint64 number, Queue **queueOut) const
{
    const auto where = m_sentNumbers.constFind(number);
    if (where == m_sentNumbers.cend())
        return {};
    const std::shared_ptr<Queue> queue = m_queues.value(where->first);
    if (!queue)
        return {};
    for (const std::shared_ptr<Entry> &entry : std::as_const(queue->entries))
        if (entry->number == where->second) {
            if (queueOut)
                *queueOut = queue.get();
            return entry;
        }
    return {};
}

QCoro::Task<bool> MessageKeeper::changeSent(quint64 number, std::function<void(Entry &, KeptMessage::SentDirect &)> change)
{
    QPointer<MessageKeeper> self(this);
    // Not while a store of it runs: what it writes is what the kept text holds.
    const std::shared_ptr<AsyncMutex> mutex = m_storing;
    QCoro::Task<AsyncMutex::Guard> locking = mutex->lock();
    const AsyncMutex::Guard guard = co_await std::move(locking);
    if (!self)
        co_return false;
    Queue *queue = nullptr;
    const std::shared_ptr<Entry> entry = sentEntry(number, &queue);
    auto *sent = entry ? std::get_if<KeptMessage::SentDirect>(&entry->kept.message) : nullptr;
    if (!sent || entry->kept.inserted)
        co_return false;
    change(*entry, *sent);
    journal(*queue, *entry);
    Q_EMIT keptChanged();
    co_return true;
}

QCoro::Task<bool> MessageKeeper::updateSentAttempt(quint64 number, qint64 attempt, qint64 expectedAckCode)
{
    return changeSent(number, [attempt, expectedAckCode](Entry &entry, KeptMessage::SentDirect &sent) {
        sent.attempt = attempt;
        sent.expectedAckCodes.push_back(expectedAckCode);
        if (AckCodeManager::takeUnmatchedConfirmation(expectedAckCode, entry.kept.identity))
            sent.confirmed = true;
    });
}

QCoro::Task<bool> MessageKeeper::endSent(quint64 number)
{
    return changeSent(number, [](Entry &, KeptMessage::SentDirect &sent) { sent.sending = false; });
}

bool MessageKeeper::confirmSent(const QString &identity, qint64 ackCode)
{
    const std::shared_ptr<Queue> queue = m_queues.value(identity);
    if (!queue)
        return false;
    for (const std::shared_ptr<Entry> &entry : std::as_const(queue->entries)) {
        auto *sent = std::get_if<KeptMessage::SentDirect>(&entry->kept.message);
        if (!sent || sent->txtType != Constants::txtTypes.plain || entry->kept.inserted
            || std::find(sent->expectedAckCodes.cbegin(), sent->expectedAckCodes.cend(), ackCode) == sent->expectedAckCodes.cend())
            continue;
        sent->confirmed = true;
        journal(*queue, *entry);
        // A store of it runs: the row being written may miss the mark, so the code goes to the file as well
        // (its row delivers it once in), while its send already knows.
        return !entry->storing;
    }
    return false;
}

bool MessageKeeper::isKept(quint64 number) const
{
    const std::shared_ptr<Entry> entry = sentEntry(number);
    return entry && !entry->kept.inserted;
}

bool MessageKeeper::isConfirmed(quint64 number) const
{
    const std::shared_ptr<Entry> entry = sentEntry(number);
    const auto *sent = entry ? std::get_if<KeptMessage::SentDirect>(&entry->kept.message) : nullptr;
    return sent && sent->confirmed;
}

QList<MessageKeeper::KeptSend> MessageKeeper::keptSends(const QString &identity) const
{
    QList<KeptSend> sends;
    if (const std::shared_ptr<Queue> queue = m_queues.value(identity))
        for (const std::shared_ptr<Entry> &entry : std::as_const(queue->entries))
            if (entry->rowKept && (!entry->kept.inserted || entry->found.rowId))
                sends.append({entry->handle, entry->kept, entry->kept.inserted ? entry->found.rowId : std::nullopt});
    return sends;
}

QCoro::Task<> MessageKeeper::confirmationHeard(std::shared_ptr<Database> database, qint64 ackCode)
{
    if (!database || confirmSent(database->name(), ackCode))
        co_return;
    QPointer<MessageKeeper> self(this);
    try {
        QCoro::Task<> delivering = database->setMessageDeliveredByAckCode(ackCode);
        co_await std::move(delivering);
    } catch (const StoreError &e) {
        // It stays pending in the file's object, and the kept messages' next try writes it.
        AppLogger::logDebug(QStringLiteral("[MessageKeeper] a delivery is written once its file takes it: ") + errorText(e));
        if (self && retryMends(std::current_exception()))
            retryLater();
    }
}

QCoro::Task<bool> MessageKeeper::storeWhenWritable(std::shared_ptr<Database> database, std::function<QCoro::Task<>()> step)
{
    QPointer<MessageKeeper> self(this);
    bool told = false;
    while (self && database && DatabaseManager::database() == database && !database->isClosing()) {
        // A held file is tried again when its hold ends, not by a statement that waits out the busy time-out.
        if (!database->isInUse()) {
            try {
                QCoro::Task<> running = step();
                co_await std::move(running);
                co_return true;
            } catch (const InvalidDataError &) {
                throw;
            } catch (const DatabaseUnwritableError &) {
                // Damaged or read-only for good: no try of this file will take it.
                co_return false;
            } catch (const StoreError &e) {
                // Only the file's next opening, another object, makes its schema whole.
                if (!retryMends(std::current_exception()))
                    co_return false;
                if (!told)
                    AppLogger::logDebug(QStringLiteral("[MessageKeeper] an own text's step waits for its file: ") + errorText(e));
                told = true;
            }
        }
        if (!self)
            co_return false;
        QCoro::Task<> waiting = nextTry();
        co_await std::move(waiting);
    }
    co_return false;
}

QCoro::Task<> MessageKeeper::storeNowOrLater(std::shared_ptr<Database> database, std::function<QCoro::Task<>()> step,
                                             QString what)
{
    QPointer<MessageKeeper> self(this);
    if (database && DatabaseManager::database() == database && database->isWritable() && !database->isInUse()) {
        try {
            QCoro::Task<> running = step();
            co_await std::move(running);
            co_return;
        } catch (const InvalidDataError &) {
            throw;
        } catch (const StoreError &e) {
            AppLogger::logDebug(QStringLiteral("[MessageKeeper] an own text's step waits for its file: ") + errorText(e));
        }
        if (!self)
            co_return;
    }
    detachTask(storeWhenWritable(std::move(database), std::move(step)), std::move(what));
}

QCoro::Task<> MessageKeeper::nextTry()
{
    Completer<bool> next;
    m_tryWaiters.append(next);
    retryLater();
    co_await next.wait();
}

QCoro::Task<bool> MessageKeeper::storeInOrder(std::shared_ptr<Database> database, std::function<QCoro::Task<>()> step,
                                              QString what, QByteArray key)
{
    if (!database)
        co_return true;   // no file: the store step is skipped
    QPointer<MessageKeeper> self(this);
    const bool behindOthers = std::any_of(m_deferred.cbegin(), m_deferred.cend(),
                                          [&database](const Deferred &d) { return d.database.lock() == database; });
    if (!behindOthers && DatabaseManager::database() == database && database->isWritable() && !database->isInUse()) {
        try {
            QCoro::Task<> running = step();
            co_await std::move(running);
            co_return true;
        } catch (const InvalidDataError &) {
            throw;
        } catch (const StoreError &e) {
            AppLogger::logDebug(QStringLiteral("[MessageKeeper] %1 waits for its file: %2").arg(what, errorText(e)));
        }
        if (!self)
            co_return false;
    }
    m_deferred.append({m_nextDeferred++, database, std::move(step), std::move(what), std::move(key)});
    if (!m_runningDeferred)
        detachTask(runDeferred(), QStringLiteral("the writes the file owes"));
    co_return false;
}

void MessageKeeper::dropDeferred(const std::shared_ptr<Database> &database, const QByteArray &key)
{
    if (!database || key.isEmpty())
        return;
    m_deferred.removeIf([&](const Deferred &d) { return d.key == key && d.database.lock() == database; });
}

QCoro::Task<> MessageKeeper::runDeferred()
{
    QPointer<MessageKeeper> self(this);
    m_runningDeferred = true;
    while (self && !m_deferred.isEmpty()) {
        const Deferred next = m_deferred.first();
        const std::shared_ptr<Database> database = next.database.lock();
        const auto drop = [this, number = next.number] {
            m_deferred.removeIf([number](const Deferred &d) { return d.number == number; });
        };
        if (!database || database->isClosing() || DatabaseManager::database() != database) {
            AppLogger::logDebug(QStringLiteral("[MessageKeeper] %1 is dropped: its file is no longer open").arg(next.what));
            drop();
            continue;
        }
        bool again = database->isInUse();
        if (!again) {
            try {
                QCoro::Task<> running = next.step();
                co_await std::move(running);
            } catch (const DatabaseUnwritableError &e) {
                // Damaged or read-only for good: no try of this file will take it.
                AppLogger::logDebug(QStringLiteral("[MessageKeeper] %1 is dropped: %2").arg(next.what, errorText(e)));
            } catch (const InvalidDataError &e) {
                AppLogger::logDebug(QStringLiteral("[MessageKeeper] %1 is dropped: %2").arg(next.what, errorText(e)));
            } catch (const StoreError &) {
                again = true;
            } catch (...) {
                AppLogger::logDebug(QStringLiteral("[MessageKeeper] %1 failed: %2").arg(next.what, errorText(std::current_exception())));
            }
            if (!self)
                co_return;
        }
        if (!again) {
            drop();
            continue;
        }
        QCoro::Task<> waiting = nextTry();
        co_await std::move(waiting);
    }
    if (self)
        m_runningDeferred = false;
}
