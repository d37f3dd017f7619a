#pragma once

#include "ui/screens/screen_util.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <optional>

/** Opens the identity key screen. */
class ManageIdentityKeyScreen
{
public:
    ManageIdentityKeyScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open();
};

/**
 * Reads the radio's private key into the field and writes the field's key into the radio. The key is
 * masked until the user shows it and reaches no log line. After an import the radio is another
 * identity: the application switches to it as for a new connection.
 */
class ManageIdentityKeyScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isKeyHidden READ isKeyHidden WRITE setKeyHidden NOTIFY changed)
    Q_PROPERTY(QString keyText READ keyText WRITE setKeyText NOTIFY changed)
    /** The field's text as drawn: one "•" per character while hidden. */
    Q_PROPERTY(QString shownText READ shownText NOTIFY changed)
    /** The current radio's name, or nothing when none is known. */
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)

public:
    explicit ManageIdentityKeyScreenState(QObject *parent = nullptr);

    bool isKeyHidden() const { return m_hidden; }
    void setKeyHidden(bool hidden);
    QString keyText() const { return m_keyText; }
    void setKeyText(const QString &text);
    QString shownText() const;
    QString subtitle() const;

    QCoro::Task<> exportPrivateKey();
    QCoro::Task<> importPrivateKey();
    QCoro::Task<> copyKey();
    Q_INVOKABLE void exportPressed();
    Q_INVOKABLE void importPressed();
    Q_INVOKABLE void copyPressed();

Q_SIGNALS:
    void changed();

private:
    bool m_hidden = true;
    QString m_keyText;
    ScreenClosing m_closing;
};
