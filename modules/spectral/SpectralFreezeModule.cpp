// Spectral freeze: capture magnitude spectra around one position, shape them, and resynthesise a drone
// whose length comes from freeze_duration, with drifting bands and fresh or wandering phases.
#include "modules/spectral/SpectralFreezeModule.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

#include "core/RealFft.h"
#include "modules/spectral/FreezeCapture.h"
#include "modules/shared/ParamLimits.h"
#include "modules/shared/SoundFloor.h"
#include "modules/spectral/SpectralFrames.h"

namespace nimbral {

namespace {

using namespace spectral;

constexpr const char* kId = "spectral_freeze";
constexpr float kPi = std::numbers::pi_v<float>;
constexpr int kBands = 5;
constexpr float kShortestDuration = 2.0f;

struct FreezeParams {
    float position = 0.5f;
    float duration = 60.0f;
    float magnitudeDrift = 0.1f;
    float captureWidth = 10.0f;
    float tilt = 0.0f;
    float smoothing = 0.0f;
    float phaseSmoothing = 0.0f;
    float floor = 0.0f;
    float driftSpeed = 0.0f;
    float organic = 0.0f;
    float breatheDepth = 0.0f;
    std::uint32_t phaseSeed = 0;
};

// Table order matters: unset keys consume the step's generator in this order.
// Values are used as given but where the arithmetic below could not take them:
// a duration giving no sample has no drone to make (see process); a capture wider than 20 s would hold
// more than 100 frames of up to 16385 bins (the table grows with the width); a
// breathe depth of -1/3 divides by zero in the oscillators' rate factor, and one
// below 0 turns them backwards; the two smoothings are limited as they always are.
// Positions, widths and amounts are held within a million, so that positions and
// widths times a channel's length or rate stay whole numbers and amounts times
// magnitudes stay finite.
FreezeParams readParams(ModuleContext& ctx, std::mt19937& rng) {
    constexpr float kWidest = FLT_MAX;
    FreezeParams p;
    p.position = readParam("freeze_position", ctx, 0.05f, 0.95f, rng, -kLargestAmount, kLargestAmount);
    p.duration = readParam("freeze_duration", ctx, 30.0f, 600.0f, rng, -kWidest, kWidest);
    p.magnitudeDrift = readParam("magnitude_drift", ctx, 0.05f, 0.2f, rng, -kLargestAmount, kLargestAmount);
    p.captureWidth = readParam("capture_width", ctx, 2.0f, 20.0f, rng, -kLargestAmount, 20.0f);
    p.tilt = readParam("spectral_tilt", ctx, 0.0f, 1.0f, rng, -kWidest, kWidest);
    p.smoothing = readParam("spectral_smoothing", ctx, 0.01f, 0.06f, rng, -kWidest, 0.06f);
    p.phaseSmoothing = readParam("phase_smoothing", ctx, 0.0f, 0.3f, rng, -kWidest, 0.3f);
    p.floor = readParam("spectral_floor", ctx, 0.0f, 0.3f, rng, -kLargestAmount, kLargestAmount);
    p.driftSpeed = readParam("drift_speed", ctx, 0.0f, 1.0f, rng, -kLargestAmount, kLargestAmount);
    p.organic = readParam("organic", ctx, 0.0f, 1.0f, rng, -kLargestAmount, kLargestAmount);
    p.breatheDepth = readParam("breathe_depth", ctx, 0.0f, 1.0f, rng, 0.0f, kLargestAmount);
    // The largest float below 2^32 keeps the truncation inside 32 bits.
    p.phaseSeed = static_cast<std::uint32_t>(readParam("phase_seed", ctx, 0.0f, 999999.0f, rng, 0.0f, 4294967040.0f));
    return p;
}

// F rows of B magnitudes, one per capture frame.
std::vector<float> captureSpectra(const float* input, int count, int sampleRate, const FreezeParams& p, int n,
                                  const WindowPair& windows, RealFft& fft, int& frameCount) {
    const int bins = n / 2 + 1;
    const std::vector<std::int64_t> starts = freezeCaptureStarts(count, sampleRate, p.position, p.captureWidth, n);
    frameCount = static_cast<int>(starts.size());
    std::vector<float> table(starts.size() * bins);
    std::vector<float> frame(2 * static_cast<std::size_t>(n));
    for (int k = 0; k < frameCount; ++k) {
        const std::int64_t pos = starts[k];
        std::fill(frame.begin(), frame.end(), 0.0f);
        const int available = static_cast<int>(std::min<std::int64_t>(n, count - pos));
        for (int i = 0; i < available; ++i) frame[i] = input[pos + i] * windows.analysis[i];
        fft.forward(frame.data());
        float* row = table.data() + static_cast<std::size_t>(k) * bins;
        for (int j = 0; j < bins; ++j) row[j] = std::hypot(frame[2 * j], frame[2 * j + 1]);
    }
    return table;
}

// Soft -60 dB gate per row: low-level leakage would otherwise turn into a hiss floor.
void gateRows(std::vector<float>& table, int frameCount, int bins) {
    for (int k = 0; k < frameCount; ++k) {
        float* row = table.data() + static_cast<std::size_t>(k) * bins;
        const float peak = *std::max_element(row, row + bins);
        if (!(peak > 1e-10f)) continue;
        const float t = 0.001f * peak;
        for (int j = 0; j < bins; ++j) {
            const float m = row[j];
            if (m < t) {
                row[j] = 0.01f * m;
            } else if (m < 3.0f * t) {
                const float g = (m - t) / (2.0f * t);
                row[j] = m * (0.01f + 0.99f * g * g);
            }
        }
    }
}

void shapeRows(std::vector<float>& table, int frameCount, int bins, const FreezeParams& p) {
    if (p.smoothing > 0.01f) {
        std::vector<float> narrow(bins), wide(bins);
        const float mixWide = p.smoothing / 2.0f;
        for (int k = 0; k < frameCount; ++k) {
            float* row = table.data() + static_cast<std::size_t>(k) * bins;
            narrow.assign(row, row + bins);
            wide.assign(row, row + bins);
            recursiveGaussianSmooth(narrow, std::max(15.0f * p.smoothing, 0.1f));
            recursiveGaussianSmooth(wide, std::max(50.0f * p.smoothing, 0.1f));
            for (int j = 0; j < bins; ++j) row[j] = (1.0f - mixWide) * narrow[j] + mixWide * wide[j];
        }
    }
    if (p.tilt > 0.0f) {
        const float exponent = 3.0f * p.tilt + 1.0f;
        const float minimum = 0.1f - 0.08f * p.tilt;
        std::vector<float> factor(bins);
        for (int j = 0; j < bins; ++j)
            factor[j] = std::max(std::pow(1.0f - static_cast<float>(j) / static_cast<float>(bins), exponent), minimum);
        for (int k = 0; k < frameCount; ++k) {
            float* row = table.data() + static_cast<std::size_t>(k) * bins;
            for (int j = 0; j < bins; ++j) row[j] *= factor[j];
        }
    }
    if (p.floor > 0.001f) {
        double meanSum = 0.0;
        int positive = 0;
        for (int j = 0; j < bins; ++j) {
            double a = 0.0;
            for (int k = 0; k < frameCount; ++k) a += table[static_cast<std::size_t>(k) * bins + j];
            a /= frameCount;
            if (a > 0.0) {
                meanSum += a;
                ++positive;
            }
        }
        const float mu = positive > 0 ? static_cast<float>(meanSum / positive) : 0.001f;
        const float bound = mu * p.floor;
        for (float& m : table) m = std::max(m, bound);
    }
}

float unitSpan(std::uint32_t u) {  // (u >> 8) * 2^-23 - 1: uniform in [-1, 1)
    return static_cast<float>(u >> 8) * (1.0f / 8388608.0f) - 1.0f;
}

// Quiet results are lifted toward an audible level, never beyond a peak of 0.92.
void liftQuietResult(float* out, int length) {
    double sum = 0.0;
    for (int i = 0; i < length; ++i) sum += static_cast<double>(out[i]) * out[i];
    const float r = static_cast<float>(std::sqrt(sum / length));
    if (!(r > 0.001f && r < 0.05f)) return;
    float gain = 0.05f / r;
    if (gain * 0.85f > 0.92f) gain = 0.92f / 0.85f;
    for (int i = 0; i < length; ++i) out[i] *= gain;
    std::fprintf(stderr, "[Nimbral:SpectralFreeze] RMS floor: %.4f \u2192 %.4f (gain %.2f)\n", r, gain * r, gain);
}

// Where the scan over the capture frames (as a share of the way from the first to the last) goes
// within the first `seconds` of the drone, with the scan's own formula.
float scanShare(float t, float ks) {
    return 0.25f * std::sin(0.112960085f * ks * t) + 0.15f * std::sin(0.07404805f * ks * t) +
           0.1f * std::sin(0.14510395f * ks * t) + 0.5f;
}

HeardFrames heardFrames(const FreezeParams& p, float seconds) {
    const float ks = std::max(1.0f - 0.5f * p.driftSpeed, 0.3f);
    HeardFrames heard{0.5f, 0.5f};
    constexpr float kStep = 0.05f;  // the scan moves under 0.05 of the way a second
    for (float t = 0.0f; t <= seconds; t += kStep) {
        const float share = std::clamp(scanShare(t, ks), 0.0f, 1.0f);
        heard.first = std::min(heard.first, share);
        heard.last = std::max(heard.last, share);
    }
    return heard;
}

// Whether the chain or this module draws a value, rather than taking one a person set or a chain
// code carries.
bool isDrawn(const ModuleContext& ctx, const char* key) {
    if (ctx.drawnParams.count(key) != 0) return true;
    const auto it = ctx.params.find(key);
    return it == ctx.params.end() || it->second == kUnsetParam || !std::isfinite(it->second);
}

// A drawn capture that reaches into the recording's floor (the room a chord rings out into, or the
// pause before it) freezes that floor wherever the scan dwells on it, and the level set below
// raises it to full scale as hiss: it moves to the nearest place that holds the sound alone, and a
// drawn width wider than the sound narrows to fit it. Judged on every channel of the recording, so
// that both channels of a render keep one place, and written back, so that the log, the recipe
// and a chain code carry the place used. Left alone where an earlier step has changed the
// recording: where its sound lies is then no longer known for every channel alike.
void placeDrawnCapture(ModuleContext& ctx, int count, int sampleRate, FreezeParams& p, bool widthDrawn,
                       int frameSize, HeardFrames heard) {
    if (ctx.recording.empty() || ctx.recordingCount != count) return;
    const SoundFloor floor(ctx.recording, count, sampleRate);
    if (!floor.hasFloorRun()) return;
    const CapturePlace placed = captureOnSound(floor, count, sampleRate, {p.position, p.captureWidth}, widthDrawn,
                                               frameSize, heard);
    if (placed.position == p.position && placed.width == p.captureWidth) return;
    const double seconds = static_cast<double>(count) / sampleRate;
    std::fprintf(stderr,
                 "[Nimbral:SpectralFreeze] capture moved off the recording's floor: %.2fs -> %.2fs (%.1fs -> %.1fs "
                 "wide)\n",
                 p.position * seconds, placed.position * seconds, static_cast<double>(p.captureWidth),
                 static_cast<double>(placed.width));
    p.position = placed.position;
    p.captureWidth = placed.width;
    ctx.params["freeze_position"] = p.position;
    ctx.params["capture_width"] = p.captureWidth;
}

}  // namespace

SampleBuffer SpectralFreezeModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                           std::mt19937& rng, ModuleProgress progress) {
    if (input == nullptr || count <= 0 || sampleRate <= 0) return emptyResult(sampleRate);

    const bool drawnPosition = isDrawn(context, "freeze_position");
    const bool drawnWidth = isDrawn(context, "capture_width");
    FreezeParams p = readParams(context, rng);
    // A duration that gives no sample (0 s or less, or shorter than one sample) has no drone to
    // make: it takes the shortest drone offered.
    if (!(static_cast<float>(sampleRate) * std::min(p.duration, 600.0f) >= 1.0f))
        p.duration = limitParam(context, kId, "freeze_duration", p.duration, kShortestDuration, kShortestDuration);
    reportProgress(progress, 0.0f, kId);

    const float duration = std::min(p.duration, 600.0f);
    const int n = freezeFrameSize(duration, count);
    if (drawnPosition) {
        // What the chain keeps of the drone is what the render reads of the capture.
        const float kept = context.keptLength >= 0 ? static_cast<float>(context.keptLength) / static_cast<float>(sampleRate)
                                                   : duration;
        placeDrawnCapture(context, count, sampleRate, p, drawnWidth, n, heardFrames(p, std::min(duration, kept)));
    }
    const int hop = n / 4;
    const int bins = n / 2 + 1;
    const int length = static_cast<int>(static_cast<float>(sampleRate) * duration);

    const WindowPair windows = makeHannWindowPair(n);
    RealFft fft(n);

    int frameCount = 0;
    std::vector<float> table = captureSpectra(input, count, sampleRate, p, n, windows, fft, frameCount);
    reportProgress(progress, 0.12f, kId);
    gateRows(table, frameCount, bins);
    reportProgress(progress, 0.15f, kId);
    shapeRows(table, frameCount, bins, p);
    reportProgress(progress, 0.2f, kId);

    const std::size_t span = static_cast<std::size_t>(length) + n;
    ScopedSampleBuffer result(makeSampleBuffer(nullptr, static_cast<int>(span)));
    SampleBuffer& out = result.get();
    out.sampleRate = sampleRate;
    PageArray weight(span);
    const int hops = length / hop;
    const float outSec = static_cast<float>(length) / static_cast<float>(sampleRate);

    std::mt19937 gen(p.phaseSeed);
    std::vector<std::uint32_t> noiseSeed(bins);
    for (auto& s : noiseSeed) s = gen();
    float bandOffset[kBands];
    for (float& r : bandOffset) r = unitSpan(gen());
    int bandEdge[kBands];
    for (int b = 0; b < kBands; ++b) bandEdge[b] = ((b + 1) * bins) / kBands;

    const float rs = 1.0f / (1.0f + 3.0f * p.breatheDepth);
    const float bf = 1.0f + 0.5f * p.breatheDepth;
    const float ks = std::max(1.0f - 0.5f * p.driftSpeed, 0.3f);
    const float omega[8] = {0.22592017f * rs, 0.1480961f * rs,  0.31093702f * rs, 0.56480044f * rs,
                            0.40389848f * rs, 0.7255198f * rs, 1.452344f * rs,   0.98730737f * rs};
    const bool bandDrift = p.driftSpeed > 0.01f;
    const bool organic = p.organic > 0.01f;
    const bool magnitudeDrift = p.magnitudeDrift > 0.05f;
    const bool wanderingPhase = p.phaseSmoothing > 0.01f;
    const float wanderStep = 0.15f * (1.0f - p.phaseSmoothing);
    const float lastRow = static_cast<float>(frameCount - 1);

    std::vector<float> phase(bins, 0.0f);
    std::vector<float> frame(2 * static_cast<std::size_t>(n));
    const float invHops = hops > 0 ? 1.0f / static_cast<float>(hops) : 0.0f;

    for (int h = 0; h < hops; ++h) {
        context.cancel.poll();
        const float t = static_cast<float>(h) * invHops * outSec;
        float scan = scanShare(t, ks) * lastRow;
        scan = std::clamp(scan, 0.0f, lastRow);
        const int ra = static_cast<int>(scan);
        const int rb = std::min(ra + 1, frameCount - 1);
        const float frac = scan - static_cast<float>(ra);
        const float* rowA = table.data() + static_cast<std::size_t>(ra) * bins;
        const float* rowB = table.data() + static_cast<std::size_t>(rb) * bins;

        float S[9];
        for (int i = 1; i <= 8; ++i) S[i] = std::sin(omega[i - 1] * t);
        const float theta = t / std::max(outSec, 1.0f) * kPi * (1.0f + p.driftSpeed);
        const float oscMix[kBands] = {0.5f * S[1] + 0.25f * S[5] + 0.1f * S[7],
                                      0.3f * S[4] + 0.4f * S[2] + 0.15f * S[8],
                                      0.35f * (S[6] + S[3]) + 0.15f * S[7],
                                      0.3f * (S[5] + S[1]) + 0.2f * S[8],
                                      0.25f * (S[4] + S[2] + S[7])};

        int j = 0;
        for (int b = 0; b < kBands; ++b) {
            const float fb = static_cast<float>(b);
            const float driftGain = bandDrift
                ? std::max(1.0f + p.driftSpeed * std::sin(bandOffset[b] * kPi / 2.0f + theta) * (0.3f - 0.0375f * fb), 0.2f)
                : 1.0f;
            const NoisePoint organicNoise = makeNoisePoint((0.015f + 0.005f * fb) * t, 3);
            const float oscDrift = 1.0f + bf * p.magnitudeDrift * oscMix[b];
            for (; j < bandEdge[b]; ++j) {
                float m = (1.0f - frac) * rowA[j] + frac * rowB[j];
                if (bandDrift) m *= driftGain;
                if (organic) m *= 1.0f + 0.25f * p.organic * fractalNoise(organicNoise, noiseSeed[j]);
                if (magnitudeDrift) {
                    const float jitter = static_cast<float>(gen() >> 8) * (1.0f / 8388608.0f) * 0.01f - 0.01f;
                    m = (1.0f + p.magnitudeDrift * jitter) * oscDrift * m;
                }
                m = std::max(m, 0.0f);

                float& ph = phase[j];
                if (wanderingPhase && h > 0) {
                    const float x = 10.0f * static_cast<float>(j) / static_cast<float>(bins) + 0.02f * t;
                    ph += wanderStep * fractalNoise(x, noiseSeed[j], 2);
                    while (ph > kPi) ph -= 2.0f * kPi;
                    while (ph < -kPi) ph += 2.0f * kPi;
                } else {
                    ph = static_cast<float>(gen() >> 8) * (2.0f * kPi / 16777216.0f) - kPi;
                }
                frame[2 * j] = m * std::cos(ph);
                frame[2 * j + 1] = m * std::sin(ph);
            }
        }

        fft.inverse(frame.data());
        const std::size_t o = static_cast<std::size_t>(h) * hop;
        const std::size_t stop = std::min<std::size_t>(n, span - o);
        for (std::size_t i = 0; i < stop; ++i) {
            out.data[o + i] += frame[i] * windows.synthesis[i];
            weight[o + i] += windows.analysis[i] * windows.synthesis[i];
        }
        if (h % 200 == 0) reportProgress(progress, 0.2f + 0.7f * static_cast<float>(h) * invHops, kId);
    }
    table = {};

    // Only the middle of the overlap-add is trusted: the sparsely covered head is silenced.
    const float maxWeight = peakAbs(weight.data(), static_cast<std::size_t>(length));
    const float threshold = 0.1f * maxWeight;
    for (int i = 0; i < length; ++i) out.data[i] = weight[i] > threshold ? out.data[i] / weight[i] : 0.0f;
    weight.reset();
    std::fill(out.data + length, out.data + span, 0.0f);
    out.sampleCount = length;

    const float peak = peakAbs(out.data, static_cast<std::size_t>(length));
    if (peak > 0.0f) {
        const float gain = 0.85f / peak;
        for (int i = 0; i < length; ++i) out.data[i] *= gain;
    }
    liftQuietResult(out.data, length);

    reportProgress(progress, 1.0f, kId);
    progress = nullptr;
    return result.release();
}

}  // namespace nimbral
