/*
 * Turns received packets into display texts and serves them to a list view. data() asks rowAt,
 * which builds an RxLogRow on first use and keeps it in m_built. m_entries, m_serials and m_built
 * run in parallel, one item per row, so every change in setEntries must touch all three alike.
 * Expansion is kept apart, as a set of serial numbers. setChannels empties only the kept rows
 * whose text may depend on the channels.
 */
#include "ui/screens/tools/rx_log_rows.h"

#include "radio/exceptions/errors.h"
#include "radio/utils/hex_util.h"
#include "radio/utils/json_util.h"
#include "radio/utils/time_util.h"
#include "services/utils/contact_util.h"
#include "store/utils/channel_util_rows.h"

#include <algorithm>

namespace {

QString hashText(int hash) { return HexUtil::byteToHex(hash); }

QString fromToLine(int sourceHash, int destinationHash)
{
    return QStringLiteral("From: <") + hashText(sourceHash) + QStringLiteral("> To: <") + hashText(destinationHash) +
           QStringLiteral(">");
}

QStringList advertLines(const Advert &advert)
{
    // Declared outside the try block so that it stays empty when parsing throws; the type, name
    // and key lines are still produced, with an empty name.
    std::optional<AppData> appData;
    try {
        appData = advert.parseAppData();
    } catch (const RangeError &) {
        // Empty or cut app data reads as no name and no position.
    }
    QStringList lines{QStringLiteral("Type: ") + advert.getTypeString(),
                      QStringLiteral("Name: ") + (appData ? appData->name.value_or(QString()) : QString()),
                      QStringLiteral("PubKey: ") + ContactUtil::formatPublicKeyShort(advert.publicKey)};
    // Both halves are needed for a position. The test is for presence and not for value, so a
    // coordinate of 0 is still shown.
    if (appData && appData->latitude && appData->longitude)
        lines << QStringLiteral("Position: ") + JsonUtil::decimalText(*appData->latitude) + QLatin1Char(',') +
                     JsonUtil::decimalText(*appData->longitude);
    return lines;
}

// Joins several lambdas into one callable by inheriting from each and exposing all their call
// operators, which is what std::visit needs to pick one by payload type. A payload type that no
// lambda accepts stops the build.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets the compiler work out the template arguments from the lambdas in the braces.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

} // namespace

QString RxLogRow::pathLine(const Packet &packet)
{
    const auto hops = packet.path.size();
    QString line = QStringLiteral("Path: %1 %2").arg(hops).arg(hops == 1 ? QStringLiteral("hop") : QStringLiteral("hops"));
    if (hops == 0 || packet.payloadType() == Packet::typeTrace)
        return line;
    QStringList bytes;
    // The cast matters because char may be signed: the byte f0 would otherwise reach hashText as
    // -16 instead of 240. Each byte of the path counts as one hop.
    for (char byte : packet.path)
        bytes << hashText(uint8_t(byte));
    return line + QStringLiteral(" [") + bytes.join(QLatin1Char(',')) + QLatin1Char(']');
}

QStringList RxLogRow::payloadLines(const Packet &packet, const QList<Channel> &channels)
{
    const std::optional<PacketPayload> payload = packet.parsePayload();
    if (!payload)
        return {};
    return std::visit(
        Overloaded{
            [](const PathResponse &p) { return QStringList{fromToLine(p.sourceHash, p.destinationHash)}; },
            [](const EncryptedRequest &p) { return QStringList{fromToLine(p.sourceHash, p.destinationHash)}; },
            [](const EncryptedResponse &p) { return QStringList{fromToLine(p.sourceHash, p.destinationHash)}; },
            [](const TxtMsg &p) { return QStringList{fromToLine(p.sourceHash, p.destinationHash)}; },
            [](const Trace &p) { return QStringList{QStringLiteral("Tag: %1").arg(p.tag)}; },
            [](const Ack &p) { return QStringList{QStringLiteral("Ack Code: %1").arg(p.ackCode)}; },
            [](const Advert &p) { return advertLines(p); },
            [](const AnonReq &p) {
                // Four bytes of the sender's key give eight hex digits; the dots mark the rest as
                // left out.
                return QStringList{QStringLiteral("From: <") + HexUtil::bytesToHex(p.senderPublicKey.left(4)) +
                                   QStringLiteral("...> To: <") + hashText(p.destinationHash) + QStringLiteral(">")};
            },
            [&](const GrpTxt &p) {
                QStringList lines{QStringLiteral("Channel Hash: ") + hashText(p.channelHash)};
                const auto decrypted = DecryptedGroupTextPayload<Channel>::fromPacket(channels, packet);
                // When no given channel yields a text, the row keeps the channel hash line alone.
                // Otherwise the name and the message follow as two more lines.
                if (decrypted)
                    lines << QStringLiteral("Channel Name: ") + decrypted->channel.name << decrypted->text;
                return lines;
            },
            [](const Multipart &p) {
                QStringList lines{QStringLiteral("Remaining: %1").arg(p.remaining),
                                  QStringLiteral("Multipart Type: ") + Packet::getPayloadTypeAsString(p.innerType)};
                if (p.ack)
                    lines << QStringLiteral("Ack Code: %1").arg(p.ack->ackCode);
                return lines;
            },
        },
        *payload);
}

RxLogRow RxLogRow::build(const RxLogEntry &entry, const QList<Channel> &channels)
{
    const Packet &packet = entry.packet;
    RxLogRow row;
    const QString route = packet.getRouteTypeString();
    row.chipLetter = route.left(1);
    // Two route types count as flood; every other one gets the second colour.
    const bool flood = packet.routeType() == Packet::routeTransportFlood || packet.routeType() == Packet::routeFlood;
    row.chipColour = flood ? QStringLiteral("#2196F3") : QStringLiteral("#4CAF50");
    row.title = route + QLatin1Char(' ') + packet.getPayloadTypeString();
    row.lines << TimeUtil::formatTimestamp(entry.time.toMSecsSinceEpoch()) + QStringLiteral(" • Size: ") +
                     QString::number(entry.push.raw.size()) + QStringLiteral(" bytes");
    row.lines << QStringLiteral("Hash: ") + HexUtil::bytesToHex(packet.calculatePacketHash()).toUpper();
    row.lines << pathLine(packet);
    // The line appears only when both codes are there, since both are dereferenced below.
    if (packet.hasTransportCodes() && packet.transportCode1 && packet.transportCode2)
        row.lines << QStringLiteral("Transport Codes: [") + HexUtil::uint16ToHex(*packet.transportCode1) +
                         QLatin1Char(',') + HexUtil::uint16ToHex(*packet.transportCode2) + QLatin1Char(']');
    row.lines << payloadLines(packet, channels);
    row.rawHex = HexUtil::bytesToHex(entry.push.raw);
    row.snr = entry.push.snr;
    return row;
}

namespace {
// Time and pushed data together identify an entry, so the same bytes received at two different
// times stay two entries.
bool sameEntry(const RxLogEntry &a, const RxLogEntry &b) { return a.time == b.time && a.push == b.push; }
} // namespace

void RxLogModel::setEntries(const QList<RxLogEntry> &entries)
{
    // The logger publishes after every packet, so the new list is nearly always the old one with its
    // front dropped by the limit and the newest packet added.
    qsizetype dropped = -1;
    // Looks for the smallest number of old entries to drop so that the rest begins the new list.
    // Old a, b, c and new b, c, d: 0 fails on a against b, 1 matches b, c, so one row is dropped.
    // The size test comes first because std::equal would otherwise read past the end of the new
    // list.
    for (qsizetype d = 0; d <= m_entries.size(); ++d) {
        const qsizetype kept = m_entries.size() - d;
        if (kept <= entries.size() &&
            std::equal(m_entries.cbegin() + d, m_entries.cend(), entries.cbegin(), sameEntry)) {
            dropped = d;
            break;
        }
    }
    // Dropping the whole old list always matches, as nothing is left to compare, so it means the
    // lists share no usable part and the model is reset. An old list that was empty gives 0 and
    // takes the insert path below.
    if (dropped < 0 || (dropped == m_entries.size() && dropped > 0)) {
        beginResetModel();
        m_entries = entries;
        m_serials.clear();
        // The counter runs on through a reset, so a serial number is not given to a second entry.
        for (qsizetype i = 0; i < entries.size(); ++i)
            m_serials << m_nextSerial++;
        m_built.assign(size_t(entries.size()), std::nullopt);
        m_expanded.clear();
        endResetModel();
        return;
    }
    if (dropped > 0) {
        // The last row is inclusive: dropping two entries removes rows 0 to 1. The lists may
        // change only between the begin and end calls, or the view's rows and the model's would
        // disagree.
        beginRemoveRows({}, 0, int(dropped) - 1);
        // Must run before the serials are removed, as they are the keys of the expanded set;
        // otherwise it would keep numbers of entries that are gone.
        for (qsizetype i = 0; i < dropped; ++i)
            m_expanded.remove(m_serials.at(i));
        m_entries.remove(0, dropped);
        m_serials.remove(0, dropped);
        m_built.erase(m_built.begin(), m_built.begin() + dropped);
        endRemoveRows();
    }
    // What remains is now the start of the new list, so only its tail is added: from two entries
    // to three, row 2 is inserted. The new slots stay empty until the view asks for them.
    if (entries.size() > m_entries.size()) {
        beginInsertRows({}, int(m_entries.size()), int(entries.size()) - 1);
        for (qsizetype i = m_entries.size(); i < entries.size(); ++i) {
            m_entries << entries.at(i);
            m_serials << m_nextSerial++;
            m_built.emplace_back(std::nullopt);
        }
        endInsertRows();
    }
}

void RxLogModel::setChannels(const QList<Channel> &channels)
{
    // An unchanged list returns early, so rows already decrypted are not built again.
    if (channels == m_channels)
        return;
    m_channels = channels;
    // Only channel messages read the channels; the view asks again for the rows it shows.
    for (size_t i = 0; i < m_built.size(); ++i)
        if (m_entries.at(qsizetype(i)).packet.payloadType() == Packet::typeGroupText)
            m_built[i].reset();
    // Only the subtitle holds channel names and message texts, so no other role is announced. An
    // empty model has no last row to name, hence the test.
    if (!m_entries.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_entries.size()) - 1), {SubtitleRole});
}

int RxLogModel::builtRows() const
{
    // Counts the slots filled now, not a running total: it falls when rows are dropped or
    // setChannels empties some.
    return int(std::count_if(m_built.cbegin(), m_built.cend(), [](const auto &row) { return row.has_value(); }));
}

void RxLogModel::setExpanded(int row, bool expanded)
{
    if (row < 0 || row >= m_entries.size())
        return;
    // Stored by serial and not by row: if row 5 is expanded and one old entry is dropped, the same
    // entry is found expanded at row 4.
    const qint64 serial = m_serials.at(row);
    if (m_expanded.contains(serial) == expanded)
        return;
    if (expanded)
        m_expanded.insert(serial);
    else
        m_expanded.remove(serial);
    Q_EMIT dataChanged(index(row), index(row), {ExpandedRole});
}

const RxLogRow &RxLogModel::rowAt(int row) const
{
    // The row must be in range, which data() checks beforehand. The cache is mutable so that this
    // const method can fill it; the returned reference holds only until m_built next changes.
    std::optional<RxLogRow> &slot = m_built[size_t(row)];
    if (!slot)
        slot = RxLogRow::build(m_entries.at(row), m_channels);
    return *slot;
}

// The list is flat, so a valid parent, which would be one of its rows, has no children.
int RxLogModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_entries.size()); }

QVariant RxLogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    // Answered before rowAt, so asking for the expanded state does not parse or decrypt a packet.
    if (role == ExpandedRole)
        return m_expanded.contains(m_serials.at(index.row()));
    const RxLogRow &row = rowAt(index.row());
    switch (role) {
    case ChipLetterRole: return row.chipLetter;
    case ChipColourRole: return row.chipColour;
    case TitleRole: return row.title;
    case SubtitleRole: return row.lines.join(QLatin1Char('\n'));
    case RawHexRole: return row.rawHex;
    case SnrRole: return row.snr;
    default: return {};
    }
}

QHash<int, QByteArray> RxLogModel::roleNames() const
{
    return {{ChipLetterRole, "chipLetter"}, {ChipColourRole, "chipColour"}, {TitleRole, "rowTitle"},
            {SubtitleRole, "subtitle"},     {RawHexRole, "rawHex"},         {SnrRole, "snr"},
            {ExpandedRole, "expanded"}};
}
