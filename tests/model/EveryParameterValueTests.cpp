// Every module with every parameter alone at the catalogue's minimum and maximum, at 0, -1, +-1e30 and a
// denormal of either sign (a chain code carries any finite float), called directly as a render thread
// calls it (denormals flushed to zero) on a short source: the result is finite, holds samples, is as long
// as the value makes it, and sounds different from the source unless the value is one at which the module
// leaves the sound as it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/FloatMode.h"
#include "core/ModuleBase.h"
#include "model/ModuleCatalog.h"
#include "modules/ModuleRegistry.h"

namespace nimbral {
namespace {

constexpr int kRate = 48000;
constexpr float kSourceSeconds = 0.25f;

// The render thread's float mode (denormals flushed and read as zero) for the length of a scope.
class RenderThreadFloatMode {
public:
    RenderThreadFloatMode() : saved_(floatMode()) { enableFlushDenormals(); }
    ~RenderThreadFloatMode() { setFloatMode(saved_); }
    RenderThreadFloatMode(const RenderThreadFloatMode&) = delete;
    RenderThreadFloatMode& operator=(const RenderThreadFloatMode&) = delete;

private:
    unsigned saved_;
};

// A tone over soft noise: both ends of the spectrum for the filters, a level for the dynamics.
const std::vector<float>& source() {
    static const std::vector<float> x = [] {
        const int n = static_cast<int>(kSourceSeconds * kRate);
        std::vector<float> s(static_cast<std::size_t>(n));
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
        for (int i = 0; i < n; ++i)
            s[static_cast<std::size_t>(i)] =
                0.4f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * i / kRate)) + noise(rng);
        return s;
    }();
    return x;
}

struct Result {
    std::vector<float> samples;
    ParamMap used;  // the context's map after the call: the values in effect
};

// Values fixed besides the one under test, where a drawn one would make the test slow (a freeze drawn at
// minutes long) or leave nothing for the value to act on.
ParamMap fixedBeside(const std::string& id) {
    if (id == "spectral_freeze") return {{"freeze_duration", 2.0f}};
    // Event rates high enough for a few of each kind within the short source.
    if (id == "glitch") return {{"stutter_rate", 8.0f}, {"micro_silence_rate", 8.0f}, {"reverse_rate", 8.0f}};
    return {};
}

Result runAlone(const std::string& id, const std::string& key, float value) {
    const auto module = createModule(id);
    EXPECT_NE(module, nullptr) << id;
    if (!module) return {};
    ModuleContext context;
    context.params = fixedBeside(id);
    context.params[key] = value;
    // The chain runner hands paulstretch its structural settings in the context.
    if (id == "paulstretch") {
        if (key == "stretch_factor") context.stretchFactor = value;
        if (key == "window_size_sec") context.windowSizeSec = value;
    }
    std::mt19937 rng(11);
    const auto& x = source();
    SampleBuffer out = module->process(x.data(), static_cast<int>(x.size()), kRate, context, rng, nullptr);
    Result r;
    if (out.sampleCount > 0) r.samples.assign(out.data, out.data + out.sampleCount);
    r.used = context.params;
    freeSampleBuffer(out);
    return r;
}

float used(const Result& r, const char* key) {
    const auto it = r.used.find(key);
    return it == r.used.end() ? std::nanf("") : it->second;
}

// The shortest and longest result the value may give; equal bounds name the exact length.
struct Length {
    std::int64_t least, most;
};

Length expectedLength(const std::string& id, const Result& r) {
    const std::int64_t n = static_cast<std::int64_t>(source().size());
    if (id == "spectral_freeze") {
        // Its own duration, at most 600 s; one giving no sample is held at the shortest, 2 s.
        const float seconds = std::min(used(r, "freeze_duration"), 600.0f);
        const auto length = static_cast<std::int64_t>(static_cast<float>(kRate) * seconds);
        return {length, length};
    }
    if (id == "delay") {
        // Room for the echoes after the input: u echoes t0 apart, the spacing within 0 to 10 s and the
        // feedback below 0.999.
        const float spacing = std::clamp(used(r, "delay_time"), 0.0f, 10.0f);
        const float feedback = std::min(used(r, "feedback"), std::nextafter(0.999f, 0.0f));
        const std::int64_t t0 = std::max<std::int64_t>(1, static_cast<std::int64_t>(kRate * spacing));
        const std::int64_t echoes =
            feedback <= 0.01f
                ? 1
                : std::clamp<std::int64_t>(static_cast<std::int64_t>(
                                               1.0f - std::trunc(4.6051702f / std::log(feedback + 0.001f))),
                                           1, 20);
        return {echoes * t0 + n, echoes * t0 + n};
    }
    if (id == "stretch") {
        // H x (frames - 1) + 2048 for the factor in effect, less a silent tail of under a frame.
        float factor = used(r, "factor");
        const float seconds = static_cast<float>(n) / kRate;
        if (seconds * factor > 1800.0f && 1800.0f / seconds >= 1.5f) factor = 1800.0f / seconds;
        const std::int64_t hop = std::max(1, static_cast<int>(factor * 512));
        const std::int64_t frames = (n - 1537) / 512 + 1;
        const std::int64_t length = std::min<std::int64_t>(std::int64_t{kRate} * 1800, hop * (frames - 1) + 2048);
        return {length - 2048, length};
    }
    if (id == "stutter") {
        // The input, with or without repeated slices, at most 30 minutes; none without a chance to stutter.
        if (!(used(r, "probability") > 0.0f)) return {n, n};
        return {n, std::int64_t{kRate} * 1800};
    }
    if (id == "paulstretch") return {n, std::int64_t{kRate} * 1800};  // stretched, at most 30 minutes
    return {n, n};
}

// The values at which a module leaves the sound as it was, the others drawn as this test's seed draws
// them: a share, depth or gain of 0 (or, where the module holds it within 0 and 1, below 0), a shift the
// module keeps the input for (one that would shrink the whole input to nothing), stages that act only
// above a least amount, slices too short to stutter, a fade curve of 0 (every gain 1), nothing reversed.
struct Unchanged {
    const char* module;
    const char* key;
    std::vector<float> values;
};

const std::vector<Unchanged>& unchangedAt() {
    static const std::vector<Unchanged> table = {
        // The wet movement drawn for this seed holds the share within 0 and 1.
        {"reverb", "wet", {-1e30f, -1.0f, 0.0f}},
        {"shimmer_reverb", "wet", {0.0f}},
        {"chorus", "wet", {0.0f}},
        // Voices read without delay are the dry signal; a negative depth's delays are held at 0.
        {"chorus", "depth", {-1e30f, -1.0f, 0.0f}},
        {"phaser", "wet", {0.0f}},
        {"spectral_blur", "wet", {0.0f}},
        {"spectral_morph", "wet", {0.0f}},
        {"spectral_gate", "wet", {0.0f}},
        {"spectral_crosssynth", "wet", {0.0f}},
        {"tremolo", "depth", {0.0f}},
        {"polyrhythm_tremolo", "depth", {0.0f}},
        // Every stage acts only above an intensity of 0.01.
        {"micro_drift", "intensity", {-1e30f, -1.0f, 0.0f}},
        {"ring_mod", "wet", {0.0f}},
        {"pitch", "semitones", {0.0f, 1e30f}},
        {"harmonic_shift", "octave_shift", {1e30f}},
        {"harmonic_shift", "interval_index", {1e30f}},
        {"frequency_shifter", "wet", {0.0f}},
        {"chord_layer", "voice_gain", {0.0f}},
        {"resonator", "mix", {0.0f}},
        {"formant", "wet", {0.0f}},
        {"tape_saturation", "wet", {0.0f}},
        {"bitcrush", "wet", {0.0f}},
        // Slices are at least 10 samples, and those of 10 are never stuttered; nor is any without a chance.
        {"stutter", "slice_ms", {-1e30f, -1.0f, 0.0f}},
        {"stutter", "probability", {-1e30f, -1.0f, 0.0f}},
        {"glitch", "wet", {0.0f}},
        // A curve of 0 raises every position to the power 0; below 0 it is held there.
        {"fade", "curve", {-1e30f, -1.0f, 0.0f}},
        {"reverse", "partial", {-1e30f, -1.0f, 0.0f}},
    };
    return table;
}

// Compared by their bits: with denormals read as zero, a denormal would equal 0.
bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// A value as the trace shows it; a denormal by name (printing it would read it as zero).
std::string valueText(float v) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
    if ((bits & 0x7f800000u) == 0 && (bits & 0x007fffffu) != 0) return (bits >> 31) != 0 ? "-denormal" : "denormal";
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

// A listed 0 stands for denormals of either sign too: a render thread reads them as 0.
bool leavesSoundAsItIs(const std::string& id, const std::string& key, float value) {
    const bool zero = (std::bit_cast<std::uint32_t>(value) & 0x7f800000u) == 0;
    for (const Unchanged& u : unchangedAt())
        if (id == u.module && key == u.key)
            return std::any_of(u.values.begin(), u.values.end(),
                               [&](float v) { return sameBits(v, value) || (zero && v == 0.0f); });
    return false;
}

// Whether the result sounds as the source does: the same length, and no sample further from the
// source's than rounding takes it.
bool soundsAsTheSource(const std::vector<float>& y) {
    const auto& x = source();
    if (y.size() != x.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::fabs(y[i] - x[i]) > 1e-5f) return false;
    return true;
}

struct Param {
    std::string key;
    float min, max;
};

// The catalogue's parameters of a module; "stretch", the engine's own, with the range it draws from.
std::vector<Param> paramsOf(const std::string& id) {
    if (id == "stretch") return {{"factor", 1.5f, 8.0f}};
    std::vector<Param> params;
    for (const auto& p : findModuleDescriptor(id)->params) params.push_back({p.key, p.min, p.max});
    return params;
}

std::vector<std::string> moduleIds() {
    std::vector<std::string> ids;
    for (const auto& d : moduleCatalog()) ids.push_back(d.id);
    ids.push_back("stretch");
    return ids;
}

class EveryParameterValue : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryParameterValue, GivesAFiniteResultOfItsLengthThatChangesTheSound) {
    const RenderThreadFloatMode renderThread;
    const std::string& id = GetParam();
    for (const Param& p : paramsOf(id)) {
        std::vector<float> values;
        for (float v : {p.min, p.max, 0.0f, -1.0f, 1e30f, -1e30f, 1e-40f, -1e-40f})
            if (std::none_of(values.begin(), values.end(), [v](float w) { return sameBits(v, w); }))
                values.push_back(v);
        for (float v : values) {
            SCOPED_TRACE(id + "." + p.key + " = " + valueText(v));
            const Result r = runAlone(id, p.key, v);
            ASSERT_FALSE(r.samples.empty());
            const auto nonFinite =
                std::count_if(r.samples.begin(), r.samples.end(), [](float s) { return !std::isfinite(s); });
            EXPECT_EQ(nonFinite, 0);
            const Length length = expectedLength(id, r);
            EXPECT_GE(static_cast<std::int64_t>(r.samples.size()), length.least);
            EXPECT_LE(static_cast<std::int64_t>(r.samples.size()), length.most);
            const bool unchanged = soundsAsTheSource(r.samples);
            EXPECT_EQ(unchanged, leavesSoundAsItIs(id, p.key, v))
                << (unchanged ? "the sound is left as it was" : "the sound changed");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllModules, EveryParameterValue, ::testing::ValuesIn(moduleIds()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace nimbral
