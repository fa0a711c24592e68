// Saving the result WAV and converting for export: formats, depths, dither,
// repeatability, every result code, and never losing what was at the target path.
#include <gtest/gtest.h>

#include <filesystem>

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
namespace fs = std::filesystem;

using nimbral::test::EnginePtr;

// Drives the engine's save and convert calls on generated audio, then reads the written files back
// and compares return code, length, level and, where it applies, bit depth. The Saving fixture
// holds a directory and an engine; Converting builds on it and writes a two-channel input before
// each test body. Failure tests put known bytes at the target path first and compare them
// afterwards, because a return code alone would not show that an older file was damaged. Counting
// directory entries, or those ending in .tmp, shows whether a call left a working file behind.
int filesIn(const fs::path& dir) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

// GoogleTest builds a new fixture object for each test, so no test sees the engine state of
// another. Members are destroyed in reverse order: the engine goes before the directory.
class Saving : public testing::Test {
protected:
    TempDir dir;
    EnginePtr engine{engineCreate()};

    // Fills the output buffer directly, without a render. Channel c gets a sine at 330 * (c + 1)
    // Hz, so two channels hold 330 and 660 Hz and a swap between them would show.
    void fillOutput(int channels, int samples) {
        engine->sampleRate = 44100;
        engine->outputBuffer.allocate(channels, samples);
        for (int c = 0; c < channels; ++c) {
            // Asks for one sample more than needed: the length passes through float seconds, and
            // the copy below reads exactly `samples` values, so a sine rounded short would be read
            // past its end.
            const auto x = t::sine(330.0f * (c + 1), static_cast<float>(samples + 1) / 44100.0f, 44100, 0.6f);
            std::copy(x.begin(), x.begin() + samples, engine->outputBuffer.channel(c));
        }
    }
};

TEST_F(Saving, WritesA24BitWavWithinDitherAndRepeatably) {
    fillOutput(2, 50000);
    const std::string a = dir.file("a.wav"), b = dir.file("b.wav");
    ASSERT_EQ(engineSaveOutput(engine.get(), a.c_str()), 0);
    ASSERT_EQ(engineSaveOutput(engine.get(), b.c_str()), 0);
    // Both saves come from the same unchanged buffer, so any state carried from the first save
    // into the second would show as differing bytes.
    EXPECT_EQ(t::readBytes(a), t::readBytes(b)) << "the dither is seeded the same every time";

    const auto back = t::readAudioFile(a);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.bitsPerSample, 24);
    EXPECT_EQ(back.sampleRate, 44100.0);
    ASSERT_EQ(back.channels.size(), 2u);
    ASSERT_EQ(back.channels[0].size(), 50000u);
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 50000; ++i)
            worst = std::max(worst, std::fabs(back.channels[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] -
                                              engine->outputBuffer.channel(c)[i]));
    // A 24-bit step is 1/8388608 of full scale, so the bound is three steps, about 3.6e-7.
    EXPECT_LT(worst, 3.0f / 8388608.0f) << "within one LSB of dither plus rounding";
    EXPECT_EQ(filesIn(dir.path()), 2) << "no temporary file is left behind";
}

TEST_F(Saving, FallsBackToTheSourceAndRefusesWhenThereIsNothing) {
    const std::string target = dir.file("keep.wav");
    t::writeBytes(target, {'o', 'l', 'd'});
    // Neither the output buffer nor the source holds audio yet, so the save must refuse before it
    // replaces the target.
    EXPECT_EQ(engineSaveOutput(engine.get(), target.c_str()), -1);
    EXPECT_EQ(t::readBytes(target), (std::vector<unsigned char>{'o', 'l', 'd'})) << "the older file survives";

    // The output buffer stays empty, so this save has to take the source. The single 0.5 at index
    // 10 in silence shows that position and level both survive.
    engine->source.setSize(1, 1000);
    engine->source.clear();
    engine->source.setSample(0, 10, 0.5f);
    ASSERT_EQ(engineSaveOutput(engine.get(), target.c_str()), 0);
    const auto back = t::readAudioFile(target);
    ASSERT_EQ(back.channels.size(), 1u);
    EXPECT_EQ(back.channels[0].size(), 1000u);
    EXPECT_NEAR(back.channels[0][10], 0.5f, 1e-6f);
}

TEST_F(Saving, AFailedSaveLeavesTheTargetUntouched) {
    fillOutput(1, 1000);
    EXPECT_EQ(engineSaveOutput(engine.get(), dir.file("no/such/folder/x.wav").c_str()), -2);
    EXPECT_EQ(engineSaveOutput(engine.get(), nullptr), -1);
    // A directory at the target path cannot be replaced by a file. Only the sign of the code is
    // checked here, along with the directory still being there.
    fs::create_directory(dir.path() / "occupied.wav");
    EXPECT_LT(engineSaveOutput(engine.get(), dir.file("occupied.wav").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(dir.path() / "occupied.wav"));
}

class Converting : public Saving {
protected:
    std::string source;
    void SetUp() override {
        source = dir.file("in.wav");
        // One second of stereo at 32 bits. The channels differ in pitch and level, so the level
        // checks can tell them apart. A fatal failure in SetUp keeps the test body from running on
        // a missing input.
        ASSERT_TRUE(t::writeAudioFile(source, {t::sine(440, 1, 44100, 0.5f), t::sine(660, 1, 44100, 0.25f)}, 44100, 32));
    }
};

TEST_F(Converting, WritesEveryFormatAndDepth) {
    struct Case { int format; int bits; const char* name; int wantBits; };
    // The last column is the depth expected on reading back. Depths 8 and 20 come out as 24 in
    // format 0, and 32 comes out as 24 in format 1. For the .ogg case -1 means there is no depth
    // to compare.
    const Case cases[] = {
        {0, 16, "o16.wav", 16}, {0, 24, "o24.wav", 24}, {0, 32, "o32.wav", 32}, {0, 8, "o8.wav", 24},
        {0, 20, "o20.wav", 24}, {3, 16, "o16.aiff", 16}, {3, 24, "o24.aiff", 24}, {3, 32, "o32.aiff", 32},
        {1, 16, "o16.flac", 16}, {1, 24, "o24.flac", 24}, {1, 32, "o32.flac", 24}, {2, 24, "o.ogg", -1},
    };
    for (const Case& k : cases) {
        std::vector<float> progress;
        // The lambda captures nothing and reaches the vector through the user pointer, which must
        // stay valid until the conversion returns.
        auto cb = [](float p, const char* msg, void* user) {
            EXPECT_STREQ(msg, "Converting...");
            static_cast<std::vector<float>*>(user)->push_back(p);
        };
        const std::string out = dir.file(k.name);
        ASSERT_EQ(engineConvertAudioFile(source.c_str(), out.c_str(), k.format, k.bits, cb, &progress), 0) << k.name;
        ASSERT_FALSE(progress.empty());
        EXPECT_FLOAT_EQ(progress.back(), 1.0f);
        const auto back = t::readAudioFile(out);
        ASSERT_TRUE(back.ok) << k.name;
        ASSERT_EQ(back.channels.size(), 2u) << k.name;
        if (k.wantBits > 0) {
            EXPECT_EQ(back.bitsPerSample, k.wantBits) << k.name;
            EXPECT_EQ(back.channels[0].size(), 44100u) << k.name;
        } else {
            // The .ogg length may differ from the input by up to 2048 samples, whereas the other
            // formats must keep exactly 44100.
            EXPECT_NEAR(static_cast<double>(back.channels[0].size()), 44100.0, 2048.0) << k.name;
        }
        // A sine's RMS is its amplitude over the square root of two: about 0.354 for the first
        // channel and 0.177 for the second, far enough apart for the 0.02 tolerance to catch a
        // swap.
        EXPECT_NEAR(t::rmsOf(back.channels[0]), 0.5 / std::sqrt(2.0), 0.02) << k.name;
        EXPECT_NEAR(t::rmsOf(back.channels[1]), 0.25 / std::sqrt(2.0), 0.02) << k.name;
    }
}

TEST_F(Converting, DitherOnlyBelow32BitsAndOfTheRightSize) {
    const std::string silentIn = dir.file("silent.wav");
    ASSERT_TRUE(t::writeAudioFile(silentIn, {t::silence(0.5f, 44100)}, 44100, 32));
    struct Case { int format; int bits; const char* name; float maxAbs; bool anyNonZero; };
    // The input is silent, so whatever is not zero in the output is dither. The limits are two
    // steps of the target depth, 2/32768 at 16 bits and 2/8388608 at 24, while 32 bits must stay
    // exactly silent.
    const Case cases[] = {
        {0, 32, "s32.wav", 0.0f, false},
        {3, 16, "s16.aiff", 2.0f / 32768.0f, true},
        {0, 24, "s24.wav", 2.0f / 8388608.0f, true},
    };
    for (const Case& k : cases) {
        const std::string out = dir.file(k.name);
        ASSERT_EQ(engineConvertAudioFile(silentIn.c_str(), out.c_str(), k.format, k.bits, nullptr, nullptr), 0);
        const auto back = t::readAudioFile(out);
        ASSERT_TRUE(back.ok);
        EXPECT_LE(t::peakOf(back.channels[0]), k.maxAbs) << k.name;
        // Comparing the two booleans catches dither that is missing as well as dither that should
        // not be there.
        EXPECT_EQ(t::peakOf(back.channels[0]) > 0.0f, k.anyNonZero) << k.name;
    }
}

TEST_F(Converting, MultichannelInputKeepsEveryChannel) {
    const std::string in = dir.file("four.wav");
    std::vector<std::vector<float>> chans;
    // Channel c peaks at 0.1 * (c + 1), so the last one must read 0.4; a dropped or reordered
    // channel would change that.
    for (int c = 0; c < 4; ++c) chans.push_back(t::sine(200, 0.2f, 48000, 0.1f * (c + 1)));
    ASSERT_TRUE(t::writeAudioFile(in, chans, 48000, 24));
    const std::string out = dir.file("four.flac");
    ASSERT_EQ(engineConvertAudioFile(in.c_str(), out.c_str(), 1, 24, nullptr, nullptr), 0);
    const auto back = t::readAudioFile(out);
    ASSERT_EQ(back.channels.size(), 4u);
    EXPECT_NEAR(t::peakOf(back.channels[3]), 0.4f, 0.01f);
}

TEST_F(Converting, EveryFailureHasItsCodeAndKeepsTheTarget) {
    const std::string target = dir.file("precious.wav");
    const std::vector<unsigned char> precious = {'k', 'e', 'e', 'p'};
    t::writeBytes(target, precious);
    t::writeBytes(dir.file("junk.wav"), std::vector<unsigned char>(300, 0x5A));
    ASSERT_TRUE(t::writeAudioFile(dir.file("empty.wav"), {{}}, 44100, 16));

    // The codes tell the causes apart: -1 for a null path, -2 for an input that is junk or absent,
    // -3 for one without samples, -4 for an output folder that does not exist, -5 for a format
    // outside 0 to 3.
    EXPECT_EQ(engineConvertAudioFile(nullptr, target.c_str(), 0, 24, nullptr, nullptr), -1);
    EXPECT_EQ(engineConvertAudioFile(source.c_str(), nullptr, 0, 24, nullptr, nullptr), -1);
    EXPECT_EQ(engineConvertAudioFile(dir.file("junk.wav").c_str(), target.c_str(), 0, 24, nullptr, nullptr), -2);
    EXPECT_EQ(engineConvertAudioFile(dir.file("none.wav").c_str(), target.c_str(), 0, 24, nullptr, nullptr), -2);
    EXPECT_EQ(engineConvertAudioFile(dir.file("empty.wav").c_str(), target.c_str(), 0, 24, nullptr, nullptr), -3);
    EXPECT_EQ(engineConvertAudioFile(source.c_str(), dir.file("no/dir/x.wav").c_str(), 0, 24, nullptr, nullptr), -4);
    EXPECT_EQ(engineConvertAudioFile(source.c_str(), target.c_str(), 4, 24, nullptr, nullptr), -5);
    EXPECT_EQ(engineConvertAudioFile(source.c_str(), target.c_str(), -1, 24, nullptr, nullptr), -5);
    // FLAC stops at eight channels: no writer for nine.
    const std::string nine = dir.file("nine.wav");
    ASSERT_TRUE(t::writeAudioFile(nine, std::vector<std::vector<float>>(9, t::sine(100, 0.01f, 44100)), 44100, 16));
    EXPECT_EQ(engineConvertAudioFile(nine.c_str(), target.c_str(), 1, 24, nullptr, nullptr), -6);
    // One comparison covers all the calls above that aimed at this path, since a single one that
    // truncated or replaced it would leave other bytes.
    EXPECT_EQ(t::readBytes(target), precious);

    int leftovers = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().extension() == ".tmp") ++leftovers;
    EXPECT_EQ(leftovers, 0) << "no temporary file remains";
}

// Converting applies the loader's rules within a time and memory bound: what a header
// claims beyond the file is never written, a file the loader refuses is not converted,
// a stream is converted in blocks whatever its length, and an input that is not a
// regular file is not opened.
TEST_F(Converting, HostileInputsEndAndWriteOnlyWhatTheFileHolds) {
    for (const t::HostileAudioFile& k : t::hostileAudioFiles(dir)) {
        SCOPED_TRACE(k.name);
        const std::string in = dir.file(k.name);
        const std::string out = dir.file(k.name + (k.convertFormat == 1 ? ".out.flac" : ".out.wav"));
        t::writeHostileFile(in, k);
        // Conversion and reading back both run in a child process, and only the outcome struct
        // comes back through a pipe. That struct must therefore be trivially copyable.
        const auto run = t::runBounded<t::ConvertOutcome>([&] { return t::convertOutcome(in, out, k.convertFormat); },
                                                          t::kHostileLimits);
        if (!run.returned) {
            ADD_FAILURE() << "converting " << run.describe() << " after " << run.seconds << " s";
            // Without a result the outcome holds only default values, so checking it would add
            // misleading failures. The loop goes on, and the remaining cases still run.
            continue;
        }
        const t::ConvertOutcome& got = run.result;
        EXPECT_EQ(got.code, k.convertCode);
        if (got.code != 0) {
            EXPECT_FALSE(got.written);
            continue;
        }
        ASSERT_TRUE(got.readable);
        EXPECT_TRUE(got.finite);
        EXPECT_GE(got.frames, k.minFrames);
        EXPECT_LE(got.frames, k.maxFrames);
        if (k.soundToTheEnd) {
            EXPECT_GT(got.quietestTailRms, 0.05f) << "sound, not padding, to the end of every channel";
        }
        fs::remove(out);
    }

    const std::string fifo = dir.file("fifo.wav");
    // Opening a FIFO for reading normally blocks until a writer opens it, and none does here. The
    // call is therefore bounded in time, and must return the same code as for an unreadable input.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string out = dir.file("from-fifo.wav");
    EXPECT_EQ(t::endsWithin("converting a FIFO",
                            [&] { return engineConvertAudioFile(fifo.c_str(), out.c_str(), 0, 24, nullptr, nullptr); }),
              -2);
    EXPECT_FALSE(fs::exists(out));
}

}  // namespace
