// Short synthetic signals and real audio files written with the real writers, for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nimbral::test {

std::vector<float> sine(float freqHz, float seconds, int sampleRate, float amplitude = 0.5f);
std::vector<float> whiteNoise(float seconds, int sampleRate, float amplitude = 0.5f, std::uint32_t seed = 1);
std::vector<float> silence(float seconds, int sampleRate);

// Writes channels (all the same length) with JUCE's writer for the path's
// extension (.wav, .aiff, .flac, .ogg). Returns false when the writer refuses.
bool writeAudioFile(const std::string& path, const std::vector<std::vector<float>>& channels, int sampleRate,
                    int bitsPerSample = 24);

struct DecodedAudio {
    std::vector<std::vector<float>> channels;
    double sampleRate = 0.0;
    std::string formatName;
    int bitsPerSample = 0;
    bool ok = false;
};
// Reads a file with JUCE's basic formats (for checking what was written).
DecodedAudio readAudioFile(const std::string& path);

std::vector<unsigned char> readBytes(const std::string& path);
void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes);

// An AAC tone in an MP4 container, as an encoder writes one: FFmpeg's, where it is installed; else only
// the file-type box that opens such a file.
void writeM4a(const std::string& path, float seconds, int sampleRate);

float peakOf(const std::vector<float>& x);
double rmsOf(const std::vector<float>& x);

}  // namespace nimbral::test
