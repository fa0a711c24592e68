// Three-band compressor: Linkwitz-Riley split, look-ahead peak hold, soft knee, -3 dB recombination.
#include "modules/dynamics/CompressorModule.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/BufferOps.h"
#include "core/RandomDraws.h"
#include "modules/shared/IirSections.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"

namespace nimbral {
namespace {

struct BandSettings {
    float thresholdDb;
    float ratio;
    float attackMs;
    float releaseMs;
    float kneeDb;
};

float gainReductionDb(float level, const BandSettings& s) {
    const float lower = s.thresholdDb - s.kneeDb / 2.0f;
    const float upper = s.thresholdDb + s.kneeDb / 2.0f;
    if (level < lower) return 0.0f;
    if (level > upper) return (level - s.thresholdDb) - (level - s.thresholdDb) / s.ratio;
    if (s.kneeDb > 0.0f) {
        const float over = level - lower;
        return (1.0f - 1.0f / s.ratio) * over * ((0.5f / s.kneeDb) * over);
    }
    return 0.0f;
}

// Samples numbered from a moving start; the front is dropped once no longer needed.
class SlidingSeries {
public:
    void push(float v) { values_.push_back(v); }
    float at(std::int64_t i) const { return values_[static_cast<std::size_t>(i - start_)]; }
    std::int64_t end() const { return start_ + static_cast<std::int64_t>(values_.size()); }
    void dropBefore(std::int64_t i) {
        const std::int64_t drop = i - start_;
        if (drop < 4096 || drop * 2 < static_cast<std::int64_t>(values_.size())) return;
        values_.erase(values_.begin(), values_.begin() + drop);
        start_ = i;
    }

private:
    std::vector<float> values_;
    std::int64_t start_ = 0;
};

// One band's compression run front to back: the band's samples go in as its filters make them
// and come out compressed as soon as the look-ahead hold and the gain smoothing have seen far
// enough ahead. The level detector holds the largest |x| over a window that ends on the next
// block boundary of h samples past each sample (h + 1 to 2h - 1 samples: each block's running
// maximum is carried backwards from the next block's maximum); the gains follow it through an
// attack/release envelope and a soft knee, and are smoothed by a forward mean of w gains (near
// the end fewer remain but the divisor stays w).
class BandCompressor {
public:
    BandCompressor(std::int64_t n, int sampleRate, const BandSettings& s) : n_(n), s_(s) {
        const float sr = static_cast<float>(sampleRate);
        a_ = std::exp(-999.99994f / (sr * s.attackMs));
        r_ = std::exp(-999.99994f / (sr * s.releaseMs));
        hold_ = std::min<std::int64_t>(static_cast<int>(sr * 0.003f), n);
        w_ = static_cast<int>(sr * 0.002f);
        smoothed_ = w_ > 1 && w_ < n;
    }

    // Takes the band's next sample; appends every sample finished by it to done.
    void push(float x, std::vector<float>& done) {
        band_.push(x);
        level_.push(std::fabs(x));
        const std::int64_t have = band_.end();
        if (hold_ > 1) {
            // Block k is held once the next block is in (or the band has ended).
            while (gained_ < n_) {
                const std::int64_t blockEnd = std::min(gained_ + hold_, n_);
                if (have < std::min(blockEnd + hold_, n_)) break;
                holdBlock(gained_, blockEnd);
            }
        } else {
            addGain(level_.at(have - 1));
        }
        finish(done);
        level_.dropBefore(gained_ - 2 * hold_);
    }

private:
    void holdBlock(std::int64_t from, std::int64_t to) {
        held_.resize(static_cast<std::size_t>(to - from));
        float t = to < n_ ? largestLevel(to) : 0.0f;
        for (std::int64_t i = to - 1; i >= from; --i) {
            if (i == n_ - 1 || i == from) {
                t = largestLevel(i);
            } else {
                t = std::max(level_.at(i), t);
            }
            held_[static_cast<std::size_t>(i - from)] = t;
        }
        for (float u : held_) addGain(u);
    }

    // The largest level from block start i up to the block's end.
    float largestLevel(std::int64_t i) const {
        const std::int64_t end = std::min(i + hold_, n_);
        float t = level_.at(i);
        for (std::int64_t j = i + 1; j < end; ++j) t = std::max(t, level_.at(j));
        return t;
    }

    void addGain(float u) {
        env_ = u > env_ ? (1.0f - a_) * u + env_ * a_ : (1.0f - r_) * u + env_ * r_;
        const float level = env_ > 1e-10f ? 20.0f * std::log10(env_) : -200.0f;
        gain_.push(std::pow(10.0f, -0.05f * gainReductionDb(level, s_)));
        ++gained_;
    }

    void finish(std::vector<float>& done) {
        if (!smoothed_) {
            for (; out_ < gained_; ++out_) done.push_back(band_.at(out_) * gain_.at(out_));
        } else {
            if (!started_) {
                if (gained_ < w_) return;
                for (std::int64_t i = 0; i < w_; ++i) running_ += gain_.at(i);
                started_ = true;
            }
            const double inv = 1.0 / w_;
            for (; out_ < n_ && (out_ + w_ < gained_ || gained_ == n_); ++out_) {
                const float g = gain_.at(out_);
                done.push_back(band_.at(out_) * static_cast<float>(running_ * inv));
                if (out_ + w_ < n_) running_ += gain_.at(out_ + w_);
                running_ -= g;
            }
        }
        band_.dropBefore(out_);
        gain_.dropBefore(out_);
    }

    std::int64_t n_;
    BandSettings s_;
    float a_ = 0.0f, r_ = 0.0f;
    std::int64_t hold_ = 0;
    int w_ = 0;
    bool smoothed_ = false;
    SlidingSeries band_, level_, gain_;
    std::vector<float> held_;
    std::int64_t gained_ = 0;
    std::int64_t out_ = 0;
    float env_ = 0.0f;
    double running_ = 0.0;
    bool started_ = false;
};

}  // namespace

SampleBuffer CompressorModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                       std::mt19937& rng, ModuleProgress progress) {
    if (count <= 0 || input == nullptr || sampleRate <= 0) return emptyResult(sampleRate);

    const float rawThreshold = resolveParam("threshold_db", context, -30.0f, -6.0f, rng);
    const float rawRatio = resolveParam("ratio", context, 2.0f, 6.0f, rng);
    const float rawAttack = resolveParam("attack_ms", context, 5.0f, 100.0f, rng);
    const float rawRelease = resolveParam("release_ms", context, 50.0f, 500.0f, rng);
    const float rawMakeup = resolveParam("makeup_gain_db", context, 0.0f, 6.0f, rng);
    const float rawKnee = resolveParam("knee_db", context, 0.0f, 6.0f, rng);
    reportProgress(progress, 0.05f, "Compressor: splitting bands");

    // Limits only where the output would leave float range. A ratio below 1 expands without bound
    // (and 0 divides by zero); a negative time makes its envelope coefficient exceed 1, so the
    // envelope grows without end. The low and high bands expand a little for ratios under 1.43
    // (their ratios are 0.8 and 0.7 times it); with a threshold within ±1000 dB and a make-up of at
    // most 300 dB (far past the ±770 dB that float levels span) that boost stays finite. Every value
    // is at most the largest float: an infinite knee would make its gain curve 0 × infinity.
    constexpr float kWidest = std::numeric_limits<float>::max();
    const float threshold = limitTo(rawThreshold, -1000.0f, 1000.0f);
    const float ratio = limitTo(rawRatio, 1.0f, kWidest);
    const float attack = limitTo(rawAttack, 0.0f, kWidest);
    const float release = limitTo(rawRelease, 0.0f, kWidest);
    const float makeup = limitTo(rawMakeup, -kWidest, 300.0f);
    const float knee = limitTo(rawKnee, -kWidest, kWidest);

    // The bands are split, compressed and recombined in one walk; only the look-ahead of each
    // band is kept.
    const std::size_t n = static_cast<std::size_t>(count);
    const float makeupFactor = std::pow(10.0f, makeup * 0.05f);
    BandCompressor lowBand(count, sampleRate, {threshold - 3.0f, ratio * 0.8f, attack * 1.5f, release * 1.2f, knee});
    BandCompressor midBand(count, sampleRate, {threshold, ratio, attack, release, knee});
    BandCompressor highBand(count, sampleRate,
                           {threshold + 2.0f, ratio * 0.7f, attack * 0.7f, release * 0.8f, knee});
    auto lp200 = fx::lowPassCoefficients(sampleRate, 200.0f);
    auto hp200 = fx::highPassCoefficients(sampleRate, 200.0f);
    auto lp3000 = fx::lowPassCoefficients(sampleRate, 3000.0f);
    auto hp3000 = fx::highPassCoefficients(sampleRate, 3000.0f);
    fx::Biquad low1(lp200), low2(lp200);
    fx::Biquad mid1(hp200), mid2(hp200), mid3(lp3000), mid4(lp3000);
    fx::Biquad high1(hp3000), high2(hp3000);

    SampleBuffer out = newResult(count, sampleRate);
    std::vector<float> low, mid, high;
    std::size_t written = 0;
    const char* stages[] = {"Compressor: low band", "Compressor: mid band", "Compressor: high band"};
    int stage = 0;
    for (std::size_t i = 0; i < n; ++i) {
        context.cancel.pollAt(static_cast<std::int64_t>(i));
        if (stage < 3 && i >= n * static_cast<std::size_t>(stage) / 3) {
            reportProgress(progress, 0.2f + 0.25f * static_cast<float>(stage), stages[stage]);
            ++stage;
        }
        const float x = input[i];
        lowBand.push(low2.processSample(low1.processSample(x)), low);
        midBand.push(mid4.processSample(mid3.processSample(mid2.processSample(mid1.processSample(x)))), mid);
        highBand.push(high2.processSample(high1.processSample(x)), high);
        for (std::size_t k = 0; k < low.size(); ++k)
            out.data[written + k] = (low[k] + mid[k] + high[k]) * 0.707f * makeupFactor;
        written += low.size();
        low.clear();
        mid.clear();
        high.clear();
    }
    reportProgress(progress, 0.85f, "Compressor: recombining");

    reportProgress(progress, 1.0f, "Compressor: complete");
    return guardedResult(out, 0.95f, 0.92f);
}

}  // namespace nimbral
