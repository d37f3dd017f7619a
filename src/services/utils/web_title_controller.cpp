/*
 * Holds the current title behind a lazily made shared object and signals its changes. The QPointer
 * empties itself when the controller is destroyed, so the next instance() call makes a new one.
 */
#include "services/utils/web_title_controller.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
QPointer<WebTitleController> s_instance;
}

WebTitleController::WebTitleController(QObject *parent) : QObject(parent) {}

WebTitleController *WebTitleController::instance()
{
    if (!s_instance)
        s_instance = new WebTitleController(QCoreApplication::instance());
    return s_instance;
}

void WebTitleController::setInstance(WebTitleController *controller) { s_instance = controller; }

void WebTitleController::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    // The title is stored before the signal, so a listener that calls title() reads the new value.
    m_title = title;
    Q_EMIT titleChanged(m_title);
}
