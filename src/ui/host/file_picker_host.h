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
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(QString suggestedName READ suggestedName NOTIFY savingChanged)

public:
    explicit FilePickerHost(QObject *parent) : QObject(parent) {}

    /** The chosen file's path, none when the dialog is cancelled; one pick at a time. */
    QCoro::Task<std::optional<QString>> pickImage();
    /** The dialog's answer: the selected file, or an empty URL for Cancel. */
    Q_INVOKABLE void finish(const QUrl &file);
    bool picking() const { return m_pending.has_value(); }

    /** The path the user chose to save under, none when the dialog is cancelled; one save at a time. */
    QCoro::Task<std::optional<QString>> chooseSaveFile(QString suggestedName);
    /** The save dialog's answer: the chosen file, or an empty URL for Cancel. */
    Q_INVOKABLE void finishSave(const QUrl &file);
    bool saving() const { return m_pendingSave.has_value(); }
    QString suggestedName() const { return m_suggestedName; }
    /** A dialog URL as a local path; Qt 6.4 sometimes leaves out the file: scheme. */
    static QString toPath(const QUrl &file);

Q_SIGNALS:
    void pickingChanged();
    void savingChanged();

private:
    std::optional<Completer<std::optional<QString>>> m_pending;
    std::optional<Completer<std::optional<QString>>> m_pendingSave;
    QString m_suggestedName;
};
