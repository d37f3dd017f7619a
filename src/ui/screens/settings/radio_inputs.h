#pragma once

#include "ui/screens/settings/suggested_radio_settings_selector_bottom_sheet.h"

#include <QString>

#include <optional>

/**
 * The radio values of a form as its inputs hold them: the frequency text as typed (digits and "."
 * only; a "," is taken as the decimal mark) and the values of the bandwidth, spreading factor and
 * coding rate lists. A value read off a list is kept and selects no entry.
 */
struct RadioInputs {
    QString frequency;
    std::optional<double> bandwidth;
    std::optional<int> spreadingFactor;
    std::optional<int> codingRate;

    /** Whether the frequency changed or the typed text lost refused characters (the input must follow). */
    bool setFrequency(const QString &typed);
    /** Index into the list, -1 for none. */
    int bandwidthIndex() const;
    int spreadingFactorIndex() const;
    int codingRateIndex() const;
    /** Whether an entry of the list was chosen in place of another value. */
    bool setBandwidthIndex(int index);
    bool setSpreadingFactorIndex(int index);
    bool setCodingRateIndex(int index);
    void take(const CheckedRadioPreset &preset);
};
