#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

/**
 * The application's own fonts, so that every emoji draws in colour. Qt 6.4 takes a character from
 * the first font of a family list that has it, and fontconfig's default sans (DejaVu Sans on
 * Debian) has black outlines of 😀, ☕ and others. The application draws with a copy of that font
 * from which the characters shown as emoji by default are unmapped, followed by the colour emoji
 * font; the system's configuration is left as it is.
 */
namespace AppFonts {
/** Family name of the copy. */
inline constexpr const char *textFamily = "Quorvane Sans";

/** Sets the application font; does nothing when no colour emoji font is installed or nothing needs it. */
void install();

/**
 * A font file holding the tables that `table` gives (empty for a table the font lacks), with its
 * character map reduced to the characters `keep` accepts and its family named `family`. Empty when
 * the font has no character map that can be read.
 */
QByteArray withoutCharacters(const std::function<QByteArray(const char *tag)> &table,
                             const std::function<bool(char32_t)> &keep, const QString &family);
} // namespace AppFonts
