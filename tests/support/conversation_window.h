#pragma once

// What the conversation window tests share: typing, reading the drawn texts in order, and the
// screenshot once the time lines and the action sheet have settled. Header only, as app_fixture.h.
// connect screen does. Header only, as app_fixture.h.

#include "app_fixture.h"

#include "radio/connection/tcp_connection.h"
#include "services/manager/connection_manager.h"
#include "ui/screens/connect/connection_handover.h"

#include <algorithm>

class ConversationWindowTest : public AppWindowTest
{
protected:
    void typeText(const QString &text)
    {
        for (const QChar c : text)
            QTest::keyClick(m_window, c.toLatin1());
    }
    /** The texts of the visible items of that name, top to bottom as drawn. */
    QStringList texts(const char *name, QQuickItem *under = nullptr) const
    {
        QList<QQuickItem *> items = visibleItems(name, under);
        std::sort(items.begin(), items.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->mapToScene({0, 0}).y() < b->mapToScene({0, 0}).y();
        });
        QStringList out;
        for (QQuickItem *item : std::as_const(items))
            out << textOf(item);
        return out;
    }
    QObject *actionSheet() const { return m_window->findChild<QObject *>(QStringLiteral("messageActionsSheet")); }
    void saveScreenshot(const QString &file)
    {
        if (WindowProbe::screenshotDir().isEmpty())
            return;
        QTRY_VERIFY(stackIdle());
        // The time lines' fades and the sheet's opening have ended.
        const auto settled = [this] {
            for (QQuickItem *time : m_window->contentItem()->findChildren<QQuickItem *>(QStringLiteral("messageTime")))
                if (time->opacity() != 0.0 && time->opacity() != 1.0)
                    return false;
            QObject *sheet = actionSheet();
            return !sheet || !sheet->property("visible").toBool() || sheet->property("opened").toBool();
        };
        QTRY_VERIFY(settled());
        WindowProbe::waitForFrame(m_window);
        WindowProbe::saveScreenshot(m_window->grabWindow(), file);
    }
};
