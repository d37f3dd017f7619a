#pragma once

#include "radio/exceptions/errors.h"

#include <QHash>

#include <functional>
#include <memory>
#include <typeindex>

/**
 * The registry of service factories filled at start-up. Every get makes a new object, so nothing a
 * service caches outlives its caller's object.
 */
class ServiceLocator
{
public:
    ServiceLocator() = delete;

    /** Registers the factories of AppInfoService, DeviceInfoService and FilePickerService. */
    static void registerServices();

    template <typename T>
    static void registerFactory(std::function<std::unique_ptr<T>()> factory)
    {
        factories()[std::type_index(typeid(T))] = [factory] { return std::shared_ptr<void>(factory().release(), [](void *p) { delete static_cast<T *>(p); }); };
    }

    /** A new object of the service; fails when no factory is registered for it. */
    template <typename T>
    static std::shared_ptr<T> get()
    {
        const auto it = factories().constFind(std::type_index(typeid(T)));
        if (it == factories().constEnd())
            throw TextError(QStringLiteral("No service is registered for %1").arg(QString::fromLatin1(typeid(T).name())));
        return std::static_pointer_cast<T>((*it)());
    }

    static void clear() { factories().clear(); }

private:
    static QHash<std::type_index, std::function<std::shared_ptr<void>()>> &factories();
};
