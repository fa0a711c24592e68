// Streaming crop writer: one decode pass, sizes patched into the header at the end.
#include "audio/CropWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <vector>

#include "audio/SoundDecoder.h"
#include "audio/SourcePrefilter.h"

namespace nimbral {
namespace {

// Cuts a range of frames out of a sound file into a new 32-bit float WAV, block by block, so
// memory use does not grow with the length of the cut. writeCroppedWav() turns seconds into
// frames, lets the filter settle on the audio before the cut, seeks to the start and writes a
// header that announces no data. The blocks follow, and the true sizes are patched in only once
// every frame is on disk. A cancelled, short or failed write ends in deleting the file.
static_assert(std::endian::native == std::endian::little, "samples are written in native order as WAV data");

constexpr int kBlockFrames = 262144;
constexpr int kPreRollBlockFrames = 16384;
// The RIFF size field has 32 bits and also counts 36 header bytes. Stereo takes 8 bytes a frame,
// so at most 536870907 frames fit.
constexpr std::int64_t kLargestRiffPayload = 4294967259LL;  // 2^32 - 1 - 36
constexpr std::size_t kHeaderBytes = 44;

void putLe(std::uint8_t* at, std::uint32_t value, int bytes) {
    // Stores the lowest byte first; with bytes = 2 only the low 16 bits are kept.
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::array<std::uint8_t, kHeaderBytes> wavHeader(int channels, int rate) {
    std::array<std::uint8_t, kHeaderBytes> h{};
    const auto tag = [&h](std::size_t at, const char* text) { std::copy(text, text + 4, h.begin() + at); };
    const auto blockAlign = static_cast<std::uint32_t>(channels) * 4U;
    tag(0, "RIFF");
    // The size field counts what follows it: 44 header bytes less the first 8, with no samples
    // yet.
    putLe(&h[4], 36, 4);
    tag(8, "WAVE");
    tag(12, "fmt ");
    putLe(&h[16], 16, 4);
    // Format code 3 marks IEEE float samples.
    putLe(&h[20], 3, 2);
    putLe(&h[22], static_cast<std::uint32_t>(channels), 2);
    putLe(&h[24], static_cast<std::uint32_t>(rate), 4);
    // Bytes per second: stereo at 48000 Hz gives 8 * 48000 = 384000.
    putLe(&h[28], blockAlign * static_cast<std::uint32_t>(rate), 4);
    putLe(&h[32], blockAlign, 2);
    putLe(&h[34], 32, 2);
    tag(36, "data");
    putLe(&h[40], 0, 4);
    return h;
}

bool writeAllAt(int fd, const void* data, std::size_t bytes, off_t offset) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (bytes > 0) {
        // pwrite may take fewer bytes than offered, so pointer, count and offset move on by what
        // it took. The explicit offset lets the same function patch the header later.
        const ssize_t n = ::pwrite(fd, p, bytes, offset);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 counts as failure too, otherwise the loop could spin forever.
        if (n <= 0) return false;
        p += n;
        bytes -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// Reads planar frames from the decoder and interleaves them into `interleaved`.
class InterleavedReader {
public:
    InterleavedReader(SoundDecoder& decoder, int maxFrames)
        : decoder_(decoder), channels_(decoder.channelCount()),
          planar_(static_cast<std::size_t>(channels_) * static_cast<std::size_t>(maxFrames)),
          pointers_(static_cast<std::size_t>(channels_)) {
        for (int c = 0; c < channels_; ++c) {
            // All channels share one allocation, channel c starting at c * maxFrames. A read of
            // more than maxFrames would run into the next channel.
            pointers_[static_cast<std::size_t>(c)] = planar_.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(maxFrames);
        }
    }

    int read(float* interleaved, int frames) {
        const int got = decoder_.read(pointers_.data(), frames);
        const auto channels = static_cast<std::size_t>(channels_);
        for (int f = 0; f < got; ++f) {
            // In stereo, frame 5 of the second channel goes to index 5 * 2 + 1 = 11.
            for (std::size_t c = 0; c < channels; ++c) interleaved[static_cast<std::size_t>(f) * channels + c] = pointers_[c][f];
        }
        return got;
    }

private:
    SoundDecoder& decoder_;
    // Must stay declared before the two vectors, because members are initialised in this order and
    // both sizes use it.
    int channels_;
    std::vector<float> planar_;
    std::vector<float*> pointers_;
};

// Runs the frames before the cut through the filter so the cut starts settled.
void preRoll(SoundDecoder& decoder, SourcePrefilter& prefilter, std::int64_t startFrame, int rate) {
    // Half a second, 22050 frames at 44100 Hz, or less when the cut lies nearer to the start of
    // the file.
    const std::int64_t preRollFrames = std::min<std::int64_t>(static_cast<std::int64_t>(0.5 * rate), startFrame);
    if (preRollFrames <= 0 || !decoder.seek(startFrame - preRollFrames)) return;
    InterleavedReader reader(decoder, kPreRollBlockFrames);
    std::vector<float> block(static_cast<std::size_t>(decoder.channelCount()) * kPreRollBlockFrames);
    std::int64_t done = 0;
    while (done < preRollFrames) {
        const int want = static_cast<int>(std::min<std::int64_t>(kPreRollBlockFrames, preRollFrames - done));
        const int got = reader.read(block.data(), want);
        // Ending early is no failure here, since the caller seeks to the start frame either way.
        if (got <= 0) break;
        // The filtered samples are thrown away; what counts is the state they leave in the filter.
        prefilter.process(block.data(), got);
        done += got;
    }
}

}  // namespace

bool writeCroppedWav(const std::string& inputPath, const std::string& outputPath, double startSeconds,
                     double endSeconds, const std::atomic<std::uint8_t>* cancel, const SourceFilter* filter) {
    // The comparisons are written negated so that NaN is refused as well.
    if (inputPath.empty() || outputPath.empty() || !(startSeconds < endSeconds) || !(startSeconds >= 0.0)) {
        return false;
    }
    SoundDecoder decoder;
    if (!decoder.open(inputPath) || decoder.channelCount() < 1 || decoder.sampleRate() < 1) return false;
    const int channels = decoder.channelCount();
    const int rate = decoder.sampleRate();
    const std::int64_t length = decoder.lengthFrames();

    // Frame positions past the file are cut back to its length before any cast.
    const double lengthSeconds = static_cast<double>(length) / rate;
    const std::int64_t startFrame =
        startSeconds >= lengthSeconds ? length : static_cast<std::int64_t>(startSeconds * rate);
    std::int64_t endFrame = endSeconds >= lengthSeconds ? length : static_cast<std::int64_t>(endSeconds * rate);
    // A start at or past the end makes the frame count negative, which the next check refuses.
    if (startFrame >= length) endFrame = 0;
    const std::int64_t frames = endFrame - startFrame;
    // Dividing the limit avoids a product that could overflow, and it lets the byte count below
    // fit in 32 bits.
    if (frames <= 0 || frames > kLargestRiffPayload / (static_cast<std::int64_t>(channels) * 4)) return false;

    SourcePrefilter prefilter(filter != nullptr ? buildPrefilterStages(*filter, rate) : std::vector<BiquadCoefficients>{},
                              channels);
    if (prefilter.isActive() && startFrame > 0) preRoll(decoder, prefilter, startFrame, rate);
    // Needed after the pre-roll as well, whose reads have moved the decoder.
    if (!decoder.seek(startFrame)) return false;

    // Exclusive creation: an existing file or a planted link at the name is refused.
    const int fd = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;

    const auto header = wavHeader(channels, rate);
    bool good = writeAllAt(fd, header.data(), header.size(), 0);
    std::int64_t written = 0;
    {
        InterleavedReader reader(decoder, kBlockFrames);
        std::vector<float> block(static_cast<std::size_t>(channels) * kBlockFrames);
        while (good && written < frames) {
            if (cancel != nullptr && cancel->load() != 0) {
                good = false;
                break;
            }
            const int want = static_cast<int>(std::min<std::int64_t>(kBlockFrames, frames - written));
            const int got = reader.read(block.data(), want);
            // When the decoder ends early, written stays below frames and the crop counts as
            // incomplete.
            if (got <= 0) break;
            prefilter.process(block.data(), got);
            const std::size_t bytes = static_cast<std::size_t>(got) * static_cast<std::size_t>(channels) * 4;
            // The offset follows from the frames written: the second stereo block starts at 44 +
            // 262144 * 8 = 2097196.
            good = writeAllAt(fd, block.data(), bytes, static_cast<off_t>(kHeaderBytes + static_cast<std::size_t>(written) * static_cast<std::size_t>(channels) * 4));
            if (good) written += got;
        }
    }

    bool complete = good && written > 0 && written == frames;
    if (complete) {
        const auto dataBytes = static_cast<std::uint32_t>(written * channels * 4);
        std::uint8_t size[4];
        // 48000 stereo frames give 384000 data bytes, so 384036 goes to offset 4 and 384000 to
        // offset 40.
        putLe(size, 36 + dataBytes, 4);
        complete = writeAllAt(fd, size, 4, 4);
        putLe(size, dataBytes, 4);
        complete = complete && writeAllAt(fd, size, 4, 40);
    }
    // close() comes first in the condition so that it runs even after a failure, and an error it
    // reports makes the crop incomplete.
    complete = (::close(fd) == 0) && complete;
    if (!complete) ::unlink(outputPath.c_str());
    return complete;
}

}  // namespace nimbral
