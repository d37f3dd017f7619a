/*
 * Keeps show() waiting on a completer that close() completes.
 */
#include "ui/host/bottom_sheet_host.h"

QCoro::Task<> BottomSheetHost::show(QUrl view, QObject *state)
{
    close();
    // Showing the same state object again must not delete it.
    if (m_state && m_state != state)
        m_state->deleteLater();
    if (state)
        state->setParent(this);
    m_view = std::move(view);
    m_state = state;
    Completer<bool> closed;
    m_closed = closed;
    Q_EMIT changed();
    co_await closed.wait();
}

void BottomSheetHost::close()
{
    if (!m_closed)
        return;
    // Reset before completing, so isOpen() is already false when the waiter resumes.
    Completer<bool> closed = *m_closed;
    m_closed.reset();
    Q_EMIT changed();
    closed.complete(true);
}
