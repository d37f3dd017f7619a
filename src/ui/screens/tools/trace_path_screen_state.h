#pragma once

#include "radio/packets/records.h"
#include "store/database/contact_tables.h"
#include "ui/screens/rows_model.h"
#include "ui/screens/screen_util.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

/** Opens the manual path trace. */
class TracePathScreen
{
public:
    TracePathScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open();
};

/** One hop of a trace reply: its place, its byte, the SNR it heard (dB) and the stored repeaters of that byte. */
struct TraceItem {
    int index = 0;
    quint8 hash = 0;
    double snr = 0;
    QList<Contact> candidates;
};

/**
 * The manual trace: a path typed as hop bytes (or picked), sent out and back, and every link's SNR
 * of the reply. A run owns the screen only while its generation is the current one, so a cancel, a
 * later run or a closed screen leaves what it yields unshown.
 */
class TracePathScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString pathText READ pathText WRITE setPathText NOTIFY pathTextChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY changed)
    /** The own radio's name, or "<This Device>" without self info. */
    Q_PROPERTY(QString ownTitle READ ownTitle NOTIFY changed)
    Q_PROPERTY(double ownSnr READ ownSnr NOTIFY changed)
    Q_PROPERTY(QString ownSnrText READ ownSnrText NOTIFY changed)
    Q_PROPERTY(QString durationText READ durationText NOTIFY changed)
    /** Rows with hashText, rowTitle, hopText, snr, snrText. */
    Q_PROPERTY(RowsModel *hops READ hops CONSTANT)

public:
    explicit TracePathScreenState(QObject *parent = nullptr);

    QString pathText() const { return m_pathText; }
    void setPathText(const QString &text);
    bool busy() const { return m_busy; }
    bool hasResult() const { return !m_traceItems.isEmpty(); }
    QString ownTitle() const;
    double ownSnr() const;
    QString ownSnrText() const { return snrText(ownSnr()); }
    QString durationText() const;
    RowsModel *hops() { return &m_hops; }
    const QList<TraceItem> &traceItems() const { return m_traceItems; }
    const std::optional<TraceDataPush> &lastTraceReply() const { return m_lastTraceReply; }
    int generation() const { return *m_generation; }

    /** "SNR: 5.00dB". */
    static QString snrText(double snr);
    /** The reply's hops with the repeaters among the contacts (in their order) that each byte may stand for. */
    static QList<TraceItem> traceItemsOf(const TraceDataPush &reply, const QList<Contact> &contacts);
    /** The reply's hops with the stored repeaters; none stored without an open database. */
    static QCoro::Task<QList<TraceItem>> getTraceList(TraceDataPush reply);

    /** One run: nothing while one runs, nothing sent for an empty path. */
    QCoro::Task<> tracePath();
    Q_INVOKABLE void tracePressed();
    /** Only while busy: the running trace's reply is ignored when it comes. */
    Q_INVOKABLE void cancelPressed();
    /** The field's clear button: the field and the result, not a running trace. */
    Q_INVOKABLE void clearPressed();
    /** Picks repeaters (and room servers) from the stored contacts into the field. */
    Q_INVOKABLE void addPressed();
    /** Appends each contact's first key byte to the field, comma-separated. */
    void appendRepeaters(const QList<Contact> &contacts);
    /** The hop's candidates in the known repeaters sheet, which puts them in name order for this row too. */
    Q_INVOKABLE void openHop(int index);

Q_SIGNALS:
    void changed();
    void pathTextChanged();
    void keyboardDismissRequested();
    /** The text was written by the state: the view drops the field's selection. */
    void selectionClearRequested();

private:
    void setBusy(bool busy);
    void showHops();

    QString m_pathText;
    bool m_busy = false;
    // Shared with the runs, which outlive a closed screen and still compare their generation.
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
    qint64 m_duration = 0;
    std::optional<TraceDataPush> m_lastTraceReply;
    QList<TraceItem> m_traceItems;
    RowsModel m_hops;
    ScreenClosing m_closing;
};
