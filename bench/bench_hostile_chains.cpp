// Renders random Custom chains of six modules whose values lie far outside their ranges (0,
// -15008, or up to a hundred spans past either end, as a pasted chain code can carry them) from
// a 6-second 220 Hz tone over noise, and prints each render's true peak and loudness as ffmpeg's
// ebur128 meter reads the saved result: the ceiling has to hold whatever the chain.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/RenderEngine.h"
#include "engine/RenderEngineState.h"
#include "model/ModuleCatalog.h"
#include "tests/support/FfmpegMeter.h"

namespace {

// The chain number is also what seeds the chain, so --first 37 --count 1 replays chain 37 alone,
// without the ones before it.
struct Options {
    int first = 0, count = 240;
    float minutes = 0.25f;
    std::string wav = "build/hostile-chain.wav";
};

// Refuses unknown arguments and options whose value is missing.
bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--first" && hasValue) o.first = std::stoi(argv[++i]);
        else if (arg == "--count" && hasValue) o.count = std::stoi(argv[++i]);
        else if (arg == "--minutes" && hasValue) o.minutes = std::stof(argv[++i]);
        else if (arg == "--wav" && hasValue) o.wav = argv[++i];
        else return false;
    }
    return true;
}

// Writes into the engine's source directly instead of loading a file, so it also has to set the
// rate, channel count and tonal profile that go with the samples. The fixed noise seed gives every
// run the same source.
void fillToneOverNoise(nimbral::RenderEngine& engine) {
    const int rate = 44100, n = 6 * rate;
    engine.source.setSize(2, n);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
    for (int c = 0; c < 2; ++c) {
        float* x = engine.source.getWritePointer(c);
        // The tone is the same in both channels, but the generator runs on from one to the other,
        // so their noise differs. The sum stays within about 0.5 of full scale.
        for (int i = 0; i < n; ++i) x[i] = 0.4f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * i / rate)) + noise(rng);
    }
    engine.sampleRate = rate;
    engine.sourceChannelCount = 2;
    // Has to come after the fill, since the profile is computed from the samples.
    engine.sourceProfile =
        nimbral::analyzeTonalProfile(engine.source.getReadPointer(0), engine.source.getReadPointer(1), n, rate);
}

// The three override lists run in parallel: entry i of each gives the module, the parameter and
// the value of one override.
struct Chain {
    std::vector<std::string> modules, overrideModules, overrideParams;
    std::vector<float> overrideValues;
};

// Chain number r: six catalog modules, two of each module's parameters set out of range.
Chain hostileChain(int r) {
    const auto& catalog = nimbral::moduleCatalog();
    // A chain depends on its number and on the catalog alone, so adding or reordering modules or
    // parameters changes what a given number stands for.
    std::mt19937 rng(static_cast<std::uint32_t>(1000 + r));
    Chain chain;
    for (int k = 0; k < 6; ++k) {
        // Draws may repeat, so a module can appear more than once in a chain.
        const auto& module = catalog[rng() % catalog.size()];
        chain.modules.push_back(module.id);
        // A module without parameters keeps its place in the chain and adds no overrides.
        if (module.params.empty()) continue;
        for (int j = 0; j < 2; ++j) {
            const auto& param = module.params[rng() % module.params.size()];
            // At least 1, so that a parameter with a tiny or empty range is still pushed well away
            // from it.
            const float span = std::max(param.max - param.min, 1.0f);
            const unsigned kind = rng() % 4;
            // With a range of 0 to 2 the span is 2; a draw of 49 makes 50 spans, giving 102 above
            // the range or -100 below it. The first two kinds ignore the range.
            const float value = kind == 0   ? 0.0f
                                : kind == 1 ? -15008.0f
                                : kind == 2 ? param.max + span * static_cast<float>(1 + rng() % 100)
                                            : param.min - span * static_cast<float>(1 + rng() % 100);
            chain.overrideModules.push_back(module.id);
            chain.overrideParams.push_back(param.key);
            chain.overrideValues.push_back(value);
        }
    }
    return chain;
}

// The pointers borrow from the strings passed in, so those must stay alive and unchanged while the
// result is used. In main the chain outlives the engine call.
std::vector<const char*> pointers(const std::vector<std::string>& texts) {
    std::vector<const char*> result;
    for (const auto& text : texts) result.push_back(text.c_str());
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: bench_hostile_chains [--first N] [--count N] [--minutes M] [--wav path]\n");
        return 2;
    }
    // Checked before any rendering, because the peaks and loudness come from ffmpeg alone.
    if (!nimbral::test::ffmpegAvailable()) {
        std::fprintf(stderr, "ffmpeg is not installed\n");
        return 2;
    }
    std::unique_ptr<NimbralEngine, void (*)(NimbralEngine*)> engine(engineCreate(), engineDestroy);
    fillToneOverNoise(*engine);
    int rendered = 0, refused = 0, over = 0;
    // Minus infinity lets the first measured peak replace it, however low, and remains if no chain
    // renders.
    double highest = -HUGE_VAL;
    for (int r = options.first; r < options.first + options.count; ++r) {
        const Chain chain = hostileChain(r);
        const auto modules = pointers(chain.modules), overrideModules = pointers(chain.overrideModules),
                   overrideParams = pointers(chain.overrideParams);
        const int code = engineGenerateCustom(engine.get(), modules.data(), static_cast<int>(modules.size()),
                                              overrideModules.data(), overrideParams.data(),
                                              chain.overrideValues.data(), static_cast<int>(chain.overrideValues.size()),
                                              50, 0, options.minutes, packSeed(50, 0, 50, 7), nullptr, nullptr);
        std::string ids;
        for (const auto& id : chain.modules) ids += (ids.empty() ? "" : ",") + id;
        // A refused chain has no output to measure. It is listed and counted but doesn't affect
        // the exit code.
        if (code != 0) {
            ++refused;
            std::printf("%4d  code %d  %s\n", r, code, ids.c_str());
            continue;
        }
        if (engineSaveOutput(engine.get(), options.wav.c_str()) != 0) return 1;
        double peak = -HUGE_VAL, lufs = -HUGE_VAL;
        // Channels are metered one by one and the highest reading of each kind is kept, so peak
        // and loudness may come from different channels.
        for (int c = 0; c < engineGetOutputChannelCount(engine.get()); ++c) {
            const nimbral::test::FfmpegLevel level = nimbral::test::ffmpegLevel(options.wav, c);
            peak = std::max(peak, level.peakDb);
            lufs = std::max(lufs, level.lufs);
        }
        // Removed after each measurement, so the next chain starts without the old file.
        std::remove(options.wav.c_str());
        ++rendered;
        highest = std::max(highest, peak);
        // Exactly -1.0 passes, while -0.9 counts as over.
        if (peak > -1.0) ++over;
        std::printf("%4d  TP %5.1f dBTP  I %6.1f LUFS  %s\n", r, peak, lufs, ids.c_str());
        std::fflush(stdout);
    }
    std::printf("\nchains: %d rendered, %d refused (silent or failed); highest true peak %.1f dBTP (ffmpeg); above "
                "-1.0 dBTP: %d\n",
                rendered, refused, highest, over);
    // 3 means that at least one peak was over the ceiling, which keeps it apart from a failed save
    // (1) and a usage error or missing ffmpeg (2).
    return over == 0 ? 0 : 3;
}
