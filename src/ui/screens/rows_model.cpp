/*
 * Backs a QML list with rows held as maps. setRows merges a new list into m_rows through the
 * inherited updateRows; the view reads it back through roleNames and data, which must agree that
 * role Qt::UserRole + 1 + i stands for m_roles[i].
 */
#include "ui/screens/rows_model.h"

namespace {
const QString keyEntry = QStringLiteral("key");
}

RowsModel::RowsModel(QByteArrayList roles, QObject *parent) : KeyedListModel(parent), m_roles(std::move(roles)) {}

void RowsModel::setRows(const QList<QVariantMap> &rows)
{
    const qsizetype before = m_rows.size();
    updateRows(
        m_rows, rows, [](const QVariantMap &row) { return row.value(keyEntry).toString(); },
        [](const QVariantMap &a, const QVariantMap &b) { return a == b; });
    // Only a changed length is told: swapping one row for another keeps the count.
    if (m_rows.size() != before)
        Q_EMIT countChanged();
    markLoaded();
}

QVariant RowsModel::valueAt(int row, const QString &role) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].value(role) : QVariant();
}

int RowsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant RowsModel::data(const QModelIndex &index, int role) const
{
    // Qt::UserRole + 1 gives column 0; Qt::DisplayRole comes out negative and is refused below.
    const int column = role - Qt::UserRole - 1;
    if (!index.isValid() || index.row() >= m_rows.size() || column < 0 || column >= m_roles.size())
        return QVariant();
    return m_rows[index.row()].value(QString::fromLatin1(m_roles[column]));
}

QHash<int, QByteArray> RowsModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (qsizetype i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + 1 + int(i), m_roles[i]);
    return names;
}
