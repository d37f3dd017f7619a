#pragma once

#include "radio/packets/self_info_response.h"
#include "ui/screens/settings/option_screen_state.h"

#include <QList>
#include <QVariant>
#include <QVariantList>

class BoolPreference;

/**
 * Opens the option screens of the settings screen by their class name ("BluetoothSettingsScreen",
 * "MessageSettingsScreen", ...): each is a view of that name under a route of its own.
 */
namespace OptionScreens {
QString routeName(const QString &screenClass);
QCoro::Task<std::optional<QVariant>> open(const QString &screenClass);
} // namespace OptionScreens

/**
 * A list of preference checkboxes that take effect at once: a change stores the negation of what the
 * row shows, then every row is read again, so each shows what was stored. A value that does not read
 * back as a boolean shows the preference's default.
 */
class PreferenceOptionsState : public OptionScreenState
{
    Q_OBJECT
    QML_ANONYMOUS
    /** One value per preference, in the rows' order. */
    Q_PROPERTY(QVariantList checked READ checkedList NOTIFY changed)

public:
    QVariantList checkedList() const;
    bool value(int row) const { return m_values.value(row); }

    Q_INVOKABLE void togglePressed(int row);

    /** The preferences, then what the radio holds. */
    QCoro::Task<> reload() override;
    QCoro::Task<> loadPreferences();
    QCoro::Task<> toggle(int row);

protected:
    PreferenceOptionsState(QList<BoolPreference *> preferences, QObject *parent);
    /** What the screen shows of the radio; none by default. */
    virtual QCoro::Task<> readRadio();
    /** What follows a stored change of that row, after the rows were read again. */
    virtual QCoro::Task<> afterToggle(int row);
    /** The radio's self info, or none after showing why under "Failed to fetch device info!". */
    QCoro::Task<std::optional<SelfInfoResponse>> readSelfInfo();

private:
    QList<BoolPreference *> m_preferences;
    QList<bool> m_values;
};

/** Which events raise a desktop notification. */
class NotificationSettingsScreenState : public PreferenceOptionsState
{
    Q_OBJECT
    QML_ELEMENT
public:
    explicit NotificationSettingsScreenState(QObject *parent = nullptr);
};

/** Whether errors may be reported; read only at the next start, by CrashReportManager. */
class BugReportingSettingsScreenState : public PreferenceOptionsState
{
    Q_OBJECT
    QML_ELEMENT
public:
    explicit BugReportingSettingsScreenState(QObject *parent = nullptr);
};

/**
 * The contacts list's pull to refresh and public keys (preferences), and whether the radio adds heard
 * nodes to its contacts by itself, which is sent at once and then read back from the radio.
 */
class ContactSettingsScreenState : public PreferenceOptionsState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool autoAdd READ autoAdd NOTIFY changed)

public:
    explicit ContactSettingsScreenState(QObject *parent = nullptr);

    bool autoAdd() const { return m_autoAdd; }

    QCoro::Task<> getSelfInfo();
    QCoro::Task<> toggleAutoAdd();
    Q_INVOKABLE void autoAddPressed();

protected:
    QCoro::Task<> readRadio() override;

private:
    bool m_autoAdd = false;
};
