#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

/**
 * What a window does with the pointer before any item or popup sees it (an application filter of the
 * window's events, so a modal sheet's dimmer or a view that takes the press for a possible drag hides
 * nothing):
 * - the mouse's back button, pressed alone, is the navigation's back action;
 * - Return and Enter press the focused button, row or card as Space does;
 * - Tab and Backtab go through a list's rows in the order shown, not the order the list made them;
 * - with `keepsInputFocus`, a click that no control takes (one on the page itself, a label, a list's
 *   empty space) takes the focus from the text field that holds it, and a text field that gets the
 *   focus, or any item that Tab moves it to, is scrolled into view in every view that scrolls it.
 */
class WindowInputWatcher : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // An object property: the module's type data do not resolve QQuickWindow for qmllint.
    Q_PROPERTY(QObject *window READ windowObject WRITE setWindowObject NOTIFY windowChanged)
    Q_PROPERTY(bool keepsInputFocus READ keepsInputFocus WRITE setKeepsInputFocus NOTIFY windowChanged)

public:
    explicit WindowInputWatcher(QObject *parent = nullptr) : QObject(parent) {}

    QObject *windowObject() const { return m_window; }
    void setWindowObject(QObject *window);
    bool keepsInputFocus() const { return m_keepsInputFocus; }
    void setKeepsInputFocus(bool keeps);

    /** Scrolls each view that holds the item so that the item shows, where it fits. */
    static void bringIntoView(QQuickItem *item);

Q_SIGNALS:
    void windowChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool takeBackButton(QEvent *event);
    bool pressAsSpace(QEvent *event);
    void followKeyboardFocus(QObject *watched, Qt::FocusReason reason);
    void watchClick(QEvent *event);
    void onFocusChanged();

    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_focusChange;
    bool m_keepsInputFocus = false;
    QPointF m_pressAt;
};
