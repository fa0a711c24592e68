// Writing the result WAV and converting files for export. Both write into a
// temporary file beside the target and move it into place only on success, so a
// failure never destroys what the user already had at that path.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/PendingFile.h"
#include "engine/Aiff32Writer.h"
#include "engine/AudioFileReading.h"
#include "engine/RenderEngineState.h"

namespace nimbral {
namespace {

constexpr int kConvertBlock = 65536;
constexpr std::size_t kStreamBuffer = 16384;

// The output stream of a pending file. It keeps the first error of any write, seek, the final
// flush or the sync to disk: a writer owns its stream and drops what goes wrong while it closes it,
// and a write that the disk cuts short is only a short count, so a file missing its tail on a full
// disk would otherwise pass for complete.
class CheckedFileStream : public juce::OutputStream {
public:
    CheckedFileStream(int fd, int& error) : fd_(fd), error_(error) { buffer_.reserve(kStreamBuffer); }
    ~CheckedFileStream() override {
        drain();
        if (::fsync(fd_) != 0) fail();
        if (::close(fd_) != 0) fail();
    }
    CheckedFileStream(const CheckedFileStream&) = delete;
    CheckedFileStream& operator=(const CheckedFileStream&) = delete;

    void flush() override { drain(); }
    bool setPosition(juce::int64 position) override {
        if (!drain()) return false;
        if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) {
            fail();
            return false;
        }
        position_ = position;
        return true;
    }
    juce::int64 getPosition() override { return position_; }
    bool write(const void* data, size_t size) override {
        if (error_ != 0) return false;
        if (buffer_.size() + size > kStreamBuffer && !drain()) return false;
        const auto* bytes = static_cast<const char*>(data);
        if (size >= kStreamBuffer) {
            if (!writeAll(bytes, size)) return false;
        } else {
            buffer_.insert(buffer_.end(), bytes, bytes + size);
        }
        position_ += static_cast<juce::int64>(size);
        return true;
    }

private:
    void fail() {
        if (error_ == 0) error_ = errno != 0 ? errno : EIO;
    }
    bool drain() {
        const bool ok = buffer_.empty() || writeAll(buffer_.data(), buffer_.size());
        buffer_.clear();
        return ok && error_ == 0;
    }
    // A short count is not an error yet: the next write says why the disk took no more.
    bool writeAll(const char* bytes, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::write(fd_, bytes, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n == 0) errno = EIO;
                fail();
                return false;
            }
            bytes += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    int fd_;
    int& error_;
    std::vector<char> buffer_;
    juce::int64 position_ = 0;
};

// The file a writer streams into until rename(2) moves it over the target in one step. It sits
// beside the target so the rename never crosses file systems, and its name carries this process's
// id so that a later start can remove it if the process is killed before it is done.
class PendingFile {
public:
    explicit PendingFile(const juce::File& target) : target_(target) {}
    ~PendingFile() {
        if (!temp_.empty() && !committed_) ::unlink(temp_.c_str());
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    std::unique_ptr<juce::OutputStream> openStream() {
        if (target_.isDirectory()) return nullptr;
        const std::optional<CreatedPendingFile> pending =
            createPendingFile(target_.getParentDirectory().getFullPathName().toStdString(),
                              target_.getFileName().toStdString());
        if (!pending) return nullptr;
        temp_ = pending->path.string();
        return std::make_unique<CheckedFileStream>(pending->fd, error_);
    }
    // Both only after the writer (and with it the stream) is gone.
    bool streamFailed() const { return error_ != 0; }
    bool commit() {
        committed_ = error_ == 0 && std::rename(temp_.c_str(), target_.getFullPathName().toRawUTF8()) == 0;
        return committed_;
    }

private:
    juce::File target_;
    std::string temp_;
    int error_ = 0;
    bool committed_ = false;
};

// Infinite and NaN samples of a damaged float file are written as silence: the writers'
// integer conversions have no value for them.
void silenceDamagedSamples(juce::AudioBuffer<float>& block, int len) {
    for (int c = 0; c < block.getNumChannels(); ++c) {
        float* x = block.getWritePointer(c);
        for (int j = 0; j < len; ++j)
            if (!std::isfinite(x[j])) x[j] = 0.0f;
    }
}

std::unique_ptr<juce::AudioFormatWriter> makeWriter(juce::AudioFormat& format,
                                                    std::unique_ptr<juce::OutputStream>& stream, double rate,
                                                    int channels, int bits, int quality) {
    juce::AudioFormatWriter* writer =
        format.createWriterFor(stream.get(), rate, static_cast<unsigned int>(channels), bits, {}, quality);
    if (writer != nullptr) stream.release();  // the writer owns the stream now
    return std::unique_ptr<juce::AudioFormatWriter>(writer);
}

// Triangular dither of +-2^-23 added in exactly this order so two saves match bit for bit.
void ditherFor24BitSave(std::mt19937& rng, const float* x, float* out, int len) {
    for (int j = 0; j < len; ++j) {
        const auto a = static_cast<float>(rng() >> 8);
        const auto b = static_cast<float>(rng() >> 8);
        out[j] = (b + a) * 7.105427357601002e-15f + x[j] - 1.1920928955078125e-07f;
    }
}

int writeResult(RenderEngine& engine, const juce::File& target) {
    std::vector<const float*> channels;
    int n = 0;
    if (engine.outputBuffer.sampleCount > 0 && engine.outputBuffer.channelCount > 0) {
        n = engine.outputBuffer.sampleCount;
        for (int c = 0; c < engine.outputBuffer.channelCount; ++c) channels.push_back(engine.outputBuffer.channel(c));
    } else if (engine.source.getNumSamples() > 0) {
        n = engine.source.getNumSamples();
        for (int c = 0; c < engine.source.getNumChannels(); ++c) channels.push_back(engine.source.getReadPointer(c));
    }
    const int ch = static_cast<int>(channels.size());
    if (n <= 0 || ch == 0) return -1;

    std::mt19937 rng(42);
    PendingFile pending(target);
    auto stream = pending.openStream();
    if (!stream) return -2;
    juce::WavAudioFormat wav;
    auto writer = makeWriter(wav, stream, engine.sampleRate, ch, 24, 0);
    if (!writer) return -2;

    const int block = std::max(engine.sampleRate, 8192);
    juce::AudioBuffer<float> scratch(ch, block);
    for (int m = 0; m < n; m += block) {
        const int len = std::min(n - m, block);
        for (int c = 0; c < ch; ++c) ditherFor24BitSave(rng, channels[static_cast<std::size_t>(c)] + m,
                                                        scratch.getWritePointer(c), len);
        if (!writer->writeFromAudioSampleBuffer(scratch, 0, len)) return -3;
    }
    writer.reset();  // completes the header and closes the file
    if (pending.streamFailed()) return -3;
    return pending.commit() ? 0 : -2;
}

int convertFile(const char* inPath, const char* outPath, int format, int bits, ProgressCallback callback,
                void* user) {
    juce::AudioFormatManager formats;
    registerSourceFormats(formats);
    const juce::File input = fileFromUtf8(inPath);
    // Compressed inputs are decoded as they are read, so a long one never sits in memory.
    DecodeLimits limits;
    limits.streamed = true;
    const OpenedAudioFile opened = openAudioFile(formats, input, limits);
    const std::unique_ptr<juce::AudioFormatReader>& reader = opened.reader;
    if (!reader) return -2;
    const double rate = reader->sampleRate;
    const int ch = static_cast<int>(reader->numChannels);
    const juce::int64 length = boundedReadLength(opened);
    if (length <= 0 || ch <= 0) return -3;
    if (bits != 16 && bits != 24 && bits != 32) bits = 24;

    const juce::File target = fileFromUtf8(outPath);
    if (target.isDirectory()) return -4;
    PendingFile pending(target);
    auto stream = pending.openStream();
    if (!stream) return -4;

    std::unique_ptr<juce::AudioFormat> writerFormat;
    int depth = bits;
    int quality = 0;
    switch (format) {
        case 0: writerFormat = std::make_unique<juce::WavAudioFormat>(); break;
        case 1:
            writerFormat = std::make_unique<juce::FlacAudioFormat>();
            depth = bits < 24 ? 16 : 24;
            break;
        case 2:
            writerFormat = std::make_unique<juce::OggVorbisAudioFormat>();
            depth = 0;
            quality = 6;
            break;
        case 3: writerFormat = std::make_unique<juce::AiffAudioFormat>(); break;
        default: return -5;
    }
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (format == 3 && depth == 32) {
        // JUCE's AIFF writer stops at 24 bits.
        writer = createAiff32Writer(stream.get(), rate, static_cast<unsigned int>(ch));
        if (writer) stream.release();
    } else {
        writer = makeWriter(*writerFormat, stream, rate, ch, depth, quality);
    }
    if (!writer) return -6;

    const bool dither = (format == 0 || format == 3) && bits < 32;
    const float g = 1.0f / static_cast<float>(1 << (bits - 1));
    std::mt19937 rng(42);
    juce::AudioBuffer<float> scratch(ch, static_cast<int>(std::min<juce::int64>(length, kConvertBlock)));
    for (juce::int64 m = 0; m < length; m += kConvertBlock) {
        const int len = static_cast<int>(std::min<juce::int64>(length - m, kConvertBlock));
        scratch.clear();
        reader->read(scratch.getArrayOfWritePointers(), ch, m, len);
        silenceDamagedSamples(scratch, len);
        if (dither) {
            for (int c = 0; c < ch; ++c) {
                float* x = scratch.getWritePointer(c);
                for (int j = 0; j < len; ++j) {
                    const auto a = static_cast<float>(rng() >> 8);
                    const auto b = static_cast<float>(rng() >> 8);
                    x[j] += ((b + a) * 5.9604644775390625e-08f - 1.0f) * g;
                }
            }
        }
        if (!writer->writeFromAudioSampleBuffer(scratch, 0, len)) return -7;
        if (callback) callback(static_cast<float>(static_cast<double>(m + len) / static_cast<double>(length)),
                               "Converting...", user);
    }
    writer.reset();
    if (pending.streamFailed()) return -7;
    return pending.commit() ? 0 : -4;
}

}  // namespace
}  // namespace nimbral

int engineSaveOutput(NimbralEngine* engine, const char* path) {
    if (!engine || path == nullptr) return -1;
    try {
        return nimbral::writeResult(*engine, nimbral::fileFromUtf8(path));
    } catch (...) {
        return -2;
    }
}

int engineConvertAudioFile(const char* inPath, const char* outPath, int format, int bits, ProgressCallback callback,
                           void* user) {
    if (inPath == nullptr || outPath == nullptr) return -1;
    try {
        return nimbral::convertFile(inPath, outPath, format, bits, callback, user);
    } catch (...) {
        return -7;
    }
}
