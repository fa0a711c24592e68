// The Dreamscape page's fixed lists: 22 styles and 20 mood presets, in display order.
#pragma once

#include <string>
#include <vector>

namespace nimbral {

struct StyleDescriptor {
    std::string id;
    std::string name;
    std::string description;
    std::vector<std::string> modules;  // chain preview and Custom conversion; empty when generated
    bool generated = false;
    std::string sliderModule;
    std::string sliderParam;
    std::string sliderLabel;
    int sliderMin = 3;
    int sliderMax = 100;
    std::string sliderUnit;
};

struct MoodPreset {
    std::string id;
    std::string name;
    std::string description;
    std::string styleId;
    int chaos = 0;
    int brightness = 0;
    int stretch = 0;
    float durationMinutes = 0.0f;
};

const std::vector<StyleDescriptor>& styleCatalog();
const std::vector<MoodPreset>& moodPresetCatalog();

// Exact, case-sensitive match in catalog order; null when no style has that id.
const StyleDescriptor* findStyle(const std::string& id);

}  // namespace nimbral
