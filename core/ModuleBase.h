// The stateless effect-module interface and what one chain step hands to a module.
#pragma once

#include <cstdint>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "SampleBuffer.h"

namespace nimbral {

// A parameter value of exactly this counts as unset.
inline constexpr float kUnsetParam = -999999.0f;

using ParamMap = std::unordered_map<std::string, float>;

// Thrown by CancelCheck::poll inside a module whose render was cancelled; the chain
// runner catches it and ends the render. It never leaves the engine.
struct StepCancelled {};

// What a long module polls between blocks so that a cancel request stops it within a
// fraction of a second. An empty check (modules run outside a render) never stops.
class CancelCheck {
public:
    CancelCheck() = default;
    explicit CancelCheck(std::function<bool()> requested) : requested_(std::move(requested)) {}

    void poll() const {
        if (requested_ && requested_()) throw StepCancelled{};
    }
    // For per-sample loops: polls on every kPollInterval-th index only.
    void pollAt(std::int64_t index) const {
        if ((index & (kPollInterval - 1)) == 0) poll();
    }
    // For work done a stretch at a time: the polls a per-sample loop over from .. from + count - 1
    // would make, all at once.
    void pollAcross(std::int64_t from, std::int64_t count) const {
        for (std::int64_t i = (from + kPollInterval - 1) / kPollInterval * kPollInterval; i < from + count;
             i += kPollInterval)
            poll();
    }
    static constexpr std::int64_t kPollInterval = 32768;

private:
    std::function<bool()> requested_;
};

// What a module reads besides its input; one fresh context per chain step.
struct ModuleContext {
    float stretchFactor = 20.0f;
    float windowSizeSec = 0.35f;
    float segmentDurationSec = 10.0f;
    bool correctionMode = false;
    int chaos = 50;
    int brightness = 0;
    ParamMap params;
    CancelCheck cancel;
    // The most samples of this step's result that the chain keeps (it cuts anything longer, with
    // a fade); -1 when it keeps them all. A module whose output length a parameter sets need not
    // make what would be cut (see keptOutputLength).
    std::int64_t keptLength = -1;
    // How many samples of this step's result open the finished render, where no later step moves
    // them in time: the render's length; -1 without a target.
    std::int64_t heardLength = -1;
    // Keys whose values the chain drew for this step from a spread (a style's or a preset's), as
    // against values a person set or a chain code carries, which a module uses where they point.
    std::set<std::string> drawnParams;
    // Every channel of the recording as loaded, while this step's input is still that recording
    // (no earlier step changed it), each recordingCount samples long; empty otherwise. A module
    // that picks a part of its input judges it here, so that every channel picks the same part.
    std::vector<const float*> recording;
    int recordingCount = 0;
};

// How much of an output of naturalLength samples a module makes: all of it, or, when the chain
// keeps less, one sample past what it keeps, so that the chain still cuts and fades the end as it
// would the whole output. The samples made are those of the whole output.
inline std::int64_t keptOutputLength(const ModuleContext& context, std::int64_t naturalLength) {
    if (context.keptLength < 0 || naturalLength <= context.keptLength) return naturalLength;
    return context.keptLength + 1;
}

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
