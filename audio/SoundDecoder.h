// Decodes an audio file to 32-bit float with the same readers the engine uses (JUCE's
// basic formats plus the FFmpeg-backed MP3 family), block by block from any frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace juce {
class AudioFormatReader;
}

namespace nimbral {

class SoundDecoder {
public:
    SoundDecoder();
    ~SoundDecoder();
    SoundDecoder(const SoundDecoder&) = delete;
    SoundDecoder& operator=(const SoundDecoder&) = delete;

    // Opens a UTF-8 path; false when no reader accepts it.
    bool open(const std::string& path);
    int channelCount() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    std::int64_t lengthFrames() const { return length_; }

    // Moves the read position; false outside the sound.
    bool seek(std::int64_t frame);
    // Reads up to `frames` frames from the read position into one buffer per channel;
    // returns the frames read (0 at the end or on a read error).
    int read(float* const* channels, int frames);

private:
    std::unique_ptr<juce::AudioFormatReader> reader_;
    int channels_ = 0;
    int sampleRate_ = 0;
    std::int64_t length_ = 0;
    std::int64_t position_ = 0;
};

}  // namespace nimbral
