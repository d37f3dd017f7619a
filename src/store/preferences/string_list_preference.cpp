/*
 * Keeps a list of strings as JSON array text under one key. Every stored list goes through write,
 * which also commits, while clear removes the key and commits itself. add and remove read before
 * they write, so a stored element that is not a string makes them throw with the file untouched;
 * set and clear replace it without reading.
 */
#include "store/preferences/string_list_preference.h"

#include "radio/utils/json_util.h"
#include "radio/utils/ordered_json.h"

StringListPreference::StringListPreference(QString key, std::optional<QStringList> defaultValue)
    : Preference(std::move(key)), m_default(std::move(defaultValue))
{
}

QStringList StringListPreference::read(QSettings &store) const
{
    const std::optional<QString> text = PreferenceStore::readString(store, key());
    if (!text)
        return m_default.value_or(QStringList());
    QStringList list;
    // One bad element fails the whole read: ["a", 1] gives an error, not a list holding "a".
    for (const QJsonValue &item : JsonUtil::parseArray(text->toUtf8())) {
        if (!item.isString())
            throw FormatError(QStringLiteral("The preference \"%1\" holds a list element that is not a string").arg(key()));
        list.append(item.toString());
    }
    return list;
}

void StringListPreference::write(QSettings &store, const QStringList &list) const
{
    OrderedJson array = OrderedJson::array();
    for (const QString &text : list)
        array.append(text);
    store.setValue(key(), QString::fromUtf8(array.toJson()));
    PreferenceStore::commit(store);
}

QCoro::Task<QStringList> StringListPreference::get() const
{
    const auto store = PreferenceStore::open();
    co_return read(*store);
}

QCoro::Task<> StringListPreference::set(QStringList value) const
{
    const auto store = PreferenceStore::open();
    write(*store, value);
    co_return;
}

QCoro::Task<> StringListPreference::add(QString text) const
{
    const auto store = PreferenceStore::open();
    // With nothing stored this starts from the default, so adding "c" to a default of "a", "b"
    // stores all three.
    QStringList list = read(*store);
    if (!list.contains(text)) {
        list.append(text);
        write(*store, list);
    }
    co_return;
}

QCoro::Task<> StringListPreference::remove(QString text) const
{
    const auto store = PreferenceStore::open();
    QStringList list = read(*store);
    list.removeAll(text);
    // Dropping the last entry stores an empty array, which reads back as an empty list and not as
    // the default.
    write(*store, list);
    co_return;
}

QCoro::Task<> StringListPreference::clear() const
{
    const auto store = PreferenceStore::open();
    store->remove(key());
    PreferenceStore::commit(*store);
    co_return;
}
