#include "ui/screens/remote/command_line_state.h"

#include "radio/constants.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/task_util.h"
#include "radio/utils/time_util.h"
#include "services/manager/connection_manager.h"
#include "store/manager/database_manager.h"
#include "ui/utils/clipboard_util.h"
#include "ui/utils/dialog_util.h"

#include <algorithm>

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
        return row.txtType != Constants::txtTypes.cliData || (row.text_.size() >= 3 && row.text_.at(2) == QLatin1Char('|'));
    });
    std::stable_sort(rows.begin(), rows.end(),
                     [](const ContactMessage &a, const ContactMessage &b) { return a.timestamp < b.timestamp; });
    return rows;
}

QVariantList CommandLineState::lineMaps() const
{
    QVariantList lines;
    for (const ContactMessage &row : m_history) {
        const bool own = row.from == m_ownHex;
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
            if (self)
                self->setCommandText(text);
        });
    const QByteArray own = ownKey();
    m_ownHex = HexUtil::bytesToHex(own);
    std::shared_ptr<Database> database = DatabaseManager::database();
    if (!database)
        return;
    m_historySubscription = database->watchContactMessages(m_publicKey, own, [self](const QList<ContactMessage> &rows) {
        if (!self)
            return;
        self->m_history = shownHistory(rows);
        Q_EMIT self->historyChanged();
    });
}

QCoro::Task<> CommandLineState::sendCommandMessage()
{
    const QString text = m_commandText;
    if (text.isEmpty())
        co_return;
    QPointer<CommandLineState> self(this);
    const QByteArray key = m_publicKey;
    const qint64 timestamp = TimeUtil::getCurrentTimestampSeconds();
    const int cliType = Constants::txtTypes.cliData;
    std::exception_ptr failure;
    try {
        QCoro::Task<SentResponse> sending =
            ConnectionManager::instance().connection().sendTextMessage(key, text, 0, timestamp, cliType);
        const SentResponse sent = co_await std::move(sending);
        if (std::shared_ptr<Database> database = DatabaseManager::database()) {
            const QByteArray own = ownKey();
            QCoro::Task<qint64> storing =
                database->insertOutgoingContactMessage(0, key, own, timestamp, sent, storedCommandText(text), cliType);
            co_await std::move(storing);
        }
        if (self)
            setCommandText(QString());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    QCoro::Task<> shown = DialogUtil::showErrorException(failure, QStringLiteral("Failed to send message!"));
    co_await std::move(shown);
}

void CommandLineState::sendPressed() { detachTask(sendCommandMessage(), QStringLiteral("sending a command")); }

void CommandLineState::copyPressed(int line)
{
    if (line >= 0 && line < m_history.size())
        detachTask(ClipboardUtil::copy(m_history.at(line).text_), QStringLiteral("copying a command line"));
}
