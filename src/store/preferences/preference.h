#pragma once

#include "radio/exceptions/errors.h"
#include "radio/logging/app_logger.h"

#include <QCoro/QCoroTask>
#include <QSettings>
#include <QString>

#include <memory>
#include <type_traits>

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
    static std::unique_ptr<QSettings> open();
    /** Writes the pending changes to disk; fails with PreferenceWriteError when the file could not be written. */
    static void commit(QSettings &store);
    /** The text under the key, absent when nothing is stored; FormatError when it holds something else. */
    static std::optional<QString> readString(QSettings &store, const QString &key);
};

/**
 * The preference's value, or its default when the stored value cannot be read, with the key and the
 * reason in the log: for a screen that reads several, so one bad value costs only itself.
 */
template <typename P>
auto readOrDefault(const P &preference) -> QCoro::Task<std::remove_cvref_t<decltype(preference.defaultValue())>>
{
    std::exception_ptr failure;
    try {
        co_return co_await preference.get();
    } catch (...) {
        failure = std::current_exception();
    }
    AppLogger::logDebug(QStringLiteral("[Preferences] \"%1\" could not be read (%2); its default is used")
                            .arg(preference.key(), errorText(failure)));
    co_return preference.defaultValue();
}
