// Self-test runner, its pinned module settings and its per-module judgement rules.
#include "engine/ModuleSelfTest.h"

#include <cmath>
#include <cstdarg>
#include <exception>
#include <random>
#include <unordered_map>

#include "core/BufferOps.h"
#include "engine/ModuleSelfTestMeasures.h"
#include "engine/RenderEngineState.h"
#include "modules/ModuleRegistry.h"

namespace nimbral {
namespace {

// Runs modules one by one over a single synthetic signal and judges from simple measurements
// whether each did audible work of its kind. The runner builds the signal once, then for each id
// makes the module, fetches its settings, processes the signal, judges the result and logs a line.
// Settings and judgement are tied together through the id: several pass limits hold only for the
// parameter values pinned here, so change the two together. A module that fails or throws is
// counted and the run goes on, and the counts become the return value.
constexpr const char* kRule = "[Nimbral:Test] ========================================\n";

// Formats printf-style into a fixed 256-byte buffer. vsnprintf cuts longer text at 255 characters
// instead of overrunning, so a long detail loses its end. The arguments must match the format, as
// with printf.
std::string formatText(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

bool isOneOf(const std::string& id, std::initializer_list<const char*> ids) {
    for (const char* candidate : ids)
        if (id == candidate) return true;
    return false;
}

// The figures the rules compare, taken the same way from input and output so that their ratios
// mean something.
struct Measures {
    float peak = 0.0f;
    float rms = 0.0f;
    SpectralBalance balance;
    float blockVariance = 0.0f;
};

Measures measure(const float* samples, int count, int sampleRate) {
    Measures m;
    m.peak = computePeak(samples, count);
    m.rms = computeRms(samples, count);
    m.balance = measureSpectralBalance(samples, count, sampleRate);
    // The block is a tenth of a second (4410 samples at 44100 Hz), short enough to follow level
    // swings of a few hertz, such as the tremolo's pinned rate of 4.
    m.blockVariance = blockRmsVariance(samples, count, sampleRate / 10);
    return m;
}

}  // namespace

ModuleContext selfTestContext(const std::string& id) {
    // Built once, on the first call, and only read afterwards. The stretch factors (2.0 and 1.5)
    // and the freeze duration (5 s) are repeated as numbers in judgeModuleOutput, and its bitcrush
    // text names the 3 bits set here.
    static const std::unordered_map<std::string, ParamMap> settings = {
        {"paulstretch", {{"stretch_factor", 2.0f}}},
        {"stretch", {{"factor", 1.5f}}},
        {"spectral_freeze", {{"freeze_duration", 5.0f}}},
        {"lowpass", {{"cutoff", 800.0f}, {"order", 4.0f}}},
        {"highpass", {{"cutoff", 2000.0f}, {"order", 4.0f}}},
        {"tremolo", {{"rate", 4.0f}, {"depth", 0.8f}}},
        {"breathing", {{"depth", 0.6f}, {"breath_rate", 0.5f}}},
        {"reverse", {{"partial", 1.0f}}},
        {"fade", {{"fade_in", 2.0f}, {"fade_out", 2.0f}, {"curve", 1.5f}}},
        {"bitcrush", {{"bits", 3.0f}, {"wet", 1.0f}, {"sample_hold", 4.0f}, {"analog_filter", 0.0f}, {"dither", 0.0f}}},
        {"reverb", {{"room_size", 0.9f}, {"wet", 0.7f}}},
        {"delay", {{"delay_time", 0.5f}, {"feedback", 0.4f}, {"wet", 0.5f}}},
        {"chorus", {{"depth", 0.02f}, {"wet", 0.7f}}},
        {"ring_mod", {{"frequency", 200.0f}, {"depth", 0.8f}, {"wet", 0.8f}}},
        {"tape_saturation", {{"drive", 0.6f}, {"wet", 0.8f}}},
        {"spectral_blur", {{"blur_amount", 8.0f}, {"time_blur", 5.0f}, {"wet", 0.9f}}},
        {"compressor",
         {{"ratio", 20.0f}, {"threshold_db", -15.0f}, {"attack_ms", 1.0f}, {"release_ms", 10.0f},
          {"makeup_gain_db", 0.0f}, {"knee_db", 0.0f}}},
        {"normalize", {{"target_db", -0.5f}}},
        {"frequency_shifter", {{"shift_hz", 50.0f}, {"wet", 0.8f}}},
        {"shimmer_reverb", {{"shimmer_amount", 0.5f}, {"wet", 0.6f}, {"decay", 0.8f}}},
        {"phaser", {{"rate", 0.5f}, {"depth", 0.7f}, {"wet", 0.6f}}},
    };
    ModuleContext context;
    context.stretchFactor = id == "paulstretch" ? 2.0f : 20.0f;
    context.windowSizeSec = 0.35f;
    context.segmentDurationSec = 10.0f;
    // Outside correction mode paulstretch stretches only a drawn segment of a
    // 5-second input (half to most of it), so its output could never reach the
    // length rule's "about twice the input": the test stretches the whole input.
    context.correctionMode = id == "paulstretch";
    context.chaos = 50;
    context.brightness = 0;
    // An id without an entry keeps the context's own default params; the fields set above apply to
    // it all the same.
    if (const auto it = settings.find(id); it != settings.end()) context.params = it->second;
    return context;
}

// Tries the silence gate first, then the one rule that matches the id; each rule returns, so the
// order matters only for an id listed twice. Input and output may differ in length, and sampleRate
// is taken to hold for both.
SelfTestVerdict judgeModuleOutput(const std::string& id, const float* input, int n, const float* output, int len,
                                  int sampleRate) {
    const Measures in = measure(input, n, sampleRate);
    const Measures out = measure(output, len, sampleRate);
    const float corr = correlateSignals(input, output, std::min(len, n));
    const float p = out.peak;
    // Written as a negated >= so that a NaN peak, for which every comparison is false, is refused
    // here too; p < 0.001f would let it through.
    if (!(p >= 0.001f)) return {false, "SILENCE"};

    if (id == "lowpass") {
        // Compares the high band's figure after and before: 0.300 to 0.150 gives 0.5 and passes.
        // Where the input has almost nothing there (0.01 or less), the ratio is set to 1.0, which
        // fails, since no reduction can be shown.
        const float w = in.balance.high > 0.01f ? out.balance.high / in.balance.high : 1.0f;
        return {w < 0.7f, formatText("highFreq: %.3f->%.3f (%.0f%% of input)", in.balance.high, out.balance.high,
                                     w * 100.0f)};
    }
    if (id == "highpass") {
        const float w = in.balance.low > 0.01f ? out.balance.low / in.balance.low : 1.0f;
        return {w < 0.7f,
                formatText("lowFreq: %.3f->%.3f (%.0f%% of input)", in.balance.low, out.balance.low, w * 100.0f)};
    }
    if (id == "reverse") {
        // Only the shared length is compared, so neither buffer is read past its end.
        const float r = correlateReversed(input, output, std::min(len, n));
        return {r > 0.8f, formatText("reverseCorr=%.4f (>0.8 expected)", r)};
    }
    if (id == "normalize") return {p > 0.9f, formatText("peak=%.4f (>0.9 expected)", p)};
    if (isOneOf(id, {"paulstretch", "stretch"})) {
        // Must equal the factor pinned in selfTestContext, or the expected length is wrong.
        const float factor = id == "paulstretch" ? 2.0f : 1.5f;
        const float expected = static_cast<float>(n) * factor;
        const float ratio = static_cast<float>(len) / expected;
        // The lower bound is what catches a module that did not stretch: output as long as the
        // input gives a ratio of 0.5 for paulstretch and about 0.67 for stretch, both under 0.7.
        return {ratio > 0.7f && ratio < 1.5f, formatText("len=%d (expected~%.0f, ratio=%.2f)", len, expected, ratio)};
    }
    if (id == "spectral_freeze") {
        const float seconds = static_cast<float>(len) / static_cast<float>(sampleRate);
        return {seconds > 3.0f && seconds < 8.0f, formatText("duration=%.2fs (3-8s expected), corr=%.4f", seconds, corr)};
    }
    if (isOneOf(id, {"tremolo", "harmonic_tremolo", "polyrhythm_tremolo", "breathing"})) {
        const float v0 = in.blockVariance;
        const float v = out.blockVariance;
        // With a nearly steady input the ratio would divide by almost zero, so the output's
        // variance is scaled by 1000 instead.
        const float q = v0 > 1e-8f ? v / v0 : v * 1000.0f;
        // Either a relative or an absolute rise is enough. From 0.0100 to 0.0115 the ratio is only
        // 1.15, but the rise of 0.0015 passes; from 0.0020 to 0.0025 the rise is small, but the
        // ratio of 1.25 passes.
        return {q > 1.2f || v > v0 + 0.001f, formatText("blockVar: %.6f->%.6f (ratio=%.1fx)", v0, v, q)};
    }
    if (isOneOf(id, {"ring_mod", "frequency_shifter"}))
        return {corr < 0.9f, formatText("corr=%.4f (<0.9 expected), spectral shift detected", corr)};
    if (id == "bitcrush") return {corr < 0.99f, formatText("corr=%.4f (<0.99 expected for 3-bit crush)", corr)};
    if (id == "tape_saturation") return {corr < 0.99f, formatText("corr=%.4f, saturation changes spectrum", corr)};
    if (isOneOf(id, {"reverb", "shimmer_reverb"})) {
        // Crest is peak over RMS; a zero RMS gives 0 rather than a division by zero.
        const float crest0 = in.rms == 0.0f ? 0.0f : in.peak / in.rms;
        const float crest = out.rms == 0.0f ? 0.0f : out.peak / out.rms;
        // Fails only when both signs of an effect are absent: the output still follows the input
        // closely and its crest has not dropped. A correlation of 0.97 with crest falling from 4.0
        // to 3.5 therefore passes.
        return {!(corr >= 0.95f && crest >= crest0), formatText("corr=%.4f, crest: %.2f->%.2f", corr, crest0, crest)};
    }
    if (id == "delay") {
        // Judged by length alone: the echoes must run on past the end of the input.
        const bool passed = len > n;
        return {passed, formatText("len: %d->%d (tail added=%s)", n, len, passed ? "yes" : "NO")};
    }
    if (isOneOf(id, {"chorus", "phaser"})) return {corr < 0.99f, formatText("corr=%.4f (<0.99 expected)", corr)};
    if (id == "compressor")
        return {p < in.peak || corr < 0.99f,
                formatText("peak: %.4f->%.4f, corr=%.4f (compression applied)", in.peak, p, corr)};
    if (id == "spectral_blur") return {corr < 0.98f, formatText("corr=%.4f (<0.98 expected, spectral smoothing)", corr)};
    if (isOneOf(id, {"spectral_morph", "spectral_crosssynth", "spectral_gate"}))
        return {corr < 0.99f || p > 0.001f, formatText("corr=%.4f, spectral modification applied", corr)};
    if (isOneOf(id, {"stereo_width", "micro_drift", "temporal_evolution"}))
        return {p > 0.001f, formatText("corr=%.4f, peak=%.4f (subtle effect OK)", corr, p)};
    if (isOneOf(id, {"chord_layer", "resonator", "formant", "harmonic_shift"}))
        return {corr < 0.995f || p > 0.001f, formatText("corr=%.4f, harmonic processing applied", corr)};
    if (isOneOf(id, {"pitch", "pitch_drift"})) return {p > 0.001f, formatText("corr=%.4f, peak=%.4f", corr, p)};
    if (isOneOf(id, {"stutter", "glitch"}))
        return {p > 0.001f, formatText("corr=%.4f, len=%d, effect applied", corr, len)};
    if (id == "fade") {
        const float share = in.rms > 0.0f ? out.rms / in.rms * 100.0f : 0.0f;
        // Needs a drop of more than 5 percent: an input RMS of 0.2000 must come out below 0.1900.
        return {out.rms < 0.95f * in.rms,
                formatText("rms: %.4f->%.4f (%.0f%% of input, should decrease)", in.rms, out.rms, share)};
    }
    // An id with no rule above, such as a newly added module, has only to be audible. Give it a
    // rule here if its effect can be measured.
    return {p > 0.001f, formatText("corr=%.4f peak=%.4f", corr, p)};
}

// Returns 0 when all pass, also for an empty id list, otherwise minus the number of failures and
// errors. The log must be an open file, while the callback may be null.
int runModuleSelfTest(const std::vector<std::string>& ids, const ModuleMaker& make, int sampleRate,
                      ProgressCallback callback, void* user, std::FILE* log) {
    const int m = static_cast<int>(ids.size());
    std::fprintf(log, "\n%s", kRule);
    std::fprintf(log, "[Nimbral:Test] DEEP MODULE TEST \xE2\x80\x94 %d modules\n", m);

    const std::vector<float> signal = buildSelfTestSignal(sampleRate);
    const int n = static_cast<int>(signal.size());
    std::fprintf(log, "[Nimbral:Test] Synthetic input: %d samples (%.2fs) sr=%d\n", n,
                 static_cast<double>(n) / sampleRate, sampleRate);
    const Measures in = measure(signal.data(), n, sampleRate);
    std::fprintf(log,
                 "[Nimbral:Test] Input analysis: peak=%.4f rms=%.4f low=%.3f mid=%.3f high=%.3f blockVar=%.6f\n",
                 in.peak, in.rms, in.balance.low, in.balance.mid, in.balance.high, in.blockVariance);
    std::fprintf(log, "%s", kRule);

    int passes = 0, failures = 0, errors = 0;
    for (int k = 0; k < m; ++k) {
        const std::string& id = ids[static_cast<std::size_t>(k)];
        // Progress is the share already finished, so the second of four modules reports 0.25. The
        // text is a temporary that dies after this call; a callback that wants to keep it must
        // copy it.
        if (callback) callback(static_cast<float>(k) / static_cast<float>(m), ("Testing: " + id).c_str(), user);
        // An empty maker and one that returns null both end up as a registry error for this id.
        std::unique_ptr<ModuleBase> module = make ? make(id) : nullptr;
        if (!module) {
            std::fprintf(log, "[Nimbral:Test] %-22s  ERROR  registry failure\n", id.c_str());
            ++errors;
            continue;
        }
        ModuleContext context = selfTestContext(id);
        // Seeded afresh for each module, so a module's random draws do not depend on which modules
        // ran before it.
        std::mt19937 rng(42);
        SampleBuffer result;
        try {
            result = module->process(signal.data(), n, sampleRate, context, rng, {});
        } catch (const std::exception& e) {
            // A throwing module must not take the test's thread (and the program) down with it.
            std::fprintf(log, "[Nimbral:Test] %-22s  ERROR  exception: %s\n", id.c_str(), e.what());
            ++errors;
            continue;
        } catch (...) {
            std::fprintf(log, "[Nimbral:Test] %-22s  ERROR  exception\n", id.c_str());
            ++errors;
            continue;
        }
        // Checked before judging, which reads the samples; empty output counts as a failure, not
        // an error.
        if (result.sampleCount <= 0 || result.data == nullptr) {
            std::fprintf(log, "[Nimbral:Test] %-22s  FAIL   empty output\n", id.c_str());
            ++failures;
        } else {
            const SelfTestVerdict verdict =
                judgeModuleOutput(id, signal.data(), n, result.data, result.sampleCount, sampleRate);
            std::fprintf(log, "[Nimbral:Test] %-22s  %s   %s\n", id.c_str(), verdict.passed ? "PASS" : "FAIL",
                         verdict.detail.c_str());
            ++(verdict.passed ? passes : failures);
        }
        // Reached by failed and passed results alike, after the verdict has finished reading the
        // samples. The error paths skip it because they never received a buffer.
        freeSampleBuffer(result);
    }

    std::fprintf(log, "%s", kRule);
    std::fprintf(log, "[Nimbral:Test] RESULTS: %d PASS, %d FAIL, %d ERROR (total %d)\n", passes, failures, errors, m);
    std::fprintf(log, "%s\n", kRule);
    // Flushed before the last callback, so the results are already written out when progress
    // reaches 1.0.
    std::fflush(log);
    if (callback) callback(1.0f, "Test complete", user);
    // Two failures and one error give -3.
    return failures + errors == 0 ? 0 : -(failures + errors);
}

// Needs a loaded source but takes only the engine's sample rate from it; the modules are fed the
// synthetic signal, and the source's samples are not passed on. Returns -1 without running
// anything when no source is loaded.
int runDeepModuleTest(RenderEngine& engine, ProgressCallback callback, void* user, std::FILE* log) {
    if (engine.source.getNumSamples() == 0) return -1;
    return runModuleSelfTest(listModuleIds(), createModule, engine.sampleRate, callback, user, log);
}

}  // namespace nimbral

// Entry point outside the namespace: turns a null engine into -1 before it is dereferenced, and
// leaves the log to the default argument of runDeepModuleTest.
int engineRunModuleSelfTest(NimbralEngine* engine, ProgressCallback callback, void* user) {
    if (engine == nullptr) return -1;
    return nimbral::runDeepModuleTest(*engine, callback, user);
}
