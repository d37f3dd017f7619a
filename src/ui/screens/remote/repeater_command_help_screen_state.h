#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <optional>

/** A text command a repeater understands, with placeholders in angle brackets, and what it does. */
struct RepeaterCommand {
    QString command;
    QString description;
    bool operator==(const RepeaterCommand &) const = default;
};

/** Opens the searchable list of repeater commands. */
class RepeaterCommandHelpScreen
{
public:
    RepeaterCommandHelpScreen() = delete;
    static QString routeName();
    /** Completes with the chosen row as {"command", "description"}, or none after back. */
    static QCoro::Task<std::optional<QVariant>> open();
    /** The fixed list, in the order it is written. */
    static QList<RepeaterCommand> commands();
};

/** The help list's search; RepeaterCommandHelpScreen.qml lays it out. */
class RepeaterCommandHelpScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    /** The matching rows as maps of "command" and "description". */
    Q_PROPERTY(QVariantList rows READ rowMaps NOTIFY changed)
    /** "", "noResults" (a query matches nothing) or "noCommands" (the list itself is empty). */
    Q_PROPERTY(QString emptyKind READ emptyKind NOTIFY changed)

public:
    explicit RepeaterCommandHelpScreenState(QObject *parent = nullptr);

    QString query() const { return m_query; }
    void setQuery(const QString &query);
    /** The rows matching the query, in code-unit order of the command. */
    QList<RepeaterCommand> shownRows() const;
    QVariantList rowMaps() const;
    QString emptyKind() const;
    /** Replaces the list (sorted once here); the screen is made with commands(). */
    void setCommands(QList<RepeaterCommand> commands);

    /** Closes the screen with that shown row. */
    Q_INVOKABLE void choose(int row);

Q_SIGNALS:
    void changed();

private:
    QList<RepeaterCommand> m_commands;
    QString m_query;
};
