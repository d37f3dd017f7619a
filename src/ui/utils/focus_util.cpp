#include "ui/utils/focus_util.h"

#include <QQuickItem>
#include <QQuickWindow>

void FocusUtil::dismissKeyboard(QQuickItem *context)
{
    if (!context || !context->window())
        return;
    QQuickItem *scope = context;
    while (scope->parentItem() && !(scope->flags() & QQuickItem::ItemIsFocusScope))
        scope = scope->parentItem();
    // An empty item of the scope takes the focus: no field keeps it, and key presses still travel
    // up to the screen's own handlers (Back, Escape).
    static const QString sinkName = QStringLiteral("focusSink");
    auto *sink = scope->findChild<QQuickItem *>(sinkName, Qt::FindDirectChildrenOnly);
    if (!sink) {
        sink = new QQuickItem(scope);
        sink->setObjectName(sinkName);
        sink->setParentItem(scope);
    }
    sink->forceActiveFocus(Qt::OtherFocusReason);
}
