#include "services/services/service_locator.h"

#include "services/services/app_info_service.h"
#include "services/services/device_info_service.h"

QHash<std::type_index, std::function<std::shared_ptr<void>()>> &ServiceLocator::factories()
{
    static QHash<std::type_index, std::function<std::shared_ptr<void>()>> registry;
    return registry;
}

void ServiceLocator::registerServices()
{
    registerFactory<AppInfoService>([] { return std::make_unique<AppInfoServiceImpl>(); });
    registerFactory<DeviceInfoService>([] { return std::make_unique<DeviceInfoServiceImpl>(); });
    // The file picker needs the window's file dialog: the UI registers its factory at start-up.
}
