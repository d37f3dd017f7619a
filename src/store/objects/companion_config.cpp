/*
 * Translates a radio's saved configuration to and from indented JSON text. Reading goes from text
 * to a JSON object, then section by section and list by list into optional members, with each
 * nested type reading its own keys. Writing walks the same tree back in a fixed key order. Absent
 * top-level members lose their key, while absent values inside a section, channel or contact are
 * written as null; both read back as absent.
 */
#include "store/objects/companion_config.h"

#include "radio/utils/hex_util.h"
#include "radio/utils/json_util.h"

#include <QJsonArray>

namespace {

QString key(const char *name) { return QString::fromLatin1(name); }

// Reads an array of objects through T::fromJson. A missing or null key gives no list, while an
// empty array gives an empty one, and toJson() keeps that difference.
template <typename T>
std::optional<QList<T>> readList(const QJsonObject &json, const char *name)
{
    const auto array = JsonUtil::optionalArray(json, key(name));
    if (!array)
        return std::nullopt;
    QList<T> list;
    for (qsizetype i = 0; i < array->size(); ++i) {
        const QJsonValue item = array->at(i);
        // Builds the place for error messages: name "contacts" and index 2 give "contacts[2]", to
        // which the failing key is added. One bad item fails the whole list; none is skipped.
        list.append(JsonUtil::within(QStringLiteral("%1[%2]").arg(key(name)).arg(i),
                                     [&item] { return T::fromJson(JsonUtil::toObject(item)); }));
    }
    return list;
}

// The single-object counterpart of readList(). A present but empty object still gives a section,
// one whose members are all absent.
template <typename T>
std::optional<T> readSection(const QJsonObject &json, const char *name)
{
    const auto object = JsonUtil::optionalObject(json, key(name));
    if (!object)
        return std::nullopt;
    // Puts the section's name before the key, so a bad frequency is reported under radio_settings.
    return JsonUtil::within(key(name), [&object] { return T::fromJson(*object); });
}

template <typename T>
OrderedJson listJson(const QList<T> &list)
{
    OrderedJson array = OrderedJson::array();
    for (const T &item : list)
        array.append(item.toJson());
    return array;
}

} // namespace

RadioSettings RadioSettings::fromJson(const QJsonObject &json)
{
    // The values fill the struct by position, so their order must match the member declarations.
    // All five share one type, and the compiler would accept two swapped ones.
    return {JsonUtil::optionalInteger(json, key("frequency")), JsonUtil::optionalInteger(json, key("bandwidth")),
            JsonUtil::optionalInteger(json, key("spreading_factor")), JsonUtil::optionalInteger(json, key("coding_rate")),
            JsonUtil::optionalInteger(json, key("tx_power"))};
}

OrderedJson RadioSettings::toJson() const
{
    // Absent values still get their key: with only the frequency set, the other four are written
    // as null.
    return OrderedJson::object()
        .insert(key("frequency"), frequency)
        .insert(key("bandwidth"), bandwidth)
        .insert(key("spreading_factor"), spreadingFactor)
        .insert(key("coding_rate"), codingRate)
        .insert(key("tx_power"), txPower);
}

PositionSettings PositionSettings::fromJson(const QJsonObject &json)
{
    // Degrees travel as text, so "12.5" is accepted while the bare number 12.5 fails as the wrong
    // kind.
    return {JsonUtil::optionalString(json, key("latitude")), JsonUtil::optionalString(json, key("longitude"))};
}

OrderedJson PositionSettings::toJson() const
{
    return OrderedJson::object().insert(key("latitude"), latitude).insert(key("longitude"), longitude);
}

OtherSettings OtherSettings::fromJson(const QJsonObject &json)
{
    return {JsonUtil::optionalInteger(json, key("manual_add_contacts")),
            JsonUtil::optionalInteger(json, key("advert_location_policy"))};
}

OrderedJson OtherSettings::toJson() const
{
    return OrderedJson::object()
        .insert(key("manual_add_contacts"), manualAddContacts)
        .insert(key("advert_location_policy"), advertLocationPolicy);
}

namespace companion_config {

Channel Channel::fromJson(const QJsonObject &json)
{
    return {JsonUtil::optionalString(json, key("name")), JsonUtil::optionalString(json, key("secret"))};
}

OrderedJson Channel::toJson() const
{
    return OrderedJson::object().insert(key("name"), name).insert(key("secret"), secret);
}

// The namespace keeps this type apart from the global Contact that PathTraceItem uses for its
// nodes.
Contact Contact::fromJson(const QJsonObject &json)
{
    // Filled by position as well; keep this list, the member order and the keys in toJson() in
    // step when adding a field.
    return {JsonUtil::optionalInteger(json, key("type")),
            JsonUtil::optionalString(json, key("name")),
            JsonUtil::optionalString(json, key("custom_name")),
            JsonUtil::optionalString(json, key("public_key")),
            JsonUtil::optionalInteger(json, key("flags")),
            JsonUtil::optionalString(json, key("latitude")),
            JsonUtil::optionalString(json, key("longitude")),
            JsonUtil::optionalInteger(json, key("last_advert")),
            JsonUtil::optionalInteger(json, key("last_modified")),
            JsonUtil::optionalString(json, key("out_path"))};
}

OrderedJson Contact::toJson() const
{
    return OrderedJson::object()
        .insert(key("type"), type)
        .insert(key("name"), name)
        .insert(key("custom_name"), customName)
        .insert(key("public_key"), publicKey)
        .insert(key("flags"), flags)
        .insert(key("latitude"), latitude)
        .insert(key("longitude"), longitude)
        .insert(key("last_advert"), lastAdvert)
        .insert(key("last_modified"), lastModified)
        .insert(key("out_path"), outPath);
}

std::optional<QString> Contact::outPathText(const QByteArray &outPath, int outPathLength)
{
    // A negative length means no path is known and must stay apart from length 0, which gives the
    // empty text of a direct path.
    if (outPathLength < 0)
        return std::nullopt;
    // Only the leading bytes count: length 2 of the bytes 1a 2b 3c gives "1a2b". A length beyond
    // the array takes all of it.
    return HexUtil::bytesToHex(outPath.left(outPathLength));
}

} // namespace companion_config

CompanionConfig CompanionConfig::fromJson(const QJsonObject &json)
{
    // The first value of a wrong kind throws out of this method, so a caller gets a complete
    // configuration or none.
    CompanionConfig config;
    config.name = JsonUtil::optionalString(json, key("name"));
    config.publicKey = JsonUtil::optionalString(json, key("public_key"));
    config.privateKey = JsonUtil::optionalString(json, key("private_key"));
    config.radioSettings = readSection<RadioSettings>(json, "radio_settings");
    config.positionSettings = readSection<PositionSettings>(json, "position_settings");
    config.otherSettings = readSection<OtherSettings>(json, "other_settings");
    config.channels = readList<companion_config::Channel>(json, "channels");
    config.contacts = readList<companion_config::Contact>(json, "contacts");
    return config;
}

OrderedJson CompanionConfig::toJson() const
{
    // Each key is added only when its member is set, so a configuration holding just contacts
    // becomes {"contacts": [...]}. Leaving privateKey unset keeps it out of the file.
    OrderedJson json = OrderedJson::object();
    if (name)
        json.insert(key("name"), *name);
    if (publicKey)
        json.insert(key("public_key"), *publicKey);
    if (privateKey)
        json.insert(key("private_key"), *privateKey);
    if (radioSettings)
        json.insert(key("radio_settings"), radioSettings->toJson());
    if (positionSettings)
        json.insert(key("position_settings"), positionSettings->toJson());
    if (otherSettings)
        json.insert(key("other_settings"), otherSettings->toJson());
    // Tests presence, not size: an empty list is written as [].
    if (channels)
        json.insert(key("channels"), listJson(*channels));
    if (contacts)
        json.insert(key("contacts"), listJson(*contacts));
    return json;
}

QByteArray CompanionConfig::toFileText() const { return toJson().toJson(OrderedJson::Indent::TwoSpaces); }

CompanionConfig CompanionConfig::fromFileText(const QByteArray &text)
{
    return JsonUtil::readingFile([&text] { return fromJson(JsonUtil::parseObject(text)); });
}

// Dividing as double keeps the fraction: 12500000 gives "12.5", where integer division would give
// 12. Position values are far below 2^53, so the conversion to double is exact.
QString CompanionConfig::positionText(qint64 microdegrees) { return JsonUtil::decimalText(double(microdegrees) / 1000000.0); }
