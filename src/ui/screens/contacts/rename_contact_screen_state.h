#pragma once

#include "store/database/contact_tables.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>

#include <optional>

/** Opens the screen that gives a stored contact a local name. */
class RenameContactScreen
{
public:
    RenameContactScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open(Contact contact);
};

/**
 * Sets or clears a contact's custom name, kept only in the database; the radio keeps the advert name.
 * The view passes the row's key and names as it opens.
 */
class RenameContactScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString publicKeyHex READ publicKeyHex WRITE setPublicKeyHex NOTIFY changed)
    Q_PROPERTY(QString originalName READ originalName WRITE setOriginalName NOTIFY changed)
    Q_PROPERTY(QString customName READ customName WRITE setCustomName NOTIFY changed)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY changed)
    Q_PROPERTY(int maxNameLength READ maxNameLength CONSTANT)

public:
    explicit RenameContactScreenState(QObject *parent = nullptr);

    QString publicKeyHex() const { return m_publicKeyHex; }
    void setPublicKeyHex(const QString &hex);
    QString originalName() const { return m_originalName; }
    void setOriginalName(const QString &name);
    QString customName() const { return m_customName; }
    void setCustomName(const QString &name);
    bool isSaving() const { return m_isSaving; }
    static int maxNameLength();

    /** Checks and stores the custom name (a blank one clears it), then closes; one save at a time. */
    QCoro::Task<> save();
    Q_INVOKABLE void savePressed();

Q_SIGNALS:
    void changed();

private:
    QString m_publicKeyHex;
    QString m_originalName;
    QString m_customName;
    bool m_isSaving = false;
};
