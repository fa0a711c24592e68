// The master's last level steps: final ceiling, final loudness with the balance kept, the fine
// true-peak check and the fade, with the silent-result judgement.
#include "engine/MasterFinish.h"

#include <cmath>

#include "core/WorkerPool.h"
#include "engine/EngineLog.h"
#include "engine/RenderEngineState.h"
#include "engine/RenderLength.h"
#include "engine/mastering/BalanceAboveBass.h"
#include "engine/mastering/FinalLoudness.h"
#include "engine/mastering/Loudness.h"
#include "engine/mastering/LoudnessMeter.h"
#include "engine/mastering/MasterFade.h"
#include "engine/mastering/ResonanceTaming.h"
#include "engine/mastering/TruePeakCheck.h"

namespace nimbral {

std::optional<double> sourceBalance(const RenderEngine& engine) {
    const juce::AudioBuffer<float>& source = engine.source;
    if (source.getNumChannels() < 2) return std::nullopt;
    return measureAboveBassBalance(source.getReadPointer(0), source.getReadPointer(1), source.getNumSamples(),
                                   engine.sampleRate);
}

bool rebalanceChannels(RenderEngine& engine, const BalanceOff& off, HighBandCuts& cuts) {
    OutputBuffer& out = engine.outputBuffer;
    if (out.channelCount < 2 || !std::isfinite(off.leftRiseLu)) return false;
    // The channel that stands too loud is lowered, and the final loudness step lifts both
    // channels together again.
    const int lowered = off.leftRiseLu < 0.0 ? 0 : 1;
    const double asked = std::fabs(off.leftRiseLu);
    double& cutSoFar = cuts.db[lowered];
    const HighBandCut cut = planHighBandCut(engine, lowered, {asked, off.aboveLeadLu, off.leadLu, off.reachableLu},
                                            kDeepestHighCutDb - cutSoFar, &off.pieceWeights);
    const char* side = lowered == 0 ? "Left" : "Right";
    const double crossoverHz = bassMonoCrossoverHz(engine.sampleRate);
    if (cut.gain == 1.0f) {
        engineLog("[Nimbral:StereoBalance] %s channel not lowered: its highs are already down %.0f dB, and the mono "
                  "bass stays\n",
                  side, cutSoFar);
        return false;
    }
    monoizeBass(engine, lowered == 0 ? cut.gain : 1.0f, lowered == 1 ? cut.gain : 1.0f);
    cutSoFar -= toDecibels(cut.gain);
    engineLog("[Nimbral:StereoBalance] %s channel lowered by %.2f LU above %.0f Hz to keep the source's balance there "
              "(its highs by %.2f dB; %.2f LU over the whole band, whose balance is what the mono bass leaves)\n",
              side, cut.loweredLu, crossoverHz, -toDecibels(cut.gain), cut.wholeLoweredLu);
    if (cut.loweredLu < asked - 0.05)
        engineLog("[Nimbral:StereoBalance] %s channel %.2f LU short of the %.2f LU asked for above %.0f Hz: %s\n", side,
                  asked - cut.loweredLu, asked, crossoverHz,
                  cutSoFar >= kDeepestHighCutDb - 0.01 ? "its highs are as far down as they may go"
                                                       : "the loudness target comes first");
    return true;
}

int finishMaster(RenderEngine& engine, std::optional<double> keepBalance, ProgressCallback callback, void* user,
                 bool nothingAboveLowCut) {
    const auto report = [&](float progress, const char* text) {
        if (callback != nullptr) callback(progress, text, user);
    };
    const auto cancelled = [&engine] { return engine.cancelRequested.load(); };
    applyFinalCeiling(engine);
    if (cancelled()) return -3;
    // The per-channel chains draw their own settings and can leave one channel far quieter
    // than the other, more than the balance step before may correct. Where the finished
    // render would stray from the source's own balance above the bass mono's crossover, one
    // channel is lowered there and the final loudness measured and set again (a second time
    // at most; then it is applied).
    FinalLoudness finished;
    HighBandCuts cuts;
    std::optional<double> keep = keepBalance;
    for (int round = 0;; ++round) {
        finished = correctFinalLoudness(engine, planMasterFade(engine, kMasterFadeSeconds, kMasterFadeSeconds),
                                        round < 2 ? keep : std::nullopt);
        if (!finished.balanceOff) break;
        if (!rebalanceChannels(engine, *finished.balanceOff, cuts)) keep.reset();
        if (cancelled()) return -3;
    }
    if (keepBalance && finished.balanceLu && std::fabs(*finished.balanceLu - *keepBalance) > kBalanceBoundLu)
        engineLog("[Nimbral:StereoBalance] L/R loudness above %.0f Hz %+.2f LU stays %.2f LU off the source's %+.2f "
                  "LU\n",
                  bassMonoCrossoverHz(engine.sampleRate), *finished.balanceLu,
                  std::fabs(*finished.balanceLu - *keepBalance), *keepBalance);
    if ((cuts.db[0] > 0.0 || cuts.db[1] > 0.0) && finished.wholeBalanceLu)
        engineLog("[Nimbral:StereoBalance] L/R loudness over the whole band %+.2f LU: what the mono bass leaves of the "
                  "balance above %.0f Hz\n",
                  *finished.wholeBalanceLu, bassMonoCrossoverHz(engine.sampleRate));
    if (cancelled()) return -3;
    // The fades the final loudness was judged under are the ones the render gets.
    holdFineTruePeak(engine, finished.fade);
    if (cancelled()) return -3;
    report(0.97f, "Applying fade...");
    applyMasterFade(engine, finished.fade);
    if (cancelled()) return -3;
    if (finished.silent() || nothingAboveLowCut) {
        engineLog("%s Silent result (%.1f LUFS, %.1f dBTP%s): nothing kept\n", masterLogTag(engine), finished.foundLufs,
                  toDecibels(finished.foundPeak), nothingAboveLowCut ? ", nothing above the 50 Hz low-cut" : "");
        return kEngineResultSilent;
    }
    report(0.98f, "Finalizing...");
    return 0;
}

}  // namespace nimbral
