// The slow sine of micro drift's two-oscillator pairs, and its state any number of samples on.
#pragma once

#include <cmath>
#include <vector>

namespace nimbral {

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

    float next() {
        const float v = static_cast<float>(sin_);
        if (advanceAngle()) {
            anchor();
        } else {
            rotate();
        }
        return v;
    }

    // The states after 0, spacing, 2 x spacing ... calls of next(), below count: the same
    // states next() reaches, found by replaying only the angle and the anchor count, so
    // pieces of a long run can start on other cores.
    std::vector<DriftOscillator> statesEvery(int spacing, int count) const {
        std::vector<DriftOscillator> states;
        DriftOscillator walker = *this;
        for (int start = 0; start < count; start += spacing) {
            states.push_back(walker);
            states.back().restoreFromAnchor();
            if (count - start > spacing)
                for (int k = 0; k < spacing; ++k) walker.advanceAngle();
        }
        return states;
    }

private:
    static constexpr double kTwoPi = 6.283185307179586;
    static constexpr double kAngleWrap = 62831.853;
    static constexpr int kAnchorInterval = 256;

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
