/*
 * Opens a searchable list of repeater commands and hands the chosen one back to whoever opened it.
 * The constructor loads the fixed list through setCommands(), which sorts it once; the rows, the
 * empty state and the choice are then worked out from m_commands and m_query on each read, with no
 * filtered copy kept. choose() closes the screen with the picked row as its result.
 */
#include "ui/screens/remote/repeater_command_help_screen_state.h"

#include "ui/host/navigation_host.h"
#include "ui/screens/screen_util.h"

#include <algorithm>

QString RepeaterCommandHelpScreen::routeName() { return NavigationHost::routeFor(QStringLiteral("RepeaterCommandHelpScreen")); }

// Pushes the view without parameters, as the state object fills its own list. The result is the
// map that choose() passes on.
QCoro::Task<std::optional<QVariant>> RepeaterCommandHelpScreen::open()
{
    const QUrl view(ScreenUtil::viewUrl(QStringLiteral("RepeaterCommandHelpScreen")));
    return NavigationHost::instance()->push(view, {}, routeName());
}

// The order here does not affect the screen, since setCommands() sorts the list. The text in angle
// brackets is part of the command string, so it is searched along with the rest and reaches the
// caller unreplaced.
QList<RepeaterCommand> RepeaterCommandHelpScreen::commands()
{
    return {
        {QStringLiteral("advert"), QStringLiteral("Sends a flood advert from the repeater.")},
        {QStringLiteral("clear stats"), QStringLiteral("Clears the stats for this repeater.")},
        {QStringLiteral("clock"), QStringLiteral("Gets the current date and time on the repeater.")},
        {QStringLiteral("clock sync"), QStringLiteral("Sets the current date and time on the repeater from the device sending the command.")},
        {QStringLiteral("erase"), QStringLiteral("Erases the repeaters filesystem.")},
        {QStringLiteral("get advert.interval"), QStringLiteral("Get the repeaters automatic advert interval. (minutes)")},
        {QStringLiteral("get af"), QStringLiteral("Get the repeaters airtime factor.")},
        {QStringLiteral("get direct.txdelay"), QStringLiteral("Get the repeaters Direct TX delay.")},
        {QStringLiteral("get freq"), QStringLiteral("Get the repeaters frequency.")},
        {QStringLiteral("get guest.password"), QStringLiteral("Get the repeaters guest password.")},
        {QStringLiteral("get lat"), QStringLiteral("Get the repeaters latitude.")},
        {QStringLiteral("get lon"), QStringLiteral("Get the repeaters longitude.")},
        {QStringLiteral("get name"), QStringLiteral("Get the repeaters name.")},
        {QStringLiteral("get repeat"), QStringLiteral("Get the repeaters repeat state, either on or off.")},
        {QStringLiteral("get rxdelay"), QStringLiteral("Get the repeaters RX delay.")},
        {QStringLiteral("get tx"), QStringLiteral("Get the repeaters transmit power. (dBm)")},
        {QStringLiteral("get txdelay"), QStringLiteral("Get the repeaters TX delay.")},
        {QStringLiteral("log erase"), QStringLiteral("Erases the log on the repeater.")},
        {QStringLiteral("log start"), QStringLiteral("Start logging on the repeater.")},
        {QStringLiteral("log stop"), QStringLiteral("Stop logging on the repeater.")},
        {QStringLiteral("neighbors"), QStringLiteral("Get a list of zero hop repeaters heard by this repeater.")},
        {QStringLiteral("password <value>"), QStringLiteral("Sets the repeaters admin password.")},
        {QStringLiteral("reboot"), QStringLiteral("Reboots the repeater. There will be no response.")},
        {QStringLiteral("set advert.interval <value>"), QStringLiteral("Set the repeaters automatic advert interval. (minutes)")},
        {QStringLiteral("set af <value>"), QStringLiteral("Set the repeaters airtime factor.")},
        {QStringLiteral("set direct.txdelay <value>"), QStringLiteral("Set the repeaters Direct TX delay.")},
        {QStringLiteral("set guest.password <value>"), QStringLiteral("Set the repeaters guest password.")},
        {QStringLiteral("set lat <value>"), QStringLiteral("Set the repeaters latitude.")},
        {QStringLiteral("set lon <value>"), QStringLiteral("Set the repeaters longitude.")},
        {QStringLiteral("set name <value>"), QStringLiteral("Set the repeaters name.")},
        {QStringLiteral("set repeat <on|off>"), QStringLiteral("Set the repeaters repeat state, either on or off.")},
        {QStringLiteral("set rxdelay <value>"), QStringLiteral("Set the repeaters RX delay.")},
        {QStringLiteral("set tx <value>"), QStringLiteral("Set the repeaters transmit power. (dBm)")},
        {QStringLiteral("set txdelay <value>"), QStringLiteral("Set the repeaters TX delay.")},
        {QStringLiteral("start ota"), QStringLiteral("Puts the repeater into OTA update mode.")},
        {QStringLiteral("ver"), QStringLiteral("Get the repeaters firmware version.")},
    };
}

RepeaterCommandHelpScreenState::RepeaterCommandHelpScreenState(QObject *parent) : QObject(parent)
{
    // Goes through setCommands() rather than filling m_commands directly, so that the list is
    // sorted from the start.
    setCommands(RepeaterCommandHelpScreen::commands());
}

// Takes the list by value, so sorting it leaves the caller's own list alone, and then moves it
// into place. A shorter command comes before one that extends it, as "clock" before "clock sync",
// and capitals come before small letters. Equal commands keep their given order. The query stays
// in force for the new list.
void RepeaterCommandHelpScreenState::setCommands(QList<RepeaterCommand> commands)
{
    // QString's operator< compares UTF-16 code units, not the locale's collation.
    std::stable_sort(commands.begin(), commands.end(),
                     [](const RepeaterCommand &a, const RepeaterCommand &b) { return a.command < b.command; });
    m_commands = std::move(commands);
    Q_EMIT changed();
}

void RepeaterCommandHelpScreenState::setQuery(const QString &query)
{
    // Typing that ends in the same text emits nothing. The comparison minds case, so going from
    // "tx" to "TX" does emit, though the rows stay the same.
    if (query == m_query)
        return;
    m_query = query;
    Q_EMIT changed();
}

// Finds the query anywhere in the command or the description, ignoring case. "TXD" becomes "txd"
// and finds "get txdelay" by its command, while the description "TX delay" would not match because
// of its space. Spaces in the query count, as it is not trimmed.
QList<RepeaterCommand> RepeaterCommandHelpScreenState::shownRows() const
{
    if (m_query.isEmpty())
        return m_commands;
    const QString query = m_query.toLower();
    QList<RepeaterCommand> rows;
    // Walks the sorted list in order, so the matches need no sorting of their own.
    for (const RepeaterCommand &row : m_commands)
        if (row.command.toLower().contains(query) || row.description.toLower().contains(query))
            rows << row;
    return rows;
}

// QML can read the fields of a map by name, which the plain struct does not offer. The row
// positions are those of shownRows(), and choose() relies on that.
QVariantList RepeaterCommandHelpScreenState::rowMaps() const
{
    QVariantList maps;
    for (const RepeaterCommand &row : shownRows())
        maps << QVariantMap{{QStringLiteral("command"), row.command}, {QStringLiteral("description"), row.description}};
    return maps;
}

QString RepeaterCommandHelpScreenState::emptyKind() const
{
    // Any shown row means there is no empty state. Past this point only the query decides, so an
    // empty list with a query set reports "noResults" as well.
    if (!shownRows().isEmpty())
        return QString();
    return m_query.isEmpty() ? QStringLiteral("noCommands") : QStringLiteral("noResults");
}

// The index counts the shown rows, not m_commands, so it is looked up in the list filtered by the
// current query. With "txd" typed, row 0 is "get direct.txdelay", whatever its place in the full
// list.
void RepeaterCommandHelpScreenState::choose(int row)
{
    const QVariantList rows = rowMaps();
    // A negative index, or one past the end after the list has shrunk, is ignored and the screen
    // stays open.
    if (row >= 0 && row < rows.size())
        ScreenUtil::closeIfOnTop(RepeaterCommandHelpScreen::routeName(), rows.at(row));
}
