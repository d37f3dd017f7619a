#pragma once

#include "message_bubble.h"

#include "kept_rows.h"

#include "ui/utils/loaded_list_model.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <optional>

/** The roles every conversation's list has; a model's own roles begin at FirstOwnRole. */
class MessageListModelBase : public LoadedListModel
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum SharedRole {
        MessageIdRole = Qt::UserRole + 1,
        IsOutgoingRole,
        ShowDateDividerRole,
        DateTextRole,
        ShowNewMessagesDividerRole,
        /** An own text shown from memory while its row is not in its file: it can only be copied. */
        IsKeptRole,
        FirstOwnRole,
    };

    using LoadedListModel::LoadedListModel;

    /** The ids of kept own texts lie above every stored row's, and a QML number (a double) holds them exactly. */
    static constexpr qint64 keptIdBase = qint64(1) << 52;
    static qint64 keptIdOf(quint64 keptNumber) { return keptIdBase + qint64(keptNumber); }
    static bool isKeptId(qint64 id) { return id >= keptIdBase; }

    /** A row a send is about to replace: from the press until the radio took it, it offers no second send. */
    bool isBeingReplaced(qint64 id) const { return m_beingReplaced.contains(id); }

protected:
    static QHash<int, QByteArray> sharedRoleNames();
    void announce(int first, int last, const QList<int> &roles = {});

    QSet<qint64> m_beingReplaced;
};

/**
 * The shown messages of one conversation, newest first (row 0 sits at the bottom), with each row's
 * dividers. A new list is merged by message id: rows that stay keep their delegates, and only
 * changed rows and their neighbours' dividers are announced. `Row` has `id`, `timestamp` (local ms)
 * and `from` (the sender's key hex, the user's own for own rows).
 */
template <typename Row>
class MessageListModel : public MessageListModelBase
{
public:
    using MessageListModelBase::MessageListModelBase;
    using Kept = KeptRows::KeptRow<Row>;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }

    const QList<Row> &rows() const { return m_rows; }
    std::optional<Row> messageById(qint64 id) const
    {
        const int at = positionOf(id);
        return at < int(m_rows.size()) && m_rows.at(at).id == id ? std::optional<Row>(m_rows.at(at)) : std::nullopt;
    }

    void setBeingReplaced(qint64 id, bool replaced)
    {
        if (replaced == isBeingReplaced(id))
            return;
        if (replaced)
            m_beingReplaced.insert(id);
        else
            m_beingReplaced.remove(id);
        if (const int at = positionOf(id); at < m_rows.size() && m_rows.at(at).id == id)
            announce(at, at);
    }

    /**
     * Rows a send the radio took has replaced: gone from the list at once, while their deletion waits for
     * the file, and never shown again (ids are not reused).
     */
    void setReplacedRows(const QList<qint64> &ids)
    {
        QList<qint64> fresh;
        for (qint64 id : ids)
            if (!m_replaced.contains(id)) {
                m_replaced.insert(id);
                fresh.append(id);
            }
        if (!fresh.isEmpty())
            applyRows({}, fresh);
    }

    /** Messages from this key (lower-case hex) are the user's own. */
    void setOwnKeyHex(const QString &ownKeyHex) { m_ownKeyHex = ownKeyHex; }
    bool isOutgoing(const Row &message) const { return !m_ownKeyHex.isEmpty() && message.from == m_ownKeyHex; }

    void setOldestUnreadMessageId(std::optional<qint64> id)
    {
        m_oldestUnreadId = id;
        if (!m_rows.isEmpty())
            announce(0, int(m_rows.size()) - 1, {ShowNewMessagesDividerRole});
    }

    /**
     * Replaces the stored rows by a list ordered newest id first, as read; the first read marks it loaded.
     * `olderBeyond`: older messages exist below these, so the oldest row's day is not yet known to change.
     */
    void setRows(const QList<Row> &read, bool olderBeyond = false)
    {
        const QList<Row> stored = withoutReplaced(read);
        adoptArrivals(stored);
        // A kept text whose row this read has is shown by that row from now on.
        m_kept.removeIf([&stored](const Kept &kept) {
            const auto at = std::lower_bound(stored.cbegin(), stored.cend(), kept.row.id,
                                             [](const Row &r, qint64 v) { return r.id > v; });
            return kept.isStored() && at != stored.cend() && at->id == kept.row.id;
        });
        const QList<Row> rows = m_kept.isEmpty() ? stored : withKept(stored);
        m_olderBeyond = olderBeyond;
        // Both lists run newest id first, so one pass merges them: ids only in the old list go, ids
        // only in the new one come in at their place, and the same id with other values is announced.
        int p = 0;
        qsizetype j = 0;
        while (p < m_rows.size() || j < rows.size()) {
            if (p < m_rows.size() && (j >= rows.size() || m_rows.at(p).id > rows.at(j).id)) {
                int end = p;
                while (end + 1 < m_rows.size() && (j >= rows.size() || m_rows.at(end + 1).id > rows.at(j).id))
                    ++end;
                beginRemoveRows({}, p, end);
                m_rows.remove(p, end - p + 1);
                m_dateDividers.remove(p, end - p + 1);
                endRemoveRows();
                continue;
            }
            if (p >= m_rows.size() || rows.at(j).id > m_rows.at(p).id) {
                qsizetype end = j;
                while (end + 1 < rows.size() && (p >= m_rows.size() || rows.at(end + 1).id > m_rows.at(p).id))
                    ++end;
                const int count = int(end - j + 1);
                beginInsertRows({}, p, p + count - 1);
                for (int k = 0; k < count; ++k) {
                    m_rows.insert(p + k, rows.at(j + k));
                    m_dateDividers.insert(p + k, false);
                }
                endInsertRows();
                p += count;
                j = end + 1;
                continue;
            }
            if (!(m_rows.at(p) == rows.at(j))) {
                m_rows[p] = rows.at(j);
                announce(p, p);
            }
            ++p;
            ++j;
        }
        for (int i = 0; i < m_rows.size(); ++i) {
            const bool divider = dateDividerAt(i);
            if (divider != m_dateDividers.at(i)) {
                m_dateDividers[i] = divider;
                announce(i, i, {ShowDateDividerRole});
            }
        }
        markLoaded();
    }

    /**
     * Puts an older page, newest id first, below every loaded row: the list's end, the view's top.
     * `olderBeyond`: still older messages exist below this page.
     */
    void appendOlder(const QList<Row> &read, bool olderBeyond)
    {
        m_olderBeyond = olderBeyond;
        const QList<Row> older = withoutReplaced(read);
        // Only rows below the oldest loaded one belong there, each below the one before it.
        QList<Row> below;
        for (const Row &row : older)
            if ((below.isEmpty() ? m_rows.isEmpty() || row.id < m_rows.last().id : row.id < below.last().id))
                below.append(row);
        if (below.isEmpty()) {
            refreshDateDivider(int(m_rows.size()) - 1);
            return;
        }
        const int first = int(m_rows.size());
        beginInsertRows({}, first, first + int(below.size()) - 1);
        m_rows += below;
        m_dateDividers.resize(m_rows.size());
        for (int i = first; i < m_rows.size(); ++i)
            m_dateDividers[i] = dateDividerAt(i);
        endInsertRows();
        refreshDateDivider(first - 1);
    }

    /**
     * The own texts kept in memory for this conversation, as KeptRows gives them. One shows at the newest
     * end under its kept id; once its row is in, under the row's id (in place when nothing lies between),
     * until a read or a change of the store brings that row: never two bubbles, never a gap.
     */
    void setKeptRows(QList<Kept> listed)
    {
        // One whose row a read brought before the keeper named it is that row already.
        m_adopted.removeIf([&listed](QHash<qint64, qint64>::iterator it) {
            return std::none_of(listed.cbegin(), listed.cend(), [&](const Kept &k) { return k.keptId == it.key(); });
        });
        for (Kept &k : listed)
            if (!k.isStored() && m_adopted.contains(k.keptId))
                k.row.id = m_adopted.value(k.keptId);
        const QList<Kept> before = m_kept;
        m_kept = KeptRows::shown(before, listed, [this](qint64 id) { return isRead(id); });
        const auto find = [](const QList<Kept> &in, qint64 keptId) {
            return std::find_if(in.cbegin(), in.cend(), [keptId](const Kept &k) { return k.keptId == keptId; });
        };
        QList<qint64> gone;
        QList<Row> changed;
        for (const Kept &old : before) {
            const auto now = find(m_kept, old.keptId);
            if (now == m_kept.cend()) {
                // Gone from memory; one a read has is that read's row now.
                if (!old.isStored())
                    gone.append(old.row.id);
            } else if (now->row.id != old.row.id) {
                moveToStoredId(old.row.id, now->row);
            } else {
                changed.append(now->row);
            }
        }
        for (const Kept &now : std::as_const(m_kept))
            if (find(before, now.keptId) == before.cend())
                changed.append(now.row);
        applyRows(changed, gone);
    }

    /**
     * Takes in new or changed rows and drops the rows of ids gone (unknown ids are passed over), each
     * at its place by id: no other row is looked at but its neighbours, for their dividers. A stored row
     * takes over from the kept text shown under its id. Gives whether the list changed.
     */
    bool applyChanges(const QList<Row> &read, const QList<qint64> &removedIds)
    {
        const QList<Row> changed = withoutReplaced(read);
        const bool adopted = adoptArrivals(changed);
        if (!m_kept.isEmpty())
            m_kept.removeIf([&](const Kept &kept) {
                return kept.isStored()
                       && (removedIds.contains(kept.row.id)
                           || std::any_of(changed.cbegin(), changed.cend(), [&](const Row &r) { return r.id == kept.row.id; }));
            });
        return applyRows(changed, removedIds) || adopted;
    }

protected:
    /** The shared roles of a row; empty for the others. */
    QVariant sharedData(int row, int role) const
    {
        const Row &m = m_rows.at(row);
        switch (role) {
        case MessageIdRole: return double(m.id);
        case IsOutgoingRole: return isOutgoing(m);
        case ShowDateDividerRole: return m_dateDividers.value(row);
        case DateTextRole: return MessageBubble::dividerDate(m.timestamp);
        case ShowNewMessagesDividerRole: return m_oldestUnreadId && *m_oldestUnreadId == m.id;
        case IsKeptRole: return isKeptId(m.id);
        default: return {};
        }
    }

private:
    QList<Row> withoutReplaced(const QList<Row> &rows) const
    {
        if (m_replaced.isEmpty())
            return rows;
        QList<Row> kept = rows;
        kept.removeIf([this](const Row &row) { return m_replaced.contains(row.id); });
        return kept;
    }
    /**
     * The store's rows may come before the keeper names a kept text's row (a read's answer can pass the
     * write's): a new own row of the same second and words takes that kept text's place, in place.
     */
    bool adoptArrivals(const QList<Row> &arriving)
    {
        bool any = false;
        for (Kept &kept : m_kept) {
            if (kept.isStored())
                continue;
            for (const Row &row : arriving) {
                if (!isOutgoing(row) || row.senderTimestamp != kept.row.senderTimestamp || row.text_ != kept.row.text_
                    || messageById(row.id) || m_adopted.key(row.id, 0) != 0)
                    continue;
                m_adopted.insert(kept.keptId, row.id);
                kept.row.id = row.id;
                moveToStoredId(kept.keptId, row);
                any = true;
                break;
            }
        }
        return any;
    }
    /** The kept rows merged into a read, both newest id first. */
    QList<Row> withKept(const QList<Row> &stored) const
    {
        QList<Row> rows;
        rows.reserve(stored.size() + m_kept.size());
        auto kept = m_kept.cbegin();
        for (const Row &row : stored) {
            for (; kept != m_kept.cend() && kept->row.id > row.id; ++kept)
                rows.append(kept->row);
            rows.append(row);
        }
        for (; kept != m_kept.cend(); ++kept)
            rows.append(kept->row);
        return rows;
    }
    /** A row of the store's is shown, not a kept text under its stored id. */
    bool isRead(qint64 id) const
    {
        const int at = positionOf(id);
        return at < m_rows.size() && m_rows.at(at).id == id
               && std::none_of(m_kept.cbegin(), m_kept.cend(), [id](const Kept &k) { return k.row.id == id; });
    }
    /** A kept text's row goes from its kept id to its stored one: in place when no row lies between the two. */
    void moveToStoredId(qint64 keptId, const Row &stored)
    {
        const int at = positionOf(keptId);
        if (at >= m_rows.size() || m_rows.at(at).id != keptId) {
            applyRows({stored}, {});
            return;
        }
        if (positionOf(stored.id) == at + 1) {
            m_rows[at] = stored;
            announce(at, at);
            refreshDateDivider(at);
            refreshDateDivider(at - 1);
            return;
        }
        applyRows({stored}, {keptId});
    }

    bool applyRows(const QList<Row> &changed, const QList<qint64> &removedIds)
    {
        bool any = false;
        for (qint64 id : removedIds) {
            const int at = positionOf(id);
            if (at >= m_rows.size() || m_rows.at(at).id != id)
                continue;
            beginRemoveRows({}, at, at);
            m_rows.removeAt(at);
            m_dateDividers.removeAt(at);
            endRemoveRows();
            refreshDateDivider(at - 1);
            any = true;
        }
        for (const Row &row : changed) {
            const int at = positionOf(row.id);
            if (at < m_rows.size() && m_rows.at(at).id == row.id) {
                if (m_rows.at(at) == row)
                    continue;
                m_rows[at] = row;
                announce(at, at);
                refreshDateDivider(at);
            } else {
                beginInsertRows({}, at, at);
                m_rows.insert(at, row);
                m_dateDividers.insert(at, dateDividerAt(at));
                endInsertRows();
            }
            refreshDateDivider(at - 1);
            any = true;
        }
        return any;
    }

    /** Where a row of this id stands or would go: the first row whose id is not above it. */
    int positionOf(qint64 id) const
    {
        return int(std::lower_bound(m_rows.cbegin(), m_rows.cend(), id, [](const Row &r, qint64 v) { return r.id > v; })
                   - m_rows.cbegin());
    }
    void refreshDateDivider(int row)
    {
        if (row < 0 || row >= m_rows.size())
            return;
        const bool divider = dateDividerAt(row);
        if (divider != m_dateDividers.at(row)) {
            m_dateDividers[row] = divider;
            announce(row, row, {ShowDateDividerRole});
        }
    }
    bool dateDividerAt(int row) const
    {
        // The oldest loaded row is the conversation's oldest only once nothing lies below it.
        if (row + 1 >= m_rows.size())
            return !m_olderBeyond;
        return MessageBubble::needsDateDivider(m_rows.at(row).timestamp, m_rows.at(row + 1).timestamp);
    }

    QList<Row> m_rows;
    QList<bool> m_dateDividers;
    bool m_olderBeyond = false;
    QString m_ownKeyHex;
    std::optional<qint64> m_oldestUnreadId;
    // The kept texts shown, newest first.
    QList<Kept> m_kept;
    // Kept id to stored id of the kept texts a read's row took over.
    QHash<qint64, qint64> m_adopted;
    QSet<qint64> m_replaced;
};
