// Takes as people record them: a pitched sound anywhere in its room, over that room's floor, with
// clicks, dropouts and fades now and then, drawn from a seed. Whatever Dreamscape id renders one,
// the render is not refused and reaches the target level (or says why it cannot), and an id that
// keeps harmonics renders the sound, not the room around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/RenderEngine.h"
#include "generation/StyleCatalog.h"
#include "tests/support/DreamscapeRender.h"
#include "tests/support/EngineHandle.h"
#include "tests/support/OutputLevels.h"
#include "tests/support/RecordedTake.h"
#include "tests/support/RingingChord.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

using test::RecordedTake;
using Channels = std::vector<std::vector<float>>;

// Share of the take's own harmonics in signal[first, end), padded out to the meter's window.
double shareOf(const RecordedTake& take, const Channels& signal, std::size_t first, std::size_t end) {
    std::vector<std::vector<float>> padded;
    std::vector<const float*> channels;
    for (const auto& x : signal) {
        padded.emplace_back(x.begin() + static_cast<std::ptrdiff_t>(first),
                            x.begin() + static_cast<std::ptrdiff_t>(end));
        padded.back().resize(std::max<std::size_t>(padded.back().size(), 32768), 0.0f);
        channels.push_back(padded.back().data());
    }
    return test::shareNearHarmonics(channels, static_cast<int>(padded.front().size()), take.sampleRate,
                                    take.fundamentalsHz);
}

// The loudest second of x[first, end) in its loudest channel (all of it, if shorter), as the floors are drawn.
double loudestSecondDb(const RecordedTake& take, const Channels& x, std::size_t first, std::size_t end) {
    double loudest = -HUGE_VAL;
    for (const auto& c : x)
        loudest = std::max(
            loudest, test::loudestWindowDb(c, first, end, static_cast<std::size_t>(take.sampleRate)));
    return loudest;
}

// The take less its sound: the room, with the clicks, dither and dropouts it holds.
Channels roomOf(const RecordedTake& take) {
    Channels room = take.channels;
    for (std::size_t c = 0; c < room.size(); ++c)
        for (std::size_t i = 0; i < room[c].size(); ++i) room[c][i] -= take.soundAlone[c][i];
    return room;
}

// The takes themselves: drawn again alike, spread over every length band, peaking where a
// recording does, the sound made of its own harmonics, and the room (away from the fades and from
// the 0.35 s at either end a button's click may lie in) 20 dB or more under the sound, in a fair
// number of takes no more than 30; traffic among the floors.
TEST(RecordedTake, DrawsTakesAsPeopleRecordThem) {
    EXPECT_EQ(test::drawRecordedTake(7).channels, test::drawRecordedTake(7).channels);
    constexpr int kTakes = 60;
    int inBand[std::size(test::kTakeBands)] = {};
    int closeFloors = 0, traffic = 0;
    for (std::uint32_t seed = 1; seed <= kTakes; ++seed) {
        const RecordedTake take = test::drawRecordedTake(seed);
        const std::string what = "take " + std::to_string(seed) + ": " + take.description;
        const double seconds = take.seconds();
        for (std::size_t b = 0; b < std::size(test::kTakeBands); ++b)
            if (seconds >= test::kTakeBands[b][0] - 0.01 && seconds < test::kTakeBands[b][1] + 0.01) ++inBand[b];
        ASSERT_TRUE(take.channels.size() == 1 || take.channels.size() == 2) << what;
        ASSERT_LT(take.keptFirst, take.keptEnd) << what;
        ASSERT_LE(take.keptEnd, take.length()) << what;
        ASSERT_EQ(take.soundAlone.size(), take.channels.size()) << what;
        ASSERT_EQ(take.soundAlone.front().size(), take.length()) << what;
        float peak = 0.0f;
        for (const auto& x : take.channels) peak = std::max(peak, test::peakOf(x));
        EXPECT_GE(20.0 * std::log10(peak), -20.1) << what;
        EXPECT_LE(20.0 * std::log10(peak), -2.9) << what;
        for (const double hz : take.fundamentalsHz) {
            EXPECT_GE(hz, 80.0) << what;
            EXPECT_LE(hz, 400.0) << what;
        }
        EXPECT_GT(shareOf(take, take.soundAlone, take.keptFirst, take.keptEnd), test::kTakeShareBound)
            << what << ": the sound is on its own harmonics";
        traffic += take.description.find("traffic") != std::string::npos;

        const auto skip = static_cast<std::size_t>(0.35 * take.sampleRate);
        const std::size_t first = std::max(take.unfadedFirst, skip);
        const std::size_t end = std::min(take.unfadedEnd, take.length() - std::min(take.length(), skip));
        const bool soundUnfaded = take.unfadedFirst <= take.keptFirst && take.keptEnd <= take.unfadedEnd;
        if (soundUnfaded && end >= first + static_cast<std::size_t>(take.sampleRate)) {
            const Channels room = roomOf(take), alone = take.soundAlone;
            const double under = loudestSecondDb(take, alone, 0, alone.front().size()) -
                                 loudestSecondDb(take, room, first, end);
            EXPECT_GE(under, 19.0) << what << ": the floor lies 20 dB or more under the sound";
            closeFloors += under < 31.0;
            // A hum moved off the sound's harmonics, if need be, does not count as the sound.
            if (take.description.find("hum") != std::string::npos && end - first >= 32768) {
                EXPECT_LT(shareOf(take, room, first, end), 0.15) << what;
            }
        }
    }
    for (std::size_t b = 0; b < std::size(test::kTakeBands); ++b)
        EXPECT_GE(inBand[b], kTakes / 10)
            << "takes of " << test::kTakeBands[b][0] << " to " << test::kTakeBands[b][1] << " s";
    // A third of the floors are drawn 20 to 30 dB under; dither, quiet passages (whose floor lies 10 dB
    // under them) and fades over the sound leave about a fifth of the takes measured there.
    EXPECT_GE(closeFloors, 6) << "floors 20 to 30 dB under the sound";
    EXPECT_GT(traffic, 0) << "takes over traffic";
}

// A misspelt id would never be held to the sound.
TEST(RecordedTake, HoldingIdsAreStylesOrPresets) {
    for (const char* id : test::holdingIds()) {
        const auto& presets = moodPresetCatalog();
        EXPECT_TRUE(findStyle(id) != nullptr ||
                    std::any_of(presets.begin(), presets.end(), [&](const MoodPreset& p) { return p.id == id; }))
            << id;
    }
}

constexpr float kMinutes = test::kTakeRenderMinutes;

test::EnginePtr loaded(const test::TempDir& dir, const std::string& name, const std::vector<std::vector<float>>& x,
                       int rate) {
    const std::string path = dir.file(name + ".wav");
    test::EnginePtr engine(engineCreate());
    if (!test::writeAudioFile(path, x, rate, 24) || engineLoadSource(engine.get(), path.c_str()) != 0) return nullptr;
    return engine;
}

test::TakeReading renderAndRead(NimbralEngine* engine, const test::TakeRenderChoice& choice,
                                const std::vector<double>& fundamentalsHz) {
    test::TakeReading r;
    testing::internal::CaptureStderr();
    r.code = test::renderDreamscape(engine, {choice.id.c_str(), choice.preset}, choice.seed, kMinutes, test::kTakeChaos,
                                    test::kTakeBrightness, test::kTakeStretch);
    const std::string log = testing::internal::GetCapturedStderr();
    if (r.code != 0) return r;
    r.outOfReach = log.find(test::kOutOfReachLine) != std::string::npos;
    const int rate = engineGetSampleRate(engine);
    const test::OutputLevels output = test::outputLevels(engine, rate);
    r.loudestLufs = output.loudestLufs;
    r.truePeakDb = output.truePeakDb;
    r.share = test::shareNearHarmonics(output.channels, output.count, rate, fundamentalsHz);
    return r;
}

// The take drawn from a seed, rendered by an id and seed drawn from it too, and where a holding
// id's render holds little of the sound, the sound alone rendered the same way to compare.
void renderTake(const RecordedTake& take, const test::TakeRenderChoice& choice, const std::string& what) {
    test::TempDir dir;
    const test::EnginePtr engine = loaded(dir, "take", take.channels, take.sampleRate);
    ASSERT_TRUE(engine) << what << ": not loaded";
    test::TakeReading r = renderAndRead(engine.get(), choice, take.fundamentalsHz);
    if (r.code == 0 && test::needsAloneRender(choice.id, r.share)) {
        const test::EnginePtr alone = loaded(dir, "alone", take.soundAlone, take.sampleRate);
        ASSERT_TRUE(alone) << what << ": the sound alone not loaded";
        const test::TakeReading a = renderAndRead(alone.get(), choice, take.fundamentalsHz);
        r.aloneShare = a.code == 0 ? a.share : 0.0;
    }
    const test::TakeVerdict verdict = test::judgeTake(choice.id, r);
    EXPECT_FALSE(verdict.refused) << what << ": refused (" << r.code << ")";
    EXPECT_FALSE(verdict.offLevel) << what << ": " << r.loudestLufs << " LUFS, " << r.truePeakDb << " dBTP";
    EXPECT_FALSE(verdict.lost) << what << ": share " << r.share << " against " << r.aloneShare
                               << " for the sound alone; the render holds the room, not the sound";
}

std::string described(std::uint32_t takeSeed, const RecordedTake& take, const test::TakeRenderChoice& choice) {
    return "take " + std::to_string(takeSeed) + " (" + take.description + ") by " + choice.id + " at seed " +
           std::to_string(choice.seed);
}

class RecordedTakeRender : public testing::TestWithParam<std::uint32_t> {};

TEST_P(RecordedTakeRender, ReachesTheLevelAndKeepsTheSound) {
    const RecordedTake take = test::drawRecordedTake(GetParam());
    const test::TakeRenderChoice choice = test::drawTakeRender(GetParam());
    renderTake(take, choice, described(GetParam(), take, choice));
}

// One test per take, so that CTest renders them side by side.
INSTANTIATE_TEST_SUITE_P(RecordedTakes, RecordedTakeRender, testing::Range<std::uint32_t>(1, 21),
                         [](const testing::TestParamInfo<std::uint32_t>& info) {
                             return "take" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace nimbral
