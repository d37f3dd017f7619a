#pragma once

#include <QString>

#include <functional>
#include <optional>

/** Four values about the device for the user agent, in this order: manufacturer, model, system name, system version. */
class DeviceInfoService
{
public:
    virtual ~DeviceInfoService() = default;
    virtual QString getManufacturer() = 0;
    virtual QString getModel() = 0;
    virtual QString getOsName() = 0;
    virtual QString getOsVersion() = 0;
};

/** What the platform reports about the device; any value may be missing. */
struct DeviceInfo {
    std::optional<QString> manufacturer;
    std::optional<QString> model;
    std::optional<QString> osName;
    std::optional<QString> osVersion;
};

/**
 * Loads the device information once per object (a failure is swallowed and retried at the next call);
 * a missing value reads "unknown". This platform exposes none of the four, so each is "unknown".
 */
class DeviceInfoServiceImpl : public DeviceInfoService
{
public:
    /** Asks the platform; throws when it cannot answer. */
    using Platform = std::function<DeviceInfo()>;

    explicit DeviceInfoServiceImpl(Platform platform = &platformDeviceInfo);

    QString getManufacturer() override;
    QString getModel() override;
    QString getOsName() override;
    QString getOsVersion() override;
    bool isLoaded() const { return m_loaded; }

    /** The desktop build reports no device details. */
    static DeviceInfo platformDeviceInfo() { return {}; }

private:
    const DeviceInfo &load();

    bool m_loaded = false;
    DeviceInfo m_info;
    Platform m_platform;
};
