#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <optional>

/** Opens the factory reset screen; it closes with true once the radio was told to reset. */
class FactoryResetScreen
{
public:
    FactoryResetScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open();
};

/** Asks, then resets the connected radio and lets go of it; a failure keeps the screen open. */
class FactoryResetScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString warningText READ warningText CONSTANT)

public:
    explicit FactoryResetScreenState(QObject *parent = nullptr) : QObject(parent) {}

    /** The current radio's name, or nothing when none is known. */
    static QString subtitle();
    static QString warningText();

    QCoro::Task<> factoryReset();
    Q_INVOKABLE void factoryResetPressed();
};
