// One saved custom preset: Dreamscape values, or a whole Custom chain (kept as its JSON text) with its seed.
#pragma once

#include <cstdint>
#include <string>

namespace nimbral {

struct CustomPresetDef {
    std::string id;                  // v4 UUID text
    std::string name;
    std::string date;                // UTC, "%Y-%m-%dT%H:%M:%SZ"
    std::string styleId = "lumineux";  // "custom" for a preset holding a Custom chain
    std::int32_t chaos = 50;
    std::int32_t brightness = 0;
    std::int32_t stretchIntensity = 20;
    double targetDuration = 3.0;     // minutes
    std::uint32_t qorSeed = 0;
    std::int64_t legacySeed56 = 0;   // packed seed of a migrated preset, else 0
    std::string icon;
    std::string description;
    std::string chainJSON;           // stored verbatim, never parsed here

    bool operator==(const CustomPresetDef&) const = default;
};

}  // namespace nimbral
