/*
 * Turns the server configuration from parsed JSON into nested optional structs and back. Reading
 * goes from the outside in: ConfigResponse hands the "config" object to Config, which hands its
 * own nested objects further down, as far as Repeaters, so an exception thrown at a lower level
 * ends the whole read. Writing mirrors this with the same keys, and absent nested models still get
 * their key.
 */
#include "services/api/response/v1/config/config_response.h"

#include "radio/exceptions/errors.h"
#include "radio/utils/json_util.h"

namespace {

// Qt gives Undefined for a missing key and Null for an explicit null, and both count as absent.
// The kind is checked before toBool() because that call returns false for a number or a text, so 1
// would otherwise read as a plain false instead of failing.
std::optional<bool> optionalBool(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isBool())
        throw FormatError(QStringLiteral("\"%1\" must be a boolean").arg(key));
    return value.toBool();
}

// Needs a T with a static fromJson that takes a QJsonObject. An empty object is not the same as an
// absent one: "repeaters": {} gives a Repeaters with no field set, while a missing key gives no
// Repeaters.
template <typename T>
std::optional<T> optionalModel(const QJsonObject &json, const QString &key)
{
    if (const auto object = JsonUtil::optionalObject(json, key))
        return T::fromJson(*object);
    return std::nullopt;
}

// Counterpart of optionalModel. An absent model becomes a default-constructed OrderedJson, so
// callers can insert the key without a branch of their own.
template <typename T>
OrderedJson modelJson(const std::optional<T> &value)
{
    return value ? value->toJson() : OrderedJson();
}

} // namespace

ConnectScreenConfig ConnectScreenConfig::fromJson(const QJsonObject &json)
{
    return {JsonUtil::optionalString(json, QStringLiteral("info_message"))};
}

OrderedJson ConnectScreenConfig::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("info_message"), infoMessage);
    return json;
}

Repeaters Repeaters::fromJson(const QJsonObject &json)
{
    Repeaters repeaters;
    repeaters.guestLoginEnabled = optionalBool(json, QStringLiteral("guest_login_enabled"));
    if (const auto passwords = JsonUtil::optionalArray(json, QStringLiteral("guest_login_passwords"))) {
        // Created before the loop so that an empty JSON array gives an empty list and not an
        // absent one. toJson keeps the two apart as well, as [] and null.
        repeaters.guestLoginPasswords.emplace();
        for (const QJsonValue &password : *passwords) {
            // toString() would turn a number into an empty text, so the kind is checked first. One
            // bad element, such as the 7 in ["a", 7], fails the read and drops the passwords
            // already collected.
            if (!password.isString())
                throw FormatError(QStringLiteral("An element of \"guest_login_passwords\" must be a string"));
            repeaters.guestLoginPasswords->append(password.toString());
        }
    }
    repeaters.guestLoginDisabledMessage = JsonUtil::optionalString(json, QStringLiteral("guest_login_disabled_message"));
    repeaters.floodRoutedGuestLoginEnabled = optionalBool(json, QStringLiteral("flood_routed_guest_login_enabled"));
    repeaters.floodRoutedGuestLoginDisabledMessage =
        JsonUtil::optionalString(json, QStringLiteral("flood_routed_guest_login_disabled_message"));
    return repeaters;
}

OrderedJson Repeaters::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("guest_login_enabled"), guestLoginEnabled);
    if (guestLoginPasswords) {
        OrderedJson list = OrderedJson::array();
        for (const QString &password : *guestLoginPasswords)
            list.append(password);
        json.insert(QStringLiteral("guest_login_passwords"), list);
    } else {
        json.insert(QStringLiteral("guest_login_passwords"), nullptr);
    }
    json.insert(QStringLiteral("guest_login_disabled_message"), guestLoginDisabledMessage);
    json.insert(QStringLiteral("flood_routed_guest_login_enabled"), floodRoutedGuestLoginEnabled);
    json.insert(QStringLiteral("flood_routed_guest_login_disabled_message"), floodRoutedGuestLoginDisabledMessage);
    return json;
}

RemoteManagementConfig RemoteManagementConfig::fromJson(const QJsonObject &json)
{
    return {optionalModel<Repeaters>(json, QStringLiteral("repeaters"))};
}

OrderedJson RemoteManagementConfig::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("repeaters"), modelJson(repeaters));
    return json;
}

Config Config::fromJson(const QJsonObject &json)
{
    return {optionalModel<ConnectScreenConfig>(json, QStringLiteral("connect_screen")),
            optionalModel<RemoteManagementConfig>(json, QStringLiteral("remote_management")),
            optionalModel<SuggestedRadioSettings>(json, QStringLiteral("suggested_radio_settings"))};
}

OrderedJson Config::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("connect_screen"), modelJson(connectScreen));
    json.insert(QStringLiteral("remote_management"), modelJson(remoteManagement));
    json.insert(QStringLiteral("suggested_radio_settings"), modelJson(suggestedRadioSettings));
    return json;
}

ConfigResponse ConfigResponse::fromJson(const QJsonObject &json)
{
    return {optionalModel<Config>(json, QStringLiteral("config"))};
}

OrderedJson ConfigResponse::toJson() const
{
    OrderedJson json = OrderedJson::object();
    json.insert(QStringLiteral("config"), modelJson(config));
    return json;
}
