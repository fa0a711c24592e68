// Renders every style and mood preset from a synthetic pad, a speech-like source, a field
// recording whose channels differ, the same place heard 6 LU off centre in every band, a mono
// plucked string, the pad as a quiet recording (peaking at -50 dBFS, in two channels and in
// one) and a mono one-shot (0.3 s of the string, then silence, a second in all), each loaded through the engine's loader as a user's file is, and prints each render's
// loudness and true peak per channel: from the engine's own meters (the higher of its two
// true-peak estimates) and, unless --no-ffmpeg is given, from ffmpeg's ebur128 filter on the
// saved WAV. The balance shows as the channels' loudness difference (left minus right) over the
// whole band and above 200 Hz (libebur128's meter behind a fourth-order high-pass of the bench's
// own), with how far the latter lies from the source's own above 200 Hz. Three more columns show
// how mono the low end is: side against mid in 100-200 Hz and below 120 Hz (where the bass mono's
// crossover passes everything) and the L/R correlation. The last show how the render ends: its
// length against the one asked for and the peak of its last 10 ms. A render refused as silent
// shows as such. A plucked chord left to ring for 12 s (`chord`) stands for a decaying sound whose
// ring-out is most of the recording. More sources are rendered on request (--sources): the pad
// at -66 dBFS with one click at -6 dBFS, which loading raises only by what the click leaves, a
// 16-bit file of dither alone, which loading raises to full level, and the chord over a room's
// floor at -81 dBFS, where a render may raise the floor in the chord's place: struck 6 s into 20 s
// (`late`), struck at once and left to ring out into the floor for 20 s (`room`), and 1.3 s of it
// after 1.2 s of floor (`lateshort`); so is any audio file ("file:path"), other seeds than the
// bench's own (--seeds) and other style settings (--style-values). For the chord's sources a
// column shows how much of each render lies near the chord's harmonics; for a file with --share,
// near those of the fundamentals given, or the chord's. With --takes N it renders recorded takes drawn
// from seeds instead (tests/support/RecordedTake.h; floors from 20 dB under the sound, or with
// --takes-family 35 the takes with floors from 35 dB under that the earlier figures were measured
// on), each by an id and seed drawn from its own, and counts those refused, off level, or rendered as
// the room in place of the sound (against a render of the sound alone by the same id and seed, or
// with --takes-reference kept of the kept region, as the earlier figures were).
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/SyntheticSources.h"
#include "modules/shared/JuceBiquad.h"
#include "engine/RenderEngine.h"
#include "core/RandomDraws.h"
#include "engine/mastering/FineTruePeak.h"
#include "engine/mastering/LoudnessMeter.h"
#include "engine/mastering/TruePeakLimiter.h"
#include "generation/StyleCatalog.h"
#include "tests/services/StderrCapture.h"
#include "tests/support/FfmpegMeter.h"
#include "tests/support/OwnMeter.h"
#include "tests/support/RecordedTake.h"
#include "tests/support/RingingChord.h"
#include "tests/support/StereoBass.h"
#include "tests/support/TestSignals.h"

namespace {

constexpr double kTargetLufs = -16.0;
constexpr double kLoudnessTolerance = 0.5;
constexpr double kOwnPeakLimit = -1.0;
constexpr double kFfmpegPeakLimit = -1.0;  // as ffmpeg prints it, to one decimal
constexpr double kBalanceBound = 1.0;  // LU from the source's own left/right difference above 200 Hz
constexpr double kAboveHz = 200.0;
constexpr double kMonoBassBelowHz = 120.0;
constexpr double kMonoBassDb = -20.0;  // side against mid below kMonoBassBelowHz, at most
constexpr double kEndMs = 10.0;
// Below this share of its 50-2000 Hz energy near the chord's harmonics a render is mostly the
// floor raised in the chord's place (pink noise reads about 0.10).
constexpr double kChordShareBound = 0.4;
constexpr std::uint32_t kBenchSeed = 12345;

struct Options {
    float minutes = 1.0f;
    bool minutesGiven = false;  // the takes render half a minute otherwise
    std::vector<std::string> sources = {"pad",      "speech",        "field", "offcentre", "pluck",
                                        "quietpad", "quietpad-mono", "hit",   "chord"};
    std::vector<std::uint32_t> seeds = {kBenchSeed};
    std::vector<std::string> styleValues;  // chaos, brightness and stretch intensity of the styles, when given
    std::string outDir = "build/loudness";
    std::string only;
    bool ffmpeg = true;
    bool shareOfFiles = false;  // measure the share near harmonics for file: sources too
    std::vector<double> fileFundamentalsHz;  // those harmonics' fundamentals; the chord's notes when empty
    int takes = 0;  // recorded takes to render in place of the sources
    std::uint32_t firstTake = 1;
    nimbral::test::TakeFamily takeFamily = nimbral::test::TakeFamily::kFloorsFrom20Db;
    bool keptReference = false;  // compare with the kept region, as the earlier figures did, not the sound alone
};

constexpr double kQuietPadPeakDb = -50.0;
// "clickpad": a quieter recording with one handling click far above it.
constexpr double kClickPadPeakDb = -66.0;
constexpr double kClickPeakDb = -6.0;

struct Level {
    double lufs = -HUGE_VAL, peakDb = -HUGE_VAL;
};

struct Row {
    std::string source, kind, id;
    int channels = 2;
    Level own[2], ffmpeg[2];
    bool measuredByFfmpeg = false;
    double bassSideOverMidDb = 0.0, lowSideOverMidDb = -HUGE_VAL, correlation = 0.0;
    double sourceBalance = 0.0;  // the source's left minus right, LU
    double sourceAbove = 0.0;    // the same above kAboveHz
    double above = 0.0;          // the render's left minus right above kAboveHz
    double endPeakDb = -HUGE_VAL;  // the loudest of the last kEndMs
    double share = -1.0;           // of 50-2000 Hz near the harmonics measured; negative when not measured
    long long length = 0, target = 0;  // samples
    bool outOfReach = false;       // the engine's log gave up the loudness target
    std::uint32_t checksum = 0;
    bool stereo() const { return channels > 1; }
    double balance() const { return stereo() ? own[0].lufs - own[1].lufs : 0.0; }
    double aboveOff() const { return std::fabs(above - sourceAbove); }
};

// Energy of a signal between 100 and 200 Hz (fourth-order high-pass and low-pass).
double bassEnergy(const std::vector<float>& x, int rate) {
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    const auto high = Coefficients::makeHighPass(rate, 100.0f, 0.70710677f);
    const auto low = Coefficients::makeLowPass(rate, 200.0f, 0.70710677f);
    nimbral::JuceBiquad h1(high), h2(high), l1(low), l2(low);
    double sum = 0.0;
    for (float v : x) {
        const double y = l2.process(l1.process(h2.process(h1.process(v))));
        sum += y * y;
    }
    return sum;
}

void measureStereoBass(const float* left, const float* right, int n, int rate, Row& row) {
    std::vector<float> mid(static_cast<std::size_t>(n)), side(static_cast<std::size_t>(n));
    double lr = 0.0, ll = 0.0, rr = 0.0;
    for (int i = 0; i < n; ++i) {
        mid[static_cast<std::size_t>(i)] = 0.5f * (left[i] + right[i]);
        side[static_cast<std::size_t>(i)] = 0.5f * (left[i] - right[i]);
        lr += static_cast<double>(left[i]) * right[i];
        ll += static_cast<double>(left[i]) * left[i];
        rr += static_cast<double>(right[i]) * right[i];
    }
    row.bassSideOverMidDb = 10.0 * std::log10(bassEnergy(side, rate) / std::max(bassEnergy(mid, rate), 1e-30) + 1e-30);
    row.lowSideOverMidDb = nimbral::test::sideOverMidBelowDb(left, right, n, rate, kMonoBassBelowHz);
    row.correlation = ll > 0.0 && rr > 0.0 ? lr / std::sqrt(ll * rr) : 0.0;
}

Level ffmpegLevel(const std::string& wav, int channel) {
    const nimbral::test::FfmpegLevel read = nimbral::test::ffmpegLevel(wav, channel);
    return {read.lufs, read.peakDb};
}

double loudest(const Level (&levels)[2]) {
    return std::max(levels[0].lufs, levels[1].lufs);
}
double highestPeak(const Level (&levels)[2]) {
    return std::max(levels[0].peakDb, levels[1].peakDb);
}

// Adds 3 ms of decaying noise peaking at peakDb to both channels, 10 s in: a handling noise.
void addClick(NimbralEngine& engine, double peakDb) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> click(static_cast<std::size_t>(engine.sampleRate * 3 / 1000));
    float loudest = 0.0f;
    for (std::size_t i = 0; i < click.size(); ++i) {
        click[i] = noise(rng) * std::exp(-static_cast<float>(i) / 30.0f);
        loudest = std::max(loudest, std::fabs(click[i]));
    }
    const auto gain = static_cast<float>(std::pow(10.0, peakDb / 20.0)) / loudest;
    const int at = 10 * engine.sampleRate;
    for (int c = 0; c < engine.source.getNumChannels(); ++c)
        for (std::size_t i = 0; i < click.size(); ++i)
            engine.source.getWritePointer(c)[at + static_cast<int>(i)] += click[i] * gain;
}

// 30 s of triangular dither one 16-bit step deep in both channels (every sample -1, 0 or +1
// step): a "silent" 16-bit file that holds nothing but hiss.
void fillDither(NimbralEngine& engine) {
    const int rate = 44100;
    engine.source.setSize(2, 30 * rate);
    engine.sampleRate = rate;
    engine.sourceChannelCount = 2;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> half(-0.5f, 0.5f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < engine.source.getNumSamples(); ++i)
            engine.source.getWritePointer(c)[i] = std::round(half(rng) + half(rng)) / 32768.0f;
}

// The named source as the engine holds it once loaded from a file. "quietpad" is the pad as a
// recording made at a low input level would hold it, peaking at -50 dBFS; "clickpad" the pad at
// -66 dBFS with one click at -6 dBFS; "dither" a 16-bit file of dither alone; "-mono" names the
// first channel of a source alone.
int loadSource(const std::string& name, NimbralEngine& engine, const std::string& outDir) {
    if (name.rfind("file:", 0) == 0) return engineLoadSource(&engine, name.c_str() + 5);
    const bool mono = name.size() > 5 && name.compare(name.size() - 5, 5, "-mono") == 0;
    const std::string base = mono ? name.substr(0, name.size() - 5) : name;
    const bool quiet = base == "quietpad" || base == "clickpad";
    if (base == "dither") fillDither(engine);
    else if (!nimbral::bench::fillNamedSource(quiet ? "pad" : base, engine)) return -2;
    if (mono) nimbral::bench::reshapeSource(engine, 1);
    if (quiet) {
        const double peakDb = base == "clickpad" ? kClickPadPeakDb : kQuietPadPeakDb;
        nimbral::bench::scaleSource(engine, static_cast<float>(std::pow(10.0, peakDb / 20.0)) /
                                                nimbral::bench::sourcePeak(engine));
    }
    if (base == "clickpad") addClick(engine, kClickPeakDb);
    return nimbral::bench::reloadSourceAsFile(&engine, outDir + "/source-" + name + ".wav");
}

// Every style and preset (or the one asked for) at each seed; a seed other than the bench's own
// shows in the render's name.
struct Job : nimbral::bench::DreamscapeRender {
    std::uint32_t seed = kBenchSeed;
};

std::vector<Job> jobs(const Options& options) {
    const std::string& only = options.only;
    const std::vector<std::uint32_t>& seeds = options.seeds;
    std::vector<Job> list;
    for (auto render : nimbral::bench::dreamscapeRenders()) {
        if (!only.empty() && render.id != only) continue;
        if (render.kind == "style" && options.styleValues.size() == 3) {
            render.chaos = std::stoi(options.styleValues[0]);
            render.brightness = std::stoi(options.styleValues[1]);
            render.stretch = std::stoi(options.styleValues[2]);
        }
        for (const std::uint32_t seed : seeds) {
            Job job{render, seed};
            if (seed != kBenchSeed) job.id += "@" + std::to_string(seed);
            list.push_back(job);
        }
    }
    return list;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--minutes" && hasValue) {
            o.minutes = std::stof(argv[++i]);
            o.minutesGiven = true;
        }
        else if (arg == "--sources" && hasValue) o.sources = nimbral::bench::splitList(argv[++i]);
        else if (arg == "--out" && hasValue) o.outDir = argv[++i];
        else if (arg == "--only" && hasValue) o.only = argv[++i];
        else if (arg == "--seeds" && hasValue) {
            o.seeds.clear();
            for (const std::string& seed : nimbral::bench::splitList(argv[++i]))
                o.seeds.push_back(static_cast<std::uint32_t>(std::stoul(seed)));
        }
        else if (arg == "--style-values" && hasValue) {
            o.styleValues = nimbral::bench::splitList(argv[++i]);
            if (o.styleValues.size() != 3) return false;
        }
        else if (arg == "--no-ffmpeg") o.ffmpeg = false;
        else if (arg == "--share") {
            o.shareOfFiles = true;
            // Fundamentals may follow: "--share 110,130.81,164.81".
            if (hasValue && argv[i + 1][0] != '-') {
                for (const std::string& hz : nimbral::bench::splitList(argv[++i]))
                    o.fileFundamentalsHz.push_back(std::stod(hz));
                if (o.fileFundamentalsHz.empty()) return false;
            }
        }
        else if (arg == "--takes" && hasValue) o.takes = std::stoi(argv[++i]);
        else if (arg == "--takes-from" && hasValue) o.firstTake = static_cast<std::uint32_t>(std::stoul(argv[++i]));
        else if (arg == "--takes-family" && hasValue) {
            const std::string family = argv[++i];
            if (family != "20" && family != "35") return false;
            o.takeFamily = family == "35" ? nimbral::test::TakeFamily::kFloorsFrom35Db
                                          : nimbral::test::TakeFamily::kFloorsFrom20Db;
        }
        else if (arg == "--takes-reference" && hasValue) {
            const std::string reference = argv[++i];
            if (reference != "alone" && reference != "kept") return false;
            o.keptReference = reference == "kept";
        }
        else return false;
    }
    return true;
}

// The fundamentals whose harmonics a render of the source should hold: the chord's notes for the
// chord's sources (with or without "-mono"), and for a file when asked for, those given; null when
// none are measured.
const std::vector<double>* shareFundamentals(const std::string& source, const Options& options) {
    if (source.rfind("file:", 0) == 0) {
        if (!options.shareOfFiles) return nullptr;
        return options.fileFundamentalsHz.empty() ? &nimbral::test::chordNotesHz() : &options.fileFundamentalsHz;
    }
    for (const char* chordSource : {"chord", "late", "room", "lateshort"})
        if (source.rfind(chordSource, 0) == 0) return &nimbral::test::chordNotesHz();
    return nullptr;
}

// Renders the loaded source by the job and measures the render into row (all but the source's own
// balance); the engine's code, with row untouched but for outOfReach, where it did not render.
int renderRow(NimbralEngine* engine, const Job& job, const Options& options, const std::string& source,
              const std::vector<double>* fundamentals, Row& row) {
    int code = 0;
    std::string log;
    {
        nimbral::test::StderrCapture capture;
        code = engineGenerateAmbient(engine, job.styleId.c_str(), job.preset, job.chaos, job.brightness, job.stretch,
                                     options.minutes, packSeed(job.chaos, job.brightness, job.stretch, job.seed),
                                     nullptr, nullptr);
        log = capture.text();
    }
    // The engine's log still shows, read on the way for its word on an unreachable target.
    std::fputs(log.c_str(), stderr);
    row.outOfReach = log.find(nimbral::test::kOutOfReachLine) != std::string::npos;
    if (code != 0) return code;
    row.source = source;
    row.kind = job.kind;
    row.id = job.id;
    row.channels = std::min(engineGetOutputChannelCount(engine), 2);
    const auto n = static_cast<int>(engineGetOutputSampleCount(engine));
    const int rate = engineGetSampleRate(engine);
    row.length = n;
    row.target = static_cast<long long>(static_cast<float>(options.minutes * 60.0f) * static_cast<float>(rate));
    const int endLength = std::min(n, static_cast<int>(rate * kEndMs / 1000.0));
    for (int c = 0; c < row.channels; ++c) {
        const float* x = engineGetOutputChannel(engine, c);
        row.own[c] = {nimbral::measureIntegratedLoudness(x, n, rate),
                      nimbral::toDecibels(std::max(nimbral::measureTruePeak(x, n),
                                                   nimbral::measureFineTruePeak(x, n)))};
        for (int i = n - endLength; i < n; ++i)
            row.endPeakDb = std::max(row.endPeakDb, nimbral::toDecibels(std::fabs(x[i])));
    }
    if (row.stereo()) {
        const float* left = engineGetOutputChannel(engine, 0);
        const float* right = engineGetOutputChannel(engine, 1);
        measureStereoBass(left, right, n, rate, row);
        row.above = nimbral::test::ownLufsAbove(left, n, rate, kAboveHz) -
                    nimbral::test::ownLufsAbove(right, n, rate, kAboveHz);
    }
    if (fundamentals != nullptr) {
        std::vector<const float*> channels;
        for (int c = 0; c < row.channels; ++c) channels.push_back(engineGetOutputChannel(engine, c));
        row.share = nimbral::test::shareNearHarmonics(channels, n, rate, *fundamentals);
    }
    if (options.ffmpeg) {
        std::string name = source + "_" + job.id;
        std::replace_if(name.begin(), name.end(), [](char ch) { return ch == '/' || ch == ':'; }, '_');
        const std::string wav = options.outDir + "/" + name + ".wav";
        if (engineSaveOutput(engine, wav.c_str()) == 0) {
            for (int c = 0; c < row.channels; ++c) row.ffmpeg[c] = ffmpegLevel(wav, c);
            row.measuredByFfmpeg = true;
            std::remove(wav.c_str());
        }
    }
    // Identical samples between two builds show as equal checksums.
    row.checksum = nimbral::kFnvOffsetBasis;
    for (int c = 0; c < row.channels; ++c)
        row.checksum = nimbral::fnv1aBytes(engineGetOutputChannel(engine, c),
                                           static_cast<std::size_t>(n) * sizeof(float), row.checksum);
    return 0;
}

// The render of a drawn take: its id at its seed, a style at the takes' values (or those given), a
// preset at its own.
Job takeJob(const nimbral::test::TakeRenderChoice& choice, const Options& options) {
    Job job;
    for (const auto& render : nimbral::bench::dreamscapeRenders())
        if (render.id == choice.id) job = Job{render, choice.seed};
    if (job.kind == "style") {
        const bool given = options.styleValues.size() == 3;
        job.chaos = given ? std::stoi(options.styleValues[0]) : nimbral::test::kTakeChaos;
        job.brightness = given ? std::stoi(options.styleValues[1]) : nimbral::test::kTakeBrightness;
        job.stretch = given ? std::stoi(options.styleValues[2]) : nimbral::test::kTakeStretch;
    }
    return job;
}

using EnginePtr = std::unique_ptr<NimbralEngine, void (*)(NimbralEngine*)>;

// An engine holding the channels as loaded from a 24-bit WAV, as a user's file is; null where not loaded.
EnginePtr loadedTake(const std::vector<std::vector<float>>& channels, int rate, const std::string& path) {
    EnginePtr engine(engineCreate(), engineDestroy);
    const bool loaded = nimbral::test::writeAudioFile(path, channels, rate, 24) &&
                        engineLoadSource(engine.get(), path.c_str()) == 0;
    std::remove(path.c_str());
    if (!loaded) engine.reset();
    return engine;
}

// Renders takes firstTake.. (options.takes of them) of the family asked for, each by the id and seed
// drawn from its own seed; where a holding id's render holds under kTakeShareBound of the sound, the
// sound alone (RecordedTake::soundAlone) is rendered the same way to compare with. One row per take, a
// table, and the counts. The table keeps the names of the columns from when the kept region was the
// reference, so that older tables compare: kept_share is the sound alone's render's share, kept_s
// still the length of the kept region (the sound and a little of its room).
int runTakes(const Options& options) {
    namespace t = nimbral::test;
    const std::string tablePath = options.outDir + "/takes.tsv";
    std::ofstream table(tablePath);
    table << "take\tid\tkind\tseed\tchannels\trate\ttake_s\tkept_s\tI_own\tTP_own\tI_ffmpeg\tTP_ffmpeg\tout_of_reach"
             "\tshare\tkept_share\tverdict\tseconds\tdescription\n";
    std::printf("%5s %-22s %4s %8s %8s %5s %5s %-20s %6s  %s\n", "take", "id", "seed", "I own", "TP own", "share",
                "alone", "verdict", "time", "take drawn");
    int refused = 0, offLevel = 0, lost = 0, excused = 0, renders = 0;
    const auto began = std::chrono::steady_clock::now();
    for (std::uint32_t seed = options.firstTake; seed < options.firstTake + static_cast<std::uint32_t>(options.takes);
         ++seed) {
        const auto started = std::chrono::steady_clock::now();
        const t::RecordedTake take = t::drawRecordedTake(seed, options.takeFamily);
        const t::TakeRenderChoice choice = t::drawTakeRender(seed);
        const Job job = takeJob(choice, options);
        const std::string name = "take" + std::to_string(seed);
        t::TakeReading reading;
        Row row;
        const EnginePtr engine = loadedTake(take.channels, take.sampleRate, options.outDir + "/" + name + ".wav");
        reading.code = engine ? renderRow(engine.get(), job, options, name, &take.fundamentalsHz, row) : -100;
        ++renders;
        if (reading.code == 0) {
            reading.loudestLufs = loudest(row.own);
            reading.truePeakDb = highestPeak(row.own);
            reading.outOfReach = row.outOfReach;
            reading.share = row.share;
            if (t::needsAloneRender(choice.id, reading.share)) {
                const EnginePtr alone =
                    loadedTake(options.keptReference ? take.kept() : take.soundAlone, take.sampleRate,
                               options.outDir + "/alone-" + name + ".wav");
                Row aloneRow;
                const int code = alone ? renderRow(alone.get(), job, options, "alone-" + name, &take.fundamentalsHz,
                                                   aloneRow)
                                       : -100;
                ++renders;
                reading.aloneShare = code == 0 ? aloneRow.share : 0.0;
            }
        }
        t::TakeVerdict verdict = t::judgeTake(choice.id, reading);
        if (reading.code == 0 && row.measuredByFfmpeg && !reading.outOfReach &&
            !(std::fabs(loudest(row.ffmpeg) - kTargetLufs) <= kLoudnessTolerance &&
              highestPeak(row.ffmpeg) <= kFfmpegPeakLimit))
            verdict.offLevel = true;
        refused += verdict.refused;
        offLevel += verdict.offLevel;
        lost += verdict.lost;
        const bool onTarget = std::fabs(reading.loudestLufs - kTargetLufs) <= kLoudnessTolerance &&
                              reading.truePeakDb <= t::kTakePeakLimitDb + t::kTakeMeterSlackDb;
        if (reading.code == 0 && !onTarget && reading.outOfReach) ++excused;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::string verdictText = verdict.text();
        if (verdict.refused) verdictText += " (" + std::to_string(reading.code) + ")";
        else if (!onTarget && reading.outOfReach) verdictText += verdict.ok() ? " (out of reach)" : ", out of reach";
        char shareCell[16] = "-", aloneCell[16] = "-";
        if (reading.code == 0) std::snprintf(shareCell, sizeof shareCell, "%.2f", reading.share);
        if (reading.aloneShare >= 0.0) std::snprintf(aloneCell, sizeof aloneCell, "%.2f", reading.aloneShare);
        std::printf("%5u %-22s %4u %8.2f %8.2f %5s %5s %-20s %5.1fs  %s\n", seed, choice.id.c_str(), choice.seed,
                    reading.loudestLufs, reading.truePeakDb, shareCell, aloneCell, verdictText.c_str(), seconds,
                    take.description.c_str());
        std::fflush(stdout);
        table << seed << '\t' << choice.id << '\t' << (choice.preset ? "preset" : "style") << '\t' << choice.seed
              << '\t' << take.channels.size() << '\t' << take.sampleRate << '\t' << take.seconds() << '\t'
              << static_cast<double>(take.keptEnd - take.keptFirst) / take.sampleRate << '\t' << reading.loudestLufs
              << '\t' << reading.truePeakDb << '\t' << (row.measuredByFfmpeg ? loudest(row.ffmpeg) : NAN) << '\t'
              << (row.measuredByFfmpeg ? highestPeak(row.ffmpeg) : NAN) << '\t' << reading.outOfReach << '\t'
              << reading.share << '\t' << reading.aloneShare << '\t' << verdictText << '\t' << seconds << '\t'
              << take.description << '\n';
    }
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    const char* family = options.takeFamily == t::TakeFamily::kFloorsFrom35Db ? "35" : "20";
    std::printf("\ntakes: %d from seed %u (floors from %s dB under), %d renders of %.2f min in %.1f s (%.2f s a "
                "render), table in %s\n",
                options.takes, options.firstTake, family, renders, static_cast<double>(options.minutes), total,
                renders > 0 ? total / renders : 0.0, tablePath.c_str());
    std::printf("refused: %d; off level: %d (besides %d out of reach by the engine's word); lost: %d\n", refused,
                offLevel, excused, lost);
    return refused + offLevel + lost == 0 ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: bench_loudness [--minutes M] [--sources pad,speech] [--out dir] [--only id] "
                             "[--seeds 1,2] [--style-values 50,0,50] [--no-ffmpeg] [--share [f0,...]]\n"
                             "  [--takes N [--takes-from K] [--takes-family 20|35] [--takes-reference alone|kept]]\n"
                             "  sources: pad, speech, field, offcentre, pluck (mono), quietpad (the pad at -50 dBFS),\n"
                             "  clickpad (the pad at -66 dBFS with a click at -6 dBFS), dither (16-bit dither alone),\n"
                             "  hit (a mono one-shot: 0.3 s of the pluck, then silence), chord (a plucked chord\n"
                             "  left to ring for 12 s), the chord over a floor at -81 dBFS: late (struck 6 s into\n"
                             "  20 s), room (struck at once, ringing out over 20 s), lateshort (1.2 s of floor, then\n"
                             "  1.3 s of the chord); file:path (an audio file);\n"
                             "  a name ending in -mono keeps the source's first channel alone;\n"
                             "  --style-values: the styles' chaos, brightness and stretch intensity (50,0,50);\n"
                             "  --share [f0,f0,...]: the share near the harmonics of the fundamentals given (in Hz;\n"
                             "  the chord's notes when none are) for file: sources too;\n"
                             "  --takes N [--takes-from K]: render N recorded takes drawn from seeds K.. (1..),\n"
                             "  each by an id and seed drawn from its own (styles at 40,20,50 unless\n"
                             "  --style-values says otherwise; half a minute unless --minutes does), and count\n"
                             "  those refused, off level or lost (the room rendered in place of the sound: a\n"
                             "  holding id's share near the sound's harmonics under 0.4 and under half of what the\n"
                             "  same id and seed give the sound alone, the kept_share column);\n"
                             "  --takes-family: the takes' floors from 20 dB under the sound (the default, a third\n"
                             "  of them 20 to 30 dB under, traffic among them) or from 35 dB under (the takes the\n"
                             "  earlier figures were measured on);\n"
                             "  --takes-reference: what a lost render is compared with: the sound alone (the\n"
                             "  default) or the kept region, the sound with a little of its room (as the earlier\n"
                             "  figures were)\n");
        return 2;
    }
    ::mkdir(options.outDir.c_str(), 0755);
    if (options.takes > 0) {
        if (!options.minutesGiven) options.minutes = nimbral::test::kTakeRenderMinutes;
        return runTakes(options);
    }
    std::vector<Row> rows;
    std::printf("%-9s %-6s %-22s %2s %8s %8s %8s %8s %7s %7s %6s %7s %7s %5s %8s %8s %6s %8s %7s %5s %8s\n",
                "source", "kind", "id", "ch", "I own", "TP own", "I ffm", "TP ffm", "I L", "I R", "L-R", "L-R>200",
                "src>200", "off", "S-M 1-2", "S-M <120", "corr", "length", "end", "share", "checksum");
    int refused = 0;
    // Renders of the chord's sources, and those of them under kChordShareBound (a refused one among them).
    int chordRenders = 0, chordUnder = 0;
    for (const std::string& source : options.sources) {
        std::unique_ptr<NimbralEngine, void (*)(NimbralEngine*)> engine(engineCreate(), engineDestroy);
        if (const int code = loadSource(source, *engine, options.outDir); code != 0) {
            std::fprintf(stderr, "%s: not loaded (%d)\n", source.c_str(), code);
            return 2;
        }
        const double peakDb = nimbral::toDecibels(nimbral::bench::sourcePeak(*engine));
        const int sourceChannels = engine->source.getNumChannels();
        double sourceLufs[2] = {-HUGE_VAL, -HUGE_VAL}, sourceAbove[2] = {-HUGE_VAL, -HUGE_VAL};
        for (int c = 0; c < sourceChannels; ++c) {
            sourceLufs[c] = nimbral::measureIntegratedLoudness(engine->source.getReadPointer(c),
                                                               engine->source.getNumSamples(), engine->sampleRate);
            sourceAbove[c] = nimbral::test::ownLufsAbove(engine->source.getReadPointer(c),
                                                         engine->source.getNumSamples(), engine->sampleRate, kAboveHz);
        }
        if (sourceChannels > 1) {
            const double low = nimbral::test::sideOverMidBelowDb(engine->source.getReadPointer(0),
                                                                 engine->source.getReadPointer(1),
                                                                 engine->source.getNumSamples(), engine->sampleRate,
                                                                 kMonoBassBelowHz);
            std::printf("# source %s: L %.2f LUFS, R %.2f LUFS, L-R %+.2f LU, above %.0f Hz %+.2f LU, side-mid below "
                        "%.0f Hz %.1f dB, peak %.2f dBFS as loaded\n",
                        source.c_str(), sourceLufs[0], sourceLufs[1], sourceLufs[0] - sourceLufs[1], kAboveHz,
                        sourceAbove[0] - sourceAbove[1], kMonoBassBelowHz, low, peakDb);
        } else {
            std::printf("# source %s (mono): %.2f LUFS, peak %.2f dBFS as loaded\n", source.c_str(), sourceLufs[0],
                        peakDb);
        }
        const std::vector<double>* fundamentals = shareFundamentals(source, options);
        const bool share = fundamentals != nullptr;
        for (const auto& job : jobs(options)) {
            Row row;
            const int code = renderRow(engine.get(), job, options, source, fundamentals, row);
            if (code == kEngineResultSilent) {
                std::printf("%-9s %-6s %-22s %2d refused as silent\n", source.c_str(), job.kind.c_str(), job.id.c_str(),
                            sourceChannels);
                std::fflush(stdout);
                ++refused;
                if (share) {
                    ++chordRenders;
                    ++chordUnder;
                }
                continue;
            }
            if (code != 0) {
                std::fprintf(stderr, "%s %s: render failed (%d)\n", source.c_str(), job.id.c_str(), code);
                return 1;
            }
            row.sourceBalance = sourceChannels > 1 ? sourceLufs[0] - sourceLufs[1] : 0.0;
            row.sourceAbove = sourceChannels > 1 ? sourceAbove[0] - sourceAbove[1] : 0.0;
            const int rate = engineGetSampleRate(engine.get());
            if (share) {
                ++chordRenders;
                if (row.share < kChordShareBound) ++chordUnder;
            }
            const auto stereoCell = [&row](const char* format, double value) {
                char text[32];
                std::snprintf(text, sizeof text, format, value);
                return std::string(row.stereo() ? text : "-");
            };
            char shareCell[16] = "-";
            if (share) std::snprintf(shareCell, sizeof shareCell, "%.2f", row.share);
            std::printf("%-9s %-6s %-22s %2d %8.2f %8.2f %8.2f %8.2f %7.2f %7s %6s %7s %7s %5s %8s %8s %6s %8.2f %7.1f "
                        "%5s %08x\n",
                        source.c_str(), job.kind.c_str(), job.id.c_str(), row.channels, loudest(row.own),
                        highestPeak(row.own), loudest(row.ffmpeg), highestPeak(row.ffmpeg), row.own[0].lufs,
                        stereoCell("%.2f", row.own[1].lufs).c_str(), stereoCell("%+.2f", row.balance()).c_str(),
                        stereoCell("%+.2f", row.above).c_str(), stereoCell("%+.2f", row.sourceAbove).c_str(),
                        stereoCell("%.2f", row.aboveOff()).c_str(), stereoCell("%.1f", row.bassSideOverMidDb).c_str(),
                        stereoCell("%.1f", row.lowSideOverMidDb).c_str(), stereoCell("%.2f", row.correlation).c_str(),
                        static_cast<double>(row.length) / rate, row.endPeakDb, shareCell, row.checksum);
            std::fflush(stdout);
            rows.push_back(row);
        }
    }

    const std::string tablePath = options.outDir + "/loudness.tsv";
    std::ofstream table(tablePath);
    table << "source\tkind\tid\tchannels\tI_L_own\tI_R_own\tTP_L_own\tTP_R_own\tI_L_ffmpeg\tI_R_ffmpeg\tTP_L_ffmpeg\tTP_R_ffmpeg"
             "\tbass_side_minus_mid_dB\tlow_side_minus_mid_dB\tcorrelation\tsource_L_minus_R\tL_minus_R_own"
             "\tsource_L_minus_R_above_200\tL_minus_R_above_200\tlength\ttarget\tend_peak_dB\tshare_near_harmonics\n";
    double worstOwn = 0.0, worstFfmpeg = 0.0, peakOwn = -HUGE_VAL, peakFfmpeg = -HUGE_VAL;
    double worstBalance = 0.0;
    int unbalanced = 0;
    double widestBass = -HUGE_VAL, widestLow = -HUGE_VAL, lowestCorrelation = 1.0, loudestEnd = -HUGE_VAL;
    int outside = 0, wideLow = 0, offLength = 0;
    for (const Row& r : rows) {
        table << r.source << '\t' << r.kind << '\t' << r.id << '\t' << r.channels;
        for (const auto* levels : {&r.own, &r.ffmpeg})
            table << '\t' << (*levels)[0].lufs << '\t' << (*levels)[1].lufs << '\t' << (*levels)[0].peakDb << '\t'
                  << (*levels)[1].peakDb;
        table << '\t' << r.bassSideOverMidDb << '\t' << r.lowSideOverMidDb << '\t' << r.correlation << '\t'
              << r.sourceBalance << '\t' << r.balance() << '\t' << r.sourceAbove << '\t' << r.above << '\t'
              << r.length << '\t' << r.target << '\t' << r.endPeakDb << '\t';
        if (r.share >= 0.0) table << r.share << '\n';
        else table << "-\n";
        loudestEnd = std::max(loudestEnd, r.endPeakDb);
        const double ownOff = std::fabs(loudest(r.own) - kTargetLufs);
        worstOwn = std::max(worstOwn, ownOff);
        peakOwn = std::max(peakOwn, highestPeak(r.own));
        bool ok = ownOff <= kLoudnessTolerance && highestPeak(r.own) <= kOwnPeakLimit;
        if (r.length != r.target) ++offLength;
        ok = ok && r.length == r.target;
        if (r.stereo()) {
            worstBalance = std::max(worstBalance, r.aboveOff());
            if (!(r.aboveOff() <= kBalanceBound)) ++unbalanced;
            widestBass = std::max(widestBass, r.bassSideOverMidDb);
            widestLow = std::max(widestLow, r.lowSideOverMidDb);
            if (!(r.lowSideOverMidDb <= kMonoBassDb)) ++wideLow;
            lowestCorrelation = std::min(lowestCorrelation, r.correlation);
            ok = ok && r.lowSideOverMidDb <= kMonoBassDb && r.aboveOff() <= kBalanceBound;
        }
        if (r.measuredByFfmpeg) {
            const double ffmpegOff = std::fabs(loudest(r.ffmpeg) - kTargetLufs);
            worstFfmpeg = std::max(worstFfmpeg, ffmpegOff);
            peakFfmpeg = std::max(peakFfmpeg, highestPeak(r.ffmpeg));
            ok = ok && ffmpegOff <= kLoudnessTolerance && highestPeak(r.ffmpeg) <= kFfmpegPeakLimit;
        }
        if (!ok) ++outside;
    }
    std::printf("\nrenders:                  %zu (%.1f min each), table in %s; refused as silent: %d\n", rows.size(),
                static_cast<double>(options.minutes), tablePath.c_str(), refused);
    std::printf("worst |I_max + 16|:       %.2f LU (own meter)   %.2f LU (ffmpeg)\n", worstOwn, worstFfmpeg);
    std::printf("highest TP_max:           %.2f dBTP (own)       %.2f dBTP (ffmpeg)\n", peakOwn, peakFfmpeg);
    std::printf("bass side - mid, highest: %.1f dB (100-200 Hz), %.1f dB (below %.0f Hz; above %.0f dB: %d)\n",
                widestBass, widestLow, kMonoBassBelowHz, kMonoBassDb, wideLow);
    std::printf("lowest L/R correlation:   %.2f\n", lowestCorrelation);
    std::printf("L-R above %.0f Hz against the source's, farthest: %.2f LU; beyond %.1f LU: %d\n", kAboveHz,
                worstBalance, kBalanceBound, unbalanced);
    std::printf("length other than the one asked for: %d\n", offLength);
    std::printf("last %.0f ms, loudest:     %.1f dBFS\n", kEndMs, loudestEnd);
    std::printf("renders of a chord under %.1f share: %d of %d\n", kChordShareBound, chordUnder, chordRenders);
    std::printf("outside -16 +-0.5 LUFS, TP <= -1.0 (own and ffmpeg), the mono bass, the balance above %.0f Hz or the "
                "length: %d\n",
                kAboveHz, outside);
    return outside == 0 && refused == 0 ? 0 : 3;
}
