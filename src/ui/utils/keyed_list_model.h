#pragma once

#include "ui/utils/loaded_list_model.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <type_traits>

/**
 * A list model whose rows are replaced by a keyed diff in linear time: rows whose key stays keep their
 * delegate (removed, inserted and moved in batches, changed ones announced as data changes), and when
 * the diff would cost more than building the list again the model is reset instead.
 */
class KeyedListModel : public LoadedListModel
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    using LoadedListModel::LoadedListModel;

    /** Above this many rows shifted in memory by the diff's steps, a reset is cheaper. */
    static constexpr qsizetype maxShiftedRows = 200'000;

    /** What one update did, for the benchmarks and tests. */
    struct Update {
        bool reset = false;
        qsizetype removedRuns = 0;
        qsizetype insertedRuns = 0;
        qsizetype moved = 0;
        qsizetype changed = 0;
    };

protected:
    /**
     * Makes `rows` equal to `next` through the model's signals. `keyOf(row)` gives a row's key (unique
     * within a list); `same(old, next)` tells whether a kept row shows the same as before.
     */
    template <typename Row, typename KeyOf, typename Same>
    Update updateRows(QList<Row> &rows, const QList<Row> &next, KeyOf keyOf, Same same);
};

template <typename Row, typename KeyOf, typename Same>
KeyedListModel::Update KeyedListModel::updateRows(QList<Row> &rows, const QList<Row> &next, KeyOf keyOf, Same same)
{
    using Key = std::decay_t<decltype(keyOf(next.first()))>;
    Update update;
    auto resetTo = [&] {
        beginResetModel();
        rows = next;
        endResetModel();
        update.reset = true;
        return update;
    };

    QHash<Key, qsizetype> nextAt;
    nextAt.reserve(next.size());
    for (qsizetype i = 0; i < next.size(); ++i)
        nextAt.insert(keyOf(next.at(i)), i);
    // Two rows under one key cannot be told apart by a diff.
    if (nextAt.size() != next.size())
        return resetTo();

    // Where each current row goes (-1: removed), and which next rows are already here.
    QList<qsizetype> targets(rows.size());
    QList<bool> present(next.size(), false);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const qsizetype target = nextAt.value(keyOf(rows.at(i)), -1);
        targets[i] = target;
        if (target < 0) {
            if (i == 0 || targets.at(i - 1) >= 0)
                ++update.removedRuns;
        } else {
            present[target] = true;
        }
    }
    for (qsizetype j = 0; j < next.size(); ++j)
        if (!present.at(j) && (j == 0 || present.at(j - 1)))
            ++update.insertedRuns;

    // The kept rows that stay in order are a longest increasing run of their targets; the rest move.
    QList<qsizetype> kept;
    kept.reserve(rows.size());
    for (qsizetype target : std::as_const(targets))
        if (target >= 0)
            kept.append(target);
    QList<bool> staysInOrder(next.size(), false);
    {
        QList<qsizetype> tails;         // index into kept of the smallest tail of each run length
        QList<qsizetype> previous(kept.size(), -1);
        for (qsizetype k = 0; k < kept.size(); ++k) {
            auto at = std::lower_bound(tails.begin(), tails.end(), kept.at(k),
                                       [&kept](qsizetype tail, qsizetype value) { return kept.at(tail) < value; });
            const qsizetype length = at - tails.begin();
            previous[k] = length > 0 ? tails.at(length - 1) : -1;
            if (at == tails.end())
                tails.append(k);
            else
                *at = k;
        }
        for (qsizetype k = tails.isEmpty() ? -1 : tails.last(); k >= 0; k = previous.at(k))
            staysInOrder[kept.at(k)] = true;
        update.moved = kept.size() - tails.size();
    }

    const qsizetype steps = update.removedRuns + update.insertedRuns + update.moved;
    const qsizetype size = std::max(rows.size(), next.size());
    if (steps * size > maxShiftedRows)
        return resetTo();

    // Removals, in runs from the end so that earlier indexes hold.
    for (qsizetype end = rows.size(); end > 0;) {
        if (targets.at(end - 1) >= 0) {
            --end;
            continue;
        }
        qsizetype first = end - 1;
        while (first > 0 && targets.at(first - 1) < 0)
            --first;
        beginRemoveRows({}, int(first), int(end - 1));
        rows.remove(first, end - first);
        targets.remove(first, end - first);
        endRemoveRows();
        end = first;
    }

    // Moves, in the order of their targets: each goes right after the placed row with the largest
    // smaller target. Rows that stay in order are placed from the start.
    QList<bool> placed(next.size(), false);
    for (qsizetype j = 0; j < next.size(); ++j)
        placed[j] = staysInOrder.at(j);
    for (qsizetype j = 0; j < next.size() && update.moved > 0; ++j) {
        if (!present.at(j) || placed.at(j))
            continue;
        const qsizetype from = targets.indexOf(j);
        qsizetype anchor = -1;
        for (qsizetype i = 0; i < targets.size(); ++i)
            if (targets.at(i) < j && placed.at(targets.at(i)) && (anchor < 0 || targets.at(i) > targets.at(anchor)))
                anchor = i;
        const qsizetype to = from > anchor ? anchor + 1 : anchor;
        if (from != to) {
            beginMoveRows({}, int(from), int(from), {}, int(anchor + 1));
            rows.move(from, to);
            targets.move(from, to);
            endMoveRows();
        }
        placed[j] = true;
    }

    // Insertions, in runs; every kept row now stands in its final order.
    for (qsizetype j = 0; j < next.size();) {
        if (present.at(j)) {
            ++j;
            continue;
        }
        qsizetype end = j + 1;
        while (end < next.size() && !present.at(end))
            ++end;
        beginInsertRows({}, int(j), int(end - 1));
        rows.insert(j, end - j, Row());
        std::copy(next.cbegin() + j, next.cbegin() + end, rows.begin() + j);
        endInsertRows();
        j = end;
    }

    // Data changes of kept rows, in runs.
    for (qsizetype i = 0; i < next.size();) {
        if (!present.at(i) || same(rows.at(i), next.at(i))) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < next.size() && present.at(end) && !same(rows.at(end), next.at(end))) {
            rows[end] = next.at(end);
            ++end;
        }
        update.changed += end - i;
        Q_EMIT dataChanged(index(int(i)), index(int(end - 1)));
        i = end;
    }
    return update;
}
