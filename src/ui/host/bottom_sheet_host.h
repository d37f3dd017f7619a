#pragma once

#include "radio/utils/completer.h"
#include "ui/host/host_singleton.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>

#include <optional>

/**
 * The window's modal bottom sheet: one at a time, a view with the state object C++ made for it.
 * Main.qml's drawer follows `isOpen` and reports every way the user closes it through close().
 */
class BottomSheetHost : public QObject, public HostSingleton<BottomSheetHost>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY changed)
    Q_PROPERTY(QUrl view READ view NOTIFY changed)
    Q_PROPERTY(QObject *sheetState READ sheetState NOTIFY changed)

public:
    explicit BottomSheetHost(QObject *parent) : QObject(parent) {}

    /**
     * Shows the view with its state, which the host takes; completes when the sheet closes. A sheet
     * shown while another is open replaces it, and the earlier one's wait completes.
     */
    QCoro::Task<> show(QUrl view, QObject *state);
    Q_INVOKABLE void close();

    bool isOpen() const { return m_closed.has_value(); }
    QUrl view() const { return m_view; }
    QObject *sheetState() const { return m_state; }

Q_SIGNALS:
    void changed();

private:
    QUrl m_view;
    // Kept after closing, so the view does not lose its state while it slides out.
    QPointer<QObject> m_state;
    std::optional<Completer<bool>> m_closed;
};
