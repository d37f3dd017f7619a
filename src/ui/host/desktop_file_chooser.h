#pragma once

#include "radio/utils/completer.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <optional>

/**
 * The desktop's own file chooser through the XDG desktop portal (org.freedesktop.portal.FileChooser)
 * on an injected session bus. Every call is asynchronous; a bus without the portal answers at once.
 */
class DesktopFileChooser : public QObject
{
    Q_OBJECT
public:
    struct Answer {
        /** False when no portal showed a chooser: the caller shows Qt's own dialog instead. */
        bool shown = false;
        /** The chosen local file; none when the user cancelled. */
        std::optional<QString> path;
    };

    explicit DesktopFileChooser(QDBusConnection bus, QObject *parent = nullptr);

    QCoro::Task<Answer> saveFile(QString title, QString folder, QString suggestedName);
    QCoro::Task<Answer> openFile(QString title, QString folder, QString filterName, QStringList patterns);

private Q_SLOTS:
    void onResponse(uint response, const QVariantMap &results);

private:
    QCoro::Task<Answer> ask(QString method, QString title, QVariantMap options);

    QDBusConnection m_bus;
    QString m_requestPath;
    std::optional<Completer<Answer>> m_pending;
    int m_tokens = 0;
};
