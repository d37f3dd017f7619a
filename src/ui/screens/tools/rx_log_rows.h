#pragma once

#include "radio/logging/rx_memory_logger.h"
#include "store/database/channel_tables.h"

#include <QAbstractListModel>
#include <QList>
#include <QQmlEngine>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

/** What one receive-log row shows of its entry. */
struct RxLogRow {
    /** First letter of the route: "T", "F" or "D". */
    QString chipLetter;
    /** Blue for the flood routes, green for the direct ones. */
    QString chipColour;
    /** Route and payload type, "FLOOD ADVERT". */
    QString title;
    /** Time and size, hash, path, transport codes, then the payload's own lines. */
    QStringList lines;
    QString rawHex;
    double snr = 0;

    /** Parses the payload and, for a channel message, decrypts it with the given channels. */
    static RxLogRow build(const RxLogEntry &entry, const QList<Channel> &channels);
    /** The lines a payload adds; none when it does not parse or its type has none. */
    static QStringList payloadLines(const Packet &packet, const QList<Channel> &channels);
    /** "Path: 2 hops [1a,2b]"; no list for an empty path or a trace. */
    static QString pathLine(const Packet &packet);
};

/**
 * The receive-log rows of the logger's list, oldest first. A row is built (parsed, decrypted) when the
 * view first asks for it and kept until the channels change. A new list that is the old one shifted
 * (oldest dropped, newest added) removes and inserts only those rows, so the view keeps its place and
 * the kept rows their texts and their expanded state.
 */
class RxLogModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the receive log screen's state.")

public:
    enum Role { ChipLetterRole = Qt::UserRole, ChipColourRole, TitleRole, SubtitleRole, RawHexRole, SnrRole, ExpandedRole };

    using QAbstractListModel::QAbstractListModel;

    void setEntries(const QList<RxLogEntry> &entries);
    void setChannels(const QList<Channel> &channels);
    const QList<RxLogEntry> &entries() const { return m_entries; }
    /** How many rows have been built so far: the rows the view has shown. */
    int builtRows() const;

    Q_INVOKABLE void setExpanded(int row, bool expanded);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    const RxLogRow &rowAt(int row) const;

    QList<RxLogEntry> m_entries;
    /** Serial number of each entry, so expansion follows the entry through shifts. */
    QList<qint64> m_serials;
    mutable std::vector<std::optional<RxLogRow>> m_built;
    QList<Channel> m_channels;
    QSet<qint64> m_expanded;
    qint64 m_nextSerial = 0;
};
