#pragma once

#include <QObject>
#include <QString>

/** The window title as an observable value; the window binds its title to it. */
class WebTitleController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
public:
    static inline const QString defaultTitle = QStringLiteral("Quorvane");

    explicit WebTitleController(QObject *parent = nullptr);

    /** The process-wide instance, made on first use under the application object; tests may replace it. */
    static WebTitleController *instance();
    /** Not owned; nullptr returns to the lazily made one. */
    static void setInstance(WebTitleController *controller);

    QString title() const { return m_title; }
    /** Replaces the title; listeners hear of it only when it changed. */
    void setTitle(const QString &title);

Q_SIGNALS:
    void titleChanged(const QString &title);

private:
    QString m_title = defaultTitle;
};
