// Renders a long stereo soundscape through renderStereo and prints wall time, realtime factor and peak memory.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/ReferenceStretch.h"
#include "core/RandomDraws.h"
#include "engine/DurationCorrection.h"
#include "engine/RenderEngineState.h"
#include "engine/StereoRenderer.h"
#include "modules/basic/PaulstretchModule.h"

namespace {

// The defaults render ten minutes through one paulstretch module. An empty source selects the
// synthetic one, and a non-empty string goes to engineLoadSource as a file name.
struct Options {
    std::string chain = "paulstretch";
    float minutes = 10.0f;
    bool lowMemory = false;
    std::string source;
    std::uint64_t seed = 12345;
};

void usage() {
    std::fprintf(stderr,
                 "usage: bench_render [--chain id,id,...] [--minutes M] [--low-memory] [--source file] [--seed N]\n");
}

// Walks the arguments once, and ++i steps over a value so that it isn't read as the next option.
// An option that needs a value but comes last fails its hasValue test and falls through to the
// final else, as an unknown word does. A repeated option overwrites the earlier one.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--chain" && hasValue) o.chain = argv[++i];
        else if (arg == "--minutes" && hasValue) o.minutes = std::stof(argv[++i]);
        else if (arg == "--source" && hasValue) o.source = argv[++i];
        else if (arg == "--seed" && hasValue) o.seed = std::stoull(argv[++i]);
        else if (arg == "--low-memory") o.lowMemory = true;
        else return false;
    }
    return true;
}

// The reference stretch over the whole source, both channels, to the same output length,
// with the frame layout the engine's own stretch picks for that source and factor.
nimbral::bench::ReferenceStretchResult runReference(const nimbral::RenderEngine& engine, int outputCount) {
    const int count = engine.source.getNumSamples();
    // Output samples per source sample: ten minutes from a 20 s source gives 600 / 20 = 30. The
    // max keeps the division defined for an empty source.
    const float factor = static_cast<float>(outputCount) / static_cast<float>(std::max(count, 1));
    nimbral::ModuleContext ctx;
    ctx.correctionMode = true;
    // An output shorter than the source gives a factor below 1, which is planned as 1.
    ctx.stretchFactor = std::max(factor, 1.0f);
    const float* source = engine.source.getReadPointer(0);
    // A separate variable from count, because count must still be the full source length for the
    // frame check and the stretch below.
    int planned = count;
    std::vector<float> segment, pad;
    nimbral::StretchPlan plan;
    // A local generator with a fixed seed starts the runs before and after the render from the
    // same state, and draws nothing from the render's seed.
    std::mt19937 rng(1);
    if (!nimbral::PaulstretchModule::prepareSource(source, planned, engine.sampleRate, ctx, rng, segment, pad, plan))
        return {};
    // The plan was made from channel 0 alone. Its one frame layout now serves each channel.
    std::vector<const float*> channels;
    for (int c = 0; c < engine.source.getNumChannels(); ++c) channels.push_back(engine.source.getReadPointer(c));
    // A source shorter than one FFT frame gives an empty result, as failed planning does.
    if (count < plan.fftSize) return {};
    return nimbral::bench::referenceStretch(channels, count, plan.fftSize, plan.inputHop, plan.outputHop, outputCount);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        usage();
        return 2;
    }
    std::unique_ptr<NimbralEngine, void (*)(NimbralEngine*)> engine(engineCreate(), engineDestroy);
    if (!engine) return 1;
    if (options.source.empty()) {
        nimbral::bench::fillSyntheticSource(*engine);
    } else if (const int code = engineLoadSource(engine.get(), options.source.c_str()); code != 0) {
        std::fprintf(stderr, "cannot load %s (code %d)\n", options.source.c_str(), code);
        return 1;
    }
    engine->lowMemoryMode = options.lowMemory;
    const std::vector<std::string> ids = nimbral::bench::splitList(options.chain);

    // Needs the source in place first, since the minutes are turned into samples at the engine's
    // sample rate.
    const int referenceLength = nimbral::targetSampleCount(options.minutes, engine->sampleRate);
    const auto referenceBefore = runReference(*engine, referenceLength);

    const auto start = std::chrono::steady_clock::now();
    int code;
    // A mono source skips renderStereo and runs the chain directly with the same settings.
    if (engine->sourceChannelCount > 1)
        code = nimbral::renderStereo(*engine, ids, 50, 0, {}, options.minutes, options.seed, nullptr, nullptr);
    else
        code = nimbral::runChannelChain(*engine, ids, 50, 0, {}, options.minutes, options.seed, nullptr, nullptr, 0);
    // Taken before the second reference run, so that only the render is timed.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double outputSeconds = static_cast<double>(engine->outputBuffer.sampleCount) / engine->sampleRate;
    // Measured on both sides of the render: a machine whose load changes meanwhile skews both alike.
    const auto referenceAfter = runReference(*engine, referenceLength);
    // With references of 2 s and 3 s the mean is 2.5 s, so a 5 s render prints as 2.00x the
    // reference.
    const double reference = 0.5 * (referenceBefore.seconds + referenceAfter.seconds);

    std::printf("command: ");
    for (int i = 0; i < argc; ++i) std::printf("%s%s", argv[i], i + 1 < argc ? " " : "\n");
    std::printf("result code:       %d\n", code);
    std::printf("chain:             %s (%s)\n", options.chain.c_str(), options.lowMemory ? "low-memory" : "parallel");
    std::printf("output:            %.1f s x %d ch at %d Hz\n", outputSeconds, engine->outputBuffer.channelCount,
                engine->sampleRate);
    std::printf("wall time:         %.2f s\n", wall);
    std::printf("realtime factor:   %.1fx (output seconds per wall second)\n", wall > 0 ? outputSeconds / wall : 0.0);
    // The speed is worked out from the requested length, which is what the reference produced, and
    // not from the render's own output length. Without a positive reference time both ratios print
    // as 0.
    std::printf("reference stretch: %.2f s, %.1fx (minimal one-thread stretch, same frames; mean of %.2f and %.2f s)\n",
                reference, reference > 0 ? static_cast<double>(referenceLength) / engine->sampleRate / reference : 0.0,
                referenceBefore.seconds, referenceAfter.seconds);
    std::printf("time vs reference: %.2fx (render time / reference time; lower is better)\n",
                reference > 0 ? wall / reference : 0.0);
    // The high-water mark covers the whole process so far, including both reference runs and the
    // loading of the source.
    std::printf("peak resident:     %.1f MiB (VmHWM)\n", static_cast<double>(nimbral::bench::peakResidentKb()) / 1024.0);
    // Same seed and chain must give the same checksum in parallel and low-memory mode.
    std::uint32_t checksum = nimbral::kFnvOffsetBasis;
    // Each channel's hash starts from the previous one's result, so the sum depends on channel
    // order as well as on the bytes of the samples.
    for (int c = 0; c < engine->outputBuffer.channelCount; ++c)
        checksum = nimbral::fnv1aBytes(engine->outputBuffer.channel(c),
                                       static_cast<std::size_t>(engine->outputBuffer.sampleCount) * sizeof(float),
                                       checksum);
    std::printf("output checksum:   %08x\n", checksum);
    // The figures above are printed for a failed render too, so a script must check the exit code:
    // 1 for a failed load or render, 2 for bad arguments.
    return code == 0 ? 0 : 1;
}
