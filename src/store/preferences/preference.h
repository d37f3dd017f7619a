#pragma once

#include "radio/exceptions/errors.h"

#include <QSettings>
#include <QString>

#include <memory>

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
