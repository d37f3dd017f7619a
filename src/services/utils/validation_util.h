#pragma once

#include <QString>

#include <optional>

class ValidationUtil
{
public:
    /** The longest name the radio's fixed name fields hold, in UTF-8 bytes. */
    static constexpr int maxNameBytes = 31;

    /** "Name too long. N/31 bytes used." when the name's UTF-8 is longer than the radio holds, else absent. */
    static std::optional<QString> checkNameBytes(const QString &name);
    /** Absent when the user may give this name, else the text to show under the field. */
    static std::optional<QString> validateName(const QString &name);
    /** Only the byte count: what a remote node's name is held to. */
    static std::optional<QString> validateNameLength(const QString &name);
};
