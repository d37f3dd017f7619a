#pragma once

#include "ui/utils/keyed_list_model.h"

#include <QByteArrayList>
#include <QQmlEngine>
#include <QVariantMap>

/**
 * The rows of a small list screen, each a map of its role names to values and keyed by its "key"
 * entry. A new list is applied by key (KeyedListModel), so kept rows keep their delegates and a view
 * keeps its place when rows come or go. The first list marks it loaded.
 */
class RowsModel : public KeyedListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by a screen's state.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    RowsModel(QByteArrayList roles, QObject *parent = nullptr);

    /** The owner's rows as read; the first call marks the model loaded. */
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
