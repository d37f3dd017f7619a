#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <optional>

/** Opens the screen that shows a contact as a QR code of its contact link. */
class ShareContactScreen
{
public:
    ShareContactScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open(int type, QString name, QByteArray publicKey);
};

/** The shown texts of the share screen, from the type, name and key the view was opened with. */
class ShareContactScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int type READ type WRITE setType NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString publicKeyHex READ publicKeyHex WRITE setPublicKeyHex NOTIFY changed)
    Q_PROPERTY(QString link READ link NOTIFY changed)
    Q_PROPERTY(QString shortKey READ shortKey NOTIFY changed)

public:
    explicit ShareContactScreenState(QObject *parent = nullptr) : QObject(parent) {}

    int type() const { return m_type; }
    void setType(int type);
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString publicKeyHex() const { return m_publicKeyHex; }
    void setPublicKeyHex(const QString &hex);
    /** The contact link the QR code carries: name, key in lower-case hex, type. */
    QString link() const;
    QString shortKey() const;

Q_SIGNALS:
    void changed();

private:
    int m_type = 1;
    QString m_name;
    QString m_publicKeyHex;
};
