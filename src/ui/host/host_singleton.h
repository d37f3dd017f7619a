#pragma once

#include <QCoreApplication>
#include <QJSEngine>
#include <QQmlEngine>

/**
 * The one process-wide instance of a window host that C++ owns and QML reaches as a singleton.
 * Tests install fresh ones with setInstance. The host class must not be default-constructible, or
 * QML makes its own instance instead of calling create().
 */
template <typename T>
class HostSingleton
{
public:
    static T *instance()
    {
        if (!slot())
            slot() = new T(QCoreApplication::instance());
        return slot();
    }
    static void setInstance(T *host) { slot() = host; }
    static T *create(QQmlEngine *, QJSEngine *)
    {
        T *host = instance();
        QJSEngine::setObjectOwnership(host, QJSEngine::CppOwnership);
        return host;
    }

private:
    static T *&slot()
    {
        static T *host = nullptr;
        return host;
    }
};
