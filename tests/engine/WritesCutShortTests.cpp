// A save or conversion that the disk cuts short, even in its very last bytes, reports the failure,
// leaves what was at the target as it was and no temporary file beside it.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/RenderEngine.h"
#include "engine/RenderEngineState.h"
#include "tests/support/EngineHandle.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSignals.h"

namespace {

namespace t = nimbral::test;
namespace fs = std::filesystem;

// The order in which a directory_iterator gives its entries is unspecified, so the names are
// sorted to let two listings be compared with ==.
std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Where the disk runs out: half-way, and short of the last 100 bytes, which only the writer's
// final flush on closing the file would write.
std::vector<std::uintmax_t> cutsFor(std::uintmax_t completeSize) {
    // For a complete file of 1000 bytes the cuts are 500 and 900. The size is unsigned, so it must
    // be at least 100: a smaller one would wrap round to a huge limit that cuts nothing.
    return {completeSize / 2, completeSize - 100};
}

TEST(WritesCutShort, ConversionsKeepTheEarlierExport) {
    t::TempDir dir;
    const std::string source = dir.file("result.wav");
    ASSERT_TRUE(t::writeAudioFile(source, {t::sine(330.0f, 4.0f, 44100, 0.5f), t::sine(440.0f, 4.0f, 44100, 0.5f)},
                                  44100, 24));
    struct Format {
        int code;
        int bits;
        const char* name;
    };
    for (const Format& format : {Format{0, 16, "export.wav"}, Format{1, 24, "export.flac"}, Format{2, 16, "export.ogg"},
                                 Format{3, 24, "export.aiff"}}) {
        SCOPED_TRACE(format.name);
        const std::string complete = dir.file(std::string("complete-") + format.name);
        // Run without a limit first: this gives the size the cuts are measured from, and shows
        // that the same conversion succeeds when nothing stops it.
        ASSERT_EQ(engineConvertAudioFile(source.c_str(), complete.c_str(), format.code, format.bits, nullptr, nullptr), 0);
        const std::string target = dir.file(format.name);
        for (const std::uintmax_t cut : cutsFor(fs::file_size(complete))) {
            SCOPED_TRACE(cut);
            // Written afresh for each cut and before the listing, so the target is already among
            // the names in before.
            t::writeBytes(target, {'o', 'l', 'd'});
            const auto before = namesIn(dir.path());
            int result = 0;
            {
                // The limit's scope is this inner block, so it ends before the checks below read
                // the target and list the folder.
                const t::FileSizeLimit full(cut);
                result = engineConvertAudioFile(source.c_str(), target.c_str(), format.code, format.bits, nullptr, nullptr);
            }
            EXPECT_NE(result, 0);
            EXPECT_EQ(t::readBytes(target), (std::vector<unsigned char>{'o', 'l', 'd'}));
            EXPECT_EQ(namesIn(dir.path()), before) << "no temporary file stays";
        }
        fs::remove(complete);
    }
}

TEST(WritesCutShort, AResultSaveNeverLeavesAFileThatLooksComplete) {
    t::TempDir dir;
    t::EnginePtr engine{engineCreate()};
    engine->sampleRate = 44100;
    engine->outputBuffer.allocate(2, 100000);
    // One sample more than the 100000 copied below, so that rounding the length in seconds back to
    // a sample count cannot leave the copy reading past the end.
    const auto tone = t::sine(330.0f, 100001.0f / 44100.0f, 44100, 0.5f);
    for (int c = 0; c < 2; ++c) std::copy(tone.begin(), tone.begin() + 100000, engine->outputBuffer.channel(c));
    const std::string complete = dir.file("complete.wav");
    ASSERT_EQ(engineSaveOutput(engine.get(), complete.c_str()), 0);
    const std::string target = dir.file("result.wav");
    for (const std::uintmax_t cut : cutsFor(fs::file_size(complete))) {
        SCOPED_TRACE(cut);
        int result = 0;
        {
            const t::FileSizeLimit full(cut);
            result = engineSaveOutput(engine.get(), target.c_str());
        }
        EXPECT_EQ(result, -3);
        // Unlike the conversions above, nothing stood at the target before the save, so a failed
        // one must leave no file there at all.
        EXPECT_FALSE(fs::exists(target));
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"complete.wav"});
    }
}

}  // namespace
