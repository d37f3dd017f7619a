/*
 * Holds the radio values of a form and turns them into list indexes and back. The setters report
 * whether the view has to redraw, and the owner emits its signal on that answer. A preset replaces
 * all four values at once.
 */
#include "ui/screens/settings/radio_inputs.h"

#include "radio/constants.h"
#include "ui/screens/settings/settings_screen_state.h"
#include "ui/utils/number_text.h"

#include <algorithm>

namespace {
// The comparison is exact, so a bandwidth slightly off an entry gives -1, as an unset value does.
template<typename List, typename T>
int indexIn(const List &list, const std::optional<T> &value)
{
    if (!value)
        return -1;
    const auto found = std::find(list.begin(), list.end(), *value);
    return found == list.end() ? -1 : int(found - list.begin());
}

// An index of -1, one past the end or the entry already chosen leaves the value alone, so a
// drop-down without a selection cannot erase a value that is not in the list.
template<typename List, typename T>
bool chooseFrom(const List &list, int index, std::optional<T> &value)
{
    if (index < 0 || index >= int(list.size()) || indexIn(list, value) == index)
        return false;
    value = list[index];
    return true;
}
} // namespace

bool RadioInputs::setFrequency(const QString &typed)
{
    const QString kept = SettingsScreenState::keepOnly(NumberText::withDecimalPoint(typed), QStringLiteral("."));
    // Typing "869.5x" over "869.5" keeps the same frequency but still gives true, so that the
    // input drops the "x".
    if (kept == frequency && kept == typed)
        return false;
    frequency = kept;
    return true;
}

int RadioInputs::bandwidthIndex() const { return indexIn(Constants::loraSettings.bandwidths, bandwidth); }

int RadioInputs::spreadingFactorIndex() const { return indexIn(Constants::loraSettings.spreadingFactors, spreadingFactor); }

int RadioInputs::codingRateIndex() const { return indexIn(Constants::loraSettings.codingRates, codingRate); }

bool RadioInputs::setBandwidthIndex(int index) { return chooseFrom(Constants::loraSettings.bandwidths, index, bandwidth); }

bool RadioInputs::setSpreadingFactorIndex(int index)
{
    return chooseFrom(Constants::loraSettings.spreadingFactors, index, spreadingFactor);
}

bool RadioInputs::setCodingRateIndex(int index) { return chooseFrom(Constants::loraSettings.codingRates, index, codingRate); }

void RadioInputs::take(const CheckedRadioPreset &preset)
{
    // Kept as written, but a "," is the decimal mark here too: "set radio" must not carry one.
    frequency = NumberText::withDecimalPoint(preset.frequency);
    bandwidth = preset.bandwidth;
    spreadingFactor = preset.spreadingFactor;
    codingRate = preset.codingRate;
}
