/*
 * Keeps one string under a key and falls back to the default when nothing is stored. set and clear
 * commit first and publish afterwards, so a failed write throws before subscribers are told.
 */
#include "store/preferences/string_preference.h"

#include <QMetaObject>

StringPreference::StringPreference(QString key, std::optional<QString> defaultValue, QObject *parent)
    : QObject(parent), Preference(std::move(key)), m_default(std::move(defaultValue))
{
}

QCoro::Task<std::optional<QString>> StringPreference::get() const { co_return read(); }

std::optional<QString> StringPreference::read() const
{
    const auto store = PreferenceStore::open();
    std::optional<QString> text = PreferenceStore::readString(*store, key());
    // Presence decides, not content: a stored empty string is returned as it is.
    return text ? text : m_default;
}

QCoro::Task<> StringPreference::set(QString value)
{
    const auto store = PreferenceStore::open();
    store->setValue(key(), value);
    PreferenceStore::commit(*store);
    publish(std::move(value));
    co_return;
}

QCoro::Task<> StringPreference::clear()
{
    const auto store = PreferenceStore::open();
    store->remove(key());
    PreferenceStore::commit(*store);
    // Subscribers receive an empty optional here, not the default that a later read gives.
    publish(std::nullopt);
    co_return;
}

void StringPreference::publish(std::optional<QString> value)
{
    // The lambda owns the value because it runs later, from the event loop of this object's
    // thread.
    QMetaObject::invokeMethod(this, [this, value = std::move(value)] { Q_EMIT stream(value); }, Qt::QueuedConnection);
}
