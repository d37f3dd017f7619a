/*
 * Turns a list of contacts and a set of selected contact ids into rows a QML list can draw.
 * setRows() takes both together and hands the row difference to updateRows(); data() then formats
 * each value on demand from the stored row, and roleNames() gives the names that delegates bind
 * to.
 */
#include "ui/screens/main/shown_contacts_model.h"

#include "radio/constants.h"
#include "radio/utils/hex_util.h"
#include "store/utils/path_util_rows.h"
#include "ui/screens/main/contact_list_item_state.h"

// The list is flat, so a valid parent, being a row itself, has no children.
int ShownContactsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant ShownContactsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Contact &contact = m_rows.at(index.row());
    switch (role) {
    // JavaScript numbers are doubles, so the 64-bit id stays exact up to 2^53.
    case ContactIdRole: return double(contact.id);
    case PublicKeyHexRole: return HexUtil::bytesToHex(contact.publicKey);
    case ContactTypeRole: return int(contact.type);
    case DisplayNameRole: return contact.customName.value_or(contact.advName);
    // Only the lowest bit counts: flags 3 is a favourite, flags 2 is not.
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

KeyedListModel::Update ShownContactsModel::setRows(const QList<Contact> &rows, const QSet<qint64> &selected)
{
    // The new set goes in before updateRows(), so data() called during the update already answers
    // with it; the old set is kept for the comparison.
    const QSet<qint64> wasSelected = std::exchange(m_selected, selected);
    return updateRows(
        m_rows, rows, [](const Contact &row) { return row.id; },
        [&wasSelected, &selected](const Contact &old, const Contact &row) {
            // Selection is not part of Contact: when the set goes from {} to {7}, an otherwise
            // equal row 7 still counts as changed.
            return old == row && wasSelected.contains(row.id) == selected.contains(row.id);
        });
}
