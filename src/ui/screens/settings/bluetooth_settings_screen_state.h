#pragma once

#include "ui/screens/settings/option_screen_state.h"

/**
 * The PIN the radio asks for when something pairs with it: a fixed six-digit PIN, or 0 for a random
 * one that the radio shows on its screen. Read from the device info; checked, then sent; a new PIN
 * takes effect once the radio reboots. The PIN is never written to the log.
 */
class BluetoothSettingsScreenState : public OptionScreenState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showsRebootHint READ showsRebootHint NOTIFY changed)
    /** A BluetoothPinType: 0 custom, 1 random, as the drop-down's items stand. */
    Q_PROPERTY(int pinType READ pinType WRITE setPinType NOTIFY changed)
    /** Digits only, at most six; whatever else is typed or pasted is dropped. */
    Q_PROPERTY(QString pinText READ pinText WRITE setPinText NOTIFY changed)
    Q_PROPERTY(QString helpText READ helpText NOTIFY changed)

public:
    enum BluetoothPinType { custom, random };
    Q_ENUM(BluetoothPinType)

    static constexpr int pinLength = 6;

    explicit BluetoothSettingsScreenState(QObject *parent = nullptr);

    bool showsRebootHint() const { return m_showsRebootHint; }
    int pinType() const { return m_pinType; }
    void setPinType(int type);
    QString pinText() const { return m_pinText; }
    void setPinText(const QString &text);
    QString helpText() const;

    /** The help text for a web-application address setting; a placeholder while it is unset. */
    static QString helpTextFor(const QString &address);

    /** The web application's address, then the PIN. */
    QCoro::Task<> reload() override;
    QCoro::Task<> getDeviceInfo();
    QCoro::Task<> save() override;

private:
    bool m_showsRebootHint = false;
    int m_pinType = random;
    QString m_pinText;
    QString m_webAppAddress;
};
