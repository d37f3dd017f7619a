#pragma once

#include "store/database/contact_tables.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>

#include <optional>

/** Opening the share sheets of contacts; each completes when its sheet closes. */
class ContactShareUtil
{
public:
    ContactShareUtil() = delete;
    /** Key, exported advert link, QR code, internet map and zero-hop advert of a stored contact. */
    static QCoro::Task<> shareContact(Contact contact);
    /** Key, contact link and QR code of a heard contact that is not added. */
    static QCoro::Task<> shareDiscoveredContact(DiscoveredContact contact);
};

/**
 * The rows of a share sheet. Every row first closes the sheet, then runs its action on the values
 * it captured, so the action does not depend on the sheet's life.
 */
class ShareContactSheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by ContactShareUtil")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString shortKey READ shortKey CONSTANT)
    Q_PROPERTY(bool isDiscovered READ isDiscovered CONSTANT)

public:
    enum class Entry { copyPublicKey, copyLink, showQrCode, uploadToInternetMap, zeroHopAdvert };
    Q_ENUM(Entry)

    explicit ShareContactSheetState(Contact contact, QObject *parent = nullptr);
    explicit ShareContactSheetState(DiscoveredContact contact, QObject *parent = nullptr);

    QString title() const;
    QString subtitle() const { return m_name; }
    QString shortKey() const;
    // Only a stored contact has its row here.
    bool isDiscovered() const { return !m_contact; }

    /** Closes the sheet, then runs the row's action; the two stored-only rows do nothing on a discovered sheet. */
    QCoro::Task<> run(Entry entry);
    /** The view's tap on a row, by its Entry value. */
    Q_INVOKABLE void activate(int entry);

private:
    std::optional<Contact> m_contact;
    qint64 m_type = 0;
    QString m_name;
    QByteArray m_publicKey;
};
