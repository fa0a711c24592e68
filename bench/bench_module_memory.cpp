// Peak memory and CPU time of one Custom render whose only module makes an output as long as a parameter
// says: stutter at 8 and at 1e9 repeats, the engine's stretch at factors 4 and 366. Each render runs in a
// process of its own (forked), from 20 s of stereo pink noise, so that each peak is its own render's; the
// checksum of its samples compares two builds' renders.
// usage: bench_module_memory [--minutes M] [--rate HZ] [--source-seconds S]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/RenderEngine.h"
#include "engine/RenderEngineState.h"

namespace {

struct Options {
    float minutes = 0.5f;
    int rate = 44100;
    float sourceSeconds = 20.0f;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--minutes" && hasValue) o.minutes = std::stof(argv[++i]);
        else if (arg == "--rate" && hasValue) o.rate = std::stoi(argv[++i]);
        else if (arg == "--source-seconds" && hasValue) o.sourceSeconds = std::stof(argv[++i]);
        else return false;
    }
    return true;
}

// Pink noise (three one-pole bands over white noise), its own per channel.
void fillPinkNoise(nimbral::RenderEngine& engine, int rate, float seconds) {
    const int n = static_cast<int>(seconds * static_cast<float>(rate));
    engine.source.setSize(2, n);
    for (int c = 0; c < 2; ++c) {
        std::mt19937 rng(static_cast<std::uint32_t>(c + 1));
        std::normal_distribution<float> white(0.0f, 1.0f);
        float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
        float* x = engine.source.getWritePointer(c);
        for (int i = 0; i < n; ++i) {
            const float w = white(rng);
            b0 = 0.99765f * b0 + w * 0.0990460f;
            b1 = 0.96300f * b1 + w * 0.2965164f;
            b2 = 0.57000f * b2 + w * 1.0526913f;
            x[i] = 0.05f * (b0 + b1 + b2 + w * 0.1848f);
        }
    }
    engine.sampleRate = rate;
    engine.sourceChannelCount = 2;
    engine.sourceProfile =
        nimbral::analyzeTonalProfile(engine.source.getReadPointer(0), engine.source.getReadPointer(1), n, rate);
}

struct Case {
    const char* module;
    const char* key;
    float value;
};

// In a child process: the render, then its peak resident memory and CPU time on one line.
[[noreturn]] void renderAndReport(const Case& c, const Options& o) {
    std::unique_ptr<NimbralEngine, void (*)(NimbralEngine*)> engine(engineCreate(), engineDestroy);
    fillPinkNoise(*engine, o.rate, o.sourceSeconds);
    const char* modules[] = {c.module};
    const char* overrideModules[] = {c.module};
    const char* overrideParams[] = {c.key};
    const float overrideValues[] = {c.value};
    const int code = engineGenerateCustom(engine.get(), modules, 1, overrideModules, overrideParams, overrideValues, 1,
                                          50, 0, o.minutes, packSeed(50, 0, 50, 12345), nullptr, nullptr);
    const double seconds = engineGetOutputDuration(engine.get());
    const std::uint64_t checksum = nimbral::bench::outputChecksum(engine.get());
    engine.reset();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    std::printf("%-8s %-7s %-10g code %2d  output %6.2f s  peak resident %7.1f MiB  CPU %6.1f s  checksum %016llx\n",
                c.module, c.key, static_cast<double>(c.value), code, seconds,
                static_cast<double>(usage.ru_maxrss) / 1024.0, cpu, static_cast<unsigned long long>(checksum));
    std::fflush(stdout);
    std::_Exit(code == 0 ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: bench_module_memory [--minutes M] [--rate HZ] [--source-seconds S]\n");
        return 2;
    }
    std::printf("%g-minute renders of one module from %g s of stereo pink noise at %d Hz\n",
                static_cast<double>(options.minutes), static_cast<double>(options.sourceSeconds), options.rate);
    const Case cases[] = {
        {"stutter", "repeats", 8.0f},
        {"stutter", "repeats", 1e9f},
        {"stretch", "factor", 4.0f},
        {"stretch", "factor", 366.0f},
    };
    int failed = 0;
    for (const Case& c : cases) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) renderAndReport(c, options);
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
    }
    return failed == 0 ? 0 : 1;
}
