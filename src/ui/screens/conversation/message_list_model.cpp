/*
 * Holds what the list models share whatever their row type: role names and the change signal.
 */
#include "message_list_model.h"

QHash<int, QByteArray> MessageListModelBase::sharedRoleNames()
{
    return {{MessageIdRole, "messageId"},
            {IsOutgoingRole, "isOutgoing"},
            {ShowDateDividerRole, "showDateDivider"},
            {DateTextRole, "dateText"},
            {ShowNewMessagesDividerRole, "showNewMessagesDivider"},
            {IsKeptRole, "isKept"}};
}

void MessageListModelBase::announce(int first, int last, const QList<int> &roles)
{
    // An empty role list tells views that every role may have changed.
    Q_EMIT dataChanged(index(first), index(last), roles);
}
