// Loading sources: formats, channel handling, header repair, silence trim, level,
// and hostile files that must fail cleanly and leave the engine as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include <sys/stat.h>

#include "engine/RenderEngine.h"
#include "engine/RenderEngineState.h"
#include "tests/engine/HostileAudioFiles.h"
#include "tests/engine/HostileFileRuns.h"
#include "tests/support/EngineHandle.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSignals.h"

namespace {

using nimbral::test::TempDir;
namespace t = nimbral::test;

using nimbral::test::EnginePtr;

using t::pcm16Wav;
using t::toneSamples;

class SourceLoading : public testing::Test {
protected:
    TempDir dir;
    EnginePtr engine{engineCreate()};

    std::string writeTone(const std::string& name, int channels, int rate, float seconds, int bits = 24,
                          float amplitude = 0.5f) {
        std::vector<std::vector<float>> chans;
        for (int c = 0; c < channels; ++c) chans.push_back(t::sine(220.0f * (c + 1), seconds, rate, amplitude));
        const std::string path = dir.file(name);
        EXPECT_TRUE(t::writeAudioFile(path, chans, rate, bits)) << name;
        return path;
    }
    float sourcePeak() {
        float peak = 0.0f;
        for (int c = 0; c < engine->source.getNumChannels(); ++c)
            peak = std::max(peak, engine->source.getMagnitude(c, 0, engine->source.getNumSamples()));
        return peak;
    }
};

TEST_F(SourceLoading, ReadsEveryFormatWithItsShapeAndRate) {
    struct Case { const char* name; int channels; int rate; int bits; int wantChannels; };
    const Case cases[] = {
        {"mono16.wav", 1, 44100, 16, 1},   {"stereo24.wav", 2, 48000, 24, 2}, {"float32.wav", 2, 22050, 32, 2},
        {"three.wav", 3, 44100, 16, 2},    {"eight.wav", 1, 8000, 8, 1},      {"tone.aiff", 2, 44100, 24, 2},
        {"tone.flac", 2, 96000, 24, 2},    {"tone.ogg", 2, 44100, 0, 2},
    };
    for (const Case& k : cases) {
        const std::string path = writeTone(k.name, k.channels, k.rate, 1.5f, k.bits);
        ASSERT_EQ(engineLoadSource(engine.get(), path.c_str()), 0) << k.name;
        EXPECT_EQ(engineGetSourceChannelCount(engine.get()), k.wantChannels) << k.name;
        EXPECT_EQ(engineGetSampleRate(engine.get()), k.rate) << k.name;
        EXPECT_NEAR(engineGetSourceDuration(engine.get()), 1.5f, 0.01f) << k.name;
        EXPECT_NEAR(sourcePeak(), 0.708f, 1e-4f) << k.name << ": a 0.5 peak is raised to the peak target";
    }
}

TEST_F(SourceLoading, ThreeChannelsKeepTheFirstTwoInOrder) {
    std::vector<std::vector<float>> chans = {t::sine(100, 1, 8000, 0.3f), t::sine(100, 1, 8000, 0.6f),
                                             t::sine(100, 1, 8000, 0.9f)};
    const std::string path = dir.file("three.wav");
    ASSERT_TRUE(t::writeAudioFile(path, chans, 8000, 24));
    ASSERT_EQ(engineLoadSource(engine.get(), path.c_str()), 0);
    ASSERT_EQ(engine->source.getNumChannels(), 2);
    EXPECT_NEAR(engine->source.getMagnitude(1, 0, 8000), 0.708f, 1e-4f) << "the louder of the two kept";
    EXPECT_NEAR(engine->source.getMagnitude(0, 0, 8000), 0.354f, 0.005f);
}

// Every source that holds sound comes to the peak target by one gain for both channels: a hot
// one down, a quiet one (a recording made at a low input level) up. A source at the target, and
// one with nothing in it, keeps its samples bit for bit.
TEST_F(SourceLoading, EverySourceWithSoundIsBroughtToThePeakTarget) {
    struct Case { const char* name; float peak; bool changed; };
    const Case cases[] = {
        {"hot", 0.9f, true},
        {"at the target", 0.708f, false},
        {"just under the target", std::nextafter(0.708f, 0.0f), true},
        {"at half scale", 0.5f, true},
        {"at -50 dBFS", 0.0031622776f, true},
        {"just above the silence threshold", 2e-7f, true},
        {"at the silence threshold", 1e-7f, false},
        {"all zero", 0.0f, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The right channel at half the left's level, both 32-bit float so the file holds them exactly.
        std::vector<float> left = t::sine(220.0f, 1.0f, 8000, k.peak), right = t::sine(330.0f, 1.0f, 8000, k.peak / 2);
        left[100] = k.peak;  // the peak itself, wherever the sine's samples fall
        const std::string path = dir.file("level.wav");
        ASSERT_TRUE(t::writeAudioFile(path, {left, right}, 8000, 32));
        testing::internal::CaptureStderr();
        ASSERT_EQ(engineLoadSource(engine.get(), path.c_str()), 0);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("Source raised") != std::string::npos, k.changed && k.peak < 0.708f) << log;
        if (!k.changed) {
            const auto kept = [&](int c) {
                return std::vector<float>(engine->source.getReadPointer(c), engine->source.getReadPointer(c) + 8000);
            };
            EXPECT_EQ(kept(0), left);
            EXPECT_EQ(kept(1), right);
            continue;
        }
        EXPECT_NEAR(sourcePeak(), 0.708f, 1e-6f);
        EXPECT_NEAR(engine->source.getMagnitude(1, 0, 8000) / engine->source.getMagnitude(0, 0, 8000), 0.5f, 1e-5f);
    }
    // The log gives the gain.
    const std::string path = dir.file("quiet.wav");
    ASSERT_TRUE(t::writeAudioFile(path, {t::sine(220.0f, 1.0f, 8000, 0.001f)}, 8000, 32));
    testing::internal::CaptureStderr();
    ASSERT_EQ(engineLoadSource(engine.get(), path.c_str()), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Source raised to the peak target: peak -60.0 dBFS, gain +57.00 dB (708x)"), std::string::npos)
        << log;
    // Saved as loaded (no render kept), the source is written raised.
    const std::string saved = dir.file("saved.wav");
    ASSERT_EQ(engineSaveOutput(engine.get(), saved.c_str()), 0);
    EXPECT_NEAR(t::peakOf(t::readAudioFile(saved).channels.at(0)), 0.708f, 1e-4f);
}

TEST_F(SourceLoading, TrailingSilenceIsTrimmedOnlyWhenMoreThanHalfTheFile) {
    const int rate = 8000;
    struct Case { float sound; float silent; int wantSamples; };
    const Case cases[] = {
        {4.0f, 6.0f, -1},           // trimmed to the sound plus half a second
        {6.0f, 4.0f, 10 * rate},    // kept part would not be under half of the file
        {9.5f, 0.5f, 10 * rate},    // under a second of silence is never trimmed
    };
    for (const Case& k : cases) {
        auto x = t::sine(300.0f, k.sound, rate, 0.5f);
        x.back() = 0.25f;  // make the last sound sample unmistakable
        const auto tail = t::silence(k.silent, rate);
        x.insert(x.end(), tail.begin(), tail.end());
        const std::string path = dir.file("trail.wav");
        ASSERT_TRUE(t::writeAudioFile(path, {x}, rate, 32));
        ASSERT_EQ(engineLoadSource(engine.get(), path.c_str()), 0);
        const int lastSound = static_cast<int>(k.sound * rate) - 1;
        const int want = k.wantSamples < 0 ? lastSound + rate / 2 : k.wantSamples;
        EXPECT_EQ(engine->source.getNumSamples(), want) << k.sound << " s + " << k.silent << " s";
    }
}

// A header that claims more than the file holds, far more or a little, loads what the file
// holds and no silence after it, and the log says the file is shorter than its header.
TEST_F(SourceLoading, HeaderClaimingMoreThanTheFileHoldsLoadsWhatItHolds) {
    // 1000-byte file, header claims one million mono 16-bit frames.
    const auto frames = (1000 - 44) / 2;
    auto bytes = pcm16Wav(44100, 1, toneSamples(frames, 1), 1000000);
    ASSERT_EQ(bytes.size(), 1000u);
    const std::string path = dir.file("liar.wav");
    t::writeBytes(path, bytes);
    testing::internal::CaptureStderr();
    ASSERT_EQ(engineLoadSource(engine.get(), path.c_str()), 0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(engine->source.getNumSamples(), frames);
    EXPECT_NE(log.find("WARNING: WAV header reports 1000000 samples but file size suggests ~478"), std::string::npos)
        << log;
    EXPECT_NE(log.find("WARNING: WAV file is shorter than its header claims: it holds 478 of 1000000 frames"),
              std::string::npos)
        << log;

    // Under twice what the file holds: what it holds, too, never the header's length padded with silence.
    const std::string cutPath = dir.file("cut.wav");
    t::writeBytes(cutPath, pcm16Wav(44100, 1, toneSamples(2000, 1), 3000));
    testing::internal::CaptureStderr();
    ASSERT_EQ(engineLoadSource(engine.get(), cutPath.c_str()), 0);
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(engine->source.getNumSamples(), 2000);
    EXPECT_GT(engine->source.getRMSLevel(0, 2000 - 100, 100), 0.1f) << "the last frames are the file's sound";
    EXPECT_NE(log.find("WARNING: WAV file is shorter than its header claims: it holds 2000 of 3000 frames"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("correcting"), std::string::npos) << log;
}

TEST_F(SourceLoading, Mp3LengthIsExactToTheFrame) {
    if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string wav = writeTone("src.wav", 2, 44100, 2.0f, 16);
    const std::string mp3 = dir.file("tone.mp3");
    const std::string cmd = "ffmpeg -loglevel error -y -i '" + wav + "' -c:a libmp3lame -b:a 192k '" + mp3 + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_EQ(engineLoadSource(engine.get(), mp3.c_str()), 0);
    EXPECT_EQ(engine->source.getNumSamples(), 88200);
    EXPECT_EQ(engineGetSourceChannelCount(engine.get()), 2);
    EXPECT_NEAR(sourcePeak(), 0.708f, 1e-4f);
}

TEST_F(SourceLoading, SourcePeaksCoverTheLoadedSource) {
    const std::string path = writeTone("peaks.wav", 1, 8000, 1.0f);
    ASSERT_EQ(engineLoadSource(engine.get(), path.c_str()), 0);
    std::vector<float> peaks(100);
    ASSERT_EQ(engineGetSourcePeaks(engine.get(), peaks.data(), 100), 100);
    EXPECT_NEAR(*std::max_element(peaks.begin(), peaks.end()), 0.708f, 0.01f);
}

// Bad files: each gets its documented code and a reason the window can show, and the previous
// source stays loaded.
TEST_F(SourceLoading, BadInputFailsCleanlyAndKeepsThePreviousSource) {
    const std::string good = writeTone("good.wav", 2, 48000, 1.0f);
    ASSERT_EQ(engineLoadSource(engine.get(), good.c_str()), 0);
    const int goodSamples = engine->source.getNumSamples();
    const float goodCentroid = engine->sourceProfile.centroidHz;

    std::mt19937 rng(3);
    std::vector<unsigned char> noise(5000);
    for (auto& b : noise) b = static_cast<unsigned char>(rng());
    t::writeBytes(dir.file("random.wav"), noise);
    t::writeBytes(dir.file("empty.wav"), {});
    t::writeM4a(dir.file("song.m4a"), 1.0f, 44100);
    // Sound files the readers would take under another name.
    std::filesystem::rename(writeTone("tone.aiff", 1, 44100, 1.0f), dir.file("tone.aifc"));
    std::filesystem::rename(writeTone("tone.wav", 1, 44100, 1.0f), dir.file("tone"));
    t::writeBytes(dir.file("tiny.wav"), pcm16Wav(44100, 1, toneSamples(28, 1)));  // 100 bytes
    t::writeBytes(dir.file("zero.wav"), pcm16Wav(44100, 2, {}));
    t::writeBytes(dir.file("rate7999.wav"), pcm16Wav(7999, 1, toneSamples(4000, 1)));
    t::writeBytes(dir.file("rate192001.wav"), pcm16Wav(192001, 1, toneSamples(4000, 1)));
    t::writeBytes(dir.file("garbage.mp3"), noise);
    auto flac = t::readBytes(writeTone("full.flac", 2, 44100, 1.0f, 16));
    flac.resize(flac.size() / 3);
    t::writeBytes(dir.file("truncated.flac"), flac);

    struct Case { std::string name; int want; std::string reason = {}; };
    const std::string range = "; 8000 to 192000 Hz can be read";
    const std::string readable = "; .wav, .bwf, .aiff, .aif, .flac, .ogg, .mp3, .wmv, .asf, .wm and .wma can be read";
    const std::string noSamples = "it holds no samples";
    const Case cases[] = {
        {"missing.wav", -1, dir.file("missing.wav") + " is no longer there"},
        {"random.wav", -2},  // the reader of its extension does not take it: no more is known
        {"empty.wav", -3, noSamples},
        {"song.m4a", -2, "its extension is .m4a" + readable},
        {"tone.aifc", -2, "its extension is .aifc" + readable},
        {"tone", -2, "its name has no extension" + readable},
        {"tiny.wav", -3, noSamples},
        {"zero.wav", -3, noSamples},
        {"rate7999.wav", -4, "its sample rate is 7999 Hz" + range},
        {"rate192001.wav", -4, "its sample rate is 192001 Hz" + range},
        {"garbage.mp3", -2},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(engineLoadSource(engine.get(), dir.file(k.name).c_str()), k.want) << k.name;
        EXPECT_EQ(std::string(engineGetRefusedSourceReason(engine.get())), k.reason) << k.name;
        EXPECT_EQ(engine->source.getNumSamples(), goodSamples) << k.name;
        EXPECT_EQ(engineGetSampleRate(engine.get()), 48000) << k.name;
        EXPECT_EQ(engineGetSourceChannelCount(engine.get()), 2) << k.name;
        EXPECT_EQ(engine->sourceProfile.centroidHz, goodCentroid) << k.name;
    }
    EXPECT_EQ(engineLoadSource(engine.get(), nullptr), -1);
    EXPECT_EQ(engineLoadSource(engine.get(), dir.path().c_str()), -1) << "a folder is not a file";
    EXPECT_EQ(std::string(engineGetRefusedSourceReason(engine.get())), dir.path().string() + " is a folder, not a file");
    // The path is said as it was given, not as the file system would spell it out.
    const std::string roundabout = dir.path().string() + "/./sub/../gone.wav";
    EXPECT_EQ(engineLoadSource(engine.get(), roundabout.c_str()), -1);
    EXPECT_EQ(std::string(engineGetRefusedSourceReason(engine.get())), roundabout + " is no longer there");

    // A truncated FLAC either loads what it holds or is refused; it never hangs or crashes.
    const int truncated = engineLoadSource(engine.get(), dir.file("truncated.flac").c_str());
    EXPECT_TRUE(truncated == 0 || truncated == -2 || truncated == -3) << truncated;
}

// Every hostile file ends with its code within a time and memory bound: a failed load
// keeps the previous source, and a load that succeeds reads what the file holds, never
// what its header claims, as finite sound.
TEST_F(SourceLoading, HostileFilesEndAndReadOnlyWhatTheFileHolds) {
    const std::string good = writeTone("good.wav", 2, 48000, 1.0f);
    for (const t::HostileAudioFile& k : t::hostileAudioFiles(dir)) {
        SCOPED_TRACE(k.name);
        const std::string path = dir.file(k.name);
        t::writeHostileFile(path, k);
        const auto run = t::runBounded<t::LoadOutcome>([&] { return t::loadOutcome(good, path); }, t::kHostileLimits);
        if (!run.returned) {
            ADD_FAILURE() << "loading " << run.describe() << " after " << run.seconds << " s";
            continue;
        }
        const t::LoadOutcome& got = run.result;
        EXPECT_EQ(got.code, k.loadCode);
        EXPECT_TRUE(got.finite);
        if (got.code != 0) {
            EXPECT_EQ(got.samples, 48000) << "the previous source stays";
            EXPECT_EQ(got.rate, 48000);
            if (got.code == -5) {
                EXPECT_EQ(static_cast<int>(got.refusedSeconds / 60.0f), k.refusedMinutes);
            }
            if (got.code == kEngineSourceUnsupportedRate) {
                EXPECT_FALSE(k.reason.empty()) << "every rate refusal says which rate";
            }
            if (!k.reason.empty()) {
                EXPECT_EQ(std::string(got.reason), k.reason);
                EXPECT_EQ(got.cause, k.unreadable ? kEngineRefusalAccess : kEngineRefusalContents);
            }
            continue;
        }
        EXPECT_GE(got.samples, k.minFrames);
        EXPECT_LE(got.samples, k.maxFrames);
        if (k.soundToTheEnd) {
            EXPECT_GT(got.quietestTailRms, 0.05f) << "sound, not padding, to the end of every channel";
        }
    }
}

TEST_F(SourceLoading, OnlyRegularFilesAreRead) {
    const std::string good = writeTone("good.wav", 1, 8000, 1.0f);
    ASSERT_EQ(engineLoadSource(engine.get(), good.c_str()), 0);
    const std::string fifo = dir.file("fifo.wav");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int code = t::endsWithin("loading a FIFO", [&] { return engineLoadSource(engine.get(), fifo.c_str()); });
    EXPECT_LT(code, 0);
    EXPECT_EQ(engine->source.getNumSamples(), 8000);
}

TEST_F(SourceLoading, RatesAtTheLimitsAreAccepted) {
    for (int rate : {8000, 192000}) {
        const std::string path = dir.file("edge.wav");
        t::writeBytes(path, pcm16Wav(rate, 1, toneSamples(rate / 2, 1)));
        EXPECT_EQ(engineLoadSource(engine.get(), path.c_str()), 0) << rate;
        EXPECT_EQ(engineGetSampleRate(engine.get()), rate);
    }
}

}  // namespace
