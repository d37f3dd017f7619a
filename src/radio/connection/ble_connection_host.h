#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>

class Connection;

/**
 * What the Bluetooth LE transport asks of the layers above it: the error message of a failed
 * set-up (shown by the UI's dialogs), clearing the current connection and clearing the remembered
 * device name (both the services'). Each side installs its part at start-up; a missing part is
 * logged and skipped.
 */
class BleErrorMessagePrompt
{
public:
    virtual ~BleErrorMessagePrompt() = default;
    /** Shows an error message at the bottom of the screen; returns once it is shown. */
    virtual void showErrorMessage(QString message, QString title, std::chrono::milliseconds duration) = 0;

    static BleErrorMessagePrompt *instance();
    static void setInstance(BleErrorMessagePrompt *prompt);
};

class BleConnectionHost
{
public:
    virtual ~BleConnectionHost() = default;
    /** The transport went down: the connection is no longer the current one. */
    virtual void clearCurrentConnection(Connection *connection) = 0;
    /** Forgets ble_auto_connect_device_name. */
    virtual QCoro::Task<> clearAutoConnectDeviceName() = 0;

    static BleConnectionHost *instance();
    static void setInstance(BleConnectionHost *host);
};
