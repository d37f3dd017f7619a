/*
 * Loads the radio's configuration once and writes the ticked sections to a file the user picks.
 * The view calls start, which detaches loadConfiguration; the rows appear when setConfig stores
 * the result. exportPressed detaches exportConfiguration, which filters the configuration through
 * chosenSections, names the file with fileNameFor and hands the text to FileSaver. Both coroutines
 * may outlive the screen and test a QPointer before they touch it after an await.
 */
#include "ui/screens/settings/export_configuration_screen_state.h"

#include "radio/logging/app_logger.h"
#include "radio/utils/task_util.h"
#include "services/manager/request_manager.h"
#include "services/ui/file_saver.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"

#include <QPointer>

using namespace std::chrono_literals;

QString ExportConfigurationScreen::routeName()
{
    return NavigationHost::routeFor(QStringLiteral("ExportConfigurationScreen"));
}

QCoro::Task<std::optional<QVariant>> ExportConfigurationScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("ExportConfigurationScreen")));
    return NavigationHost::instance()->push(view, {}, routeName());
}

ExportConfigurationScreenState::ExportConfigurationScreenState(QObject *parent)
    : ConfigSectionsState(Purpose::exporting, parent)
{
}

QString ExportConfigurationScreenState::infoText() const
{
    return m_exporting ? QStringLiteral("Exporting. Please wait...") : QStringLiteral("Please select data to export.");
}

QString ExportConfigurationScreenState::fileNameFor(const QString &radioName, const QDateTime &localTime)
{
    // Characters are taken out without a substitute: Hill/Top v1.2 becomes HillTop v12. An empty
    // name still gives a file name, one that starts with _quorvane_config_.
    QString name = radioName;
    for (const QChar refused : QStringLiteral("/\\.:*?\"<>|"))
        name.remove(refused);
    return name + QStringLiteral("_quorvane_config_") + localTime.toString(QStringLiteral("yyyy-MM-dd-HHmmss"))
        + QStringLiteral(".json");
}

CompanionConfig ExportConfigurationScreenState::chosenSections() const
{
    // Starts with the sections empty, so an unticked one stays out. A ticked section that the
    // loaded configuration lacks copies an empty optional and stays out too.
    CompanionConfig chosen;
    if (!config())
        return chosen;
    const CompanionConfig &loaded = *config();
    if (isChecked(ConfigSection::name))
        chosen.name = loaded.name;
    if (isChecked(ConfigSection::identityKey)) {
        chosen.publicKey = loaded.publicKey;
        chosen.privateKey = loaded.privateKey;
    }
    if (isChecked(ConfigSection::radioSettings))
        chosen.radioSettings = loaded.radioSettings;
    if (isChecked(ConfigSection::positionSettings))
        chosen.positionSettings = loaded.positionSettings;
    if (isChecked(ConfigSection::otherSettings))
        chosen.otherSettings = loaded.otherSettings;
    if (isChecked(ConfigSection::channels))
        chosen.channels = loaded.channels;
    if (isChecked(ConfigSection::contacts))
        chosen.contacts = loaded.contacts;
    return chosen;
}

void ExportConfigurationScreenState::start()
{
    // A second call must not read again, since setConfig would replace the configuration under the
    // user's ticks.
    if (m_started)
        return;
    m_started = true;
    detachTask(loadConfiguration(), QStringLiteral("the configuration read"));
}

QCoro::Task<> ExportConfigurationScreenState::loadConfiguration()
{
    QPointer<ExportConfigurationScreenState> alive(this);
    std::optional<CompanionConfig> loaded;
    try {
        QCoro::Task<CompanionConfig> reading = RequestManager::instance().getCompanionConfiguration();
        loaded = co_await std::move(reading);
    } catch (const std::exception &error) {
        // The spinner stays; the user leaves the screen.
        AppLogger::logDebug(QStringLiteral("[ExportConfiguration] the configuration could not be read: ") + errorText(error));
    }
    // The read may end after the screen closed; loaded is empty when it failed.
    if (alive && loaded)
        setConfig(*loaded);
}

QCoro::Task<> ExportConfigurationScreenState::exportConfiguration()
{
    // One export at a time, and none before the configuration has arrived.
    if (m_exporting || !config())
        co_return;
    m_exporting = true;
    Q_EMIT changed();
    QPointer<ExportConfigurationScreenState> alive(this);

    std::exception_ptr failure;
    std::optional<QString> savedTo;
    try {
        // Built before the save dialog opens, so a box changed meanwhile does not alter the file.
        const CompanionConfig chosen = chosenSections();
        const QString fileName = fileNameFor(config()->name.value_or(QString()), QDateTime::currentDateTime());
        // Judged by the content and not by the flag: a ticked identity key without a private key
        // does not count as secret.
        const bool holdsSecret = chosen.privateKey.has_value();
        QCoro::Task<std::optional<QString>> saving = FileSaver::save(fileName, chosen.toFileText(), holdsSecret);
        savedTo = co_await std::move(saving);
    } catch (...) {
        failure = std::current_exception();
    }
    // Handled out here because a catch handler cannot contain co_await.
    if (failure) {
        QCoro::Task<> shown = DialogUtil::showErrorException(failure, QStringLiteral("Failed to Export Config"), 15s);
        co_await std::move(shown);
    } else if (savedTo) {
        QCoro::Task<> shown = DialogUtil::showSuccessMessage(QStringLiteral("Config Exported!"), std::nullopt, 5s);
        co_await std::move(shown);
    }
    // A cancelled dialog wrote nothing, so there is nothing to report.
    if (!alive)
        co_return;
    // Cleared after the message has been awaited; until then another press does nothing.
    m_exporting = false;
    Q_EMIT changed();
}

void ExportConfigurationScreenState::exportPressed()
{
    detachTask(exportConfiguration(), QStringLiteral("the configuration export"));
}
