// Renders every Dreamscape style and mood preset from the synthetic source with one fixed seed and
// prints a checksum of the output samples per render, so that a change meant to keep renders
// bit-identical can be checked by comparing two runs' tables.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "engine/RenderEngine.h"
#include "generation/StyleCatalog.h"

namespace {

// Two tables compare only when they were made with the same seconds and seed, which is why main
// prints both on the first line of its output.
struct Options {
    float seconds = 30.0f;
    std::uint32_t seed = 12345;
    std::vector<std::string> only;  // ids to render; empty renders all
};

// Returns false for an unknown argument and also for an option without its value: a trailing
// --seed has no next argument, so it fails every test and reaches the last branch.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seconds" && hasValue) o.seconds = std::stof(argv[++i]);
        else if (arg == "--seed" && hasValue) o.seed = static_cast<std::uint32_t>(std::stoul(argv[++i]));
        else if (arg == "--only" && hasValue) o.only = nimbral::bench::splitList(argv[++i]);
        else return false;
    }
    return true;
}

// Matches whole ids only, against both kinds of render, so an id shared by a style and a preset
// selects both rows.
bool selected(const Options& o, const std::string& id) {
    if (o.only.empty()) return true;
    for (const auto& wanted : o.only)
        if (wanted == id) return true;
    return false;
}

// One row of the table. The variant is null for a plain style; for a preset it borrows the
// characters of the catalog's own id string, so the catalog has to outlive the list.
struct Render {
    const char* kind;
    std::string id;
    std::string styleId;
    const char* variant;
    int chaos, brightness, stretch;
};

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: bench_checksums [--seconds S] [--seed N] [--only id,id,...]\n");
        return 2;
    }
    std::vector<Render> renders;
    // Plain styles get the fixed settings 50, 0, 50, while presets bring their own. Styles come
    // first, each group in catalog order, which keeps rows in the same place from run to run.
    for (const auto& style : nimbral::styleCatalog())
        renders.push_back({"style", style.id, style.id, nullptr, 50, 0, 50});
    for (const auto& preset : nimbral::moodPresetCatalog())
        renders.push_back({"preset", preset.id, preset.styleId, preset.id.c_str(), preset.chaos, preset.brightness,
                           preset.stretch});

    std::unique_ptr<NimbralEngine, void (*)(NimbralEngine*)> engine(engineCreate(), engineDestroy);
    if (!engine) return 1;
    nimbral::bench::fillSyntheticSource(*engine);

    std::printf("# %.1f s renders of the synthetic source, seed %u\n", options.seconds, options.seed);
    std::printf("%-7s %-22s %-16s %10s %s\n", "kind", "id", "checksum", "samples", "code");
    int failures = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& r : renders) {
        if (!selected(options, r.id)) continue;
        // The engine takes minutes, so the default 30 seconds goes in as 0.5. The seed is packed
        // with the same three settings that are passed beside it.
        const int code = engineGenerateAmbient(engine.get(), r.styleId.c_str(), r.variant, r.chaos, r.brightness,
                                               r.stretch, options.seconds / 60.0f,
                                               packSeed(r.chaos, r.brightness, r.stretch, options.seed), nullptr,
                                               nullptr);
        // A failed render is counted but still gets its row, so its code shows up in a comparison
        // of two tables.
        failures += code == 0 ? 0 : 1;
        std::printf("%-7s %-22s %016llx %10lld %d\n", r.kind, r.id.c_str(),
                    static_cast<unsigned long long>(nimbral::bench::outputChecksum(engine.get())),
                    static_cast<long long>(engineGetOutputSampleCount(engine.get())), code);
        std::fflush(stdout);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "wall time %.1f s\n", wall);  // kept out of the table so runs diff cleanly
    return failures == 0 ? 0 : 1;
}
