// One module instance of a Custom chain: the value type the chain model and both text forms share.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace nimbral {

// A parameter key followed by this holds the right-channel (channel 1) value.
inline constexpr const char* kRightChannelSuffix = "@1";

struct ChainEntry {
    int instanceId = 0;
    std::string moduleId;
    std::unordered_map<std::string, float> params;
    bool expanded = false;  // card state only; never stored
    bool bypassed = false;
    float stereoSpread = 0.0f;
};

using Chain = std::vector<ChainEntry>;

}  // namespace nimbral
