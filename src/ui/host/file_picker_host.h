#pragma once

#include "radio/utils/completer.h"
#include "ui/host/host_singleton.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QUrl>

#include <optional>

/** The window's file dialog for picking one image; Main.qml opens it while a pick is asked for. */
class FilePickerHost : public QObject, public HostSingleton<FilePickerHost>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool picking READ picking NOTIFY pickingChanged)

public:
    explicit FilePickerHost(QObject *parent) : QObject(parent) {}

    /** The chosen file's path, none when the dialog is cancelled; one pick at a time. */
    QCoro::Task<std::optional<QString>> pickImage();
    /** The dialog's answer: the selected file, or an empty URL for Cancel. */
    Q_INVOKABLE void finish(const QUrl &file);
    bool picking() const { return m_pending.has_value(); }
    /** A dialog URL as a local path; Qt 6.4 sometimes leaves out the file: scheme. */
    static QString toPath(const QUrl &file);

Q_SIGNALS:
    void pickingChanged();

private:
    std::optional<Completer<std::optional<QString>>> m_pending;
};
