// Signal generators and file helpers shared by the test programs.
#include "tests/support/TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

namespace nimbral::test {

// Builds mono float signals in memory, passes them through real audio files by way of JUCE, and
// measures them. The generators return one channel each, which a caller gathers into the list that
// writeAudioFile encodes; readAudioFile decodes a file back into the same layout, one vector per
// channel. writeM4a chains the sine generator, the WAV writer and the ffmpeg program. The audio
// reader and writer report failure in their results, as ok left false or a false return.
std::vector<float> sine(float freqHz, float seconds, int sampleRate, float amplitude) {
    const auto n = static_cast<std::size_t>(seconds * static_cast<float>(sampleRate));
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * freqHz * static_cast<double>(i) / sampleRate));
    return x;
}

// The generator is seeded afresh in each call, so equal arguments give equal samples and tests can
// be repeated.
std::vector<float> whiteNoise(float seconds, int sampleRate, float amplitude, std::uint32_t seed) {
    const auto n = static_cast<std::size_t>(seconds * static_cast<float>(sampleRate));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> x(n);
    for (auto& v : x) v = dist(rng);
    return x;
}

std::vector<float> silence(float seconds, int sampleRate) {
    return std::vector<float>(static_cast<std::size_t>(seconds * static_cast<float>(sampleRate)), 0.0f);
}

bool writeAudioFile(const std::string& path, const std::vector<std::vector<float>>& channels, int sampleRate,
                    int bitsPerSample) {
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path.c_str()));
    // FileOutputStream opens an existing file at its end, so without this the new audio would
    // follow the old bytes.
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;
    const auto ext = file.getFileExtension().toLowerCase();
    int quality = 0;
    if (ext == ".wav") format = std::make_unique<juce::WavAudioFormat>();
    else if (ext == ".aiff" || ext == ".aif") format = std::make_unique<juce::AiffAudioFormat>();
    else if (ext == ".flac") format = std::make_unique<juce::FlacAudioFormat>();
    else if (ext == ".ogg") {
        format = std::make_unique<juce::OggVorbisAudioFormat>();
        // Vorbis is lossy and has no fixed sample width: the caller's bitsPerSample is dropped,
        // and quality, an index into the format's own list of options, sets the rate instead.
        bitsPerSample = 0;
        quality = 6;
    } else return false;
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (stream->failedToOpen()) return false;
    std::unique_ptr<juce::AudioFormatWriter> writer(format->createWriterFor(
        stream.get(), sampleRate, static_cast<unsigned>(channels.size()), bitsPerSample, {}, quality));
    if (!writer) return false;
    // The writer owns the stream from here on. Releasing it before the null check would leak it on
    // a refusal; not releasing it would delete it twice.
    stream.release();
    // The first channel sets the length for all, so no other may be shorter.
    const int n = channels.empty() ? 0 : static_cast<int>(channels.front().size());
    std::vector<const float*> ptrs;
    for (const auto& c : channels) ptrs.push_back(c.data());
    return n == 0 || writer->writeFromFloatArrays(ptrs.data(), static_cast<int>(ptrs.size()), n);
}

DecodedAudio readAudioFile(const std::string& path) {
    DecodedAudio out;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const juce::File file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path.c_str()));
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (!reader) return out;
    const int n = static_cast<int>(reader->lengthInSamples);
    const int ch = static_cast<int>(reader->numChannels);
    // An empty file still gets a one-sample buffer, but the copies below stop at n, so its
    // channels come out empty.
    juce::AudioBuffer<float> buffer(ch, std::max(n, 1));
    buffer.clear();
    reader->read(buffer.getArrayOfWritePointers(), ch, 0, n);
    for (int c = 0; c < ch; ++c) out.channels.emplace_back(buffer.getReadPointer(c), buffer.getReadPointer(c) + n);
    out.sampleRate = reader->sampleRate;
    out.formatName = reader->getFormatName().toStdString();
    out.bitsPerSample = static_cast<int>(reader->bitsPerSample);
    out.ok = true;
    return out;
}

std::vector<unsigned char> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeM4a(const std::string& path, float seconds, int sampleRate) {
    const std::string wav = path + ".source.wav";
    bool encoded = writeAudioFile(wav, {sine(440.0f, seconds, sampleRate)}, sampleRate, 16);
    if (encoded) {
        const std::string command = "ffmpeg -loglevel quiet -y -i '" + wav + "' -c:a aac -f ipod '" + path + "'";
        // A zero exit status alone is not enough: the output must also hold bytes, or the fallback
        // below is written.
        encoded = std::system(command.c_str()) == 0 && !readBytes(path).empty();
    }
    std::remove(wav.c_str());
    if (encoded) return;
    // The file-type box that opens an .m4a: size, "ftyp", brand "M4A ", version, compatible brands.
    const char box[] = "\0\0\0\x18" "ftyp" "M4A " "\0\0\x02\0" "M4A " "isom";
    // The box is six four-byte fields, 24 bytes, matching its size field 0x18; the - 1 drops the
    // literal's closing null.
    writeBytes(path, std::vector<unsigned char>(box, box + sizeof box - 1));
}

float peakOf(const std::vector<float>& x) {
    float p = 0.0f;
    for (float v : x) p = std::max(p, std::fabs(v));
    return p;
}

// Sums in double, so small squares are not lost in a long signal. For 0.6 and -0.8 the sum is 1.0,
// the mean 0.5 and the result about 0.707.
double rmsOf(const std::vector<float>& x) {
    if (x.empty()) return 0.0;
    double s = 0.0;
    for (float v : x) s += static_cast<double>(v) * v;
    return std::sqrt(s / static_cast<double>(x.size()));
}

}  // namespace nimbral::test
