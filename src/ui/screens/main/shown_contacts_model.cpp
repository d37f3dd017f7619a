#include "ui/screens/main/shown_contacts_model.h"

#include "radio/constants.h"
#include "radio/utils/hex_util.h"
#include "store/utils/path_util_rows.h"
#include "ui/screens/main/contact_list_item_state.h"

int ShownContactsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant ShownContactsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Contact &contact = m_rows.at(index.row());
    switch (role) {
    case ContactIdRole: return double(contact.id);
    case PublicKeyHexRole: return HexUtil::bytesToHex(contact.publicKey);
    case ContactTypeRole: return int(contact.type);
    case DisplayNameRole: return contact.customName.value_or(contact.advName);
    case IsFavouriteRole: return (contact.flags & 1) != 0;
    case PublicKeyTextRole: return ContactListItemState::getPublicKeyAsString(contact.publicKey);
    case LastModTextRole: return ContactListItemState::getLastModAsString(contact.lastMod);
    case HopsTextRole: return PathUtilRows::getContactHopsAwayAsString(contact);
    case CanPingRole: return contact.type == Constants::advTypes.repeater || contact.type == Constants::advTypes.room;
    case IsSelectedRole: return m_selected.contains(contact.id);
    default: return {};
    }
}

QHash<int, QByteArray> ShownContactsModel::roleNames() const
{
    return {
        {ContactIdRole, "contactId"},         {PublicKeyHexRole, "publicKeyHex"}, {ContactTypeRole, "contactType"},
        {DisplayNameRole, "displayName"},     {IsFavouriteRole, "isFavourite"},   {PublicKeyTextRole, "publicKeyText"},
        {LastModTextRole, "lastModText"},     {HopsTextRole, "hopsText"},         {CanPingRole, "canPing"},
        {IsSelectedRole, "isSelected"},
    };
}

void ShownContactsModel::setRows(const QList<Contact> &rows, const QSet<qint64> &selected)
{
    QSet<qint64> wanted;
    for (const Contact &row : rows)
        wanted.insert(row.id);
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        if (wanted.contains(m_rows.at(i).id))
            continue;
        beginRemoveRows({}, int(i), int(i));
        m_rows.removeAt(i);
        endRemoveRows();
    }
    const QSet<qint64> wasSelected = std::exchange(m_selected, selected);
    for (qsizetype target = 0; target < rows.size(); ++target) {
        const Contact &row = rows.at(target);
        qsizetype at = target;
        while (at < m_rows.size() && m_rows.at(at).id != row.id)
            ++at;
        if (at == m_rows.size()) {
            beginInsertRows({}, int(target), int(target));
            m_rows.insert(target, row);
            endInsertRows();
            continue;
        }
        if (at != target) {
            beginMoveRows({}, int(at), int(at), {}, int(target));
            m_rows.move(at, target);
            endMoveRows();
        }
        if (!(m_rows.at(target) == row) || wasSelected.contains(row.id) != selected.contains(row.id)) {
            m_rows[target] = row;
            const QModelIndex changed = index(int(target));
            Q_EMIT dataChanged(changed, changed);
        }
    }
}
