/*
 * Offers the stored radio presets for searching and picking, and checks a preset's text values
 * against the LoRa lists. The static open parks the title and callback under a ticket and pushes
 * the view; the state object gets that ticket back through its requestTicket property, takes the
 * request out and starts reload. From then on m_entries and m_searchQuery decide the shown rows,
 * and changed tells the view to read them again. A pick travels as an index into m_entries, so
 * filtering never changes which preset is meant. Picking does not check the values: checkPreset
 * and checkOrComplain are separate calls.
 */
#include "ui/screens/settings/suggested_radio_settings_selector_bottom_sheet.h"

#include "radio/constants.h"
#include "radio/logging/app_logger.h"
#include "radio/utils/task_util.h"
#include "services/manager/config_manager.h"
#include "store/preferences.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/contacts/screen_arguments.h"
#include "ui/screens/screen_util.h"
#include "ui/utils/dialog_util.h"
#include "ui/utils/number_text.h"

#include <QPointer>
#include <QVariantMap>

#include <algorithm>

namespace {
// Carries a callback, which does not fit among the view's plain properties, so it is parked and
// only the int ticket goes through QML.
struct PresetsRequest {
    QString title;
    SuggestedRadioSettingsSelectorBottomSheet::OnSelected onSelected;
};

// An empty optional is never listed, so a text that gave no number is refused just like a number
// outside the list. Doubles are compared exactly, without tolerance.
template<typename List, typename T>
bool listed(const List &list, const std::optional<T> &value)
{
    return value && std::find(list.begin(), list.end(), *value) != list.end();
}
} // namespace

QString SuggestedRadioSettingsSelectorBottomSheet::routeName() { return QStringLiteral("/SuggestedRadioSettingsSelectorBottomSheet"); }

QCoro::Task<> SuggestedRadioSettingsSelectorBottomSheet::open(QString title, OnSelected onSelected)
{
    // Both arguments are moved into the parked request, so title and onSelected must not be used
    // below this line.
    const int ticket = ScreenArguments<PresetsRequest>::park({std::move(title), std::move(onSelected)});
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("SuggestedRadioSettingsSelectorBottomSheet")));
    const QVariantMap properties{{QStringLiteral("requestTicket"), ticket}};
    QCoro::Task<std::optional<QVariant>> pushed = NavigationHost::instance()->push(view, properties, routeName());
    co_await std::move(pushed);
}

std::variant<CheckedRadioPreset, QString> SuggestedRadioSettingsSelectorBottomSheet::checkPreset(const SuggestedRadioSetting &entry)
{
    const std::optional<double> bandwidth = NumberText::parseDecimal(entry.bandwidth);
    const std::optional<qint64> spreadingFactor = NumberText::parseInteger(entry.spreadingFactor);
    const std::optional<qint64> codingRate = NumberText::parseInteger(entry.codingRate);
    // The checks run in this order and stop at the first refusal: a preset with an unlisted
    // bandwidth and an unlisted coding rate reports only the bandwidth.
    if (!listed(Constants::loraSettings.bandwidths, bandwidth))
        return QStringLiteral("The selected bandwidth is not supported");
    if (!listed(Constants::loraSettings.spreadingFactors, spreadingFactor))
        return QStringLiteral("The selected spreading factor is not supported");
    if (!listed(Constants::loraSettings.codingRates, codingRate))
        return QStringLiteral("The selected coding rate is not supported");
    // Each optional holds a value here, because listed returned true for all three; moving this
    // above the checks would dereference empty ones.
    return CheckedRadioPreset{entry.frequency, *bandwidth, int(*spreadingFactor), int(*codingRate)};
}

// The entry is taken by value so that the coroutine owns it, whatever becomes of the caller's copy
// while the message is shown.
QCoro::Task<std::optional<CheckedRadioPreset>> SuggestedRadioSettingsSelectorBottomSheet::checkOrComplain(SuggestedRadioSetting entry)
{
    const std::variant<CheckedRadioPreset, QString> checked = checkPreset(entry);
    if (const CheckedRadioPreset *preset = std::get_if<CheckedRadioPreset>(&checked))
        co_return *preset;
    const QString complaint = std::get<QString>(checked);
    QCoro::Task<> shown = DialogUtil::showErrorMessage(complaint);
    co_await std::move(shown);
    co_return std::nullopt;
}

QCoro::Task<> SuggestedRadioSettingsSelectorBottomSheet::showSaveHint()
{
    return DialogUtil::showInfoMessage(QStringLiteral("Please click the check mark to save the selected radio settings."),
                                       std::nullopt, std::chrono::seconds(5));
}

SuggestedRadioSettingsSelectorBottomSheetState::SuggestedRadioSettingsSelectorBottomSheetState(QObject *parent) : QObject(parent) {}

SuggestedRadioSettingsSelectorBottomSheetState::SuggestedRadioSettingsSelectorBottomSheetState(
    QString title, SuggestedRadioSettingsSelectorBottomSheet::OnSelected onSelected, QObject *parent)
    : QObject(parent), m_title(std::move(title)), m_onSelected(std::move(onSelected))
{
}

void SuggestedRadioSettingsSelectorBottomSheetState::setRequestTicket(int ticket)
{
    if (ticket == m_ticket)
        return;
    m_ticket = ticket;
    // Without a parked request the title and callback stay as they were, but the reload below
    // still runs.
    if (std::optional<PresetsRequest> request = ScreenArguments<PresetsRequest>::take(ticket)) {
        m_title = request->title;
        m_onSelected = std::move(request->onSelected);
    }
    Q_EMIT changed();
    detachTask(reload(), QStringLiteral("the suggested radio settings"));
}

void SuggestedRadioSettingsSelectorBottomSheetState::setSearchQuery(const QString &query)
{
    // An unchanged query emits nothing, so a view that writes the text back on changed does not
    // loop.
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    Q_EMIT changed();
}

bool SuggestedRadioSettingsSelectorBottomSheetState::matches(const SuggestedRadioSetting &entry, const QString &query)
{
    if (query.isEmpty())
        return true;
    const QString lowered = query.toLower();
    return entry.title.toLower().contains(lowered) || entry.description.toLower().contains(lowered);
}

QVariantList SuggestedRadioSettingsSelectorBottomSheetState::shownEntries() const
{
    QVariantList shown;
    // The row keeps its position in m_entries, not its position among the matches: if only entries
    // 2 and 5 match, the rows carry index 2 and 5, which is what select expects.
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        if (matches(m_entries[i], m_searchQuery))
            shown.append(QVariantMap{{QStringLiteral("title"), m_entries[i].title},
                                     {QStringLiteral("description"), m_entries[i].description},
                                     {QStringLiteral("index"), int(i)}});
    return shown;
}

QCoro::Task<> SuggestedRadioSettingsSelectorBottomSheetState::reload()
{
    // Each co_await below may outlive the screen, so self is tested after every one before a
    // member is touched or a signal sent.
    QPointer<SuggestedRadioSettingsSelectorBottomSheetState> self(this);
    m_isLoading = true;
    Q_EMIT changed();
    QCoro::Task<> first = loadPreferences();
    co_await std::move(first);
    if (!self)
        co_return;
    // Loading ends after the first local read, so the stored entries can be used while the server
    // is still being asked.
    m_isLoading = false;
    Q_EMIT changed();
    QCoro::Task<> fetching = ConfigManager::fetchAndUpdateConfig();
    co_await std::move(fetching);
    if (!self)
        co_return;
    // Read again because the fetch may have changed what is stored; without this the view would
    // keep the entries from before it.
    QCoro::Task<> second = loadPreferences();
    co_await std::move(second);
    if (self)
        Q_EMIT reloaded();
}

QCoro::Task<> SuggestedRadioSettingsSelectorBottomSheetState::loadPreferences()
{
    QPointer<SuggestedRadioSettingsSelectorBottomSheetState> self(this);
    QCoro::Task<std::optional<QString>> readingMessage = readOrDefault(Preferences::configSuggestedRadioSettingsInfoMessage());
    const std::optional<QString> message = co_await std::move(readingMessage);
    QCoro::Task<std::optional<QList<SuggestedRadioSetting>>> readingEntries =
        readOrDefault(Preferences::configSuggestedRadioSettingsEntries());
    const std::optional<QList<SuggestedRadioSetting>> stored = co_await std::move(readingEntries);
    const QList<SuggestedRadioSetting> entries = stored.value_or(QList<SuggestedRadioSetting>());
    if (!self)
        co_return;
    // Message and entries are assigned together after both reads, so the view is not told of a new
    // message beside old entries. Nothing stored gives an empty list and no message.
    m_infoMessage = message;
    m_entries = entries;
    Q_EMIT changed();
}

void SuggestedRadioSettingsSelectorBottomSheetState::reloadPressed()
{
    detachTask(reload(), QStringLiteral("the suggested radio settings"));
}

void SuggestedRadioSettingsSelectorBottomSheetState::select(int index)
{
    // The index comes from QML and the list may have been replaced by a reload since the row was
    // drawn, so the range is checked against the present list.
    if (index < 0 || index >= m_entries.size())
        return;
    // Copied first: closing may let the sheet's owner go.
    const SuggestedRadioSetting entry = m_entries[index];
    const SuggestedRadioSettingsSelectorBottomSheet::OnSelected onSelected = m_onSelected;
    ScreenUtil::closeIfOnTop(SuggestedRadioSettingsSelectorBottomSheet::routeName());
    // An empty std::function throws when called, and the default constructor leaves it empty until
    // a request is taken.
    if (onSelected)
        onSelected(entry);
}
