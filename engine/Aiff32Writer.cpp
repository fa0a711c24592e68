// Writes FORM/AIFF with COMM and SSND chunks of big-endian 32-bit samples and
// patches the sizes when the writer closes.
#include "engine/Aiff32Writer.h"

#include <cmath>
#include <cstdint>

namespace nimbral {
namespace {

// The 80-bit IEEE extended sample rate field of the COMM chunk.
void writeExtended(juce::OutputStream& out, double value) {
    std::uint8_t bytes[10] = {};
    // Zero, negative and NaN rates skip this block and leave ten zero bytes, which encode 0. For
    // 48000, frexp gives 0.732421875 and exponent 16, so biased is 16398 (0x400E), the mantissa
    // starts BB 80, and the field reads 40 0E BB 80 followed by six zeros.
    if (value > 0.0) {
        int exponent = 0;
        const double mantissa = std::frexp(value, &exponent);  // value = mantissa * 2^exponent, mantissa in [0.5, 1)
        const auto biased = static_cast<std::uint16_t>(exponent - 1 + 16383);
        const auto bits = static_cast<std::uint64_t>(std::ldexp(mantissa, 64));
        bytes[0] = static_cast<std::uint8_t>(biased >> 8);
        bytes[1] = static_cast<std::uint8_t>(biased & 0xFF);
        for (int i = 0; i < 8; ++i) bytes[2 + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    }
    out.write(bytes, sizeof bytes);
}

class Aiff32Writer final : public juce::AudioFormatWriter {
public:
    Aiff32Writer(juce::OutputStream* out, double rate, unsigned int channels)
        : juce::AudioFormatWriter(out, "AIFF file", rate, channels, 32) {
        // The stream may already hold bytes, so the header's place is remembered instead of
        // assuming 0. The header written now counts zero frames and reserves the space that the
        // samples follow.
        headerStart_ = output->getPosition();
        writeHeader();
    }

    ~Aiff32Writer() override {
        // The base class deletes the stream after this body, so it can still be used here. If the
        // stream cannot seek back, the header keeps its zero sizes.
        if (output != nullptr && output->setPosition(headerStart_)) writeHeader();
        if (output != nullptr) output->setPosition(headerStart_ + headerBytes() + dataBytes());
    }

    bool write(const int** samples, int numSamples) override {
        if (numSamples <= 0) return true;
        scratch_.setSize(static_cast<size_t>(numSamples) * numChannels * 4);
        auto* bytes = static_cast<std::uint8_t*>(scratch_.getData());
        for (int i = 0; i < numSamples; ++i) {
            for (unsigned int c = 0; c < numChannels; ++c) {
                // A null channel pointer is written as silence, so every frame keeps its full
                // width.
                const int* ch = samples[c];
                const auto v = static_cast<std::uint32_t>(ch != nullptr ? ch[i] : 0);
                bytes[0] = static_cast<std::uint8_t>(v >> 24);
                bytes[1] = static_cast<std::uint8_t>(v >> 16);
                bytes[2] = static_cast<std::uint8_t>(v >> 8);
                bytes[3] = static_cast<std::uint8_t>(v);
                bytes += 4;
            }
        }
        if (!output->write(scratch_.getData(), scratch_.getSize())) return false;
        // Counted only after the whole block went out, so a failed write never enlarges the sizes
        // in the header.
        frames_ += static_cast<std::uint64_t>(numSamples);
        return true;
    }

private:
    // FORM takes 12 bytes, COMM 8 + 18, and SSND 8 plus its two 4-byte fields. This must match
    // what writeHeader emits, or the destructor's final seek misses the end of the samples.
    static constexpr std::int64_t headerBytes() { return 12 + 26 + 16; }
    std::int64_t dataBytes() const { return static_cast<std::int64_t>(frames_ * numChannels * 4); }

    void writeHeader() {
        const auto data = static_cast<std::uint32_t>(dataBytes());
        output->write("FORM", 4);
        // Chunk sizes leave out their own 8-byte id and length. For 100 stereo frames, data is
        // 800, FORM says 846, SSND says 808, and the file takes 854 bytes.
        output->writeIntBigEndian(static_cast<int>(4 + 26 + 16 + data));
        output->write("AIFF", 4);
        output->write("COMM", 4);
        output->writeIntBigEndian(18);
        output->writeShortBigEndian(static_cast<short>(numChannels));
        output->writeIntBigEndian(static_cast<int>(frames_));
        output->writeShortBigEndian(32);
        writeExtended(*output, sampleRate);
        output->write("SSND", 4);
        output->writeIntBigEndian(static_cast<int>(8 + data));
        // SSND's offset and block size: zero means the samples start right after these fields,
        // without block alignment.
        output->writeIntBigEndian(0);
        output->writeIntBigEndian(0);
    }

    std::int64_t headerStart_ = 0;
    std::uint64_t frames_ = 0;
    juce::MemoryBlock scratch_;
};

}  // namespace

std::unique_ptr<juce::AudioFormatWriter> createAiff32Writer(juce::OutputStream* out, double sampleRate,
                                                            unsigned int channels) {
    // Written as a negated comparison so that a NaN rate is refused too.
    if (out == nullptr || channels == 0 || channels > 64 || !(sampleRate > 0.0)) return nullptr;
    return std::make_unique<Aiff32Writer>(out, sampleRate, channels);
}

}  // namespace nimbral
