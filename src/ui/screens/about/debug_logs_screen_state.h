#pragma once

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>

#include <optional>

/** Opens the debug log screen. */
class DebugLogsScreen
{
public:
    DebugLogsScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open();
};

/**
 * The shown log lines (role "line"). A new list that is the old one with lines dropped from its front
 * and others added at its end moves only those rows, so the view keeps its place; any other list
 * replaces them all.
 */
class DebugLogLinesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the debug log screen's state.")
    Q_PROPERTY(int longestLine READ longestLine NOTIFY longestLineChanged)

public:
    using QAbstractListModel::QAbstractListModel;

    void setLines(const QStringList &lines);
    const QStringList &lines() const { return m_lines; }
    /** The length in characters of the longest line, for the width the view scrolls over. */
    int longestLine() const { return m_longest; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void longestLineChanged();

private:
    void updateLongest();

    QStringList m_lines;
    int m_longest = 0;
};

/**
 * The in-memory debug log as it grows, with copy, save and clear. It follows the log's stream while
 * it lives; the view never scrolls by itself.
 */
class DebugLogsScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList lines READ lines NOTIFY linesChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY linesChanged)
    Q_PROPERTY(DebugLogLinesModel *model READ model CONSTANT)

public:
    explicit DebugLogsScreenState(QObject *parent = nullptr);

    QStringList lines() const { return m_model.lines(); }
    bool isEmpty() const { return m_model.lines().isEmpty(); }
    DebugLogLinesModel *model() { return &m_model; }

    /** "quorvane_log_" + the local time as yyyyMMdd_HHmmss + ".txt". */
    static QString suggestedFileName(const QDateTime &localTime);
    /** The shown lines as one text, without a line break after the last. */
    QString logText() const { return m_model.lines().join(QLatin1Char('\n')); }

    QCoro::Task<> copyLogs();
    QCoro::Task<> saveLogs();
    QCoro::Task<> clearLogs();
    Q_INVOKABLE void copyPressed();
    Q_INVOKABLE void savePressed();
    Q_INVOKABLE void clearPressed();

Q_SIGNALS:
    void linesChanged();

private:
    DebugLogLinesModel m_model;
};
