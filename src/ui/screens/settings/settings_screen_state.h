#pragma once

#include "radio/packets/records.h"
#include "ui/screens/screen_util.h"
#include "ui/screens/settings/radio_inputs.h"
#include "store/api/response/v1/config/suggested_radio_settings/suggested_radio_setting.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>

/** Opens the radio's settings screen. */
class SettingsScreen
{
public:
    SettingsScreen() = delete;
    static QString routeName();
    static QCoro::Task<std::optional<QVariant>> open();
};

/**
 * The own radio's name, position, radio values and transmit power as the inputs hold them, the device
 * information, and the actions of the settings screen. Every radio operation takes the connection of
 * that moment; results that come after the screen closed change nothing.
 */
class SettingsScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasSelfInfo READ hasSelfInfo NOTIFY changed)
    Q_PROPERTY(bool hasDeviceInfo READ hasDeviceInfo NOTIFY changed)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY changed)
    /** Until the first self info read has ended, successfully or not. */
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool isShareLocationSupported READ isShareLocationSupported NOTIFY changed)
    Q_PROPERTY(QString nameInput READ nameInput WRITE setNameInput NOTIFY changed)
    Q_PROPERTY(QString shownName READ shownName NOTIFY changed)
    Q_PROPERTY(QString publicKeyInput READ publicKeyInput NOTIFY changed)
    Q_PROPERTY(QString shortKey READ shortKey NOTIFY changed)
    Q_PROPERTY(QString latitudeInput READ latitudeInput WRITE setLatitudeInput NOTIFY changed)
    Q_PROPERTY(QString longitudeInput READ longitudeInput WRITE setLongitudeInput NOTIFY changed)
    Q_PROPERTY(int advertLocationPolicy READ advertLocationPolicy NOTIFY changed)
    Q_PROPERTY(QString frequencyInput READ frequencyInput WRITE setFrequencyInput NOTIFY changed)
    /** Index into the list, -1 for none (also for a radio value off the list, which is kept). */
    Q_PROPERTY(int bandwidthIndex READ bandwidthIndex WRITE setBandwidthIndex NOTIFY changed)
    Q_PROPERTY(int spreadingFactorIndex READ spreadingFactorIndex WRITE setSpreadingFactorIndex NOTIFY changed)
    Q_PROPERTY(int codingRateIndex READ codingRateIndex WRITE setCodingRateIndex NOTIFY changed)
    Q_PROPERTY(QString txPowerInput READ txPowerInput WRITE setTxPowerInput NOTIFY changed)
    Q_PROPERTY(QString themeLabel READ themeLabel NOTIFY changed)
    Q_PROPERTY(QString channelsLine READ channelsLine NOTIFY changed)
    Q_PROPERTY(QString contactsLine READ contactsLine NOTIFY changed)
    Q_PROPERTY(bool showsStorage READ showsStorage NOTIFY changed)
    Q_PROPERTY(QString storageUsageInfo READ storageUsageInfo NOTIFY changed)
    Q_PROPERTY(double storageFraction READ storageFraction NOTIFY changed)
    Q_PROPERTY(QString deviceModel READ deviceModel NOTIFY changed)
    Q_PROPERTY(QString firmwareDate READ firmwareDate NOTIFY changed)
    Q_PROPERTY(QString firmwareVersion READ firmwareVersion NOTIFY changed)
    Q_PROPERTY(QStringList bandwidthLabels READ bandwidthLabels CONSTANT)
    Q_PROPERTY(QStringList spreadingFactorLabels READ spreadingFactorLabels CONSTANT)
    Q_PROPERTY(QStringList codingRateLabels READ codingRateLabels CONSTANT)
    Q_PROPERTY(int maxNameLength READ maxNameLength CONSTANT)

public:
    explicit SettingsScreenState(QObject *parent = nullptr);
    ~SettingsScreenState() override;

    bool hasSelfInfo() const { return m_selfInfo.has_value(); }
    bool hasDeviceInfo() const { return m_deviceInfo.has_value(); }
    const std::optional<SelfInfoResponse> &selfInfo() const { return m_selfInfo; }
    bool isSaving() const { return m_isSaving; }
    bool isLoading() const { return m_isLoading; }
    bool isShareLocationSupported() const { return m_isShareLocationSupported; }
    QString nameInput() const { return m_nameInput; }
    void setNameInput(const QString &text);
    QString shownName() const { return m_nameInput.isEmpty() ? QStringLiteral("???") : m_nameInput; }
    QString publicKeyInput() const { return m_publicKeyInput; }
    QString shortKey() const;
    QString latitudeInput() const { return m_latitudeInput; }
    /** Also runs the paste rule: "lat,lon" fills both inputs. */
    void setLatitudeInput(const QString &text);
    QString longitudeInput() const { return m_longitudeInput; }
    void setLongitudeInput(const QString &text);
    int advertLocationPolicy() const { return m_advertLocationPolicy; }
    QString frequencyInput() const { return m_radio.frequency; }
    void setFrequencyInput(const QString &text);
    std::optional<double> selectedBandwidth() const { return m_radio.bandwidth; }
    std::optional<int> selectedSpreadingFactor() const { return m_radio.spreadingFactor; }
    std::optional<int> selectedCodingRate() const { return m_radio.codingRate; }
    int bandwidthIndex() const;
    void setBandwidthIndex(int index);
    int spreadingFactorIndex() const;
    void setSpreadingFactorIndex(int index);
    int codingRateIndex() const;
    void setCodingRateIndex(int index);
    QString txPowerInput() const { return m_txPowerInput; }
    void setTxPowerInput(const QString &text);
    QString themeValue() const { return m_themeValue; }
    QString themeLabel() const;
    QString channelsLine() const;
    QString contactsLine() const;
    bool showsStorage() const;
    QString storageUsageInfo() const;
    double storageFraction() const;
    QString deviceModel() const;
    QString firmwareDate() const;
    QString firmwareVersion() const;
    static QStringList bandwidthLabels();
    static QStringList spreadingFactorLabels();
    static QStringList codingRateLabels();
    static int maxNameLength();

    /** The theme that follows a value in the cycle auto, light, dark; anything else is followed by auto. */
    static QString nextTheme(const QString &theme);
    /** "lat,lon" (first and last of the comma's pieces) when both parse; else none. */
    static std::optional<std::pair<QString, QString>> pastedPosition(const QString &text);
    /** The text without the characters that the input does not take. */
    static QString keepOnly(const QString &text, const QString &allowed);
    /** A latitude field's text after an edit: the kept characters, or both fields from a pasted pair. */
    struct LatitudeEdit {
        QString latitude;
        /** Set when a pasted pair filled both fields. */
        std::optional<QString> longitude{};
        /** The view must be told: the text changed, or characters were dropped. */
        bool changed = false;
    };
    static LatitudeEdit editLatitude(const QString &current, const QString &typed, const QString &allowedMarks);
    /** Tells the user that a paste filled both fields. */
    static void announcePastedPosition();

    /** The listeners, the theme's stream, the theme read and the four load steps; run once by the view. */
    Q_INVOKABLE void start();
    QCoro::Task<> reload();
    QCoro::Task<> getSelfInfo();
    QCoro::Task<> getDeviceInfo();
    QCoro::Task<> getContactsAndChannelsCount();
    QCoro::Task<> updateStorage();
    QCoro::Task<> loadAppTheme();
    QCoro::Task<> save();
    QCoro::Task<> toggleAdvertLocationPolicy();
    QCoro::Task<> reboot();
    QCoro::Task<> clearPosition();
    QCoro::Task<> cycleTheme();
    QCoro::Task<> selectPosition();
    QCoro::Task<> openFactoryReset();
    /** Opens the configuration import; whatever it closes with, the screen reads the radio again. */
    QCoro::Task<> openImportConfiguration();
    QCoro::Task<> choosePreset();
    /** What a picked preset does: checks, then fills the radio inputs; nothing is sent. */
    QCoro::Task<> applyPreset(SuggestedRadioSetting entry);

    Q_INVOKABLE void savePressed();
    Q_INVOKABLE void toggleAdvertLocationPolicyPressed();
    Q_INVOKABLE void rebootPressed();
    Q_INVOKABLE void clearPositionPressed();
    Q_INVOKABLE void shareViaQrCode();
    Q_INVOKABLE void themePressed();
    Q_INVOKABLE void mapPressed();
    Q_INVOKABLE void factoryResetPressed();
    /** "My Telemetry" of the own radio, while its self info is known. */
    Q_INVOKABLE void telemetryPressed();
    Q_INVOKABLE void debugLogsPressed();
    Q_INVOKABLE void manageIdentityKeyPressed();
    Q_INVOKABLE void importConfigPressed();
    Q_INVOKABLE void exportConfigPressed();
    Q_INVOKABLE void purgeDataPressed();
    Q_INVOKABLE void choosePresetPressed();
    Q_INVOKABLE void avatarTapped();
    Q_INVOKABLE void shareInfoPressed();
    Q_INVOKABLE void copyPublicKey();

    /** Opens an option screen by its class name ("BluetoothSettingsScreen", ...). */
    Q_INVOKABLE void optionScreenPressed(const QString &screenClass);

Q_SIGNALS:
    void changed();
    /** The view takes the focus from its inputs (the keyboard goes). */
    void keyboardDismissRequested();

private:
    void applySelfInfo(const SelfInfoResponse &self);

    std::optional<SelfInfoResponse> m_selfInfo;
    std::optional<DeviceInfoResponse> m_deviceInfo;
    bool m_isSaving = false;
    bool m_isLoading = true;
    bool m_isShareLocationSupported = true;
    int m_channelCount = 0;
    int m_contactCount = 0;
    std::optional<uint32_t> m_storageUsed;
    std::optional<uint32_t> m_storageTotal;
    QString m_nameInput;
    QString m_publicKeyInput;
    QString m_latitudeInput;
    QString m_longitudeInput;
    int m_advertLocationPolicy = 0;
    RadioInputs m_radio;
    QString m_txPowerInput;
    QString m_themeValue = QStringLiteral("auto");
    QMetaObject::Connection m_themeSubscription;
    bool m_started = false;
    ScreenClosing m_closing;
};
