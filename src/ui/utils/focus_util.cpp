#include "ui/utils/focus_util.h"

#include <QQuickItem>
#include <QQuickWindow>

void FocusUtil::dismissKeyboard(QQuickItem *context)
{
    if (!context || !context->window())
        return;
    // The window's content item is an empty focus target: no field keeps the focus.
    context->window()->contentItem()->forceActiveFocus(Qt::OtherFocusReason);
}
