// The slow sine of micro drift's two-oscillator pairs, and its state any number of samples on.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace nimbral {

// Samples from one re-anchoring of a drift oscillator to the next, and how many such intervals
// are filled side by side.
inline constexpr int kDriftAnchorInterval = 256;
inline constexpr int kDriftIntervalsAtOnce = 16;

// Lane l of out (out[l * 256 .. l * 256 + 255]) gets the floats of sine s[l] rotated on by a step
// of the given sine and cosine after each, 256 times, for lanes lanes (at most 16). Every
// rotation is the oscillator's own (two products and a sum each, unfused), so the values are
// those of single steps, whatever the processor.
void rotateAcrossIntervals(const double* s, const double* c, int lanes, double stepCos, double stepSin, float* out);

// One sine of a two-oscillator pair. The angle advances exactly as a per-sample
// sin(angle) would see it (double precision, wrapped at 10000 turns); the value comes
// from a rotation recurrence that is re-anchored on sin/cos of the true angle every
// 256 samples and at each wrap. It stays within about 1e-12 of sin(angle) (rarely one
// float ulp apart after rounding) at a fraction of the cost: renders run to tens of
// millions of samples per stage and two sines per sample each.
class DriftOscillator {
public:
    DriftOscillator(float rateHz, double startPhase, int sampleRate)
        : angle_(startPhase), step_(kTwoPi * static_cast<double>(rateHz) / static_cast<double>(sampleRate)),
          stepSin_(std::sin(step_)), stepCos_(std::cos(step_)) {
        anchor();
    }

    bool operator==(const DriftOscillator&) const = default;

    float next() {
        const float v = static_cast<float>(sin_);
        if (advanceAngle()) {
            anchor();
        } else {
            rotate();
        }
        return v;
    }

    // The values of the next count calls of next(), leaving the oscillator as they would. Whole
    // anchor intervals run their rotations side by side (each interval's own multiplies and adds,
    // in their order), so this costs a fraction of single calls.
    void fill(float* out, int count) {
        int done = 0;
        while (done < count) {
            // Single steps up to an anchor, near a wrap and at the end.
            if (sinceAnchor_ != 0 || count - done < kAnchorInterval ||
                !fillIntervals(out + done, std::min(kLanes, (count - done) / kAnchorInterval))) {
                out[done++] = next();
                continue;
            }
            done += std::min(kLanes, (count - done) / kAnchorInterval) * kAnchorInterval;
        }
    }

    // The states after each of positions (ascending) calls of next(): the same states next()
    // reaches, found by moving only the angle and the anchor count there, so pieces of a long
    // run can start on other cores.
    std::vector<DriftOscillator> statesAt(const std::vector<std::int64_t>& positions) const {
        std::vector<DriftOscillator> states;
        states.reserve(positions.size());
        DriftOscillator walker = *this;
        std::int64_t at = 0;
        for (const std::int64_t position : positions) {
            walker.advanceBy(position - at);
            at = position;
            states.push_back(walker);
            states.back().restoreFromAnchor();
        }
        return states;
    }

private:
    static constexpr double kTwoPi = 6.283185307179586;
    static constexpr double kAngleWrap = 62831.853;
    static constexpr int kAnchorInterval = kDriftAnchorInterval;

    // Moves the angle and the anchor count on by one sample; true where the value is
    // re-anchored there (the angle of that anchor is kept).
    bool advanceAngle() {
        angle_ += step_;
        bool wrapped = false;
        if (angle_ > kAngleWrap) {
            angle_ -= kAngleWrap;
            wrapped = true;
        }
        if (wrapped || ++sinceAnchor_ == kAnchorInterval) {
            anchorAngle_ = angle_;
            sinceAnchor_ = 0;
            return true;
        }
        return false;
    }
    static constexpr int kLanes = kDriftIntervalsAtOnce;

    // From an anchor: the values of the next lanes whole anchor intervals into out, leaving the
    // oscillator at the anchor after them; false (and nothing done) where the angle wraps among them.
    bool fillIntervals(float* out, int lanes) {
        double s[kLanes], c[kLanes];
        DriftOscillator probe = *this;
        s[0] = sin_;
        c[0] = cos_;
        for (int l = 1; l <= lanes; ++l) {
            if (probe.moveAngleBeforeWrap(kAnchorInterval) != kAnchorInterval) return false;
            if (l < lanes) {
                s[l] = std::sin(probe.angle_);
                c[l] = std::cos(probe.angle_);
            }
        }
        rotateAcrossIntervals(s, c, lanes, stepCos_, stepSin_, out);
        angle_ = probe.angle_;
        anchor();
        return true;
    }

    // count calls of advanceAngle() at once. Between wraps the angle moves in long exact
    // strides, and only the angle of the last anchor among the steps is kept.
    void advanceBy(std::int64_t count) {
        while (count > 0) {
            DriftOscillator probe = *this;
            const std::int64_t clear = probe.moveAngleBeforeWrap(count);
            const std::int64_t reached = sinceAnchor_ + clear;
            if (reached >= kAnchorInterval) {
                const std::int64_t lastAnchor = clear - reached % kAnchorInterval;
                moveAngleBeforeWrap(lastAnchor);
                anchorAngle_ = angle_;
                sinceAnchor_ = 0;
            }
            angle_ = probe.angle_;
            sinceAnchor_ = static_cast<int>(reached % kAnchorInterval);
            count -= clear;
            if (count > 0) {
                advanceAngle();  // the step that wraps
                --count;
            }
        }
    }

    // Moves the angle on by up to count steps, stopping before a step that would wrap; returns
    // the steps taken. The result is bit for bit that of single additions: inside one binade
    // every sum angle + step rounds to the same multiple of the binade's spacing, unless the
    // step's remainder is exactly half a spacing (then the angle's last bit decides, so those
    // steps are taken one at a time, as are the few near a binade's top).
    std::int64_t moveAngleBeforeWrap(std::int64_t count) {
        std::int64_t done = 0;
        while (done < count) {
            const Stride stride = equalStepsAhead(count - done);
            if (stride.steps > 0) {
                angle_ += static_cast<double>(stride.steps) * stride.eachStep;
                done += stride.steps;
                continue;
            }
            const double next = angle_ + step_;
            if (next > kAngleWrap) break;
            angle_ = next;
            ++done;
        }
        return done;
    }

    struct Stride {
        std::int64_t steps = 0;
        double eachStep = 0.0;
    };
    // How many of up to count steps from the present angle each add the same amount exactly,
    // with no wrap and no binade change among them; none where single steps must go on.
    Stride equalStepsAhead(std::int64_t count) const {
        if (!(angle_ > 0.0) || !(step_ > 0.0) || !std::isfinite(angle_) || !std::isfinite(step_)) return {};
        int exponent = 0;
        std::frexp(angle_, &exponent);  // angle_ lies in [2^(exponent-1), 2^exponent)
        if (exponent < -900) return {};
        const double top = std::ldexp(1.0, exponent);
        const double spacing = std::ldexp(1.0, exponent - 53);
        const double units = step_ / spacing;
        if (units >= 4503599627370496.0) return {};  // 2^52: a step as wide as the binade
        const double whole = std::floor(units);
        if (units - whole == 0.5) return {};
        const double eachStep = (units - whole < 0.5 ? whole : whole + 1.0) * spacing;
        if (eachStep == 0.0) return angle_ + step_ > kAngleWrap ? Stride{} : Stride{count, 0.0};
        const double belowTop = std::floor((top - angle_ - step_) / eachStep) - 2.0;
        const double belowWrap = std::floor((kAngleWrap - angle_) / eachStep) - 2.0;
        const double steps = std::min({static_cast<double>(count), belowTop, belowWrap});
        return steps >= 1.0 ? Stride{static_cast<std::int64_t>(steps), eachStep} : Stride{};
    }

    void anchor() {
        anchorAngle_ = angle_;
        sin_ = std::sin(angle_);
        cos_ = std::cos(angle_);
        sinceAnchor_ = 0;
    }
    void rotate() {
        const double s = sin_ * stepCos_ + cos_ * stepSin_;
        cos_ = cos_ * stepCos_ - sin_ * stepSin_;
        sin_ = s;
    }
    // The values the recurrence holds sinceAnchor_ rotations after the last anchor.
    void restoreFromAnchor() {
        sin_ = std::sin(anchorAngle_);
        cos_ = std::cos(anchorAngle_);
        for (int k = 0; k < sinceAnchor_; ++k) rotate();
    }

    double angle_;
    double anchorAngle_ = 0.0;
    double step_;
    double stepSin_, stepCos_;
    double sin_ = 0.0, cos_ = 1.0;
    int sinceAnchor_ = 0;
};

}  // namespace nimbral
