#pragma once

#include "store/preferences/preference.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

/**
 * A value of type T under a key, read and written by the functions it is given. No change stream.
 * See json_preference_codec.h for the JSON readers and the shared writer.
 */
template <typename T>
class CustomPreference : public Preference
{
public:
    using Reader = std::function<std::optional<T>(QSettings &store, const QString &key)>;
    using Writer = std::function<void(QSettings &store, const QString &key, const T &value)>;

    CustomPreference(QString key, std::optional<T> defaultValue, Reader reader, Writer writer)
        : Preference(std::move(key)), m_default(std::move(defaultValue)), m_reader(std::move(reader)),
          m_writer(std::move(writer))
    {
    }

    const std::optional<T> &defaultValue() const { return m_default; }

    QCoro::Task<> set(T value) const
    {
        const auto store = PreferenceStore::open();
        m_writer(*store, key(), value);
        PreferenceStore::commit(*store);
        co_return;
    }

private:
    friend struct PreferenceReads;
    /** The reader's result, or the default when it gives nothing. */
    QCoro::Task<std::optional<T>> get() const
    {
        const auto store = PreferenceStore::open();
        std::optional<T> value = m_reader(*store, key());
        co_return value ? value : m_default;
    }

    std::optional<T> m_default;
    Reader m_reader;
    Writer m_writer;
};
