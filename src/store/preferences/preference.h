#pragma once

#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"

#include <QCoro/QCoroTask>
#include <QSettings>
#include <QString>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

/** The common type of the typed preferences; it has no behaviour of its own. */
class Preference
{
public:
    virtual ~Preference() = default;
    const QString &key() const { return m_key; }

protected:
    explicit Preference(QString key) : m_key(std::move(key)) {}

private:
    QString m_key;
};

/** The preference store could not complete a write. */
class PreferenceWriteError : public QuorvaneError
{
public:
    using QuorvaneError::QuorvaneError;
};

/**
 * The platform's key-value store: an INI file in the application's config directory. The path is
 * resolved at every call, so a changed XDG_CONFIG_HOME (as in the tests) is followed.
 */
class PreferenceStore
{
public:
    static QString filePath();
    /** The preferences' file or a copy kept of a damaged one (".damaged", ".damaged-2" ...). */
    static bool isPreferenceFileName(const QString &fileName);
    static std::unique_ptr<QSettings> open();
    /** Writes the pending changes to disk; fails with PreferenceWriteError when the file could not be written. */
    static void commit(QSettings &store);
    /** The text under the key, absent when nothing is stored; FormatError when it holds something else. */
    static std::optional<QString> readString(QSettings &store, const QString &key);
};

/**
 * The typed reads that let a value that cannot be read fail (FormatError). The store's own code and
 * the tests take them; every other reader goes through readOrDefault, since the preferences' own reads
 * are private and tests/check_preference_reads.cmake keeps this name out of the other layers.
 */
struct PreferenceReads
{
    template <typename P>
    static auto strict(const P &preference)
    {
        return preference.get();
    }
    /** The read of a text preference for callers that cannot wait. */
    template <typename P>
    static auto strictNow(const P &preference)
    {
        return preference.read();
    }
};

/** Logs that the preference under the key could not be read, and why; its default is used instead. */
void logUnreadablePreference(const QString &key, std::exception_ptr failure);

template <typename P>
using PreferenceValue = std::remove_cvref_t<decltype(std::declval<const P &>().defaultValue())>;

/**
 * The preference's value, or its default when the stored value cannot be read, with the key and the
 * reason in the log: one bad value costs only itself, never the start-up, a drain or a send.
 */
template <typename P>
auto readOrDefault(const P &preference) -> QCoro::Task<PreferenceValue<P>>
{
    std::exception_ptr failure;
    try {
        QCoro::Task<PreferenceValue<P>> reading = PreferenceReads::strict(preference);
        PreferenceValue<P> value = co_await std::move(reading);
        co_return value;
    } catch (...) {
        failure = std::current_exception();
    }
    logUnreadablePreference(preference.key(), failure);
    const PreferenceValue<P> fallback = preference.defaultValue();
    co_return fallback;
}

/** readOrDefault for a text preference, read at once. */
template <typename P>
PreferenceValue<P> readOrDefaultNow(const P &preference)
{
    try {
        return PreferenceReads::strictNow(preference);
    } catch (...) {
        logUnreadablePreference(preference.key(), std::current_exception());
    }
    return preference.defaultValue();
}
