/*
 * Runs a terminal-like command line for one remote node: it sends typed commands as CLI messages
 * and shows them with the answers as a history. The history merges rows watched in the database
 * with rows still held by MessageKeeper, and showHistory is the one place that joins them. The key
 * and the controller must be set before componentComplete, which reads them once to hook up the
 * controller and the subscription. Sending goes from the input text to the connection, then to the
 * keeper with password values masked.
 */
#include "ui/screens/remote/command_line_state.h"

#include "radio/constants.h"
#include "radio/utils/clock.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "radio/utils/time_util.h"
#include "services/manager/connection_manager.h"
#include "services/manager/message_keeper.h"
#include "store/manager/database_manager.h"
#include "ui/utils/clipboard_util.h"
#include "ui/utils/dialog_util.h"

#include <algorithm>
#include <utility>

CommandLineState::CommandLineState(QObject *parent) : QObject(parent) {}

QString CommandLineState::publicKeyHex() const { return HexUtil::bytesToHex(m_publicKey); }

void CommandLineState::setPublicKeyHex(const QString &hex)
{
    m_publicKey = HexUtil::hexToBytes(hex);
    Q_EMIT openingChanged();
}

void CommandLineState::setController(CommandLineController *controller)
{
    m_controller = controller;
    Q_EMIT openingChanged();
}

void CommandLineState::setCommandText(const QString &text)
{
    if (text == m_commandText)
        return;
    m_commandText = text;
    Q_EMIT commandTextChanged();
}

QByteArray CommandLineState::ownKey()
{
    const std::optional<SelfInfoResponse> &self = ConnectionManager::instance().currentSelfInfo();
    // Without self info the key is empty, so callers get no error to handle.
    return self ? self->publicKey : QByteArray();
}

QString CommandLineState::storedCommandText(const QString &command)
{
    static const QStringList prefixes{QStringLiteral("password "), QStringLiteral("set guest.password ")};
    for (const QString &prefix : prefixes)
        if (command.startsWith(prefix, Qt::CaseInsensitive))
            return command.left(prefix.size()) + passwordMask;
    return command;
}

QList<ContactMessage> CommandLineState::shownHistory(QList<ContactMessage> rows)
{
    // "NN|" rows are the numbered exchanges of the settings tabs and tools, not the user's terminal.
    rows.removeIf([](const ContactMessage &row) {
        // A text such as "01|ver" has the bar at index 2 and is left out. The size check must come
        // first, as a shorter text has no such index.
        return row.txtType != Constants::txtTypes.cliData || (row.text_.size() >= 3 && row.text_.at(2) == QLatin1Char('|'));
    });
    // A command and its answer stored in the same millisecond keep the order they went in.
    std::stable_sort(rows.begin(), rows.end(), [](const ContactMessage &a, const ContactMessage &b) {
        return a.timestamp < b.timestamp || (a.timestamp == b.timestamp && a.id < b.id);
    });
    return rows;
}

QVariantList CommandLineState::lineMaps() const
{
    QVariantList lines;
    for (const ContactMessage &row : m_history) {
        const bool own = row.from == m_ownHex;
        // An own "ver" is drawn as "> ver" but copied as "ver". The lines stay in the order of
        // m_history, which copyPressed relies on for its index.
        lines << QVariantMap{{QStringLiteral("text"), own ? QStringLiteral("> ") + row.text_ : row.text_},
                             {QStringLiteral("copyText"), row.text_},
                             {QStringLiteral("own"), own}};
    }
    return lines;
}

void CommandLineState::componentComplete()
{
    QPointer<CommandLineState> self(this);
    if (m_controller)
        m_controller->setAction([self](const QString &text) {
            // A successful send clears the input, which would wipe a text chosen while it runs, so
            // that text waits until the send is over.
            if (self && self->m_isSending)
                self->m_chosenMeanwhile = text;
            else if (self)
                self->setCommandText(text);
        });
    const QByteArray own = ownKey();
    m_ownHex = HexUtil::bytesToHex(own);
    std::shared_ptr<Database> database = DatabaseManager::database();
    // With no database the controller still works, but no history is watched.
    if (!database)
        return;
    m_historySubscription = database->watchContactMessages(m_publicKey, own, [self](const QList<ContactMessage> &rows) {
        if (!self)
            return;
        self->m_stored = shownHistory(rows);
        // A database read is always announced, even when the lines come out the same.
        self->showHistory(true);
    });
    // A command whose row its file did not take yet shows from memory until the row comes.
    m_identity = database->name();
    connect(&MessageKeeper::instance(), &MessageKeeper::keptChanged, this, [this] { showHistory(false); });
}

void CommandLineState::showHistory(bool read)
{
    const auto isRead = [this](qint64 id) {
        return std::any_of(m_stored.cbegin(), m_stored.cend(), [id](const ContactMessage &row) { return row.id == id; });
    };
    // Rows held in memory are checked by id against those already read, so that a command need not
    // show twice.
    m_kept = KeptRows::shown(m_kept, KeptRows::direct(m_identity, m_publicKey, Constants::txtTypes.cliData), isRead);
    QList<ContactMessage> lines = m_stored;
    for (const KeptRows::KeptRow<ContactMessage> &kept : std::as_const(m_kept))
        lines.append(kept.row);
    // The stored rows are already filtered and sorted; only appended ones, which may belong
    // further up, call for another pass.
    if (!m_kept.isEmpty())
        lines = shownHistory(lines);
    if (!read && lines == m_history)
        return;
    m_history = lines;
    Q_EMIT historyChanged();
}

QCoro::Task<> CommandLineState::sendCommandMessage()
{
    // The text and the key are copied, because the input can change and the state can go away
    // during the wait.
    const QString text = m_commandText;
    if (text.isEmpty() || m_isSending)
        co_return;
    QPointer<CommandLineState> self(this);
    setIsSending(true);
    const QByteArray key = m_publicKey;
    const qint64 timestamp = TimeUtil::getCurrentTimestampSeconds();
    const int cliType = Constants::txtTypes.cliData;
    // C++ allows no co_await inside a catch block, so the failure is carried out of it and shown
    // at the end.
    std::exception_ptr failure;
    try {
        QCoro::Task<SentResponse> sending =
            ConnectionManager::instance().connection().sendTextMessage(key, text, 0, timestamp, cliType);
        const SentResponse sent = co_await std::move(sending);
        // The node runs it now: from here on no store failure fails the send (a second press would run it again).
        if (self)
            setCommandText(QString());
        // The node got the full text; only this stored copy is masked. It is kept even if the
        // state is gone, from the local copies alone.
        if (std::shared_ptr<Database> database = DatabaseManager::database())
            keepCommand(database, key, timestamp, sent, storedCommandText(text));
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        setIsSending(false);
        // This must follow the clearing above. The exchange empties the slot, so the choice is
        // applied once; after a failed send it replaces the unsent text.
        if (m_chosenMeanwhile)
            setCommandText(*std::exchange(m_chosenMeanwhile, std::nullopt));
    }
    if (!failure)
        co_return;
    // The busy flag is already down here, so a new command can be sent while the message is still
    // open.
    QCoro::Task<> shown = DialogUtil::showErrorException(failure, QStringLiteral("Failed to send message!"));
    co_await std::move(shown);
}

void CommandLineState::setIsSending(bool sending)
{
    if (sending == m_isSending)
        return;
    m_isSending = sending;
    Q_EMIT isSendingChanged();
}

void CommandLineState::keepCommand(const std::shared_ptr<Database> &database, const QByteArray &key, qint64 timestamp,
                                   SentResponse sent, const QString &stored)
{
    // Kept as it is stored: a password command with its value masked, in the journal too.
    KeptMessage::SentDirect command;
    command.contactKey = key;
    command.senderTimestamp = timestamp;
    command.text = stored;
    command.txtType = Constants::txtTypes.cliData;
    command.expectedAckCodes = {qint64(sent.expectedAckCrc)};
    command.sendResult = sent.sendResult;
    // This is the local clock in milliseconds, while the sender timestamp is in seconds.
    command.acceptedAt = Clock::nowMs();
    KeptMessage kept;
    // The database name ties the row to its store; showHistory looks up held rows by the same
    // name.
    kept.identity = database->name();
    kept.message = command;
    MessageKeeper::instance().keepSent(kept);
}

void CommandLineState::sendPressed() { detachTask(sendCommandMessage(), QStringLiteral("sending a command")); }

void CommandLineState::copyPressed(int line)
{
    // The index comes from QML and may be out of range, in which case nothing is copied. A masked
    // password is copied masked.
    if (line >= 0 && line < m_history.size())
        detachTask(ClipboardUtil::copy(m_history.at(line).text_), QStringLiteral("copying a command line"));
}
