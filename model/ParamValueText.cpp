// Value texts: the decimals follow the displayed step, the unit follows the number.
#include "ParamValueText.h"

#include <cmath>
#include <cstdio>

namespace nimbral {
namespace {

// Turns a parameter value into display text. formatParamValue settles option lists and switches
// first, then scales the number, snaps it to the displayed step, prints it with the decimals
// chosen here and adds the unit, with or without a space as unitAttaches decides.
int decimalsForStep(float displayedStep) {
    if (displayedStep >= 1.0f) return 0;
    if (displayedStep >= 0.1f) return 1;
    if (displayedStep >= 0.01f) return 2;
    return 3;
}

bool unitAttaches(const std::string& unit) {
    return unit == "%" || unit == "\xC2\xB0" || unit == ":1" || unit == "x";
}

}  // namespace

std::string formatParamValue(float value, const ParamDef& def) {
    if (!def.options.empty()) {
        // Adding 0.5 before the cast rounds to the nearest option: 1.6 with a min of 0 gives 2.1,
        // so index 2.
        const float position = value - def.min + 0.5f;
        // Compare before converting so huge or non-finite values cannot overflow the int.
        if (!(position >= 0.0f) || position >= static_cast<float>(def.options.size())) return "";
        return def.options[static_cast<std::size_t>(static_cast<int>(position))];
    }
    if (isSwitchParam(def)) return "";

    const float scale = def.displayScale == 0.0f ? 1.0f : def.displayScale;
    const float displayedStep = std::fabs(def.step) * scale;
    float x = value * scale;
    const int decimals = decimalsForStep(displayedStep);
    // With a step of 0.05, 0.37 becomes 7.4 steps, then 7, and prints as 0.35. A zero step skips
    // this division.
    if (!(decimals == 3 && displayedStep <= 0.0f)) x = std::round(x / displayedStep) * displayedStep;
    // Negative zero also equals 0, so this keeps "-0" off the card.
    if (x == 0.0f || std::isnan(x)) x = 0.0f;

    const bool signedKey = def.key == "semitones" || def.key == "octave_shift";
    char number[32];
    std::snprintf(number, sizeof number, signedKey && x > 0.0f ? "+%.*f" : "%.*f", decimals, static_cast<double>(x));

    std::string text = number;
    if (unitAttaches(def.unit)) {
        text += def.unit;
    } else if (!def.unit.empty()) {
        text += " " + def.unit;
    } else if (def.key == "octave_shift") {
        text += " oct";
    }
    return text;
}

}  // namespace nimbral
