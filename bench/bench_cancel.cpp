// Cancel latency: renders each style's Dreamscape generation once to time it, then again
// for every cancel point, requesting the cancel at that share of the full render's wall
// time from another thread, and prints how long the render took to return after it.
// Latency is wall time, so it grows with the machine's load and with what fresh memory
// costs there: both are printed first (a step walks buffers of about 106 MB per channel
// for 10 minutes, and what remains between two polls is mostly such walks).
// The engine's own diagnostics go to standard error; redirect them to keep the table clean.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/RenderEngine.h"
#include "generation/StyleCatalog.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The last progress text, so each cancel can say which stage it landed in.
struct StageTracker {
    std::mutex lock;
    std::string stage;
    static void report(float, const char* message, void* user) {
        auto* self = static_cast<StageTracker*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->stage = message != nullptr ? message : "";
    }
    std::string current() {
        std::lock_guard<std::mutex> guard(lock);
        return stage;
    }
};

struct CancelRun {
    int code = 0;
    double latency = 0.0;  // from the request to the render's return
    std::string stage;
    long long outputSamples = 0;
    bool endedFirst = false;  // the render ended before the request was made
};

int render(NimbralEngine* engine, const std::string& style, float minutes, StageTracker& tracker) {
    return engineGenerateAmbient(engine, style.c_str(), nullptr, 50, 0, 50, minutes, packSeed(50, 0, 50, 12345),
                                 StageTracker::report, &tracker);
}

// Seconds to fill a fresh buffer the size of one channel of 10 minutes at 44.1 kHz.
double freshBufferSeconds() {
    const auto start = Clock::now();
    std::vector<float> buffer(26460000, 0.0f);
    const double seconds = secondsSince(start);
    return buffer[buffer.size() / 2] == 0.0f ? seconds : -1.0;
}

double loadAverage() {
    double load = -1.0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1.0;
        std::fclose(f);
    }
    return load;
}

CancelRun cancelAt(NimbralEngine* engine, const std::string& style, float minutes, double afterSeconds) {
    StageTracker tracker;
    std::atomic<bool> finished{false};
    CancelRun run;
    Clock::time_point returned;
    engineResetCancel(engine);
    std::thread worker([&] {
        run.code = render(engine, style, minutes, tracker);
        returned = Clock::now();
        finished = true;
    });
    const auto start = Clock::now();
    while (!finished && secondsSince(start) < afterSeconds) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const auto requested = Clock::now();
    run.endedFirst = finished;
    run.stage = tracker.current();
    engineRequestCancel(engine);
    worker.join();
    run.latency = finished && returned > requested ? std::chrono::duration<double>(returned - requested).count() : 0.0;
    run.outputSamples = engineGetOutputSampleCount(engine);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    float minutes = 10.0f;
    std::vector<std::string> styles;
    std::vector<double> points = {0.2, 0.5, 0.8, 0.97};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--minutes" && hasValue) {
            minutes = std::stof(argv[++i]);
        } else if (arg == "--styles" && hasValue) {
            styles = nimbral::bench::splitList(argv[++i]);
        } else if (arg == "--points" && hasValue) {
            points.clear();
            for (const auto& p : nimbral::bench::splitList(argv[++i])) points.push_back(std::stod(p));
        } else {
            std::fprintf(stderr, "usage: bench_cancel [--minutes M] [--styles id,id,...] [--points 0.2,0.5,...]\n");
            return 2;
        }
    }
    if (styles.empty())
        for (const auto& style : nimbral::styleCatalog()) styles.push_back(style.id);

    std::unique_ptr<NimbralEngine, void (*)(NimbralEngine*)> engine(engineCreate(), engineDestroy);
    nimbral::bench::fillSyntheticSource(*engine);

    std::printf("command: ");
    for (int i = 0; i < argc; ++i) std::printf("%s%s", argv[i], i + 1 < argc ? " " : "\n");
    std::printf("load average: %.1f on %u hardware threads; a fresh 106 MB buffer fills in %.3f s\n", loadAverage(),
                std::thread::hardware_concurrency(), freshBufferSeconds());
    std::printf("%-14s %8s %6s %9s %5s  %s\n", "style", "full s", "point", "latency", "code", "stage at the request");
    double worst = 0.0;
    std::string worstWhere;
    int failures = 0;
    for (const std::string& style : styles) {
        StageTracker tracker;
        engineResetCancel(engine.get());
        const auto start = Clock::now();
        const int code = render(engine.get(), style, minutes, tracker);
        const double full = secondsSince(start);
        if (code != 0) {
            std::printf("%-14s full render failed with %d\n", style.c_str(), code);
            ++failures;
            continue;
        }
        for (const double point : points) {
            const CancelRun run = cancelAt(engine.get(), style, minutes, point * full);
            const bool clean = run.endedFirst || (run.code == -3 && run.outputSamples == 0);
            if (!clean) ++failures;
            std::printf("%-14s %8.1f %6.2f %8.3fs %5d  %s%s\n", style.c_str(), full, point, run.latency, run.code,
                        run.stage.c_str(),
                        run.endedFirst ? "  (ended before the request)" : clean ? "" : "  (not cancelled cleanly)");
            std::fflush(stdout);
            if (run.latency > worst) {
                worst = run.latency;
                worstWhere = style + " at " + std::to_string(point) + " (" + run.stage + ")";
            }
        }
    }
    std::printf("worst cancel latency: %.3f s, %s\n", worst, worstWhere.c_str());
    std::printf("load average at the end: %.1f\n", loadAverage());
    std::printf("renders not cancelled cleanly: %d\n", failures);
    std::printf("peak resident:        %.1f MiB (VmHWM)\n",
                static_cast<double>(nimbral::bench::peakResidentKb()) / 1024.0);
    return failures == 0 ? 0 : 1;
}
