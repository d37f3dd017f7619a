#pragma once

#include "radio/utils/json_util.h"
#include "radio/utils/ordered_json.h"
#include "store/preferences/custom_preference.h"

#include <QJsonObject>
#include <QList>

#include <concepts>
#include <exception>
#include <optional>
#include <type_traits>

/**
 * The readers and the one writer of the JSON-valued custom preferences. A value type T provides
 * `static T fromJson(const QJsonObject &)` (throwing on a bad object) and `toJson()` giving either
 * an OrderedJson (keys in the type's own order) or a QJsonObject.
 */
namespace JsonPreferenceCodec {

template <typename T>
concept JsonModel = requires(const T &value, const QJsonObject &object) {
    { T::fromJson(object) } -> std::convertible_to<T>;
    value.toJson();
};

template <JsonModel T>
OrderedJson encode(const T &value)
{
    using Json = std::decay_t<decltype(value.toJson())>;
    if constexpr (std::is_same_v<Json, OrderedJson>)
        return value.toJson();
    else
        return OrderedJson::fromQt(QJsonValue(value.toJson()));
}

template <JsonModel T>
OrderedJson encode(const QList<T> &list)
{
    OrderedJson array = OrderedJson::array();
    for (const T &item : list)
        array.append(encode(item));
    return array;
}

/** Shared writer: the value as compact JSON text under the key. */
template <typename V>
void write(QSettings &store, const QString &key, const V &value)
{
    store.setValue(key, QString::fromUtf8(encode(value).toJson()));
}

// Any failure reads as nothing: the stored text came from us, so a bad one is treated as missing.
template <typename F>
auto readQuietly(QSettings &store, const QString &key, F build) -> decltype(build(QString()))
{
    try {
        const std::optional<QString> text = PreferenceStore::readString(store, key);
        if (!text)
            return std::nullopt;
        return build(*text);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

/** Reader of a single value: the text must be a JSON object. */
template <JsonModel T>
std::optional<T> readObject(QSettings &store, const QString &key)
{
    return readQuietly(store, key, [](const QString &text) -> std::optional<T> {
        return T::fromJson(JsonUtil::parseObject(text.toUtf8()));
    });
}

/** Reader of a list: the text must be a JSON array of objects, read in order. */
template <JsonModel T>
std::optional<QList<T>> readList(QSettings &store, const QString &key)
{
    return readQuietly(store, key, [&key](const QString &text) -> std::optional<QList<T>> {
        QList<T> list;
        for (const QJsonValue &item : JsonUtil::parseArray(text.toUtf8()))
            list.append(T::fromJson(JsonUtil::toObject(item, QStringLiteral("An element of \"%1\"").arg(key))));
        return list;
    });
}

/** A custom preference of one JSON object, without a default. */
template <JsonModel T>
CustomPreference<T> objectPreference(QString key)
{
    return CustomPreference<T>(std::move(key), std::nullopt, &readObject<T>, &write<T>);
}

/** A custom preference of a list of JSON objects, without a default. */
template <JsonModel T>
CustomPreference<QList<T>> listPreference(QString key)
{
    return CustomPreference<QList<T>>(std::move(key), std::nullopt, &readList<T>, &write<QList<T>>);
}

} // namespace JsonPreferenceCodec
