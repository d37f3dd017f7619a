#pragma once

#include "services/utils/quorvane_url_util.h"
#include "ui/screens/qr/qr_code_scanner_screen_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

/** Opens the screen that adds a contact by hand, from a copied link or from a QR code. */
class AddContactScreen
{
public:
    AddContactScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open();
};

/**
 * The add-contact form: type, name and public key, checked in order before anything reaches the
 * radio; the clipboard import (a contact link fills the form and adds, an exported advert is
 * imported as it is) and the QR scan, which fills the form from the scanned link and adds. A link's
 * name longer than the radio holds is cut to whole characters that fit, and the user told.
 */
class AddContactScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isAdding READ isAdding NOTIFY changed)
    Q_PROPERTY(int type READ type WRITE setType NOTIFY changed)
    /** The chosen type's place among typeChoices, for the drop-down. */
    Q_PROPERTY(int typeIndex READ typeIndex WRITE setTypeIndex NOTIFY changed)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QString publicKey READ publicKey WRITE setPublicKey NOTIFY changed)
    /** Each a map with "type" and "label", in the menu's order. */
    Q_PROPERTY(QVariantList typeChoices READ typeChoices CONSTANT)

public:
    explicit AddContactScreenState(QObject *parent = nullptr);

    bool isAdding() const { return m_isAdding; }
    int type() const { return m_type; }
    void setType(int type);
    int typeIndex() const;
    void setTypeIndex(int index);
    QString name() const { return m_name; }
    void setName(const QString &name);
    QString publicKey() const { return m_publicKey; }
    void setPublicKey(const QString &publicKey);
    static QVariantList typeChoices();

    /** The check mark: runs one add at a time; a second tap while one runs does nothing. */
    QCoro::Task<> add();
    QCoro::Task<> importFromClipboard();
    /** Opens the scanner and goes on with what it returned. */
    QCoro::Task<> scanQrCode();
    /** What the scanner returned: none when the user went back, else its result as it came. */
    QCoro::Task<> handleScanResult(std::optional<QVariant> result);

    Q_INVOKABLE void addPressed();
    Q_INVOKABLE void importPressed();
    Q_INVOKABLE void scanPressed();

    /** The key text as bytes: exactly 64 hex digits, else a CustomException with invalidKeyText. */
    static QByteArray publicKeyBytes(const QString &text);

    static constexpr const char *importHint = "Copy a quorvane:// URL to your clipboard to import a contact.";
    static constexpr const char *invalidFormatText = QrCodeScannerScreen::invalidFormatText;
    static constexpr const char *invalidKeyText = "A public key is 32 bytes, written as 64 hex digits.";
    static constexpr const char *shortenedNameText = "The name was shortened to the 31 bytes an advert carries.";

Q_SIGNALS:
    void changed();

private:
    /** Fills the form from a read link, or from one refused only for its key, and adds. */
    QCoro::Task<> fillAndAdd(QuorvaneUrlUtil::ContactLinkResult parsed);

    bool m_isAdding = false;
    int m_type = 1;
    QString m_name;
    QString m_publicKey;
};
