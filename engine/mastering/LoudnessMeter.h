// Integrated loudness and true peak of one channel after ITU-R BS.1770 / EBU R128 (libebur128).
#pragma once

#include <cmath>
#include <cstddef>
#include <memory>

namespace nimbral {

// Fed one channel block by block: gated integrated loudness and 4x oversampled true peak.
class ChannelLoudnessMeter {
public:
    ChannelLoudnessMeter(int sampleRate, bool withTruePeak);
    ~ChannelLoudnessMeter();
    ChannelLoudnessMeter(ChannelLoudnessMeter&&) noexcept;
    ChannelLoudnessMeter& operator=(ChannelLoudnessMeter&&) noexcept;

    void add(const float* samples, std::size_t count);
    // LUFS; minus infinity when no block passes the -70 LUFS gate.
    double integratedLufs() const;
    // Linear (1.0 is 0 dBTP); 0 when the meter was made without true peak.
    double truePeak() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

struct ChannelLevel {
    double integratedLufs;
    double truePeak;  // linear
};

ChannelLevel measureChannelLevel(const float* samples, std::size_t count, int sampleRate);

inline double toDecibels(double linear) {
    return linear > 0.0 ? 20.0 * std::log10(linear) : -HUGE_VAL;
}

}  // namespace nimbral
