/*
 * Carries settings to an editing screen and back for the two map tools. Each open() pushes its
 * screen with the current values as properties and waits; setUp turns such values into texts, and
 * save() parses the texts and closes with a map. open() then rebuilds the struct from that map
 * with fromVariant. The keys written by toVariant and read by fromVariant must therefore stay the
 * same, as must the "kind" text that tells the two results apart.
 */
#include "ui/screens/tools/map_tool_settings_screen_state.h"

#include "radio/utils/json_util.h"
#include "ui/host/navigation_host.h"
#include "ui/screens/screen_util.h"
#include "ui/screens/tools/map_tool_input.h"
#include "ui/utils/number_text.h"
#include "ui/widgets/character_limit.h"

namespace {
// A missing number is stored as a null value under its key, which optionalInt and the frequency
// check read back as none.
QVariant optionalValue(const auto &value) { return value ? QVariant(*value) : QVariant::fromValue(nullptr); }
std::optional<int> optionalInt(const QVariant &value)
{
    // Without this test toInt() would turn a missing or null value into 0, which could not be told
    // from a height of 0 that was typed.
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return value.toInt();
}

// The class name is a reference to the caller's temporary string, so it is read only before the
// co_await; using it after the wait would read a string that may be gone. The properties are taken
// by value and moved on.
QCoro::Task<std::optional<QVariant>> pushSettings(const QString &screenClass, QVariantMap properties)
{
    const QUrl view(ScreenUtil::viewUrl(screenClass));
    const QString route = NavigationHost::routeFor(screenClass);
    QCoro::Task<std::optional<QVariant>> pushed = NavigationHost::instance()->push(view, std::move(properties), route);
    std::optional<QVariant> result = co_await std::move(pushed);
    co_return result;
}
} // namespace

// Coverage -----------------------------------------------------------------------------------------

QString CoverageMapToolSettingsScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("CoverageMapToolSettingsScreen")); }

QCoro::Task<std::optional<CoverageMapToolSettings>> CoverageMapToolSettingsScreen::open(int pointAntennaHeight,
                                                                                       int receivingAntennaHeight)
{
    QVariantMap properties{{QStringLiteral("pointAntennaHeight"), pointAntennaHeight},
                           {QStringLiteral("receivingAntennaHeight"), receivingAntennaHeight}};
    QCoro::Task<std::optional<QVariant>> pushed = pushSettings(QStringLiteral("CoverageMapToolSettingsScreen"), std::move(properties));
    const std::optional<QVariant> result = co_await std::move(pushed);
    // None here means the screen gave no result; a result of another kind also ends as none,
    // through fromVariant.
    if (!result)
        co_return std::nullopt;
    co_return CoverageMapToolSettingsScreenState::fromVariant(*result);
}

void CoverageMapToolSettingsScreenState::setUp(int pointAntennaHeight, int receivingAntennaHeight)
{
    // Both members are written before the one signal, so a reader never sees one new and one old
    // height.
    m_pointText = QString::number(pointAntennaHeight);
    m_receivingText = QString::number(receivingAntennaHeight);
    Q_EMIT textsChanged();
}

CoverageMapToolSettings CoverageMapToolSettingsScreenState::result() const
{
    // Each text is parsed on its own: if one holds no whole number, only that height is none and
    // the other is still returned.
    return {MapToolInput::wholeNumber(m_pointText), MapToolInput::wholeNumber(m_receivingText)};
}

void CoverageMapToolSettingsScreenState::save()
{
    // The struct travels as a plain map, which the waiting open() receives as its pushed result.
    ScreenUtil::closeIfOnTop(CoverageMapToolSettingsScreen::routeName(), toVariant(result()));
}

QVariantMap CoverageMapToolSettingsScreenState::toVariant(const CoverageMapToolSettings &settings)
{
    return {{QStringLiteral("kind"), QStringLiteral("CoverageMapToolSettings")},
            {QStringLiteral("pointAntennaHeight"), optionalValue(settings.pointAntennaHeight)},
            {QStringLiteral("receivingAntennaHeight"), optionalValue(settings.receivingAntennaHeight)}};
}

std::optional<CoverageMapToolSettings> CoverageMapToolSettingsScreenState::fromVariant(const QVariant &value)
{
    const QVariantMap map = value.toMap();
    // A value that is not a map converts to an empty one, whose "kind" is an empty string, so it
    // is refused here as well.
    if (map.value(QStringLiteral("kind")).toString() != QLatin1String("CoverageMapToolSettings"))
        return std::nullopt;
    // A key that is absent gives an invalid value and so none, the same as a stored null.
    return CoverageMapToolSettings{optionalInt(map.value(QStringLiteral("pointAntennaHeight"))),
                                   optionalInt(map.value(QStringLiteral("receivingAntennaHeight")))};
}

// Line of sight ------------------------------------------------------------------------------------

QString LosMapToolSettingsScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("LosMapToolSettingsScreen")); }

QCoro::Task<std::optional<LosMapToolSettings>> LosMapToolSettingsScreen::open(double frequency, QString pointAName,
                                                                             int pointAAntennaHeight, QString pointBName,
                                                                             int pointBAntennaHeight)
{
    QVariantMap properties{{QStringLiteral("frequency"), frequency},
                           {QStringLiteral("pointAName"), pointAName},
                           {QStringLiteral("pointAAntennaHeight"), pointAAntennaHeight},
                           {QStringLiteral("pointBName"), pointBName},
                           {QStringLiteral("pointBAntennaHeight"), pointBAntennaHeight}};
    QCoro::Task<std::optional<QVariant>> pushed = pushSettings(QStringLiteral("LosMapToolSettingsScreen"), std::move(properties));
    const std::optional<QVariant> result = co_await std::move(pushed);
    if (!result)
        co_return std::nullopt;
    co_return LosMapToolSettingsScreenState::fromVariant(*result);
}

void LosMapToolSettingsScreenState::setUp(double frequency, const QString &pointAName, int pointAAntennaHeight,
                                          const QString &pointBName, int pointBAntennaHeight)
{
    // The members are set directly, without the comma handling of setFrequencyText, and one signal
    // covers all five texts.
    m_frequencyText = JsonUtil::decimalText(frequency);
    m_nameA = pointAName;
    m_heightA = QString::number(pointAAntennaHeight);
    m_nameB = pointBName;
    m_heightB = QString::number(pointBAntennaHeight);
    Q_EMIT textsChanged();
}

void LosMapToolSettingsScreenState::setFrequencyText(const QString &text)
{
    // With "869.5" stored, typing "869,5" gives the same decimal but a different text, so the
    // signal still goes out and the field is rewritten with the point. Setting "869.5" again
    // matches both and stops here, which also keeps a two-way binding from going round.
    const QString decimal = NumberText::withDecimalPoint(text);
    // A comma taken for the point must reach the field too, though the value stays the same.
    if (decimal == m_frequencyText && decimal == text)
        return;
    m_frequencyText = decimal;
    Q_EMIT textsChanged();
}

LosMapToolSettings LosMapToolSettingsScreenState::result() const
{
    // A longer name put in by the program is cut as the field counts, never inside a character.
    return {MapToolInput::finiteNumber(m_frequencyText), CharacterLimit::left(m_nameA, maxNameLength),
            MapToolInput::wholeNumber(m_heightA), CharacterLimit::left(m_nameB, maxNameLength),
            MapToolInput::wholeNumber(m_heightB)};
}

void LosMapToolSettingsScreenState::save()
{
    ScreenUtil::closeIfOnTop(LosMapToolSettingsScreen::routeName(), toVariant(result()));
}

QVariantMap LosMapToolSettingsScreenState::toVariant(const LosMapToolSettings &settings)
{
    // The names go in as they are; only the three numbers need the null form for none.
    return {{QStringLiteral("kind"), QStringLiteral("LosMapToolSettings")},
            {QStringLiteral("frequency"), optionalValue(settings.frequency)},
            {QStringLiteral("pointAName"), settings.pointAName},
            {QStringLiteral("pointAAntennaHeight"), optionalValue(settings.pointAAntennaHeight)},
            {QStringLiteral("pointBName"), settings.pointBName},
            {QStringLiteral("pointBAntennaHeight"), optionalValue(settings.pointBAntennaHeight)}};
}

std::optional<LosMapToolSettings> LosMapToolSettingsScreenState::fromVariant(const QVariant &value)
{
    const QVariantMap map = value.toMap();
    // The kind differs from that of the coverage settings, so a result of that screen is not taken
    // for this one with all its fields missing.
    if (map.value(QStringLiteral("kind")).toString() != QLatin1String("LosMapToolSettings"))
        return std::nullopt;
    const QVariant frequency = map.value(QStringLiteral("frequency"));
    LosMapToolSettings settings;
    // Checked here and not with optionalInt, which would lose the fraction of a value such as
    // 869.525. Without the check a null would read as 0.
    if (frequency.isValid() && !frequency.isNull())
        settings.frequency = frequency.toDouble();
    // A missing name becomes an empty string and does not make the whole result fail.
    settings.pointAName = map.value(QStringLiteral("pointAName")).toString();
    settings.pointAAntennaHeight = optionalInt(map.value(QStringLiteral("pointAAntennaHeight")));
    settings.pointBName = map.value(QStringLiteral("pointBName")).toString();
    settings.pointBAntennaHeight = optionalInt(map.value(QStringLiteral("pointBAntennaHeight")));
    return settings;
}
