#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

/**
 * Reports a press anywhere in the window outside `item` while `active`, whichever control takes
 * the press: it watches the window's events before the items see them.
 */
class OutsideTapWatcher : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // An object property: the module's type data do not resolve QQuickItem for qmllint.
    Q_PROPERTY(QObject *item READ itemObject WRITE setItemObject NOTIFY itemChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

public:
    explicit OutsideTapWatcher(QObject *parent = nullptr) : QObject(parent) {}

    QObject *itemObject() const { return m_item; }
    void setItemObject(QObject *item);
    bool active() const { return m_active; }
    void setActive(bool active);

Q_SIGNALS:
    void tappedOutside();
    void itemChanged();
    void activeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch();

    QPointer<QQuickItem> m_item;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_windowChange;
    bool m_active = false;
};
