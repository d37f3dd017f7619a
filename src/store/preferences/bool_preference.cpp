/*
 * Keeps one boolean as text in the settings file, opening the store afresh for each read or write.
 * A write is committed before its value is queued on `stream`, so a failed commit throws and
 * subscribers hear nothing.
 */
#include "store/preferences/bool_preference.h"

#include <QMetaObject>

BoolPreference::BoolPreference(QString key, bool defaultValue, QObject *parent)
    : QObject(parent), Preference(std::move(key)), m_default(defaultValue)
{
}

QCoro::Task<bool> BoolPreference::get() const
{
    const auto store = PreferenceStore::open();
    const std::optional<QString> text = PreferenceStore::readString(*store, key());
    if (!text)
        co_return m_default;
    // The match is exact: "True" or "1" falls through to the FormatError, which readOrDefault
    // turns into a logged default.
    if (*text == QLatin1String("true"))
        co_return true;
    if (*text == QLatin1String("false"))
        co_return false;
    throw FormatError(QStringLiteral("The preference \"%1\" does not hold a boolean").arg(key()));
}

QCoro::Task<> BoolPreference::set(bool value)
{
    const auto store = PreferenceStore::open();
    store->setValue(key(), value ? QStringLiteral("true") : QStringLiteral("false"));
    PreferenceStore::commit(*store);
    QMetaObject::invokeMethod(this, [this, value] { Q_EMIT stream(value); }, Qt::QueuedConnection);
    co_return;
}
