#pragma once

#include "store/database/contact_tables.h"

#include <QAbstractListModel>
#include <QQmlEngine>
#include <QSet>

/**
 * The contacts tab's shown rows. Updates move, insert and remove rows by row id instead of resetting,
 * so each row's view (and its unread count) lives as long as its contact stays listed.
 */
class ShownContactsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by ContactsTabState")
public:
    enum Role {
        ContactIdRole = Qt::UserRole + 1,
        PublicKeyHexRole,
        ContactTypeRole,
        DisplayNameRole,
        IsFavouriteRole,
        PublicKeyTextRole,
        LastModTextRole,
        HopsTextRole,
        CanPingRole,
        IsSelectedRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /** Makes the model show these rows in this order, with these row ids selected. */
    void setRows(const QList<Contact> &rows, const QSet<qint64> &selected);
    const QList<Contact> &rows() const { return m_rows; }

private:
    QList<Contact> m_rows;
    QSet<qint64> m_selected;
};
