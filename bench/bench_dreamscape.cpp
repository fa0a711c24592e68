// Renders a Dreamscape generation of a style through the engine's entry point and prints
// wall time, realtime factor and peak memory.
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "bench/BenchSupport.h"
#include "engine/RenderEngine.h"
#include "engine/RenderEngineState.h"
#include "core/RandomDraws.h"

int main(int argc, char** argv) {
    std::string style = "lumineux";
    std::string preset;
    float minutes = 10.0f;
    std::string source;
    bool lowMemory = false;
    bool showProgress = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--style" && hasValue) style = argv[++i];
        else if (arg == "--preset" && hasValue) preset = argv[++i];
        else if (arg == "--minutes" && hasValue) minutes = std::stof(argv[++i]);
        else if (arg == "--source" && hasValue) source = argv[++i];
        else if (arg == "--low-memory") lowMemory = true;
        else if (arg == "--progress") showProgress = true;
        else {
            std::fprintf(stderr, "usage: bench_dreamscape [--style id] [--preset id] [--minutes M] [--source file] "
                                 "[--low-memory] [--progress]\n");
            return 2;
        }
    }
    // The engine is owned with engineDestroy as its deleter, so the early return after a failed
    // load frees it too.
    std::unique_ptr<NimbralEngine, void (*)(NimbralEngine*)> engine(engineCreate(), engineDestroy);
    if (source.empty()) {
        nimbral::bench::fillSyntheticSource(*engine);
    } else if (const int code = engineLoadSource(engine.get(), source.c_str()); code != 0) {
        std::fprintf(stderr, "cannot load %s (code %d)\n", source.c_str(), code);
        return 1;
    }
    engineSetLowMemoryMode(engine.get(), lowMemory);

    // The clock starts once the source is in place, so neither loading nor filling counts towards
    // the wall time.
    const auto start = std::chrono::steady_clock::now();
    // With --progress, every report that changes the shown percentage or stage goes to stderr with its time,
    // so a stage that holds the bar still for long shows.
    struct Shown {
        // A copy of the render's own start, so the times of the progress lines can be set against
        // the final wall time.
        std::chrono::steady_clock::time_point start;
        // Held over both the comparison with the last shown values and their update, so reports
        // arriving on different threads can't mix the two.
        std::mutex lock;
        // No real percentage equals -1, so the first report is printed even at 0 %.
        int percent = -1;
        std::string stage;
    } shown{start, {}, -1, {}};
    // The lambda captures nothing, because only then does it convert to a plain function pointer;
    // its state comes in through the user pointer instead.
    const auto report = [](float progress, const char* stage, void* user) {
        auto& s = *static_cast<Shown*>(user);
        std::lock_guard guard(s.lock);
        // The cast cuts off the fraction, so 0.499 shows as 49 % and reports within the same
        // percent and stage print one line.
        const int percent = static_cast<int>(progress * 100.0f);
        const std::string text = stage ? stage : "";
        if (percent == s.percent && text == s.stage) return;
        s.percent = percent;
        s.stage = text;
        const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.start).count();
        std::fprintf(stderr, "%8.2f s  %3d %%  %s\n", at, percent, text.c_str());
    };
    // The unary plus turns the lambda into a function pointer. Without --progress both the
    // callback and its state are null.
    const int code = engineGenerateAmbient(engine.get(), style.c_str(), preset.empty() ? nullptr : preset.c_str(), 50,
                                           0, 50, minutes, packSeed(50, 0, 50, 12345),
                                           showProgress ? +report : nullptr, showProgress ? &shown : nullptr);
    // Read straight after the render, before the checksum walks the whole output.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double outputSeconds = engineGetOutputDuration(engine.get());

    std::printf("command: ");
    for (int i = 0; i < argc; ++i) std::printf("%s%s", argv[i], i + 1 < argc ? " " : "\n");
    std::printf("result code:       %d\n", code);
    std::printf("style:             %s%s%s (%s)\n", style.c_str(), preset.empty() ? "" : ", preset ", preset.c_str(),
                lowMemory ? "low-memory" : "parallel");
    std::printf("output:            %.1f s x %d ch at %d Hz\n", outputSeconds, engineGetOutputChannelCount(engine.get()),
                engineGetSampleRate(engine.get()));
    std::printf("wall time:         %.2f s\n", wall);
    // For example, 600 s of output made in 20 s gives 30.0x. A wall time of zero prints 0.0
    // instead of dividing.
    std::printf("realtime factor:   %.1fx (output seconds per wall second)\n", wall > 0 ? outputSeconds / wall : 0.0);
    std::printf("peak resident:     %.1f MiB (VmHWM)\n", static_cast<double>(nimbral::bench::peakResidentKb()) / 1024.0);
    // Same seed and style must give the same checksum in parallel and low-memory mode.
    std::uint32_t checksum = nimbral::kFnvOffsetBasis;
    const nimbral::OutputBuffer& out = engine->outputBuffer;
    // Each channel's hash starts from the result of the one before, so the order of the channels
    // matters as well as their samples. With no channels the starting value is printed unchanged.
    for (int c = 0; c < out.channelCount; ++c)
        checksum = nimbral::fnv1aBytes(out.channel(c), static_cast<std::size_t>(out.sampleCount) * sizeof(float), checksum);
    std::printf("output checksum:   %08x\n", checksum);
    return code == 0 ? 0 : 1;
}
