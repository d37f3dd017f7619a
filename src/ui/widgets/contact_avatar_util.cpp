/*
 * Answers what an avatar should draw by passing each question to ContactUtil; it keeps no state,
 * and the one choice made here is the fixed colour for an empty name.
 */
#include "ui/widgets/contact_avatar_util.h"

#include "services/utils/contact_util.h"

QColor ContactAvatarUtil::backgroundColour(int type, const QString &name)
{
    const quint32 argb = name.isEmpty() ? unnamedColour : ContactUtil::getColourForContactName(type, name);
    return QColor::fromRgba(argb);
}

QString ContactAvatarUtil::initials(int type, const QString &name, bool showContactInitials)
{
    // A result without initials becomes an empty string.
    return ContactUtil::getContactIconOrInitials(type, name, showContactInitials, 0).initials.value_or(QString());
}

bool ContactAvatarUtil::isEmoji(const QString &initials) { return ContactUtil::isSingleEmoji(initials); }

QString ContactAvatarUtil::iconName(int type) { return ContactUtil::iconName(ContactUtil::getIconForContactType(type)); }
