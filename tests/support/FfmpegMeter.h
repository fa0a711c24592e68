// ffmpeg's ebur128 meter on one channel of an audio file, read from its summary as it prints
// it (one decimal): the outside reference a finished render's loudness and true peak are
// checked against.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace nimbral::test {

inline bool ffmpegAvailable() {
    return std::system("command -v ffmpeg >/dev/null 2>&1") == 0;
}

struct FfmpegLevel {
    double lufs = -HUGE_VAL;    // "I:" of the integrated loudness summary
    double peakDb = -HUGE_VAL;  // "Peak:" of the true-peak summary
};

// ffmpeg -i path -af "pan=mono|c0=c<channel>,ebur128=peak=true" -f null -
inline FfmpegLevel ffmpegLevel(const std::string& path, int channel) {
    const std::string command = "ffmpeg -nostdin -nostats -hide_banner -i '" + path + "' -af \"pan=mono|c0=c" +
                                std::to_string(channel) + ",ebur128=peak=true\" -f null - 2>&1";
    FfmpegLevel level;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return level;
    char line[512];
    bool summary = false;
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        const std::string text(line);
        if (text.find("Summary:") != std::string::npos) summary = true;
        if (!summary) continue;
        double value = 0.0;
        if (std::sscanf(text.c_str(), " I: %lf LUFS", &value) == 1) level.lufs = value;
        if (std::sscanf(text.c_str(), " Peak: %lf dBFS", &value) == 1) level.peakDb = value;
    }
    return level;
}

}  // namespace nimbral::test
