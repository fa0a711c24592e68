// How quiet a source each Dreamscape render takes before it is refused as silent. For every
// style and mood preset and every synthetic source in one and two channels, the source's peak
// steps down from the loader's peak target (or from --top) until the render is refused, coarsely
// first and then dB by dB above the first refusal; the line gives the highest peak refused (the
// render's cliff), and "full" whether the render is refused at the top level already.
// The source is put into the engine at each level as the loader would keep it without raising a
// quiet one, so the cliffs are the chains' own: a floor under which loading raises a source must
// lie above all of them, or a source rendered at full level would be refused a little lower.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/SyntheticSources.h"
#include "engine/RenderEngine.h"

namespace {

constexpr double kPeakTargetDb = -2.9988;  // 0.708, the loader's peak target

struct Options {
    float seconds = 30.0f;
    std::uint32_t seed = 12345;
    std::vector<std::string> sources = {"pad", "speech", "field", "offcentre", "pluck"};
    std::vector<int> channels = {1, 2};
    std::vector<std::string> only;
    double topDb = kPeakTargetDb, coarseDb = 3.0, fineDb = 1.0, bottomDb = -72.0;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seconds" && hasValue) o.seconds = std::stof(argv[++i]);
        else if (arg == "--seed" && hasValue) o.seed = static_cast<std::uint32_t>(std::stoul(argv[++i]));
        else if (arg == "--sources" && hasValue) o.sources = nimbral::bench::splitList(argv[++i]);
        else if (arg == "--only" && hasValue) o.only = nimbral::bench::splitList(argv[++i]);
        else if (arg == "--coarse" && hasValue) o.coarseDb = std::stod(argv[++i]);
        else if (arg == "--fine" && hasValue) o.fineDb = std::stod(argv[++i]);
        else if (arg == "--bottom" && hasValue) o.bottomDb = std::stod(argv[++i]);
        else if (arg == "--top" && hasValue) o.topDb = std::stod(argv[++i]);
        else if (arg == "--channels" && hasValue) {
            o.channels.clear();
            for (const auto& c : nimbral::bench::splitList(argv[++i])) o.channels.push_back(std::stoi(c));
        } else return false;
    }
    return o.coarseDb >= o.fineDb && o.fineDb > 0.0;
}

bool selected(const Options& o, const std::string& id) {
    return o.only.empty() || std::find(o.only.begin(), o.only.end(), id) != o.only.end();
}

// Renders the source scaled to a peak of peakDb: 0 rendered, kEngineResultSilent refused.
int renderAt(NimbralEngine* engine, const juce::AudioBuffer<float>& unit, double peakDb,
             const nimbral::bench::DreamscapeRender& r, float seconds, std::uint32_t seed) {
    engine->source.makeCopyOf(unit);
    nimbral::bench::scaleSource(*engine, static_cast<float>(std::pow(10.0, peakDb / 20.0)));
    return engineGenerateAmbient(engine, r.styleId.c_str(), r.preset, r.chaos, r.brightness, r.stretch,
                                 seconds / 60.0f, packSeed(r.chaos, r.brightness, r.stretch, seed), nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: bench_quiet_sources [--seconds S] [--seed N] [--sources pad,pluck] "
                             "[--channels 1,2] [--only id,id] [--top dBFS] [--coarse dB] [--fine dB] [--bottom dBFS]\n"
                             "  sources: pad, speech, field, offcentre, pluck, hit (a one-second plucked one-shot)\n");
        return 2;
    }
    std::printf("# %.0f s renders, seed %u, peaks from %.2f dBFS down in %.1f dB steps (then %.1f dB above the first "
                "refusal) to %.0f dBFS\n",
                static_cast<double>(options.seconds), options.seed, options.topDb, options.coarseDb, options.fineDb,
                options.bottomDb);
    std::printf("%-9s %2s %-6s %-22s %-8s %-10s %s\n", "source", "ch", "kind", "id", "full", "cliff", "renders");
    int errors = 0;
    double highestCliff = -HUGE_VAL;
    std::string highestAt;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& source : options.sources) {
        for (const int channels : options.channels) {
            std::unique_ptr<NimbralEngine, void (*)(NimbralEngine*)> engine(engineCreate(), engineDestroy);
            if (!nimbral::bench::fillNamedSource(source, *engine)) {
                std::fprintf(stderr, "unknown source %s\n", source.c_str());
                return 2;
            }
            nimbral::bench::reshapeSource(*engine, channels);
            juce::AudioBuffer<float> unit;
            unit.makeCopyOf(engine->source);
            unit.applyGain(1.0f / nimbral::bench::sourcePeak(*engine));
            for (const auto& r : nimbral::bench::dreamscapeRenders()) {
                if (!selected(options, r.id)) continue;
                int renders = 0;
                const auto refusedAt = [&](double peakDb) {
                    ++renders;
                    const int code = renderAt(engine.get(), unit, peakDb, r, options.seconds, options.seed);
                    if (code != 0 && code != kEngineResultSilent) {
                        std::fprintf(stderr, "%s %d ch %s at %.1f dBFS: render failed (%d)\n", source.c_str(),
                                     channels, r.id.c_str(), peakDb, code);
                        ++errors;
                    }
                    return code == kEngineResultSilent;
                };
                const bool fullRefused = refusedAt(options.topDb);
                std::optional<double> cliff;
                if (fullRefused) cliff = options.topDb;
                for (double level = options.topDb - options.coarseDb; !cliff && level >= options.bottomDb - 1e-9;
                     level -= options.coarseDb) {
                    if (!refusedAt(level)) continue;
                    cliff = level;
                    // The coarse step above rendered: look dB by dB between it and this refusal.
                    for (double fine = level + options.coarseDb - options.fineDb; fine > level + 1e-9;
                         fine -= options.fineDb) {
                        if (refusedAt(fine)) {
                            cliff = fine;
                            break;
                        }
                    }
                }
                char cliffText[32];
                if (cliff) std::snprintf(cliffText, sizeof cliffText, "%.2f", *cliff);
                else std::snprintf(cliffText, sizeof cliffText, "<%.0f", options.bottomDb);
                std::printf("%-9s %2d %-6s %-22s %-8s %-10s %d\n", source.c_str(), channels, r.kind.c_str(),
                            r.id.c_str(), fullRefused ? "refused" : "renders", cliffText, renders);
                std::fflush(stdout);
                if (cliff && !fullRefused && *cliff > highestCliff) {
                    highestCliff = *cliff;
                    highestAt = source + " " + std::to_string(channels) + " ch " + r.id;
                }
            }
        }
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (highestAt.empty()) std::printf("\nno render that renders at full level was refused lower down\n");
    else std::printf("\nhighest cliff of a render that renders at full level: %.2f dBFS (%s)\n", highestCliff,
                     highestAt.c_str());
    std::fprintf(stderr, "wall time %.0f s\n", wall);
    return errors == 0 ? 0 : 1;
}
