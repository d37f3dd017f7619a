#pragma once

#include "radio/utils/completer.h"
#include "ui/host/host_singleton.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QUrl>

#include <optional>

class DesktopFileChooser;

/**
 * The file choosers of the window: the desktop's own through the portal when one is installed and
 * answers, else Qt's dialogs, which Main.qml shows in a window of their own while `inWindow`.
 */
class FilePickerHost : public QObject, public HostSingleton<FilePickerHost>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool picking READ picking NOTIFY pickingChanged)
    /** The pick under way takes any file, not only images. */
    Q_PROPERTY(bool pickingAnyFile READ pickingAnyFile NOTIFY pickingChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(bool inWindow READ inWindow NOTIFY inWindowChanged)
    Q_PROPERTY(QString suggestedName READ suggestedName NOTIFY savingChanged)
    Q_PROPERTY(QUrl suggestedFile READ suggestedFile NOTIFY savingChanged)
    Q_PROPERTY(QUrl startFolder READ startFolder CONSTANT)

public:
    explicit FilePickerHost(QObject *parent) : QObject(parent) {}

    /** The desktop's chooser to try first; none (tests, no session bus) goes straight to Qt's. */
    void setDesktopChooser(DesktopFileChooser *chooser);

    /** The chosen file's path, none when the dialog is cancelled; one pick at a time. */
    QCoro::Task<std::optional<QString>> pickImage();
    /** The same for a file of any type. */
    QCoro::Task<std::optional<QString>> pickAnyFile();
    /** The dialog's answer: the selected file, or an empty URL for Cancel. */
    Q_INVOKABLE void finish(const QUrl &file);
    bool picking() const { return m_pending.has_value(); }
    bool pickingAnyFile() const { return m_pending.has_value() && m_anyFile; }

    struct ChosenFile {
        QString path;
        /** The desktop's own chooser answered: it has asked before replacing a file. */
        bool byDesktop = false;
    };
    /**
     * The file the user chose to save under, none when the dialog is cancelled; one save at a time.
     * The dialog starts in the documents folder with the suggested name.
     */
    QCoro::Task<std::optional<ChosenFile>> chooseSaveFile(QString suggestedName);
    /** The save dialog's answer: the chosen file, or an empty URL for Cancel. */
    Q_INVOKABLE void finishSave(const QUrl &file);
    bool saving() const { return m_pendingSave.has_value(); }
    bool inWindow() const { return m_inWindow; }
    QString suggestedName() const { return m_suggestedName; }
    QUrl suggestedFile() const;
    QUrl startFolder() const;
    /** A dialog URL as a local path; Qt 6.4 sometimes leaves out the file: scheme. */
    static QString toPath(const QUrl &file);

Q_SIGNALS:
    void pickingChanged();
    void savingChanged();
    void inWindowChanged();

private:
    using Pending = std::optional<Completer<std::optional<QString>>>;
    QCoro::Task<std::optional<ChosenFile>> choose(bool save, QString suggestedName, bool anyFile = false);
    void answer(bool save, const QUrl &file);
    void setInWindow(bool inWindow);

    Pending m_pending;
    Pending m_pendingSave;
    QString m_suggestedName;
    QPointer<DesktopFileChooser> m_desktop;
    bool m_inWindow = false;
    bool m_anyFile = false;
};
