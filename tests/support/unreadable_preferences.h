#pragma once

// Header only: values in settings.ini that no typed read of their preference takes, as a hand edit leaves them.

#include "radio/logging/app_logger.h"
#include "store/preferences/bool_preference.h"
#include "store/preferences/string_list_preference.h"
#include "store/preferences/string_preference.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace UnreadablePreferences {
inline void store(const QString &key, const QVariant &value)
{
    QSettings file(PreferenceStore::filePath(), QSettings::IniFormat);
    file.setValue(key, value);
}
/** A text that is no boolean. */
inline void store(const BoolPreference &preference) { store(preference.key(), QStringLiteral("maybe")); }
/** An unquoted list, which reads as a list where a text belongs. */
inline void store(const StringPreference &preference) { store(preference.key(), QStringList{QStringLiteral("light"), QStringLiteral("dark")}); }
/** A text that is no JSON array. */
inline void store(const StringListPreference &preference) { store(preference.key(), QStringLiteral("notjson")); }

/** How many debug-log lines say that the preference under the key could not be read. */
inline qsizetype logged(const QString &key)
{
    return MemoryLogger::lines().filter(QLatin1Char('"') + key + QStringLiteral("\" could not be read")).size();
}
/** How many detached tasks failed without a handler, as their log lines tell. */
inline qsizetype unhandledFailures() { return MemoryLogger::lines().filter(QStringLiteral("[Task] unhandled failure")).size(); }
} // namespace UnreadablePreferences
