/*
 * Builds conversation rows from the sends the MessageKeeper holds in memory. The direct and
 * channel functions each walk the identity's kept sends, pick those of their own message kind and
 * conversation, and fill a row that keptRow then gives its ids. Nothing is cached here, so each
 * call reflects the keeper's current list.
 */
#include "kept_rows.h"

#include "message_list_model.h"

#include "radio/constants.h"
#include "radio/utils/hex_util.h"
#include "services/manager/message_keeper.h"

namespace KeptRows {

namespace {
template <typename Row>
KeptRow<Row> keptRow(const MessageKeeper::KeptSend &send, Row row)
{
    KeptRow<Row> kept;
    kept.keptId = MessageListModelBase::keptIdOf(send.number);
    // Without a stored row the id equals keptId, which is how isStored() tells the two states
    // apart.
    row.id = send.rowId.value_or(kept.keptId);
    kept.row = row;
    return kept;
}
} // namespace

QList<KeptRow<ContactMessage>> direct(const QString &identity, const QByteArray &contactKey, qint64 txtType)
{
    QList<KeptRow<ContactMessage>> rows;
    for (const MessageKeeper::KeptSend &send : MessageKeeper::instance().keptSends(identity)) {
        const auto *sent = std::get_if<KeptMessage::SentDirect>(&send.kept.message);
        if (!sent || sent->contactKey != contactKey || sent->txtType != txtType)
            continue;
        ContactMessage row;
        // Once in its file, as its row was written.
        const bool tracked = send.rowId && txtType == Constants::txtTypes.plain;
        // Only a plain text with a stored row can leave "sending". Then a confirmation gives
        // "delivered" even if sending is still set, and neither flag gives "failed".
        row.status = !tracked || (sent->sending && !sent->confirmed) ? QStringLiteral("sending")
                     : sent->confirmed                             ? QStringLiteral("delivered")
                                                                   : QStringLiteral("failed");
        if (row.status == QLatin1String("failed"))
            row.error = std::optional<QString>(QStringLiteral("timeout"));
        row.to = HexUtil::bytesToHex(contactKey);
        row.from = identity;
        row.txtType = txtType;
        row.senderTimestamp = sent->senderTimestamp;
        row.text_ = sent->text;
        // Until there is an acceptance time the sender's seconds stand in as milliseconds:
        // 1700000000 becomes 1700000000000.
        row.timestamp = sent->acceptedAt ? sent->acceptedAt : sent->senderTimestamp * 1000;
        row.attempt = sent->attempt;
        row.maxAttempts = sent->maxAttempts;
        // Prepending turns the keeper's order round, so sends listed oldest first come out newest
        // first.
        rows.prepend(keptRow(send, row));
    }
    return rows;
}

QList<KeptRow<ChannelMessage>> channel(const QString &identity, const QByteArray &secret)
{
    QList<KeptRow<ChannelMessage>> rows;
    for (const MessageKeeper::KeptSend &send : MessageKeeper::instance().keptSends(identity)) {
        const auto *sent = std::get_if<KeptMessage::SentChannel>(&send.kept.message);
        if (!sent || sent->channel.secret != secret)
            continue;
        // Unlike a direct text, this row gets no status, error or attempt count here.
        ChannelMessage row;
        row.channelSecret = secret;
        row.from = identity;
        row.senderTimestamp = sent->senderTimestamp;
        row.text_ = sent->text;
        row.timestamp = sent->acceptedAt ? sent->acceptedAt : sent->senderTimestamp * 1000;
        rows.prepend(keptRow(send, row));
    }
    return rows;
}

QList<qint64> replaced(const QString &identity, bool channel)
{
    return MessageKeeper::instance().replacedRows(identity, channel);
}

} // namespace KeptRows
