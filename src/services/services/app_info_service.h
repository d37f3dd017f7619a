#pragma once

#include <QString>

#include <functional>
#include <optional>

/** The application's package name and version, for the user agent and the about screen. */
class AppInfoService
{
public:
    virtual ~AppInfoService() = default;
    /** The package name, or "unknown". */
    virtual QString getPackageName() = 0;
    /** The package version, or "unknown". */
    virtual QString getPackageVersion() = 0;
};

/** What the platform reports about the installed package; either value may be missing. */
struct PackageInfo {
    std::optional<QString> packageName;
    std::optional<QString> version;
};

/**
 * Loads the package information once per object: a platform answer is kept, a failure is swallowed
 * and the next call asks again.
 */
class AppInfoServiceImpl : public AppInfoService
{
public:
    /** Asks the platform; throws when it cannot answer. */
    using Platform = std::function<PackageInfo()>;

    explicit AppInfoServiceImpl(Platform platform = &platformPackageInfo);

    QString getPackageName() override;
    QString getPackageVersion() override;
    bool isLoaded() const { return m_loaded; }

    /** The application's name and version as the process announced them; fails without an application. */
    static PackageInfo platformPackageInfo();

private:
    void load();

    bool m_loaded = false;
    std::optional<QString> m_packageName;
    std::optional<QString> m_version;
    Platform m_platform;
};
