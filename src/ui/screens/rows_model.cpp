#include "ui/screens/rows_model.h"

namespace {
const QString keyEntry = QStringLiteral("key");
}

RowsModel::RowsModel(QByteArrayList roles, QObject *parent) : QAbstractListModel(parent), m_roles(std::move(roles)) {}

void RowsModel::setRows(const QList<QVariantMap> &rows)
{
    bool sameKeys = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameKeys && i < rows.size(); ++i)
        sameKeys = rows[i].value(keyEntry) == m_rows[i].value(keyEntry);
    if (!sameKeys) {
        const bool countChanges = rows.size() != m_rows.size();
        beginResetModel();
        m_rows = rows;
        endResetModel();
        if (countChanges)
            Q_EMIT countChanged();
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i] == m_rows[i])
            continue;
        m_rows[i] = rows[i];
        Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
}

QVariant RowsModel::valueAt(int row, const QString &role) const
{
    return row >= 0 && row < m_rows.size() ? m_rows[row].value(role) : QVariant();
}

int RowsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant RowsModel::data(const QModelIndex &index, int role) const
{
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
