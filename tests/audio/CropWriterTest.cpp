// Cutting and pre-filtering a region of a real file into a 32-bit float WAV.
#include <gtest/gtest.h>

#include <filesystem>

#include "audio/CropWriter.h"
#include "audio/SourcePrefilter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

namespace fs = std::filesystem;

// Cuts regions out of real audio files with writeCroppedWav and checks the result by its header
// bytes, its decoded samples or its RMS level. Inputs are written and read back with the test
// helpers, so expected samples come from the decoded file and not from the generated signal. The
// filter tests use SourcePrefilter and buildPrefilterStages directly as a reference. The remaining
// tests cover the file rules: a refused or cancelled crop leaves no new file, and an existing path
// is never overwritten.
std::uint32_t le32(const std::vector<unsigned char>& bytes, std::size_t at) {
    // The top byte is widened to unsigned first; shifted by 24 as an int, a value of 128 or more
    // would run into the sign bit.
    return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}
std::uint16_t le16(const std::vector<unsigned char>& bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

class CropWriter : public ::testing::Test {
protected:
    // Uses EXPECT because ASSERT can't be used in a function that returns a value; the path is
    // returned even if writing failed.
    std::string writeInput(const std::string& name, std::vector<std::vector<float>> channels, int rate) {
        const std::string path = dir.file(name);
        EXPECT_TRUE(test::writeAudioFile(path, channels, rate));
        return path;
    }
    test::TempDir dir;
};

TEST_F(CropWriter, ARegionBecomesAFloatWavWithExactFramesAndSizes) {
    const int rate = 44100;
    // The input runs one second past the region, so both ends are really cut. The two seeds
    // differ, so swapped channels would show.
    const std::string input = writeInput("in.wav", {test::whiteNoise(21.0f, rate, 0.5f, 1), test::whiteNoise(21.0f, rate, 0.5f, 2)}, rate);
    const std::string output = dir.file("crop.wav");
    ASSERT_TRUE(writeCroppedWav(input, output, 10.0, 20.0, nullptr, nullptr));

    const auto bytes = test::readBytes(output);
    // 10 s * 44100 = 441000 frames of two 4-byte samples make 3528000 data bytes, after a 44-byte
    // header.
    ASSERT_EQ(bytes.size(), 44u + 441000u * 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // RIFF counts what follows its first eight bytes: 36 remaining header bytes + 3528000 =
    // 3528036.
    EXPECT_EQ(le32(bytes, 4), 3528036u);
    EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(bytes, 16), 16u);
    // Format code 3 is IEEE float; 1 would be integer PCM, and readers would misread the samples.
    EXPECT_EQ(le16(bytes, 20), 3u);
    EXPECT_EQ(le16(bytes, 22), 2u);
    EXPECT_EQ(le32(bytes, 24), 44100u);
    EXPECT_EQ(le32(bytes, 28), 44100u * 8u);
    EXPECT_EQ(le16(bytes, 32), 8u);
    EXPECT_EQ(le16(bytes, 34), 32u);
    EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data");
    EXPECT_EQ(le32(bytes, 40), 3528000u);

    const auto in = test::readAudioFile(input);
    const auto out = test::readAudioFile(output);
    ASSERT_TRUE(out.ok);
    for (int c = 0; c < 2; ++c) {
        const auto& source = in.channels[static_cast<std::size_t>(c)];
        // The region is half open: frame 441000 at 10 s is included, frame 882000 at 20 s is not.
        const std::vector<float> expected(source.begin() + 441000, source.begin() + 882000);
        EXPECT_EQ(out.channels[static_cast<std::size_t>(c)], expected) << "channel " << c << " is copied unchanged";
    }
}

TEST_F(CropWriter, AnEndBeyondTheFileIsCutBackAndBadRegionsWriteNothing) {
    const int rate = 8000;
    const std::string input = writeInput("in.wav", {test::sine(300.0f, 2.0f, rate)}, rate);
    const std::string output = dir.file("crop.wav");
    ASSERT_TRUE(writeCroppedWav(input, output, 0.5, 3.0, nullptr, nullptr));
    // From 0.5 s to the file's end at 2 s is 1.5 s * 8000 = 12000 mono frames of 4 bytes.
    EXPECT_EQ(test::readBytes(output).size(), 44u + 12000u * 4u);

    struct Case {
        const char* name;
        std::string in;
        std::string out;
        double start;
        double end;
    };
    const Case cases[] = {
        {"start at the end", input, dir.file("a.wav"), 2.0, 5.0},
        {"start beyond the end", input, dir.file("b.wav"), 7.0, 9.0},
        {"negative start", input, dir.file("c.wav"), -1.0, 1.0},
        {"start after end", input, dir.file("d.wav"), 1.5, 1.0},
        {"empty region", input, dir.file("e.wav"), 1.0, 1.0},
        {"no output path", input, "", 0.0, 1.0},
        {"unreadable input", dir.file("missing.wav"), dir.file("f.wav"), 0.0, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(writeCroppedWav(c.in, c.out, c.start, c.end, nullptr, nullptr)) << c.name;
        // The row without an output path has no file to look for.
        if (!c.out.empty()) {
            EXPECT_FALSE(fs::exists(c.out)) << c.name;
        }
    }
}

TEST_F(CropWriter, TheFilterStartsSettledThanksToThePreRoll) {
    const int rate = 48000;
    const auto noise = test::whiteNoise(1.0f, rate, 0.5f, 7);
    const std::string input = writeInput("in.wav", {noise}, rate);
    const SourceFilter filter{200.0, 4000.0};

    // Decoding from the start and filtering everything, then slicing at 0.2 s, is what a
    // full 9,600-frame pre-roll must reproduce exactly.
    auto reference = test::readAudioFile(input).channels[0];
    // The filter carries its state from sample to sample, so the reference runs over the whole
    // file from its first frame.
    SourcePrefilter whole(buildPrefilterStages(filter, rate), 1);
    whole.process(reference.data(), static_cast<long long>(reference.size()));

    const std::string output = dir.file("crop.wav");
    ASSERT_TRUE(writeCroppedWav(input, output, 0.2, 0.8, nullptr, &filter));
    const auto out = test::readAudioFile(output).channels[0];
    ASSERT_EQ(out.size(), 28800u);
    // 0.2 s * 48000 = frame 9600, so a pre-roll of that length starts at frame 0 and builds the
    // same filter state as the reference. A shorter one would miss some history and break the
    // exact equality. The end, 0.8 s, is frame 38400.
    EXPECT_EQ(out, std::vector<float>(reference.begin() + 9600, reference.begin() + 38400));
}

TEST_F(CropWriter, FiltersCutWhatTheyShouldAndPassEverythingWhenOff) {
    const int rate = 48000;
    const auto tones = [&](float hz) { return test::sine(hz, 1.0f, rate); };
    struct Case {
        const char* name;
        float toneHz;
        SourceFilter filter;
        double expectedLevel;  // output RMS over input RMS in the second half
        double tolerance;
    };
    // 21600 Hz is 0.45 * 48000. A low cut above this limit is lowered to it and still removes the
    // 15 kHz tone, while a high cut at the limit is dropped and the tone passes unchanged.
    const Case cases[] = {
        {"low cut removes a low tone", 100.0f, {1000.0, 0.0}, 0.0, 0.01},
        {"high cut removes a high tone", 8000.0f, {0.0, 1000.0}, 0.0, 0.01},
        {"band keeps a tone inside", 1000.0f, {100.0, 10000.0}, 1.0, 0.05},
        {"a low cut above the limit acts at the limit", 15000.0f, {90000.0, 0.0}, 0.0, 0.02},
        {"a high cut at the limit is ignored", 15000.0f, {0.0, 21600.0}, 1.0, 1e-6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tone = tones(c.toneHz);
        const std::string input = writeInput(std::string(c.name) + ".wav", {tone}, rate);
        // The row's name is also its file name, so names must differ: writeCroppedWav refuses an
        // output that already exists.
        const std::string output = dir.file(std::string(c.name) + ".out.wav");
        ASSERT_TRUE(writeCroppedWav(input, output, 0.0, 2.0, nullptr, &c.filter));
        const auto out = test::readAudioFile(output).channels[0];
        // Only the second half is measured, so the filter's response to the tone's sudden start
        // doesn't count.
        const std::vector<float> tail(out.begin() + rate / 2, out.end());
        const std::vector<float> inTail(tone.begin() + rate / 2, tone.end());
        EXPECT_NEAR(test::rmsOf(tail) / test::rmsOf(inTail), c.expectedLevel, c.tolerance);
    }
}

TEST(PrefilterSections, SectionCountFollowsTheSidesThatAreOn) {
    struct Case {
        SourceFilter filter;
        double rate;
        std::size_t sections;
    };
    // Each active side adds two sections, so both sides give four. A cut of 0 is off, a rate of 0
    // gives no sections, and a high cut at the limit adds none.
    for (const Case c : {Case{{0.0, 0.0}, 48000.0, 0}, Case{{100.0, 0.0}, 48000.0, 2}, Case{{0.0, 5000.0}, 48000.0, 2},
                         Case{{100.0, 5000.0}, 48000.0, 4}, Case{{100.0, 5000.0}, 0.0, 0},
                         Case{{0.0, 21600.0}, 48000.0, 0}}) {
        EXPECT_EQ(buildPrefilterStages(c.filter, c.rate).size(), c.sections) << c.filter.lowCutHz << " " << c.filter.highCutHz;
    }
    const auto clamped = buildPrefilterStages({30000.0, 0.0}, 48000.0);
    const auto atLimit = highpassCoefficients(21600.0, 48000.0);
    ASSERT_EQ(clamped.size(), 2u);
    // A 30000 Hz low cut must give the same coefficients as 21600 Hz. One reference serves both
    // sections, with b0 checked on the first and a2 on the second.
    EXPECT_EQ(clamped[0].b0, atLimit.b0);
    EXPECT_EQ(clamped[1].a2, atLimit.a2);
}

TEST_F(CropWriter, CancelLeavesNoFile) {
    const int rate = 8000;
    const std::string input = writeInput("in.wav", {test::whiteNoise(2.0f, rate)}, rate);
    const std::string output = dir.file("crop.wav");
    // Already set when the call starts, so the cancel is seen without depending on timing.
    std::atomic<std::uint8_t> cancel{1};
    EXPECT_FALSE(writeCroppedWav(input, output, 0.0, 2.0, &cancel, nullptr));
    EXPECT_FALSE(fs::exists(output)) << "the file created before the first block is removed";
    cancel = 0;
    // The same output path works again only because the cancelled run removed its file; a leftover
    // would be refused as existing.
    EXPECT_TRUE(writeCroppedWav(input, output, 0.0, 2.0, &cancel, nullptr));
}

TEST_F(CropWriter, NeverWritesThroughAnExistingFileOrAPlantedLink) {
    const int rate = 8000;
    const std::string input = writeInput("in.wav", {test::sine(300.0f, 2.0f, rate)}, rate);
    const std::string existing = dir.file("existing.wav");
    test::writeBytes(existing, {1, 2, 3});
    EXPECT_FALSE(writeCroppedWav(input, existing, 0.0, 1.0, nullptr, nullptr));
    EXPECT_EQ(test::readBytes(existing), (std::vector<unsigned char>{1, 2, 3}));

    const std::string target = dir.file("target.txt");
    test::writeBytes(target, {4, 5});
    const std::string link = dir.file("link.wav");
    // The link leads to a file that exists, so an open that followed it would overwrite target.
    fs::create_symlink(target, link);
    EXPECT_FALSE(writeCroppedWav(input, link, 0.0, 1.0, nullptr, nullptr));
    EXPECT_EQ(test::readBytes(target), (std::vector<unsigned char>{4, 5}));
    // The failure path may remove only a file that the call itself created, so the link has to
    // stay in place.
    EXPECT_TRUE(fs::is_symlink(link));
}

}  // namespace
}  // namespace nimbral
