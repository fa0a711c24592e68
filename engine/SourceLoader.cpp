// Loading the user's sound: header repair, length cap, damaged samples, trailing-silence
// trim, the longest source, its level (a hot source lowered, a quiet one raised) and the
// tonal profile. A failed load changes nothing, the rate included: the source loaded before
// stays whole and renders on.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/BufferOps.h"
#include "core/Utf8Text.h"
#include "engine/AudioFileReading.h"
#include "engine/RenderEngineState.h"

namespace nimbral {
namespace {

constexpr int kMinRate = 8000;
constexpr int kMaxRate = 192000;
constexpr float kSilence = 1e-7f;
// Every source that holds sound is brought to this peak: a hot one down, a quiet one up. All that
// follows works on absolute levels (the chain runner's level guard, modules' thresholds such as
// the spectral gate's, the loudness meter's absolute gate), so a chain can take a recording made
// at a low input level down to nothing where its louder copy renders. No lower floor under which
// to raise a source holds: a one-second plucked hit is refused as silent 1 dB under this peak by
// some mood presets that render it at this peak.
constexpr float kPeakTarget = 0.708f;
// The longest source the window takes. A compressed stream stops decoding as soon as it
// is longer; WAV and AIFF (whose size bounds what they hold) are judged after the trim.
constexpr double kLongestSourceSeconds = 1800.0;
// Loading keeps the first two channels of a file and drops the rest while decoding.
constexpr int kSourceChannels = 2;

int lastAudibleIndex(const juce::AudioBuffer<float>& buffer, int n) {
    int last = 0;
    for (int c = 0; c < buffer.getNumChannels(); ++c) {
        const float* x = buffer.getReadPointer(c);
        for (int i = n - 1; i > last; --i) {
            if (std::fabs(x[i]) > kSilence) {
                last = i;
                break;
            }
        }
    }
    return last;
}

// Infinite and NaN samples are damage, not sound: they become silence, so one of them
// cannot scale the rest of the source away. Returns how many there were.
long long silenceDamagedSamples(juce::AudioBuffer<float>& buffer, int n) {
    long long damaged = 0;
    for (int c = 0; c < buffer.getNumChannels(); ++c) {
        float* x = buffer.getWritePointer(c);
        for (int i = 0; i < n; ++i) {
            if (!std::isfinite(x[i])) {
                x[i] = 0.0f;
                ++damaged;
            }
        }
    }
    return damaged;
}

int refuseAsTooLong(RenderEngine& engine, double seconds) {
    std::fprintf(stderr, "[Nimbral] Source is too long: %.0f s (at most %.0f s)\n", seconds, kLongestSourceSeconds);
    engine.refusedSourceSeconds = static_cast<float>(seconds);
    return kEngineSourceTooLong;
}

// A refused rate as a person reads it: whole hertz as digits, anything else to six figures
// ("3.6452e-4951 Hz", as an AIFF's 80-bit field can hold), or what it is instead of a number. Six figures
// would round a rate just below the lowest one up to it (7999.999 Hz to "8000 Hz", next to "8000 to
// 192000 Hz can be read"), so such a rate gets the figures that keep it outside the range.
std::string rateText(long double rate) {
    if (std::isnan(rate)) return "not a number";
    if (std::isinf(rate)) return rate > 0 ? "infinite" : "minus infinity";
    char text[64];
    if (rate == std::trunc(rate) && std::fabs(rate) < 1e18L) {
        std::snprintf(text, sizeof text, "%.0Lf Hz", rate);
        return text;
    }
    for (int figures = 6; figures <= LDBL_DECIMAL_DIG; ++figures) {
        std::snprintf(text, sizeof text, "%.*Lg", figures, rate);
        const long double shown = std::strtold(text, nullptr);
        if (shown < kMinRate || shown > kMaxRate) break;
    }
    return std::string(text) + " Hz";
}

int refuseRate(RenderEngine& engine, long double rate) {
    const std::string given = rateText(rate);
    std::fprintf(stderr, "[Nimbral] Unsupported sample rate: %s\n", given.c_str());
    engine.refusedSourceReason = "its sample rate is " + given + "; " + std::to_string(kMinRate) + " to " +
                                 std::to_string(kMaxRate) + " Hz can be read";
    return kEngineSourceUnsupportedRate;
}

// A path that names no file: said as it was given, which is how the person knows it.
int refuseAsMissing(RenderEngine& engine, const char* path, const juce::File& file) {
    engine.refusedSourceReason = std::string(path) + (file.isDirectory() ? " is a folder, not a file" : " is no longer there");
    return -1;
}

int refuseAsSoundless(RenderEngine& engine, const char* reason = "it holds no samples") {
    engine.refusedSourceReason = reason;
    return -3;
}

int refuseAsUnreadable(RenderEngine& engine, std::string reason, int cause) {
    engine.refusedSourceReason = std::move(reason);
    engine.refusedSourceCause = cause;
    return kEngineSourceUnreadable;
}

}  // namespace

int loadSourceFile(RenderEngine& engine, const char* path) {
    engine.refusedSourceReason.clear();
    engine.refusedSourceCause = kEngineRefusalContents;
    if (path == nullptr) return -1;
    // Paths are UTF-8 throughout; a name in another encoding (bytes from an old archive) would
    // name some other file, or none.
    if (!isValidUtf8(path)) {
        std::fprintf(stderr, "[Nimbral] The file's name is not valid UTF-8; it is not read\n");
        return refuseAsUnreadable(engine, "its name is not valid UTF-8", kEngineRefusalContents);
    }
    const juce::File file = fileFromUtf8(path);
    if (!file.existsAsFile()) return refuseAsMissing(engine, path, file);
    if (file.getSize() == 0) return refuseAsSoundless(engine);  // nothing to read, whatever its name says

    DecodeLimits limits;
    limits.longestSeconds = kLongestSourceSeconds;
    limits.keptChannels = kSourceChannels;
    limits.lowestRate = kMinRate;
    limits.highestRate = kMaxRate;
    OpenedAudioFile opened = openAudioFile(engine.formats, file, limits);
    if (opened.refusal == ReadRefusal::unsupportedRate) return refuseRate(engine, opened.refusedRate);
    if (opened.refusal == ReadRefusal::tooLong) return refuseAsTooLong(engine, opened.knownSeconds);
    if (!opened.reader) {
        const int cause = opened.refusal == ReadRefusal::noAccess ? kEngineRefusalAccess : kEngineRefusalContents;
        return refuseAsUnreadable(engine, std::move(opened.reason), cause);
    }
    const juce::AudioFormatReader& reader = *opened.reader;

    const double rawRate = reader.sampleRate;
    if (!(rawRate >= kMinRate && rawRate < kMaxRate + 1.0)) return refuseRate(engine, rawRate);
    const int rate = static_cast<int>(rawRate);
    const int fileChannels = static_cast<int>(reader.numChannels);
    if (fileChannels < 1) return refuseAsSoundless(engine);
    const int channels = std::min(fileChannels, kSourceChannels);
    const long long length = boundedReadLength(opened);
    int n = static_cast<int>(length);
    if (n <= 0) return refuseAsSoundless(engine);

    juce::AudioBuffer<float> loaded(channels, n);
    loaded.clear();
    if (!opened.reader->read(&loaded, 0, n, 0, true, channels > 1))
        return refuseAsSoundless(engine, "its samples cannot be read");
    if (const long long damaged = silenceDamagedSamples(loaded, n); damaged > 0) {
        if (damaged == static_cast<long long>(n) * channels) {
            std::fprintf(stderr, "[Nimbral] Every sample is damaged (infinite or not a number)\n");
            return refuseAsSoundless(engine, "every sample in it is infinite or not a number");
        }
        std::fprintf(stderr, "[Nimbral] WARNING: %lld damaged samples (infinite or not a number) set to silence\n",
                     damaged);
    }

    const int last = lastAudibleIndex(loaded, n);
    if (last > 0 && last < n - rate) {
        const int kept = std::min(last + rate / 2, n);
        if (kept < n / 2) {
            std::fprintf(stderr, "[Nimbral] Trimmed trailing silence: %d -> %d samples (%.1fs -> %.1fs)\n", n, kept,
                         static_cast<double>(n) / rate, static_cast<double>(kept) / rate);
            loaded.setSize(channels, kept, true, false, false);
            n = kept;
        }
    }

    if (n > kLongestSourceSeconds * rate) return refuseAsTooLong(engine, static_cast<double>(n) / rate);

    float peak = 0.0f;
    for (int c = 0; c < channels; ++c) peak = std::max(peak, computePeak(loaded.getReadPointer(c), n));
    if (peak > kPeakTarget) {
        loaded.applyGain(kPeakTarget / peak);
    } else if (peak > kSilence && peak < kPeakTarget) {
        // One gain for every channel keeps the balance; a source of nothing stays as it is.
        const float gain = kPeakTarget / peak;
        loaded.applyGain(gain);
        std::fprintf(stderr, "[Nimbral] Source raised to the peak target: peak %.1f dBFS, gain %+.2f dB (%.4gx)\n",
                     20.0 * std::log10(peak), 20.0 * std::log10(gain), static_cast<double>(gain));
    }

    const float* left = loaded.getReadPointer(0);
    const float* right = channels > 1 ? loaded.getReadPointer(1) : left;
    const TonalProfile profile = analyzeTonalProfile(left, right, n, rate);
    const int toneClass = classifyTone(profile);
    std::fprintf(stderr,
                 "[Nimbral:Input] tonal class=%s centroid=%.0f Hz low=%+.1f dB mid=%+.1f dB high=%+.1f dB bass/mid=%+.1f dB\n",
                 toneClassName(toneClass), profile.centroidHz, profile.lowDb, profile.midDb, profile.highDb,
                 profile.bassMidDb);

    engine.source = std::move(loaded);
    engine.sampleRate = rate;
    engine.sourceChannelCount = channels;
    engine.sourceProfile = profile;
    return 0;
}

}  // namespace nimbral

int engineLoadSource(NimbralEngine* engine, const char* path) {
    if (!engine) return -1;
    try {
        return nimbral::loadSourceFile(*engine, path);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "[Nimbral] Not enough memory to load the source\n");
        try {
            engine->refusedSourceReason = "there is not enough memory to load it";
        } catch (const std::bad_alloc&) {
            engine->refusedSourceReason.clear();
        }
        return -3;
    } catch (...) {
        return kEngineSourceUnreadable;
    }
}
