#pragma once

#include "store/database/contact_tables.h"
#include "ui/screens/rows_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <optional>

/** Opens the hop-by-hop view of a packet path. */
class ViewPathScreen
{
public:
    /** What the caller gives: the path and the texts of its rows. */
    struct Args {
        QByteArray path;
        int originType = 1;
        QString originName;
        /** "View Path" when not given. */
        std::optional<QString> title;
        /** No banner when not given. */
        std::optional<QString> bannerText;
        QString originLabel;
        QString hopLabel;
        QString receiverLabel;
    };

    ViewPathScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open(Args args);
};

/**
 * The rows of a path: the sender, one row per hop with the stored repeaters the byte could stand for
 * (read once, when the view calls init), and the own radio.
 */
class ViewPathScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString pathHex READ pathHex WRITE setPathHex NOTIFY changed)
    Q_PROPERTY(int originType MEMBER m_originType NOTIFY changed)
    Q_PROPERTY(QString originName MEMBER m_originName NOTIFY changed)
    Q_PROPERTY(QString title MEMBER m_title NOTIFY changed)
    Q_PROPERTY(QString bannerText MEMBER m_bannerText NOTIFY changed)
    Q_PROPERTY(QString originLabel MEMBER m_originLabel NOTIFY changed)
    Q_PROPERTY(QString hopLabel MEMBER m_hopLabel NOTIFY changed)
    Q_PROPERTY(QString receiverLabel MEMBER m_receiverLabel NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    /** The own radio's name, empty without self info. */
    Q_PROPERTY(QString receiverName READ receiverName CONSTANT)
    Q_PROPERTY(QString receiverTitle READ receiverTitle CONSTANT)
    /** Rows with hashText, rowTitle, hopText, knownText, ambiguous. */
    Q_PROPERTY(RowsModel *hops READ hops CONSTANT)

public:
    explicit ViewPathScreenState(QObject *parent = nullptr);

    QString pathHex() const { return QString::fromLatin1(m_path.toHex()); }
    void setPathHex(const QString &hex);
    const QByteArray &path() const { return m_path; }
    QString subtitle() const;
    QString receiverName() const;
    QString receiverTitle() const;
    RowsModel *hops() { return &m_hops; }
    const QList<QList<Contact>> &candidates() const { return m_candidates; }

    /** Reads the stored repeaters once and makes the hop rows; a failed read leaves none. */
    QCoro::Task<> init();
    Q_INVOKABLE void start();
    /** "0a,f2,0a" to the clipboard, with its message. */
    Q_INVOKABLE void copyPath();
    /** The hop's candidates in the known repeaters sheet, which puts them in name order for this row too. */
    Q_INVOKABLE void openHop(int index);

Q_SIGNALS:
    void changed();

private:
    void showHops();

    QByteArray m_path;
    int m_originType = 1;
    QString m_originName;
    QString m_title = QStringLiteral("View Path");
    QString m_bannerText;
    QString m_originLabel;
    QString m_hopLabel;
    QString m_receiverLabel;
    QList<QList<Contact>> m_candidates;
    RowsModel m_hops;
};
