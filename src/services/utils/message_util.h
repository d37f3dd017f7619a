#pragma once

#include "radio/packets/self_info_response.h"

#include <QString>

#include <optional>

class MessageUtil
{
public:
    /** The mention of a name as it is written in a message: "@[" name "]". */
    static QString mentionOf(const QString &name);
    /** Whether the text mentions the own radio's advert name exactly (case matters); false without one. */
    static bool isMentioningSelf(const QString &text, const std::optional<SelfInfoResponse> &currentSelfInfo);
    /** The same for ConnectionManager's current self info. */
    static bool isMentioningSelf(const QString &text);
};
