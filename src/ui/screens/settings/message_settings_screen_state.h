#pragma once

#include "ui/screens/settings/option_settings_screen_states.h"

#include <QStringList>

/**
 * The message options: five preferences, and the radio's extra acknowledgements per received direct
 * message, which are sent at once when picked and then read back. Every change of the drafts option,
 * either way, clears the stored drafts.
 */
class MessageSettingsScreenState : public PreferenceOptionsState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int multiAcks READ multiAcks NOTIFY changed)
    /** "1" and "2", and the radio's total when it holds another value. */
    Q_PROPERTY(QStringList ackLabels READ ackLabels NOTIFY changed)
    Q_PROPERTY(int ackIndex READ ackIndex NOTIFY changed)

public:
    /** The rows of the preferences, in the order of the state's values. */
    enum Row { autoRetry, autoResetPath, markDeliveredFaster, saveDrafts, showChannelHops };

    explicit MessageSettingsScreenState(QObject *parent = nullptr);

    int multiAcks() const { return m_multiAcks; }
    /** The radio values of the drop-down's items, in their order. */
    QList<int> ackValues() const;
    QStringList ackLabels() const;
    int ackIndex() const { return int(ackValues().indexOf(m_multiAcks)); }

    QCoro::Task<> getSelfInfo();
    QCoro::Task<> setMultiAcks(int value);
    Q_INVOKABLE void ackPicked(int index);

protected:
    QCoro::Task<> readRadio() override;
    QCoro::Task<> afterToggle(int row) override;

private:
    int m_multiAcks = 0;
};
