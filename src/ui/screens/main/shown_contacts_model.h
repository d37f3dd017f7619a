#pragma once

#include "store/database/contact_tables.h"

#include "ui/utils/keyed_list_model.h"

#include <QQmlEngine>
#include <QSet>

/**
 * The contacts tab's shown rows, keyed by row id: an update that keeps most rows moves, inserts and
 * removes them, so each kept row's view lives on.
 */
class ShownContactsModel : public KeyedListModel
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

    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /** Makes the model show these rows in this order, with these row ids selected. */
    Update setRows(const QList<Contact> &rows, const QSet<qint64> &selected);
    const QList<Contact> &rows() const { return m_rows; }

private:
    QList<Contact> m_rows;
    QSet<qint64> m_selected;
};
