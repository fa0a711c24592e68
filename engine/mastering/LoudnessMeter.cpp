// The meter wraps one single-channel libebur128 state; its channel weight is 1.
#include "engine/mastering/LoudnessMeter.h"

#include <ebur128.h>

#include <new>

namespace nimbral {

struct ChannelLoudnessMeter::State {
    ebur128_state* meter = nullptr;
    bool truePeak = false;
    ~State() {
        if (meter != nullptr) ebur128_destroy(&meter);
    }
};

ChannelLoudnessMeter::ChannelLoudnessMeter(int sampleRate, bool withTruePeak) : state_(std::make_unique<State>()) {
    const int mode = EBUR128_MODE_I | (withTruePeak ? EBUR128_MODE_TRUE_PEAK : 0);
    state_->meter = ebur128_init(1, static_cast<unsigned long>(sampleRate > 0 ? sampleRate : 1), mode);
    if (state_->meter == nullptr) throw std::bad_alloc();
    state_->truePeak = withTruePeak;
}

ChannelLoudnessMeter::~ChannelLoudnessMeter() = default;
ChannelLoudnessMeter::ChannelLoudnessMeter(ChannelLoudnessMeter&&) noexcept = default;
ChannelLoudnessMeter& ChannelLoudnessMeter::operator=(ChannelLoudnessMeter&&) noexcept = default;

void ChannelLoudnessMeter::add(const float* samples, std::size_t count) {
    if (count == 0) return;
    if (ebur128_add_frames_float(state_->meter, samples, count) != EBUR128_SUCCESS) throw std::bad_alloc();
}

double ChannelLoudnessMeter::integratedLufs() const {
    double lufs = -HUGE_VAL;
    if (ebur128_loudness_global(state_->meter, &lufs) != EBUR128_SUCCESS) return -HUGE_VAL;
    return lufs;
}

double ChannelLoudnessMeter::truePeak() const {
    double peak = 0.0;
    if (!state_->truePeak || ebur128_true_peak(state_->meter, 0, &peak) != EBUR128_SUCCESS) return 0.0;
    return peak;
}

ChannelLevel measureChannelLevel(const float* samples, std::size_t count, int sampleRate) {
    ChannelLoudnessMeter meter(sampleRate, true);
    meter.add(samples, count);
    return {meter.integratedLufs(), meter.truePeak()};
}

}  // namespace nimbral
