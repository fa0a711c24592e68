// Peak memory, CPU and wall time of one Custom render whose only module makes an output as long as a
// parameter says: stutter at 8 and at 1e9 repeats, the engine's stretch at factors 4 and 366, paulstretch at
// factors 8, 5000 and 1e30 (a chain code carries any value). Each render runs in a process of its own
// (forked), from 20 s of stereo pink noise, so that each peak is its own render's; the checksum of its
// samples compares two builds' renders. --case module:param:value (repeatable) renders only those cases.
// usage: bench_module_memory [--minutes M] [--rate HZ] [--source-seconds S] [--case module:param:value]...
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

struct Case {
    std::string module;
    std::string key;
    float value;
};

struct Options {
    float minutes = 0.5f;
    int rate = 44100;
    float sourceSeconds = 20.0f;
    std::vector<Case> cases;  // empty: the default cases
};

// "module:param:value"; the value as std::stof reads it ("1e30", "inf" and "nan" included).
bool parseCase(const std::string& text, Case& c) {
    const auto first = text.find(':');
    const auto second = first == std::string::npos ? first : text.find(':', first + 1);
    if (second == std::string::npos) return false;
    c.module = text.substr(0, first);
    c.key = text.substr(first + 1, second - first - 1);
    c.value = std::stof(text.substr(second + 1));
    return true;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        Case c;
        if (arg == "--minutes" && hasValue) o.minutes = std::stof(argv[++i]);
        else if (arg == "--rate" && hasValue) o.rate = std::stoi(argv[++i]);
        else if (arg == "--source-seconds" && hasValue) o.sourceSeconds = std::stof(argv[++i]);
        else if (arg == "--case" && hasValue && parseCase(argv[++i], c)) o.cases.push_back(c);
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

// In a child process: the render, then its peak resident memory and CPU time on one line.
[[noreturn]] void renderAndReport(const Case& c, const Options& o) {
    std::unique_ptr<NimbralEngine, void (*)(NimbralEngine*)> engine(engineCreate(), engineDestroy);
    fillPinkNoise(*engine, o.rate, o.sourceSeconds);
    const char* modules[] = {c.module.c_str()};
    const char* overrideModules[] = {c.module.c_str()};
    const char* overrideParams[] = {c.key.c_str()};
    const float overrideValues[] = {c.value};
    const auto start = std::chrono::steady_clock::now();
    const int code = engineGenerateCustom(engine.get(), modules, 1, overrideModules, overrideParams, overrideValues, 1,
                                          50, 0, o.minutes, packSeed(50, 0, 50, 12345), nullptr, nullptr);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double seconds = engineGetOutputDuration(engine.get());
    const std::uint64_t checksum = nimbral::bench::outputChecksum(engine.get());
    engine.reset();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    std::printf("%-11s %-14s %-10g code %2d  output %6.2f s  peak resident %7.1f MiB  CPU %6.1f s  wall %6.1f s  "
                "checksum %016llx\n",
                c.module.c_str(), c.key.c_str(), static_cast<double>(c.value), code, seconds,
                static_cast<double>(usage.ru_maxrss) / 1024.0, cpu, wall, static_cast<unsigned long long>(checksum));
    std::fflush(stdout);
    std::_Exit(code == 0 ? 0 : 1);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: bench_module_memory [--minutes M] [--rate HZ] [--source-seconds S] "
                             "[--case module:param:value]...\n");
        return 2;
    }
    std::printf("%g-minute renders of one module from %g s of stereo pink noise at %d Hz\n",
                static_cast<double>(options.minutes), static_cast<double>(options.sourceSeconds), options.rate);
    std::vector<Case> cases = options.cases;
    if (cases.empty())
        cases = {
            {"stutter", "repeats", 8.0f},
            {"stutter", "repeats", 1e9f},
            {"stretch", "factor", 4.0f},
            {"stretch", "factor", 366.0f},
            {"paulstretch", "stretch_factor", 8.0f},
            {"paulstretch", "stretch_factor", 5000.0f},
            {"paulstretch", "stretch_factor", 1e30f},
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
