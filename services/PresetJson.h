// Reading preset elements of the presets file and of the earlier version's file, key by key.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "services/CustomPreset.h"

namespace nimbral {

// An element of custom-presets-native.json; a missing key takes its default. Throws
// std::runtime_error for an element that is not an object or a key of the wrong JSON type.
CustomPresetDef presetFromJson(const nlohmann::json& element);
nlohmann::json presetToJson(const CustomPresetDef& preset);

// An element of the earlier version's file, clamped to the ranges this version accepts. The id
// is copied as found (the caller gives missing or duplicate ids fresh ones). Nothing for an
// element that is not taken ("qor" mode, no name); throws std::runtime_error on a wrong type.
std::optional<CustomPresetDef> presetFromLegacyJson(const nlohmann::json& element,
                                                    const std::set<std::string>& knownStyleIds);

}  // namespace nimbral
