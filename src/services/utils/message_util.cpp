/*
 * Builds the "@[name]" form and searches message texts for it; the one-argument check fetches the
 * current self info and hands it to the two-argument one.
 */
#include "services/utils/message_util.h"

#include "services/manager/connection_manager.h"

QString MessageUtil::mentionOf(const QString &name) { return QStringLiteral("@[") + name + QStringLiteral("]"); }

bool MessageUtil::isMentioningSelf(const QString &text, const std::optional<SelfInfoResponse> &currentSelfInfo)
{
    if (!currentSelfInfo)
        return false;
    // The closing bracket is part of the search, so "@[Anna]" does not count as a mention of
    // "Ann".
    return text.contains(mentionOf(currentSelfInfo->name), Qt::CaseSensitive);
}

bool MessageUtil::isMentioningSelf(const QString &text)
{
    return isMentioningSelf(text, ConnectionManager::instance().currentSelfInfo());
}
