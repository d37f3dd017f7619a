#pragma once

#include <QCoro/QCoroTask>

class BluezClient;
class QQmlApplicationEngine;

/**
 * The start-up steps in order, each finished before the next; the database is not opened here:
 * the home screen opens it. Returns the engine of the root view.
 */
QCoro::Task<QQmlApplicationEngine *> startUp(BluezClient *bluez);
