#pragma once

#include "ui/host/host_singleton.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QWindow>

/**
 * Asks before the application ends while a message it kept is in no journal (neither its file nor
 * its journal took it): closing the window and the home screen's "Exit Quorvane" both ask "N
 * messages are not saved yet. Quit anyway?". With every kept message on disk nothing is asked.
 */
class QuitGuard : public QObject, public HostSingleton<QuitGuard>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit QuitGuard(QObject *parent);

    static QString questionFor(int unsaved);
    /** True when nothing would be lost, or when the user chose to quit all the same (then closing asks no more). */
    static QCoro::Task<bool> mayQuit();
    /**
     * The window's close: true when it may close now; otherwise the question is asked, and the window
     * is closed again once the user chose to quit.
     */
    Q_INVOKABLE bool allowsClose(QWindow *window);

private:
    QCoro::Task<> askThenClose(QPointer<QWindow> window);

    bool m_asking = false;
    bool m_agreed = false;
};
