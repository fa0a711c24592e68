// Type-checked, range-safe conversions between preset elements and CustomPresetDef.
#include "services/PresetJson.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "services/CustomPresetStore.h"

namespace nimbral {

namespace {

using Json = nlohmann::json;

// The pointer refers into object, so it is good only while that object lives unchanged. Null means
// the key is absent; a key that holds JSON null gives a real pointer, so the callers' type checks
// throw for it instead of taking the fallback.
const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Never returning is what lets callers go straight on to get() after their type check. A text
// under chaos gives the message "chaos" is a string, with the key in quotes.
[[noreturn]] void wrongType(const char* key, const Json& value) {
    throw std::runtime_error(std::string("\"") + key + "\" is a " + value.type_name());
}

std::string stringOr(const Json& object, const char* key, const std::string& fallback) {
    const Json* value = member(object, key);
    if (value == nullptr) return fallback;
    if (!value->is_string()) wrongType(key, *value);
    return value->get<std::string>();
}

// Any JSON number as a double (integers beyond 2^53 lose only precision); other types throw.
double numberOr(const Json& object, const char* key, double fallback) {
    const Json* value = member(object, key);
    if (value == nullptr) return fallback;
    if (!value->is_number()) wrongType(key, *value);
    return value->get<double>();
}

// Truncates toward zero and limits to [lo, hi] first, so 1e300 cannot overflow the conversion.
template <typename Int>
Int truncatedInRange(double value, double lo, double hi) {
    // The limits must themselves fit Int. With 0 and 100, 72.9 gives 72 and 1e300 gives 100; with
    // -100 and 100, -0.7 gives 0.
    return static_cast<Int>(std::trunc(std::clamp(value, lo, hi)));
}

// Signed integer fields only.
template <typename Int>
Int integerOr(const Json& object, const char* key, Int fallback) {
    const Json* value = member(object, key);
    if (value == nullptr) return fallback;
    if (!value->is_number()) wrongType(key, *value);
    // Both limits are exact as doubles for the 32-bit type used here. The maximum of a 64-bit type
    // would round up to 2^63, which no longer fits it, so seed64Or passes limits of its own.
    constexpr double lo = static_cast<double>(std::numeric_limits<Int>::lowest());
    constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
    // Unsigned has to be tested first, because is_number_integer() is true for unsigned numbers
    // too. The parser stores non-negative integers as unsigned, so a plain 50 comes through here;
    // 3000000000 becomes 2147483647 for a 32-bit field.
    if (value->is_number_unsigned()) {
        const auto v = value->get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()) ? std::numeric_limits<Int>::max()
                                                                               : static_cast<Int>(v);
    }
    // Parsed negative integers arrive here: -3000000000 is limited to -2147483648.
    if (value->is_number_integer()) {
        const auto v = value->get<std::int64_t>();
        return static_cast<Int>(std::clamp<std::int64_t>(v, std::numeric_limits<Int>::lowest(),
                                                          std::numeric_limits<Int>::max()));
    }
    return truncatedInRange<Int>(value->get<double>(), lo, hi);
}

// A 64-bit value written as an unsigned number keeps all its bits on the way back.
std::int64_t seed64Or(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr) return 0;
    if (!value->is_number()) wrongType(key, *value);
    // 18446744073709551615 comes back as -1, the value presetToJson wrote it from.
    if (value->is_number_unsigned()) return static_cast<std::int64_t>(value->get<std::uint64_t>());
    if (value->is_number_integer()) return value->get<std::int64_t>();
    // 9.2e18 lies just below 2^63 (about 9.223e18), so the limited value fits the signed type.
    return truncatedInRange<std::int64_t>(value->get<double>(), -9.2e18, 9.2e18);
}

// qorSeed is the value of its 32 bits: an integer is taken modulo 2^32, a fraction truncated.
std::uint32_t seed32Or(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr) return 0;
    if (!value->is_number()) wrongType(key, *value);
    // Wraps where integerOr would limit: 4294967297 gives 1, and in the signed case below -1 gives
    // 4294967295.
    if (value->is_number_unsigned()) return static_cast<std::uint32_t>(value->get<std::uint64_t>());
    if (value->is_number_integer()) return static_cast<std::uint32_t>(value->get<std::int64_t>());
    // Numbers stored as floating point are limited, not wrapped: -1.5 gives 0.
    return truncatedInRange<std::uint32_t>(value->get<double>(), 0.0, 4294967295.0);
}

}  // namespace

CustomPresetDef presetFromJson(const Json& element) {
    if (!element.is_object()) throw std::runtime_error(std::string("a preset is a ") + element.type_name());
    CustomPresetDef preset;
    preset.id = stringOr(element, "id", "");
    preset.name = stringOr(element, "name", "");
    preset.date = stringOr(element, "date", "");
    preset.styleId = stringOr(element, "styleId", "lumineux");
    // These integers are held only to the 32-bit range: a chaos of 500 stays 500 here, while
    // presetFromLegacyJson brings it down to 100.
    preset.chaos = integerOr<std::int32_t>(element, "chaos", 50);
    preset.brightness = integerOr<std::int32_t>(element, "brightness", 0);
    preset.stretchIntensity = integerOr<std::int32_t>(element, "stretchIntensity", 20);
    preset.targetDuration = numberOr(element, "targetDuration", 3.0);
    preset.qorSeed = seed32Or(element, "qorSeed");
    preset.legacySeed56 = seed64Or(element, "legacySeed56");
    preset.icon = stringOr(element, "icon", "");
    preset.description = stringOr(element, "description", "");
    preset.chainJSON = stringOr(element, "chainJSON", "");
    return preset;
}

Json presetToJson(const CustomPresetDef& preset) {
    Json element = Json::object();
    element["id"] = preset.id;
    element["name"] = preset.name;
    element["date"] = preset.date;
    element["styleId"] = preset.styleId;
    element["chaos"] = preset.chaos;
    element["brightness"] = preset.brightness;
    element["stretchIntensity"] = preset.stretchIntensity;
    // A non-finite duration would be written as null and make the preset unreadable.
    element["targetDuration"] = std::isfinite(preset.targetDuration) ? preset.targetDuration : 3.0;
    element["qorSeed"] = static_cast<std::uint64_t>(preset.qorSeed);
    // The cast keeps the bit pattern of a negative value, which seed64Or turns back into the same
    // number.
    element["legacySeed56"] = static_cast<std::uint64_t>(preset.legacySeed56);
    // Empty texts are left out; presetFromJson gives a missing key an empty string, so the preset
    // reads back the same.
    if (!preset.icon.empty()) element["icon"] = preset.icon;
    if (!preset.description.empty()) element["description"] = preset.description;
    if (!preset.chainJSON.empty()) element["chainJSON"] = preset.chainJSON;
    return element;
}

std::optional<CustomPresetDef> presetFromLegacyJson(const Json& element, const std::set<std::string>& knownStyleIds) {
    if (!element.is_object()) throw std::runtime_error(std::string("a legacy preset is a ") + element.type_name());
    // A missing mode counts as "ambient" and is taken. This test comes before the other keys are
    // read, so a wrong type elsewhere in a "qor" element does not throw.
    if (stringOr(element, "mode", "ambient") == "qor") return std::nullopt;
    CustomPresetDef preset;
    preset.name = stringOr(element, "name", "");
    if (preset.name.empty()) return std::nullopt;

    const std::string base = stringOr(element, "basePreset", "lumineux");
    // A style that is not in knownStyleIds falls back to "lumineux" and the preset is still taken.
    preset.styleId = knownStyleIds.count(base) != 0 ? base : "lumineux";
    preset.date = stringOr(element, "createdAt", "");
    if (preset.date.empty()) preset.date = utcDateNow();
    // Read as a double and limited before truncation, so fractions and huge numbers are both
    // accepted.
    preset.chaos = truncatedInRange<std::int32_t>(numberOr(element, "chaos", 50), 0, 100);
    preset.brightness = truncatedInRange<std::int32_t>(numberOr(element, "brightness", 0), -100, 100);
    preset.stretchIntensity = truncatedInRange<std::int32_t>(numberOr(element, "stretchIntensity", 20), 1, 100);
    // Limited but not truncated: 2.75 stays, 0.1 becomes 0.5 and 45 becomes 30.
    preset.targetDuration = std::clamp(numberOr(element, "targetDuration", 3.0), 0.5, 30.0);
    preset.legacySeed56 = seed64Or(element, "seed");
    // Takes bits 24 to 55 of the seed: 0x12345678ABCDEF gives 0x12345678. A missing or zero seed
    // leaves qorSeed at its default.
    if (preset.legacySeed56 != 0)
        preset.qorSeed = static_cast<std::uint32_t>((static_cast<std::uint64_t>(preset.legacySeed56) >> 24) & 0xFFFFFFFFu);
    preset.id = stringOr(element, "id", "");
    return preset;
}

}  // namespace nimbral
