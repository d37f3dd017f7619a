#pragma once

#include "radio/connection/connection.h"
#include "radio/constants.h"

#include <QTest>

/**
 * The cases of a restart command (reboot, factory reset) over one transport: once with the link going
 * down as the radio restarts (it completes), once with the radio's error answer "Bad State" (it fails
 * with the operation's text). Columns: command, refused, error.
 */
inline void addRestartRows(const char *linkGoesDown)
{
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("error");
    for (const int command : {Constants::commandCodes.reboot, Constants::commandCodes.factoryReset}) {
        const bool reboot = command == Constants::commandCodes.reboot;
        const char *name = reboot ? "reboot" : "factory reset";
        QTest::addRow("%s, %s", name, linkGoesDown) << command << false << QString();
        QTest::addRow("%s, error answer", name) << command << true
                                                << QString::fromLatin1(reboot ? "error" : "Bad State");
    }
}

/** Starts the restart command of a row. */
inline QCoro::Task<> restart(Connection &connection, int command)
{
    return command == Constants::commandCodes.reboot ? connection.reboot() : connection.factoryReset();
}
