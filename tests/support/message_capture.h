/*
 * Swaps in a Qt message handler for the object's lifetime; it keeps each message's text and passes
 * the message on to the handler that was there before. Qt takes a plain function pointer, so the
 * handler finds the list through static pointers.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

/** Collects every Qt message (the console side of the debug log) while it lives. */
class MessageCapture
{
public:
    MessageCapture()
    {
        /* Set before the handler goes in, so the first message already has a list. */
        s_lines = &m_lines;
        m_previous = qInstallMessageHandler(&MessageCapture::handle);
        s_previous = m_previous;
    }
    ~MessageCapture()
    {
        /* The earlier handler returns before the pointers are cleared. */
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
        s_previous = nullptr;
    }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;
    const QStringList &lines() const { return m_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (s_lines)
            s_lines->append(text);
        if (s_previous)
            s_previous(type, context, text);
    }
    static inline QStringList *s_lines = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};
