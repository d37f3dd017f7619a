#pragma once

#include "ui/screens/settings/config_sections_state.h"

#include <QCoro/QCoroTask>
#include <QQmlEngine>
#include <QVariant>

/** Opens the configuration import; it closes with nothing, and its opener reads the radio again. */
class ImportConfigurationScreen
{
public:
    ImportConfigurationScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open();
};

/**
 * Loads one configuration file per visit and writes its ticked sections to the radio and the
 * identity's database, step after step in a fixed order. A value that its command cannot carry, in
 * any ticked section, refuses the file before its first frame; the radio's own refusals end the
 * import where they come.
 * A new identity key switches to that identity (its database, its syncs) before the later steps run.
 */
class ImportConfigurationScreenState : public ConfigSectionsState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isImporting READ isImporting NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString infoText READ infoText NOTIFY changed)

public:
    explicit ImportConfigurationScreenState(QObject *parent = nullptr);

    bool isImporting() const { return m_importing; }
    QString statusText() const { return m_status; }
    QString infoText() const;

    /** Reads a file's text as a configuration; a file that does not load shows the parser's text. */
    QCoro::Task<> loadFile(QByteArray contents);
    QCoro::Task<> selectConfigurationFile();
    QCoro::Task<> importConfiguration();
    Q_INVOKABLE void selectFilePressed();
    Q_INVOKABLE void importPressed();

Q_SIGNALS:
    /** Each status text as it is set, so a test sees every one. */
    void statusShown(const QString &status);

private:
    friend struct ImportRun;
    void setStatus(const QString &status);
    void setImporting(bool importing);

    bool m_importing = false;
    QString m_status = QStringLiteral("Importing");
};
