/*
 * Checks names in layers, each returning the text of a problem or nothing: validateName refuses
 * reserved characters and passes on to validateNameLength, which adds a hint to the message from
 * checkNameBytes.
 */
#include "services/utils/validation_util.h"

std::optional<QString> ValidationUtil::validateName(const QString &name)
{
    if (name.contains(QLatin1Char(':')))
        return QStringLiteral("Name must not contain a colon ':'");
    // Mentions are written "@[name]", so brackets in a name would break them.
    if (name.contains(QLatin1Char('[')) || name.contains(QLatin1Char(']')))
        return QStringLiteral("Name must not contain '[' or ']'");
    return validateNameLength(name);
}

std::optional<QString> ValidationUtil::validateNameLength(const QString &name)
{
    if (const std::optional<QString> tooLong = checkNameBytes(name))
        return *tooLong + QStringLiteral(" Try removing emojis.");
    return std::nullopt;
}

std::optional<QString> ValidationUtil::checkNameBytes(const QString &name)
{
    // Bytes count here, not characters: eight emojis of four bytes each make 32 and are reported
    // as "32/31 bytes used".
    const qsizetype bytes = name.toUtf8().size();
    if (bytes > maxNameBytes)
        return QStringLiteral("Name too long. %1/%2 bytes used.").arg(bytes).arg(maxNameBytes);
    return std::nullopt;
}
