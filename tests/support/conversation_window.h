#pragma once

// What the conversation window tests share: typing, reading the drawn texts in order, a long press
// that opens the action sheet, and the screenshot once the time lines and the action sheet have
// settled. Header only, as app_fixture.h.

#include "app_fixture.h"
#include "drawn_text.h"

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
    /** What the bubble text under `under` draws (drawn_text.h). */
    QString drawnText(QQuickItem *under) const
    {
        QQuickItem *rich = onlyVisible("autoLinkRichText", under);
        return rich ? DrawnText::ofMarkup(rich->property("text").toString()) : QString();
    }
    /** What drawnText gives for a bubble showing `text` whole. */
    static QString drawnAs(const QString &text) { return DrawnText::expected(AutoLinkTextState::pieces(text, false, QString())); }
    /** A long press on the item where the window shows it, held until the action sheet has opened. */
    void longPress(QQuickItem *item)
    {
        const QRectF shown = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))
                                 .intersected(QRectF(0, 0, m_window->width(), m_window->height()));
        const QPoint centre = shown.center().toPoint();
        QTest::mousePress(m_window, Qt::LeftButton, {}, centre);
        QTRY_VERIFY(actionSheet()->property("opened").toBool());
        QTest::mouseRelease(m_window, Qt::LeftButton, {}, centre);
    }
    /** Scrolls the view that holds the item to its end, as a user turning the wheel down does. */
    static void scrollToEndOver(QQuickItem *item)
    {
        QQuickItem *view = item;
        while (view && !view->inherits("QQuickFlickable"))
            view = view->parentItem();
        QVERIFY(view);
        view->setProperty("contentY", std::max(0.0, view->property("contentHeight").toReal() - view->height()));
    }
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
