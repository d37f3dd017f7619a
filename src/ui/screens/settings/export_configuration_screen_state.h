#pragma once

#include "ui/screens/settings/config_sections_state.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QQmlEngine>
#include <QVariant>

/** Opens the configuration export. */
class ExportConfigurationScreen
{
public:
    ExportConfigurationScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open();
};

/**
 * Reads the radio's configuration once at opening and saves the ticked sections as a file. A file
 * holding the private key is readable by its owner only.
 */
class ExportConfigurationScreenState : public ConfigSectionsState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isExporting READ isExporting NOTIFY changed)
    Q_PROPERTY(QString infoText READ infoText NOTIFY changed)

public:
    explicit ExportConfigurationScreenState(QObject *parent = nullptr);

    bool isExporting() const { return m_exporting; }
    QString infoText() const;

    /** The suggested file name: the radio's name without the ten characters file systems refuse, then the time. */
    static QString fileNameFor(const QString &radioName, const QDateTime &localTime);
    /** Only the ticked sections of the loaded configuration (both keys go with the identity key). */
    CompanionConfig chosenSections() const;

    /** Run once by the view. */
    Q_INVOKABLE void start();
    QCoro::Task<> loadConfiguration();
    QCoro::Task<> exportConfiguration();
    Q_INVOKABLE void exportPressed();

private:
    bool m_exporting = false;
    bool m_started = false;
};
