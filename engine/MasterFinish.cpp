// The master's last level steps: final ceiling, final loudness with the balance kept, the fine
// true-peak check and the fade, with the silent-result judgement.
#include "engine/MasterFinish.h"

#include <cmath>

#include "core/WorkerPool.h"
#include "engine/EngineLog.h"
#include "engine/RenderEngineState.h"
#include "engine/mastering/BalanceAboveBass.h"
#include "engine/mastering/FinalLoudness.h"
#include "engine/mastering/Loudness.h"
#include "engine/mastering/LoudnessMeter.h"
#include "engine/mastering/MasterFade.h"
#include "engine/mastering/ResonanceTaming.h"
#include "engine/mastering/TruePeakCheck.h"

namespace nimbral {

constexpr float kMasterFadeSeconds = 3.5f;

std::optional<double> sourceBalance(const RenderEngine& engine) {
    const juce::AudioBuffer<float>& source = engine.source;
    if (source.getNumChannels() < 2 || source.getNumSamples() < 1 || engine.sampleRate < 1) return std::nullopt;
    double lufs[2];
    parallelFor(2, [&](int c) {
        lufs[c] = measureIntegratedLoudness(source.getReadPointer(c), source.getNumSamples(), engine.sampleRate);
    });
    // A channel under the meter's gate has no loudness to keep a difference to.
    if (!(lufs[0] >= -70.0) || !(lufs[1] >= -70.0)) return std::nullopt;
    return lufs[0] - lufs[1];
}

bool rebalanceChannels(RenderEngine& engine, double leftRiseDb, HighBandCuts& cuts) {
    OutputBuffer& out = engine.outputBuffer;
    if (out.channelCount < 2 || !std::isfinite(leftRiseDb)) return false;
    // The channel that stands too loud is lowered, and the final loudness step lifts both
    // channels together again.
    const int lowered = leftRiseDb < 0.0 ? 0 : 1;
    const double asked = std::fabs(leftRiseDb);
    double& cutSoFar = cuts.db[lowered];
    const HighBandCut cut = planHighBandCut(engine, lowered, asked, kDeepestHighCutDb - cutSoFar);
    const char* side = lowered == 0 ? "Left" : "Right";
    if (cut.gain == 1.0f) {
        engineLog("[Nimbral:StereoBalance] %s channel not lowered: its highs are already down %.0f dB, and the mono "
                  "bass stays\n",
                  side, cutSoFar);
        return false;
    }
    monoizeBass(engine, lowered == 0 ? cut.gain : 1.0f, lowered == 1 ? cut.gain : 1.0f);
    cutSoFar -= toDecibels(cut.gain);
    engineLog("[Nimbral:StereoBalance] %s channel lowered by %.2f LU to keep the source's balance: its highs by "
              "%.2f dB above %.0f Hz, the bass mono as it was\n",
              side, cut.loweredLu, -toDecibels(cut.gain), bassMonoCrossoverHz(engine.sampleRate));
    if (cut.loweredLu < asked - 0.05)
        engineLog("[Nimbral:StereoBalance] %s channel %.2f LU short of the %.2f LU asked for: its highs are down "
                  "%.0f dB in all, and the mono bass stays\n",
                  side, asked - cut.loweredLu, asked, cutSoFar);
    return true;
}

int finishMaster(RenderEngine& engine, std::optional<double> keepBalance, ProgressCallback callback, void* user) {
    const auto report = [&](float progress, const char* text) {
        if (callback != nullptr) callback(progress, text, user);
    };
    const auto cancelled = [&engine] { return engine.cancelRequested.load(); };
    applyFinalCeiling(engine);
    if (cancelled()) return -3;
    // The per-channel chains draw their own settings and can leave one channel far quieter
    // than the other, more than the balance step before may correct. Where the finished
    // render would stray from the source's own balance, one channel is lowered and the
    // final loudness measured and set again (a second time at most; then it is applied).
    FinalLoudness finished;
    HighBandCuts cuts;
    std::optional<double> keep = keepBalance;
    for (int round = 0;; ++round) {
        finished = correctFinalLoudness(engine, planMasterFade(engine, kMasterFadeSeconds, kMasterFadeSeconds),
                                        round < 2 ? keep : std::nullopt);
        if (!finished.balanceOffDb) break;
        if (!rebalanceChannels(engine, *finished.balanceOffDb, cuts)) keep.reset();
        if (cancelled()) return -3;
    }
    if (keepBalance && finished.balanceLu && std::fabs(*finished.balanceLu - *keepBalance) > kBalanceBoundLu)
        engineLog("[Nimbral:StereoBalance] L/R loudness %+.2f LU stays %.2f LU off the source's %+.2f LU: the bass "
                  "stays mono\n",
                  *finished.balanceLu, std::fabs(*finished.balanceLu - *keepBalance), *keepBalance);
    if (cancelled()) return -3;
    holdFineTruePeak(engine, planMasterFade(engine, kMasterFadeSeconds, kMasterFadeSeconds));
    if (cancelled()) return -3;
    report(0.97f, "Applying fade...");
    applyMasterFade(engine, kMasterFadeSeconds, kMasterFadeSeconds);
    if (cancelled()) return -3;
    if (finished.silent()) {
        engineLog("[Nimbral:Stereo] Silent result (%.1f LUFS, %.1f dBTP): nothing kept\n", finished.foundLufs,
                  toDecibels(finished.foundPeak));
        return kEngineResultSilent;
    }
    report(0.98f, "Finalizing...");
    return 0;
}

}  // namespace nimbral
