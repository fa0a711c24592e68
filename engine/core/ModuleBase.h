// The stateless effect-module interface and what one chain step hands to a module.
#pragma once

#include <functional>
#include <random>
#include <string>
#include <unordered_map>

#include "SampleBuffer.h"

namespace nimbral {

// A parameter value of exactly this counts as unset.
inline constexpr float kUnsetParam = -999999.0f;

using ParamMap = std::unordered_map<std::string, float>;

// What a module reads besides its input; one fresh context per chain step.
struct ModuleContext {
    float stretchFactor = 20.0f;
    float windowSizeSec = 0.35f;
    float segmentDurationSec = 10.0f;
    bool correctionMode = false;
    int chaos = 50;
    int brightness = 0;
    ParamMap params;
};

// One value a module actually ran with; "@1" keys belong to the right channel.
struct UsedParam {
    std::string moduleId;
    std::string param;
    float value = 0.0f;
};

using ModuleProgress = std::function<void(float progress, const char* message)>;

// Modules hold no data: created by id for one chain step and deleted after it.
class ModuleBase {
public:
    virtual ~ModuleBase() = default;
    // Reads input without changing it, draws randomness only from rng and returns
    // a new buffer (sampleCount 0 means "no output, keep the previous buffer").
    virtual SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context,
                                 std::mt19937& rng, ModuleProgress progress) = 0;
    virtual const char* id() const = 0;
    virtual const char* description() const = 0;
};

}  // namespace nimbral
