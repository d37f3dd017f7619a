/*
 * Serves the name and version from one cached platform answer, fetched by whichever getter runs
 * first.
 */
#include "services/services/app_info_service.h"

#include "radio/exceptions/errors.h"

#include <QCoreApplication>

namespace {
const QString unknown = QStringLiteral("unknown");

std::optional<QString> nonEmpty(const QString &text)
{
    // An empty text becomes an absent value, so the getters' value_or gives "unknown" instead of a
    // blank.
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}
} // namespace

AppInfoServiceImpl::AppInfoServiceImpl(Platform platform) : m_platform(std::move(platform)) {}

PackageInfo AppInfoServiceImpl::platformPackageInfo()
{
    // Throwing keeps load() from caching an answer taken before the application object exists; a
    // later call can still get the real values.
    if (!QCoreApplication::instance())
        throw TextError(QStringLiteral("No application"));
    return {nonEmpty(QCoreApplication::applicationName()), nonEmpty(QCoreApplication::applicationVersion())};
}

void AppInfoServiceImpl::load()
{
    if (m_loaded)
        return;
    try {
        const PackageInfo info = m_platform();
        m_packageName = info.packageName;
        m_version = info.version;
        // Set even when both values are absent, so such an answer is final.
        m_loaded = true;
    } catch (...) {
        // Not loaded: the next call asks the platform again.
    }
}

QString AppInfoServiceImpl::getPackageName()
{
    load();
    return m_packageName.value_or(unknown);
}

QString AppInfoServiceImpl::getPackageVersion()
{
    load();
    return m_version.value_or(unknown);
}
