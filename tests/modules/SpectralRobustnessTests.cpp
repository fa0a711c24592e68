// Every spectral module against unchecked parameter values and degenerate inputs: no crash, no hang,
// no NaN or Inf, the promised length, and a progress report from 0 to 1 under the module's id.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "modules/spectral/FrequencyShifterModule.h"
#include "modules/spectral/SpectralBlurModule.h"
#include "modules/spectral/SpectralCrosssynthModule.h"
#include "modules/spectral/SpectralFreezeModule.h"
#include "modules/spectral/SpectralGateModule.h"
#include "modules/spectral/SpectralMorphModule.h"
#include "tests/modules/SpectralTestSupport.h"
#include "tests/support/TestSignals.h"

namespace nimbral::spectral_test {
namespace {

using namespace nimbral::test;

// Sweeps six spectral modules through odd parameter values and odd inputs. One table pairs a
// factory with the keys to sweep, and every test walks it and builds one module per entry. That
// instance serves all the renders of its entry, so state left over from one call can show in the
// next. Two tests render through renderModule and pass the result to expectSound, which works out
// the due length from the parameter map as the call left it. The progress test calls process
// directly, because renderModule passes no callback.
struct ParamLimits {
    const char* key;
    float catalogMin;
    float catalogMax;
};

// The factory is a plain function pointer, so each test gets a fresh module and the table itself
// holds none. A key missing from params is not swept.
struct ModuleCase {
    std::unique_ptr<ModuleBase> (*make)();
    std::vector<ParamLimits> params;
};

// Returning the base pointer gives every instantiation the same signature, which is what lets them
// share one table column.
template <typename M>
std::unique_ptr<ModuleBase> makeModule() { return std::make_unique<M>(); }

// Built on the first call and then shared by reference. The limits are only values to try: nothing
// here checks that a module keeps a parameter within them.
const std::vector<ModuleCase>& spectralModules() {
    static const std::vector<ModuleCase> cases = {
        {makeModule<SpectralFreezeModule>,
         {{"freeze_position", 0.05f, 0.95f}, {"freeze_duration", 2.0f, 600.0f}, {"capture_width", 2.0f, 20.0f},
          {"spectral_tilt", 0.0f, 1.0f}, {"magnitude_drift", 0.05f, 0.6f}, {"drift_speed", 0.0f, 1.0f},
          {"organic", 0.0f, 1.0f}, {"breathe_depth", 0.0f, 1.0f}, {"spectral_smoothing", 0.0f, 0.1f},
          {"phase_smoothing", 0.0f, 1.0f}, {"spectral_floor", 0.0f, 0.3f}, {"phase_seed", 0.0f, 999999.0f}}},
        {makeModule<SpectralBlurModule>,
         {{"blur_amount", 0.3f, 8.0f}, {"time_blur", 0.2f, 5.0f}, {"wet", 0.2f, 0.9f}}},
        {makeModule<SpectralMorphModule>,
         {{"capture_pos_a", 0.0f, 0.3f}, {"capture_pos_b", 0.6f, 1.0f}, {"morph_curve", 0.5f, 2.0f},
          {"smoothness", 0.6f, 0.95f}, {"window_size", 0.15f, 0.4f}, {"wet", 0.3f, 0.7f}}},
        {makeModule<SpectralGateModule>,
         {{"threshold_db", -60.0f, -20.0f}, {"attack_ms", 1.0f, 50.0f}, {"release_ms", 50.0f, 500.0f},
          {"frequency_smoothing", 0.0f, 5.0f}, {"knee_db", 3.0f, 12.0f}, {"inverse", 0.0f, 1.0f},
          {"wet", 0.5f, 1.0f}}},
        {makeModule<SpectralCrosssynthModule>,
         {{"carrier_position", 0.1f, 0.4f}, {"modulator_position", 0.5f, 0.9f}, {"carrier_duration", 1.0f, 3.0f},
          {"modulator_duration", 0.5f, 2.0f}, {"blend", 0.3f, 0.7f}, {"spectral_smoothing", 0.0f, 0.1f},
          {"morph_speed", 0.3f, 2.0f}, {"morph_depth", 0.4f, 0.9f}, {"wet", 0.3f, 0.9f}}},
        {makeModule<FrequencyShifterModule>,
         {{"shift_hz", -50.0f, 50.0f}, {"wet", 0.3f, 0.8f}, {"feedback", 0.0f, 0.5f}}},
    };
    return cases;
}

// Low rate: ten minutes of frozen output stay cheap, and 4 s of input still hold whole frames.
constexpr int kRate = 2000;

// Compares as std::string because comparing the id with the literal directly could compare
// addresses instead of text.
bool isFreeze(const ModuleBase& m) { return std::string(m.id()) == "spectral_freeze"; }

// What the module promises: freeze the length of its duration in effect, the others their input's.
std::size_t expectedLength(const ModuleBase& m, const Rendered& r, std::size_t inputLength) {
    // Comes before the freeze rule: with no input even a freeze must give nothing, whatever its
    // duration says.
    if (inputLength == 0) return 0;
    if (!isFreeze(m)) return inputLength;
    // Uses the duration found in the map after the call, so the module must leave the value it
    // used there; at() throws if the key is missing. A duration of 2 s gives 2000 * 2 = 4000
    // samples, and the 600 s ceiling gives 1,200,000.
    const float duration = std::min(r.params.at("freeze_duration"), 600.0f);
    return static_cast<std::size_t>(static_cast<float>(kRate) * duration);
}

void expectSound(const ModuleBase& m, const Rendered& r, std::size_t inputLength, const std::string& what) {
    EXPECT_EQ(r.samples.size(), expectedLength(m, r, inputLength)) << m.id() << " " << what;
    // Needed beside the peak check: maxAbs skips NaN, since std::max keeps its first argument when
    // the comparison is false, so a buffer full of NaN would measure 0 and pass.
    EXPECT_TRUE(allFinite(r.samples)) << m.id() << " " << what;
    EXPECT_LE(maxAbs(r.samples), 1.0f) << m.id() << " " << what;
    // A NaN or infinity passed in must have been replaced in the map itself, not just ignored
    // while rendering.
    for (const auto& [key, value] : r.params) EXPECT_TRUE(std::isfinite(value)) << m.id() << " " << what << " " << key;
}

// One parameter at a time goes out of range while the rest stay absent from the map, so a failure
// points at a single key and value.
TEST(SpectralRobustness, EveryParameterValueAChainCanCarry) {
    const auto input = whiteNoise(4.0f, kRate, 0.5f, 3);
    const float inf = std::numeric_limits<float>::infinity();
    for (const ModuleCase& mc : spectralModules()) {
        auto module = mc.make();
        for (const ParamLimits& p : mc.params) {
            // The catalog ends come first, then finite values that mostly lie far outside them,
            // then NaN, both infinities and the marker for an unset parameter.
            for (float value : {p.catalogMin, p.catalogMax, 0.0f, -1.0f, -1.0e9f, 1.0e9f,
                                std::numeric_limits<float>::max(), std::numeric_limits<float>::quiet_NaN(), inf,
                                -inf, kUnsetParam}) {
                ParamMap params = {{p.key, value}};
                // Keep the freeze short unless its duration is the value under test.
                if (isFreeze(*module) && std::string(p.key) != "freeze_duration") params["freeze_duration"] = 1.0f;
                // The fixed seed gives each render the same random sequence, so a failure can be
                // repeated.
                const Rendered r = renderModule(*module, input, kRate, params, 17);
                expectSound(*module, r, input.size(), std::string(p.key) + "=" + std::to_string(value));
            }
        }
    }
}

TEST(SpectralRobustness, SilentOneSampleAndEmptyInputs) {
    for (const ModuleCase& mc : spectralModules()) {
        auto module = mc.make();
        // Only freeze needs a setting, to keep its output at 2000 samples; the other modules get
        // an empty map.
        const ParamMap params = isFreeze(*module) ? ParamMap{{"freeze_duration", 1.0f}} : ParamMap{};
        // The single sample still has to come back as one sample, although it cannot fill an
        // analysis frame; the empty vector reaches the module as a null pointer with count 0.
        for (const auto& [what, input] : {std::pair{"silent", silence(4.0f, kRate)},
                                          std::pair{"one sample", std::vector<float>{0.7f}},
                                          std::pair{"empty", std::vector<float>{}}}) {
            const Rendered r = renderModule(*module, input, kRate, params, 5);
            expectSound(*module, r, input.size(), what);
            EXPECT_EQ(r.sampleRate, kRate) << module->id() << " " << what;
        }
        // Rendered again after the one-sample and empty calls, so sound held over inside the
        // module would be heard here.
        const Rendered quiet = renderModule(*module, silence(4.0f, kRate), kRate, params, 5);
        if (!isFreeze(*module)) {
            // Compared with exactly zero, so even a tiny noise floor fails. Freeze is left out and
            // only has to meet the general checks above.
            EXPECT_EQ(maxAbs(quiet.samples), 0.0f) << module->id() << " stays silent";
        }
    }
}

TEST(SpectralRobustness, ProgressRunsFromZeroToOneUnderTheModuleId) {
    const auto input = whiteNoise(4.0f, kRate, 0.5f, 3);
    for (const ModuleCase& mc : spectralModules()) {
        auto module = mc.make();
        ModuleContext context;
        if (isFreeze(*module)) context.params["freeze_duration"] = 2.0f;
        std::mt19937 rng(1);
        std::vector<float> reported;
        bool textMatches = true;
        SampleBuffer out = module->process(input.data(), static_cast<int>(input.size()), kRate, context, rng,
                                           [&](float fraction, const char* text) {
                                               reported.push_back(fraction);
                                               // The &= makes a mismatch stick: one wrong text
                                               // fails the test even if later reports are right.
                                               textMatches &= std::string(text) == module->id();
                                           });
        // The caller owns the returned buffer. It is freed before the assertions because a failing
        // ASSERT leaves the test at once.
        freeSampleBuffer(out);
        // Must be an ASSERT: front() and back() on an empty vector are undefined.
        ASSERT_GE(reported.size(), 2u) << module->id();
        EXPECT_EQ(reported.front(), 0.0f) << module->id();
        EXPECT_EQ(reported.back(), 1.0f) << module->id();
        // Repeated fractions are allowed, steps backwards are not. With the ends at 0 and 1,
        // sorted order also keeps every report between them.
        EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end())) << module->id();
        EXPECT_TRUE(textMatches) << module->id();
    }
}

}  // namespace
}  // namespace nimbral::spectral_test
