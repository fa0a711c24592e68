// Averaged 32768-point Hann spectra mapped onto eight octave-ish bands.
#include "TonalProfile.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "RealFft.h"

namespace nimbral {
namespace {

// Turns up to 30 seconds of audio into a tonal summary and a dark, neutral or bright verdict.
// Half-overlapping windowed frames are transformed and their bin powers summed, then scaled once
// into a mean spectrum. Band levels, centroid and upper edge are read from that spectrum, and the
// verdict uses only the centroid and the mid and high levels.
constexpr int kFrame = 32768;
constexpr int kHop = 16384;
constexpr int kBins = kFrame / 2 + 1;
constexpr float kBandEdges[9] = {20, 80, 160, 320, 640, 1280, 2560, 5120, 22050};

// Averages levels as power, not as decibels; divisor must equal the number of bands passed. The
// 1e-30 floor keeps the logarithm finite, at -300 dB.
double powerMeanDb(std::initializer_list<float> bands, double divisor) {
    double sum = 0.0;
    for (float b : bands) sum += std::pow(10.0, 0.1 * b);
    return 10.0 * std::log10(std::max(sum / divisor, 1e-30));
}

}  // namespace

TonalProfile analyzeTonalProfile(const float* left, const float* right, int count, int sampleRate) {
    TonalProfile profile;
    if (left == nullptr || count < kFrame || sampleRate < 1) return profile;
    if (right == nullptr) right = left;

    // Skips half a second or 5% of the input, whichever is shorter: 3 s at 48000 Hz skips 7200
    // samples, not 24000.
    const long long skip = std::min<long long>(sampleRate / 2, count / 20);
    const long long end = skip + std::min<long long>(30LL * sampleRate, count);
    // Guarantees at least one frame, so the division by frames below is sound. An input of exactly
    // 32768 samples fails here, since 1638 are skipped, and keeps the default profile.
    if (skip + kFrame > end || skip + kFrame > count) return profile;

    std::vector<float> window(kFrame);
    double windowEnergy = 0.0;
    for (int n = 0; n < kFrame; ++n) {
        window[static_cast<std::size_t>(n)] =
            0.5f * (1.0f - std::cos(2.0f * static_cast<float>(M_PI) * static_cast<float>(n) / 32767.0f));
        windowEnergy += static_cast<double>(window[static_cast<std::size_t>(n)]) * window[static_cast<std::size_t>(n)];
    }

    RealFft fft(kFrame);
    // Two extra floats hold the 16385 re/im pairs that the in-place transform leaves.
    std::vector<float> frame(kFrame + 2);
    std::vector<double> power(kBins, 0.0);
    int frames = 0;
    for (long long s = skip; s + kFrame <= end && s + kFrame <= count; s += kHop) {
        // Channels are averaged before the transform, so opposite-phase content cancels.
        for (int n = 0; n < kFrame; ++n)
            frame[static_cast<std::size_t>(n)] =
                0.5f * (left[s + n] + right[s + n]) * window[static_cast<std::size_t>(n)];
        fft.forward(frame.data());
        for (int k = 0; k < kBins; ++k) {
            const double re = frame[static_cast<std::size_t>(2 * k)];
            const double im = frame[static_cast<std::size_t>(2 * k + 1)];
            power[static_cast<std::size_t>(k)] += re * re + im * im;
        }
        ++frames;
    }

    const double scale = 1.0 / (static_cast<double>(kFrame) * frames * windowEnergy);
    const float binWidth = static_cast<float>(sampleRate) * (1.0f / 32768.0f);
    double bandSum[8] = {};
    int bandCount[8] = {};
    double centroidNum = 0.0, total = 0.0, pMax = 0.0;
    // Starting at 1 leaves DC out. Bins outside 20 to 22050 Hz join no band but still count
    // towards centroid and peak.
    for (int k = 1; k < kBins; ++k) {
        const double p = scale * power[static_cast<std::size_t>(k)];
        const float f = static_cast<float>(k) * binWidth;
        for (int b = 0; b < 8; ++b) {
            if (f >= kBandEdges[b] && f < kBandEdges[b + 1]) {
                bandSum[b] += p;
                ++bandCount[b];
                break;
            }
        }
        centroidNum += static_cast<double>(f) * p;
        total += p;
        pMax = std::max(pMax, p);
    }
    for (int b = 0; b < 8; ++b) {
        // Mean per bin, so a wide band gains nothing from its width. A band without bins, such as
        // the top one at 8000 Hz, ends at -300 dB.
        const double mean = bandCount[b] > 0 ? bandSum[b] / bandCount[b] : 0.0;
        profile.bandDb[b] = static_cast<float>(10.0 * std::log10(std::max(mean, 1e-30)));
    }
    const float* bd = profile.bandDb;
    profile.lowDb = static_cast<float>(powerMeanDb({bd[1], bd[0], bd[2]}, 3.0));
    profile.midDb = static_cast<float>(powerMeanDb({bd[3], bd[4], bd[5]}, 3.0));
    profile.highDb = static_cast<float>(powerMeanDb({bd[6], bd[7]}, 2.0));
    profile.bassMidDb = profile.lowDb - profile.midDb;
    profile.centroidHz = total > 0.0 ? static_cast<float>(centroidNum / total) : 1000.0f;

    profile.hfEdgeHz = 0.0f;
    if (pMax > 1e-12) {
        // 50 dB below the strongest bin, but never under 1e-10.
        const double threshold = std::max(pMax * 1e-5, 1e-10);
        // Scans downwards, so the first hit is the highest; averaging three bins means a lone bin
        // needs three times the threshold.
        for (int k = kBins - 2; k >= 1; --k) {
            const double smoothed = (power[static_cast<std::size_t>(k - 1)] + power[static_cast<std::size_t>(k)] +
                                     power[static_cast<std::size_t>(k + 1)]) *
                                    scale / 3.0;
            if (smoothed >= threshold) {
                profile.hfEdgeHz = std::min(static_cast<float>(k) * binWidth, static_cast<float>(sampleRate) * 0.5f);
                break;
            }
        }
    }
    profile.reservedDb = -100.0f;
    return profile;
}

// With mid at -30 dB, high at -43 is dark whatever the centroid, while exactly -42 is neutral. An
// untouched default profile also comes out neutral.
int classifyTone(const TonalProfile& p) {
    if (p.centroidHz > 2000.0f && p.highDb > p.midDb - 12.0f) return ToneBright;
    if (p.highDb >= p.midDb - 12.0f) return ToneNeutral;
    return ToneDark;
}

const char* toneClassName(int toneClass) {
    switch (toneClass) {
        case ToneDark: return "DARK";
        case ToneBright: return "BRIGHT";
        default: return "NEUTRAL";
    }
}

}  // namespace nimbral
