#pragma once

#include "command_line_controller.h"

#include "store/database/contact_message_tables.h"
#include "store/database/database.h"
#include "ui/screens/conversation/kept_rows.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QVariantList>

#include <optional>

/**
 * The remote command line: the stored exchange of command-line texts with one node, oldest first,
 * and the send of a typed command. CommandLineWidget.qml lays it out as a terminal.
 */
class CommandLineState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString publicKeyHex READ publicKeyHex WRITE setPublicKeyHex NOTIFY openingChanged)
    Q_PROPERTY(CommandLineController *controller READ controller WRITE setController NOTIFY openingChanged)
    Q_PROPERTY(QString commandText READ commandText WRITE setCommandText NOTIFY commandTextChanged)
    /** Maps of "text" (as shown), "copyText" and "own". */
    Q_PROPERTY(QVariantList lines READ lineMaps NOTIFY historyChanged)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY historyChanged)
    /** A command waits for the radio's answer: the input takes no typing meanwhile. */
    Q_PROPERTY(bool isSending READ isSending NOTIFY isSendingChanged)

public:
    /** What a stored password command keeps in place of the password. */
    static inline const QString passwordMask = QStringLiteral("********");

    explicit CommandLineState(QObject *parent = nullptr);

    QString publicKeyHex() const;
    void setPublicKeyHex(const QString &hex);
    CommandLineController *controller() const { return m_controller; }
    void setController(CommandLineController *controller);
    QString commandText() const { return m_commandText; }
    void setCommandText(const QString &text);
    const QList<ContactMessage> &history() const { return m_history; }
    QVariantList lineMaps() const;
    int lineCount() const { return int(m_history.size()); }
    bool isSending() const { return m_isSending; }

    /**
     * The copy of a typed command that is stored and shown: a command that sets a password keeps its
     * words and a fixed mask in place of the value; any other command is kept as typed.
     */
    static QString storedCommandText(const QString &command);
    /** The command-line rows a history shows: text type 1, no sequence-numbered exchanges, by stored time. */
    static QList<ContactMessage> shownHistory(QList<ContactMessage> rows);

    /**
     * Sends the input's text once and stores it; nothing while it is empty or a send waits for the radio.
     * The input clears as soon as the radio took it; the store follows.
     */
    QCoro::Task<> sendCommandMessage();
    Q_INVOKABLE void sendPressed();
    Q_INVOKABLE void copyPressed(int line);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void openingChanged();
    void commandTextChanged();
    void historyChanged();
    void isSendingChanged();

private:
    // Static: the send calls it after its reply, when the line may have gone.
    static QByteArray ownKey();
    /** The history with the kept commands; told to the view after every read of the store, else on a change. */
    void showHistory(bool read);
    /** The command's row for the file open when the node took it: kept, and stored once that file takes it. */
    static void keepCommand(const std::shared_ptr<Database> &database, const QByteArray &key, qint64 timestamp,
                            SentResponse sent, const QString &stored);
    void setIsSending(bool sending);

    QByteArray m_publicKey;
    QPointer<CommandLineController> m_controller;
    QString m_commandText;
    bool m_isSending = false;
    // A Command Help choice made while a send waited: put in once it ends.
    std::optional<QString> m_chosenMeanwhile;
    QString m_ownHex;
    QString m_identity;
    // The stored rows read, the commands shown from memory, and the two as shown.
    QList<ContactMessage> m_stored;
    QList<KeptRows::KeptRow<ContactMessage>> m_kept;
    QList<ContactMessage> m_history;
    Subscription m_historySubscription;
};
