#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <memory>

/**
 * SIGTERM, SIGINT and SIGHUP end the application as closing its window does: the event loop ends
 * and everything is taken down in order. Nothing is asked; what only memory holds (a kept message
 * neither its file nor its journal took) is logged as lost. A second signal while it ends has its
 * default effect.
 */
class ExitSignals : public QObject
{
    Q_OBJECT
public:
    explicit ExitSignals(QObject *parent = nullptr);
    ~ExitSignals() override;

    /** "SIGTERM" and the like. */
    static QString nameOf(int signal);

private:
    void onSignal();

    std::unique_ptr<QSocketNotifier> m_notifier;
};
