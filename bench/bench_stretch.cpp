// Times the stretch's frame pipeline alone, on the frames of a render's duration correction (a
// 280 s channel to 600 s): two channels at once, as a stereo render runs it; one channel on every
// core; one channel on one thread (the CPU time per frame). The checksums do not depend on timing.
// usage: bench_stretch [--seconds S] [--factor F] [--runs N]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/RandomDraws.h"
#include "core/SampleBuffer.h"
#include "core/WorkerPool.h"
#include "modules/basic/PaulstretchModule.h"

namespace {

using nimbral::PaulstretchModule;
using nimbral::StretchPlan;

// Builds two synthetic channels, plans each once before any clock starts, then times the frame
// pipeline in three arrangements. Every timed run follows the same cycle: allocate and fill the
// output, stop the clock, hash the samples, free the buffer. The second and third arrangements
// reuse the first channel's source, plan and seed, so their checksums can be compared with each
// other.
struct Channel {
    std::vector<float> source;
    StretchPlan plan;
    nimbral::SampleBuffer output{};
};

// Seeding by channel gives each its own noise, the same on every run; the tone is 220 Hz for
// channel 0 and 221 Hz for channel 1.
std::vector<float> syntheticChannel(int count, int rate, int channel) {
    std::vector<float> x(static_cast<std::size_t>(count));
    std::mt19937 rng(7u + static_cast<unsigned>(channel));
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    // A slowly swelling tone in noise, the tone from a rotating phasor (cheap to make).
    const double step = 2.0 * M_PI * (220.0 + channel) / rate;
    double re = 1.0, im = 0.0;
    const double c = std::cos(step), s = std::sin(step);
    for (int i = 0; i < count; ++i) {
        // The swell climbs from 0.6 towards 1.0 over 7 s (308700 samples at 44100 Hz), then drops
        // back to 0.6.
        const double swell = 0.6 + 0.4 * static_cast<double>(i % (7 * rate)) / (7 * rate);
        x[static_cast<std::size_t>(i)] = static_cast<float>(0.2 * im * swell) + noise(rng);
        // The new real part waits in r because the next line still needs the old one.
        const double r = re * c - im * s;
        im = re * s + im * c;
        re = r;
    }
    return x;
}

void plan(Channel& ch, int rate, float factor) {
    nimbral::ModuleContext ctx;
    ctx.correctionMode = true;
    ctx.stretchFactor = factor;
    const float* source = ch.source.data();
    int count = static_cast<int>(ch.source.size());
    std::vector<float> segment, pad;
    // A fixed seed, so whatever planning draws is the same in each run of the program.
    std::mt19937 rng(1);
    PaulstretchModule::prepareSource(source, count, rate, ctx, rng, segment, pad, ch.plan);
}

// Needs plan() first, since the buffer size and all frame figures come from ch.plan. The
// allocation falls inside the caller's timing.
void stretch(Channel& ch, std::uint32_t seed) {
    ch.output = nimbral::makeSampleBuffer(nullptr, ch.plan.outputCount);
    PaulstretchModule::stretchFrames(ch.source.data(), static_cast<int>(ch.source.size()), ch.plan.fftSize,
                                     ch.plan.inputHop, ch.plan.outputHop, ch.plan.frameCount, ch.plan.outputCount,
                                     ch.plan.window, seed, ch.output.data, {}, {});
}

// Each channel's hash starts from the previous one's, so channel order counts. It works on raw
// bytes, so a change in one bit of a sample counts as a difference.
std::uint32_t checksum(const std::vector<Channel>& channels) {
    std::uint32_t sum = nimbral::kFnvOffsetBasis;
    for (const Channel& ch : channels)
        sum = nimbral::fnv1aBytes(ch.output.data, static_cast<std::size_t>(ch.output.sampleCount) * sizeof(float), sum);
    return sum;
}

void release(std::vector<Channel>& channels) {
    for (Channel& ch : channels) nimbral::freeSampleBuffer(ch.output);
}

}  // namespace

int main(int argc, char** argv) {
    const int rate = 44100;
    float seconds = 280.0f, factor = 600.0f / 280.0f;
    int runs = 3;
    // Options go in pairs: an unknown name is skipped with its value, and a last name without a
    // value is ignored. With "--runs 5 --seconds", only the runs are set.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--seconds") seconds = std::stof(argv[i + 1]);
        else if (arg == "--factor") factor = std::stof(argv[i + 1]);
        else if (arg == "--runs") runs = std::stoi(argv[i + 1]);
    }
    std::vector<Channel> channels(2);
    for (int c = 0; c < 2; ++c) {
        channels[static_cast<std::size_t>(c)].source = syntheticChannel(static_cast<int>(seconds * rate), rate, c);
        plan(channels[static_cast<std::size_t>(c)], rate, factor);
    }
    const StretchPlan& p = channels[0].plan;
    std::printf("frames: %d of %d points per channel, input hop %d, output hop %d\n", p.frameCount, p.fftSize,
                p.inputHop, p.outputHop);

    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        // Each thread touches only its own Channel. The join comes before the clock is read, so
        // the time is that of the slower channel.
        std::thread other([&] { stretch(channels[1], 2u); });
        stretch(channels[0], 1u);
        other.join();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("two channels at once: %.3f s  checksum %08x\n", wall, checksum(channels));
        release(channels);
    }

    std::vector<Channel> one(1);
    // Only plan and source are copied; stretch() gives this channel an output buffer of its own.
    one[0].plan = channels[0].plan;
    one[0].source = channels[0].source;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        stretch(one[0], 1u);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("one channel on every core: %.3f s  checksum %08x\n", wall, checksum(one));
        release(one);
    }

    // Comes after the other measurements, which are meant to use several cores.
    nimbral::limitRenderWorkers(0);
    const auto start = std::chrono::steady_clock::now();
    stretch(one[0], 1u);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("one channel, one thread: %.3f s (%.1f us per frame)  checksum %08x\n", wall,
                wall * 1e6 / p.frameCount, checksum(one));
    release(one);
    return 0;
}
