#pragma once

#include <QCoro/QCoroTask>

class BluezClient;
class QQmlApplicationEngine;

/**
 * The start-up steps in order, each finished before the next. The last radio's database starts
 * opening before the root view is built (its worker reads while the window is made); the home screen
 * sets the radio's identity and reads its lists. Returns the engine of the root view.
 */
QCoro::Task<QQmlApplicationEngine *> startUp(BluezClient *bluez);
