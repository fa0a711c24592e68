// Master tone EQ: target from measured vs source profile, clamped gains, shelf/peak/shelf filters.
#include "engine/mastering/MasterToneEq.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/EngineLog.h"
#include "engine/FilterLimits.h"
#include "modules/shared/JuceBiquad.h"
#include "engine/RenderEngineState.h"

namespace nimbral {

// Corrects the tonal balance of the render's output with up to three filters in series.
// runMasterToneEq measures the output, computeMasterEqTarget derives the levels to aim for from
// that measurement and the source's profile, computeMasterEqGains turns the differences into
// bounded dB gains, and applyMasterEq filters the samples in place. Measuring has to come first,
// since the gains describe the unfiltered output.
TonalProfile computeMasterEqTarget(const TonalProfile& measured, const TonalProfile& source, int brightness) {
    const float b = static_cast<float>(brightness);
    // Brightness skews how far the bass-to-mid ratio may stray from the source: at 0 it is 9 dB
    // either way, at 50 it is 7.5 dB above but 10.5 dB below.
    const float up = std::clamp(9.0f - 0.03f * b, 6.0f, 12.0f);
    const float down = std::clamp(9.0f + 0.03f * b, 6.0f, 12.0f);
    const float d = measured.bassMidDb - source.bassMidDb;
    float ratio;
    // Within the tolerance the measured ratio stands; outside it moves only to the nearest edge.
    // With brightness 0, source 5 and measured 16, d is 11, so the ratio becomes 14 rather than 5.
    if (d > up) ratio = source.bassMidDb + up;
    else if (d >= -down) ratio = measured.bassMidDb;
    else ratio = source.bassMidDb - down;

    TonalProfile target;
    // The mid is the anchor: its target equals its measurement, so computeMasterEqGains finds no
    // difference and leaves the mid gain at 0 for this target.
    target.midDb = measured.midDb;
    target.lowDb = measured.midDb + ratio;
    target.bassMidDb = ratio;
    // The cap can fall below the measurement and ask for a cut even at positive brightness:
    // measured -20, source -26 and brightness 50 give min(-17, -23) = -23.
    target.highDb = std::min(measured.highDb + 0.06f * b, source.highDb + 3.0f);
    for (int i = 0; i < 3; ++i) target.bandDb[i] = target.lowDb;
    for (int i = 3; i < 6; ++i) target.bandDb[i] = target.midDb;
    for (int i = 6; i < 8; ++i) target.bandDb[i] = target.highDb;
    target.centroidHz = measured.centroidHz;
    target.hfEdgeHz = 0.0f;
    target.reservedDb = -100.0f;
    return target;
}

MasterEqGains computeMasterEqGains(const TonalProfile& measured, const TonalProfile& target, bool hfGateOpen,
                                   int brightness) {
    MasterEqGains gains;
    const float dLow = target.lowDb - measured.lowDb;
    const float dMid = target.midDb - measured.midDb;
    const float dHigh = target.highDb - measured.highDb;
    // A deviation under 1 dB keeps the default gain of 0. Bass is cut more readily than boosted:
    // +4 becomes +1.5, while -4 passes unchanged.
    if (std::fabs(dLow) >= 1.0f) gains.low = std::clamp(dLow, -6.0f, 1.5f);
    if (std::fabs(dMid) >= 1.0f) gains.mid = std::clamp(dMid, -2.0f, 3.0f);
    // Only the size of brightness counts here: 0 allows 2 dB either way, 50 and -50 both allow 4
    // dB.
    const float limit = std::fabs(static_cast<float>(brightness) * 0.01f) * 4.0f + 2.0f;
    if (hfGateOpen && std::fabs(dHigh) >= 1.0f) gains.high = std::clamp(dHigh, -limit, limit);
    return gains;
}

void applyMasterEq(juce::AudioBuffer<float>& buffer, int sampleRate, const MasterEqGains& gains,
                   const CancelCheck& cancel) {
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    const bool any = std::fabs(gains.low) > 0.05f || std::fabs(gains.mid) > 0.05f || std::fabs(gains.high) > 0.05f;
    if (!any || n < 4 || channels < 1 || sampleRate < 1) return;
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    const auto linear = [](float db) { return std::pow(10.0f, db * 0.05f); };
    // Fixed frequencies stay below Nyquist at low sample rates (a 5 kHz shelf at 8 kHz blows up).
    const auto freq = [sampleRate](float hz) { return limitFilterFrequency(hz, sampleRate); };
    // A recursive filter carries its past into the next sample, so each channel needs its own
    // state.
    struct Band {
        JuceBiquad left, right;
    };
    std::vector<Band> bands;
    const auto addBand = [&bands](Coefficients::Ptr coefficients) {
        bands.push_back({JuceBiquad(coefficients), JuceBiquad(coefficients)});
    };
    if (std::fabs(gains.low) > 0.05f)
        addBand(Coefficients::makeLowShelf(sampleRate, freq(150.0f), 0.707f, linear(gains.low)));
    if (std::fabs(gains.mid) > 0.05f)
        addBand(Coefficients::makePeakFilter(sampleRate, freq(800.0f), 0.707f, linear(gains.mid)));
    if (std::fabs(gains.high) > 0.05f)
        addBand(Coefficients::makeHighShelf(sampleRate, freq(5000.0f), 0.707f, linear(gains.high)));

    float* left = buffer.getWritePointer(0);
    float* right = channels > 1 ? buffer.getWritePointer(1) : nullptr;
    for (int i = 0; i < n; ++i) {
        cancel.pollAt(i);
        float l = left[i];
        // With one channel, the right path filters the left sample and its result is dropped.
        float r = right != nullptr ? right[i] : left[i];
        for (Band& band : bands) {
            l = band.left.process(l);
            r = band.right.process(r);
        }
        left[i] = l;
        if (right != nullptr) right[i] = r;
    }
    // The frequencies in this text are nominal; the filters use the limited ones.
    engineLog("[Nimbral:MasterEQ] low=%+.2f dB @150Hz, mid=%+.2f dB @800Hz, high=%+.2f dB @5kHz\n", gains.low,
              gains.mid, gains.high);
}

void runMasterToneEq(RenderEngine& engine) {
    OutputBuffer& out = engine.outputBuffer;
    const int n = out.sampleCount;
    const float* left = out.channel(0);
    const float* right = out.channelCount >= 2 ? out.channel(1) : left;
    const TonalProfile measured = (left != nullptr && n > 0)
                                      ? analyzeTonalProfile(left, right, n, engine.sampleRate)
                                      : TonalProfile{};
    const TonalProfile target = computeMasterEqTarget(measured, engine.sourceProfile, engine.brightness);
    // When the source has hardly any highs, the gate keeps the high shelf at 0, for cuts as well
    // as boosts.
    const bool hfGateOpen = engine.sourceProfile.highDb > -45.0f;
    engineLog("[Nimbral:MasterEQ] pre-EQ profile: low=%+.1f mid=%+.1f high=%+.1f bass/mid=%+.1f dB (input ratio "
              "%+.1f dB, target %+.1f dB, HF gate=%s)\n",
              measured.lowDb, measured.midDb, measured.highDb, measured.bassMidDb, engine.sourceProfile.bassMidDb,
              target.bassMidDb, hfGateOpen ? "ON" : "OFF");
    const MasterEqGains gains = computeMasterEqGains(measured, target, hfGateOpen, engine.brightness);
    if (std::fabs(gains.low) > 0.05f || std::fabs(gains.mid) > 0.05f || std::fabs(gains.high) > 0.05f) {
        if (left == nullptr || n <= 0) return;
        std::vector<float*> channels(static_cast<std::size_t>(out.channelCount));
        for (int c = 0; c < out.channelCount; ++c) channels[static_cast<std::size_t>(c)] = out.channel(c);
        // The view refers to the output's own samples, so filtering it changes the render
        // directly.
        juce::AudioBuffer<float> view(channels.data(), out.channelCount, n);
        applyMasterEq(view, engine.sampleRate, gains, renderCancelCheck(engine));
    } else {
        engineLog("[Nimbral:MasterEQ] no correction needed (deviation < 1 dB)\n");
    }
}

}  // namespace nimbral
