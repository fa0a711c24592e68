// Loads and converts every hostile audio file of the engine tests, each in a child process
// of its own, and prints the time and peak memory of each load and each conversion (the
// call alone: the checks of what it gave are not counted) and the worst of them. The
// files that decode to hours are made at 44.1 kHz here: two hours of stereo silence in
// about a hundred kilobytes of FLAC. Each line also shows the frames a load (into a fresh
// engine: 0 after a refusal) and a conversion gave, and the reason a load refusal gives.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/engine/HostileAudioFiles.h"
#include "tests/engine/HostileFileRuns.h"

namespace t = nimbral::test;

// A file name as the terminal can show it: bytes outside printable ASCII as \xNN.
std::string printable(const std::string& name) {
    std::string out;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        }
    }
    return out;
}

int main(int argc, char** argv) {
    t::HostileScale scale;
    scale.longRate = 44100;
    t::RunLimits limits{900, 16384};  // each run's time and address-space bound
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--long-rate") == 0) scale.longRate = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--seconds") == 0) limits.seconds = static_cast<unsigned>(std::atoi(argv[i + 1]));
        if (std::strcmp(argv[i], "--address-space-mb") == 0) limits.addressSpaceMb = std::atoll(argv[i + 1]);
    }
    const t::TempDir dir;
    double worstLoadSeconds = 0.0, worstConvertSeconds = 0.0;
    long worstLoadKb = 0, worstConvertKb = 0;
    std::string worstLoadTime, worstLoadMemory, worstConvertTime, worstConvertMemory;
    bool allEnded = true;

    std::printf("%-36s %9s %6s %10s %8s %8s | %7s %10s %8s %8s | %s\n", "file", "bytes", "load", "frames", "s", "MiB",
                "convert", "frames", "s", "MiB", "load refusal's reason");
    for (const t::HostileAudioFile& k : t::hostileAudioFiles(dir, scale)) {
        const std::string in = dir.file(k.name);
        const std::string out = dir.file(k.name + (k.convertFormat == 1 ? ".out.flac" : ".out.wav"));
        t::writeHostileFile(in, k);
        const auto load = t::runBounded<t::LoadOutcome>([&] { return t::loadOutcome("", in); }, limits);
        const auto convert = t::runBounded<t::ConvertOutcome>([&] { return t::convertOutcome(in, out, k.convertFormat); },
                                                              limits);
        std::remove(out.c_str());
        std::remove(in.c_str());
        allEnded = allEnded && load.returned && convert.returned;
        std::printf("%-36s %9zu %6s %10d %8.2f %8.1f | %7s %10lld %8.2f %8.1f | %s\n", printable(k.name).c_str(),
                    k.bytes.size(), load.returned ? std::to_string(load.result.code).c_str() : load.describe().c_str(),
                    load.result.samples, load.result.callSeconds, load.result.callPeakGrowthKb / 1024.0,
                    convert.returned ? std::to_string(convert.result.code).c_str() : convert.describe().c_str(),
                    convert.result.frames, convert.result.callSeconds, convert.result.callPeakGrowthKb / 1024.0,
                    load.result.reason);
        const auto worse = [&](double value, double& worst, std::string& which) {
            if (value > worst) worst = value, which = k.name;
        };
        double loadKb = static_cast<double>(worstLoadKb), convertKb = static_cast<double>(worstConvertKb);
        worse(load.result.callSeconds, worstLoadSeconds, worstLoadTime);
        worse(static_cast<double>(load.result.callPeakGrowthKb), loadKb, worstLoadMemory);
        worse(convert.result.callSeconds, worstConvertSeconds, worstConvertTime);
        worse(static_cast<double>(convert.result.callPeakGrowthKb), convertKb, worstConvertMemory);
        worstLoadKb = static_cast<long>(loadKb);
        worstConvertKb = static_cast<long>(convertKb);
    }
    std::printf("worst load: %.2f s (%s), %.1f MiB above the program's own (%s)\n", worstLoadSeconds,
                worstLoadTime.c_str(), worstLoadKb / 1024.0, worstLoadMemory.c_str());
    std::printf("worst convert: %.2f s (%s), %.1f MiB above the program's own (%s)\n", worstConvertSeconds,
                worstConvertTime.c_str(), worstConvertKb / 1024.0, worstConvertMemory.c_str());
    std::printf("every run ended: %s\n", allEnded ? "yes" : "NO");
    std::printf("reproduce: build/bench/bench_hostile_files --long-rate %d --seconds %u --address-space-mb %lld\n",
                scale.longRate, limits.seconds, limits.addressSpaceMb);
    return allEnded ? 0 : 1;
}
