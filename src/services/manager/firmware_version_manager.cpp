/*
 * Answers feature questions by asking the radio for its device info and comparing the reported
 * protocol version with a fixed minimum. The named checks go through one comparison, and nothing
 * here catches an exception, so a query that throws reaches the caller as that and not as false.
 */
#include "services/manager/firmware_version_manager.h"

#include "services/manager/connection_manager.h"

QCoro::Task<int> FirmwareVersionManager::getFirmwareProtocolVersion()
{
    const DeviceInfoResponse info = co_await ConnectionManager::instance().connection().getDeviceInfo();
    co_return info.firmwareProtocolVersion;
}

QCoro::Task<bool> FirmwareVersionManager::isFirmwareProtocolVersionSupported(int leastVersion)
{
    // The bound is inclusive: with leastVersion 3, version 3 gives true and 2 gives false.
    co_return co_await getFirmwareProtocolVersion() >= leastVersion;
}

QCoro::Task<bool> FirmwareVersionManager::isSingleContactFetchSupported()
{
    co_return co_await isFirmwareProtocolVersionSupported(singleContactFetchVersion);
}

QCoro::Task<bool> FirmwareVersionManager::isUnlimitedTextMessageRetriesSupported()
{
    co_return co_await isFirmwareProtocolVersionSupported(unlimitedTextMessageRetriesVersion);
}

QCoro::Task<bool> FirmwareVersionManager::isSharePositionInAdvertSupported()
{
    co_return co_await isFirmwareProtocolVersionSupported(sharePositionInAdvertVersion);
}

QCoro::Task<bool> FirmwareVersionManager::isDiscoverRequestResponseSupported()
{
    co_return co_await isFirmwareProtocolVersionSupported(discoverRequestResponseVersion);
}
