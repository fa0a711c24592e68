// Loads a long 48 kHz stereo WAV through the engine and prints load time and peak memory.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/RenderEngine.h"

namespace {

// VmHWM is the process's highest resident size so far and doesn't fall when memory is freed. The
// number is parsed after the six characters of the label, and stol stops at the unit. Returns -1
// when the line isn't found.
long peakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Writes the lowest byte first, as WAV requires: 48000 (0xBB80) in four bytes goes out as 80 BB 00
// 00.
void put(std::ofstream& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 16-bit stereo WAV of slowly beating tones, written in blocks to keep memory flat.
bool writeLongWav(const std::string& path, int rate, long long frames) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    // Two channels of two bytes make 4 bytes per frame, so the default 30 minutes come to
    // 345,600,000 bytes.
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(frames * 4);
    out.write("RIFF", 4);
    // The RIFF size leaves out its own 8-byte start: 44 header bytes less 8 is 36.
    put(out, 36 + dataBytes, 4);
    out.write("WAVEfmt ", 8);
    put(out, 16, 4);
    put(out, 1, 2);
    put(out, 2, 2);
    put(out, static_cast<std::uint32_t>(rate), 4);
    put(out, static_cast<std::uint32_t>(rate * 4), 4);
    put(out, 4, 2);
    put(out, 16, 2);
    out.write("data", 4);
    put(out, dataBytes, 4);
    std::vector<short> block(65536 * 2);
    for (long long start = 0; start < frames; start += 65536) {
        // The last block is usually short: 30 minutes end with one of 23,552 frames.
        const long long len = std::min<long long>(65536, frames - start);
        for (long long i = 0; i < len; ++i) {
            // Time is counted from the start of the file, not the block, so the tones run on
            // without a jump at block edges.
            const double t = static_cast<double>(start + i) / rate;
            block[static_cast<std::size_t>(2 * i)] = static_cast<short>(12000 * std::sin(2 * M_PI * 110 * t));
            block[static_cast<std::size_t>(2 * i + 1)] = static_cast<short>(12000 * std::sin(2 * M_PI * 111 * t));
        }
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(len * 4));
    }
    // A failed write leaves the stream in a failed state, so this one check covers the earlier
    // writes.
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    double minutes = 30.0;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--minutes") == 0) minutes = std::atof(argv[i + 1]);
    const int rate = 48000;
    const std::string path = "/tmp/nimbral_bench_source_" + std::to_string(getpid()) + ".wav";
    const auto frames = static_cast<long long>(minutes * 60.0 * rate);
    if (!writeLongWav(path, rate, frames)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    // Taken after the file is written and before the engine exists, so the writer's own memory is
    // already in the baseline.
    const long baselineKb = peakResidentKb();
    NimbralEngine* engine = engineCreate();
    // Starts after the engine is created, so only the load is timed.
    const auto start = std::chrono::steady_clock::now();
    const int result = engineLoadSource(engine, path.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("load of a %.0f-minute 48 kHz stereo 16-bit WAV: result %d, %.2f s, %.1f minutes of audio per second\n",
                minutes, result, seconds, minutes / seconds);
    std::printf("peak resident memory: %.0f MiB (before load %.0f MiB)\n", peakResidentKb() / 1024.0,
                baselineKb / 1024.0);
    std::printf("reproduce: build/bench/bench_load_source --minutes %.0f\n", minutes);
    engineDestroy(engine);
    // Reached after a failed load too, so the large temporary file doesn't stay behind.
    std::remove(path.c_str());
    return result == 0 ? 0 : 1;
}
