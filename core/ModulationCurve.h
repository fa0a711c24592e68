// Slow 0..1 control curves (sine, triangle, smooth noise, decay), one value per sample.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ModuleBase.h"

namespace nimbral {

enum class ModulationShape : int { Sine = 0, Triangle = 1, SmoothNoise = 2, Decay = 3 };

// A pure function of its arguments: smooth noise uses its own generator seeded
// from seed (0 means 42), never the caller's. Long curves poll cancel as they go.
std::vector<float> generateModulationCurve(int sampleCount, int sampleRate, float rateHz, int shape, float phase,
                                           std::uint32_t seed, const CancelCheck& cancel = {});

// Values from .. from + count - 1 of the sine curve (shape 0) of generateModulationCurve, for
// callers that walk a long signal a block at a time.
void fillSineCurve(float* out, int from, int count, int sampleRate, float rateHz, float phase);

namespace detail {
class SmoothedNoise;
}

// The values of generateModulationCurve read front to back a block at a time, for callers that
// walk a long signal and should not hold its whole curve. Smooth noise walks its generator
// twice (the first time for the range it is normalised by); the other shapes are worked out
// per position.
class ModulationCurveReader {
public:
    ModulationCurveReader(int sampleCount, int sampleRate, float rateHz, int shape, float phase, std::uint32_t seed,
                          const CancelCheck& cancel = {});
    ~ModulationCurveReader();
    ModulationCurveReader(const ModulationCurveReader&) = delete;
    ModulationCurveReader& operator=(const ModulationCurveReader&) = delete;

    // Writes the next count values (no more than are left).
    void read(float* out, int count);

    // Every shape but smooth noise is a function of the position alone: its values can be read
    // anywhere, from several threads at once.
    bool readsAnywhere() const { return shape_ != 2; }
    // Values from .. from + count - 1 of a curve that reads anywhere.
    void readAt(float* out, int from, int count) const;

private:
    int sampleCount_;
    int sampleRate_;
    float rateHz_;
    int shape_;
    float phase_;
    int next_ = 0;
    std::unique_ptr<detail::SmoothedNoise> noise_;
    float low_ = 0.0f;
    float range_ = 0.0f;
};

}  // namespace nimbral
