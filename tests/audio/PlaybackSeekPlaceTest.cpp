// A seek's place read on the caller's thread while another thread renders, as the UI's
// ticks read it while the device runs: from the moment a seek is posted, every read shows
// its target until playback moves on from there.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "audio/PlaybackTransport.h"

namespace nimbral {
namespace {

constexpr int kRate = 48000;
constexpr std::int64_t kFrames = 10 * kRate;
// Short buffers, so taking a seek is a large share of each buffer the audio thread renders.
constexpr int kBuffer = 16;
// Seeks posted: all of them on a machine with cores to spare; on a loaded one each seek waits for
// the audio thread to be scheduled twice, so posting stops at the budget once the fewest are in
// (the thread is descheduled in the gap more often there, so fewer seeks still meet it).
constexpr int kSeeks = 100000;
constexpr int kFewestSeeks = 2000;
constexpr auto kBudget = std::chrono::seconds(20);

enum class Start { Stopped, Paused, Playing };

struct Case {
    const char* name;
    Start start;
    std::vector<std::int64_t> targets;  // posted in turn, far from each other
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SeekPlace : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        sound.assign(static_cast<std::size_t>(kFrames), 0.5f);
        transport.setSound({sound.data()}, kFrames, 1, kRate);
        transport.resetTransport();
        // Looping: a playing sound never runs out, however long the reading thread is kept off the CPU.
        transport.setLoop(true);
        if (GetParam().start == Start::Paused) transport.post(PlaybackCommand::Pause);
        if (GetParam().start == Start::Playing) transport.post(PlaybackCommand::Play);
        std::vector<float> out(kBuffer);
        for (int i = 0; i < 20; ++i) transport.render(out.data(), kBuffer);
        ASSERT_EQ(transport.fadeState(), GetParam().start == Start::Stopped  ? FadeState::Idle
                                         : GetParam().start == Start::Paused ? FadeState::Paused
                                                                             : FadeState::Playing);
    }

    std::vector<float> sound;
    PlaybackTransport transport;
};

TEST_P(SeekPlace, EveryReadShowsTheTargetFromThePostOn) {
    const Case& c = GetParam();
    std::atomic<std::int64_t> buffersRendered{0};
    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> out(kBuffer);
        while (!done.load(std::memory_order_relaxed)) {
            transport.render(out.data(), kBuffer);
            buffersRendered.fetch_add(1, std::memory_order_release);
        }
    });

    int staleSeeks = 0, posted = 0;
    std::int64_t staleRead = -1;
    std::int64_t staleTarget = -1;
    const auto budgetEnds = std::chrono::steady_clock::now() + kBudget;
    for (int i = 0; i < kSeeks && (i < kFewestSeeks || std::chrono::steady_clock::now() < budgetEnds); ++i) {
        ++posted;
        const std::int64_t target = c.targets[static_cast<std::size_t>(i) % c.targets.size()];
        const std::int64_t shown = std::min(target, kFrames - 1);
        const std::int64_t before = buffersRendered.load(std::memory_order_acquire);
        transport.requestSeek(target);
        const std::int64_t after = buffersRendered.load(std::memory_order_acquire);
        // Read over and over until the audio thread has taken the seek and rendered after it.
        bool stale = false;
        std::int64_t rendered = after;
        do {
            const std::int64_t place = transport.position();
            rendered = buffersRendered.load(std::memory_order_acquire);
            // A playing sound moves on from the target by at most the buffers counted since just
            // before the post, the one under way then and the one that stored this place but is
            // not counted yet; past a quarter of the sound it may have looped.
            const std::int64_t playsOn = c.start == Start::Playing ? (rendered - before + 2) * kBuffer : 0;
            if (!stale && playsOn < kFrames / 4 && (place < shown || place > shown + playsOn)) {
                stale = true;
                staleRead = place;
                staleTarget = shown;
            }
        } while (rendered < after + 2);
        if (stale) ++staleSeeks;
    }
    done.store(true, std::memory_order_relaxed);
    audio.join();

    EXPECT_EQ(staleSeeks, 0) << "of " << posted << " seeks; e.g. " << staleRead << " was read after a seek to "
                             << staleTarget;
}

INSTANTIATE_TEST_SUITE_P(
    Transport, SeekPlace,
    ::testing::Values(Case{"Stopped", Start::Stopped, {kFrames / 4, 3 * kFrames / 4, 2 * kFrames}},
                      Case{"Paused", Start::Paused, {kFrames / 4, 3 * kFrames / 4, 2 * kFrames}},
                      Case{"Playing", Start::Playing, {kFrames / 4, 3 * kFrames / 4}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace nimbral
