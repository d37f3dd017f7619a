#pragma once

#include <QAbstractListModel>
#include <QByteArrayList>
#include <QQmlEngine>
#include <QVariantMap>

/**
 * The rows of a small list screen, each a map of its role names to values and keyed by its "key"
 * entry. A new list with the same keys in the same order only announces the rows that changed, so
 * their delegates stay; any other list replaces them all.
 */
class RowsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by a screen's state.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    RowsModel(QByteArrayList roles, QObject *parent = nullptr);

    void setRows(const QList<QVariantMap> &rows);
    const QList<QVariantMap> &rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }
    /** The row's value under that role; an invalid value out of range. */
    Q_INVOKABLE QVariant valueAt(int row, const QString &role) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QByteArrayList m_roles;
    QList<QVariantMap> m_rows;
};
