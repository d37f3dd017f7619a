/*
 * Answers the four getters from one shared DeviceInfo, which the first getter call fetches through
 * load().
 */
#include "services/services/device_info_service.h"

namespace {
const QString unknownValue = QStringLiteral("unknown");
}

DeviceInfoServiceImpl::DeviceInfoServiceImpl(Platform platform) : m_platform(std::move(platform)) {}

const DeviceInfo &DeviceInfoServiceImpl::load()
{
    if (!m_loaded) {
        try {
            m_info = m_platform();
            // Reached only when the platform call returns; after a throw m_info keeps its empty
            // values and the getters read "unknown". An answer without values also counts as
            // loaded.
            m_loaded = true;
        } catch (...) {
            // Not loaded: the next call asks the platform again.
        }
    }
    return m_info;
}

QString DeviceInfoServiceImpl::getManufacturer() { return load().manufacturer.value_or(unknownValue); }
QString DeviceInfoServiceImpl::getModel() { return load().model.value_or(unknownValue); }
QString DeviceInfoServiceImpl::getOsName() { return load().osName.value_or(unknownValue); }
QString DeviceInfoServiceImpl::getOsVersion() { return load().osVersion.value_or(unknownValue); }
