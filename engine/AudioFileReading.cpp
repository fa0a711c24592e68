// Readers that end: regular files only, WAV and AIFF through a bounded view of their
// chunk list, and compressed formats decoded for what they hold.
#include "engine/AudioFileReading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/CompressedHeaderRates.h"
#include "engine/FfmpegAudioFormat.h"

namespace nimbral {
namespace {

constexpr long long kMaxFrames = 345600000LL;
// The format chunks' readers look at their first 40 bytes at most.
constexpr juce::uint32 kMaxFormatChunkCopy = 64;

// A regular file read through its descriptor. It is opened without blocking, so a FIFO
// or a device put in the file's place is refused instead of waited on.
class RegularFileStream final : public juce::InputStream {
public:
    // Null when the file cannot be read, with why in refusal and reason.
    static std::unique_ptr<RegularFileStream> open(const juce::File& file, ReadRefusal& refusal, std::string& reason) {
        const int fd = ::open(file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            refusal = ReadRefusal::noAccess;
            reason = (error == EACCES || error == EPERM)
                         ? std::string("there is no permission to read it")
                         : std::string("it cannot be opened (") + std::strerror(error) + ")";
            std::fprintf(stderr, "[Nimbral] %s cannot be read: %s\n", file.getFileName().toRawUTF8(), reason.c_str());
            return nullptr;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            refusal = ReadRefusal::notRegular;
            reason = "it is not a regular file";
            std::fprintf(stderr, "[Nimbral] %s is not read: it is not a regular file\n",
                         file.getFileName().toRawUTF8());
            return nullptr;
        }
        return std::unique_ptr<RegularFileStream>(new RegularFileStream(fd, info.st_size));
    }
    ~RegularFileStream() override { ::close(fd_); }
    RegularFileStream(const RegularFileStream&) = delete;
    RegularFileStream& operator=(const RegularFileStream&) = delete;

    juce::int64 getTotalLength() override { return size_; }
    bool isExhausted() override { return position_ >= size_; }
    juce::int64 getPosition() override { return position_; }
    bool setPosition(juce::int64 position) override {
        position_ = std::clamp<juce::int64>(position, 0, size_);
        return true;
    }
    int read(void* dest, int bytes) override {
        if (dest == nullptr || bytes <= 0) return 0;
        int done = 0;
        while (done < bytes && position_ < size_) {
            const ssize_t got = ::pread(fd_, static_cast<char*>(dest) + done, static_cast<std::size_t>(bytes - done),
                                        static_cast<off_t>(position_));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;  // shrunk under us or unreadable: what was read is all there is
            done += static_cast<int>(got);
            position_ += got;
        }
        return done;
    }

private:
    RegularFileStream(int fd, juce::int64 size) : fd_(fd), size_(size) {}
    int fd_;
    juce::int64 size_;
    juce::int64 position_ = 0;
};

// A header built in memory followed by the source's bytes from bodyStart to its end.
class HeaderedStream final : public juce::InputStream {
public:
    HeaderedStream(juce::MemoryBlock header, std::unique_ptr<juce::InputStream> source, juce::int64 bodyStart)
        : header_(std::move(header)),
          source_(std::move(source)),
          bodyStart_(bodyStart),
          total_(static_cast<juce::int64>(header_.getSize()) +
                 std::max<juce::int64>(source_->getTotalLength() - bodyStart, 0)) {}

    juce::int64 getTotalLength() override { return total_; }
    bool isExhausted() override { return position_ >= total_; }
    juce::int64 getPosition() override { return position_; }
    bool setPosition(juce::int64 position) override {
        position_ = std::clamp<juce::int64>(position, 0, total_);
        return true;
    }
    int read(void* dest, int bytes) override {
        if (dest == nullptr || bytes <= 0) return 0;
        auto* out = static_cast<char*>(dest);
        int done = 0;
        const auto headerSize = static_cast<juce::int64>(header_.getSize());
        if (position_ < headerSize) {
            const int n = static_cast<int>(std::min<juce::int64>(headerSize - position_, bytes));
            std::memcpy(out, static_cast<const char*>(header_.getData()) + position_, static_cast<std::size_t>(n));
            done = n;
            position_ += n;
        }
        if (done < bytes && position_ < total_) {
            source_->setPosition(bodyStart_ + (position_ - headerSize));
            const int n = source_->read(out + done, bytes - done);
            if (n > 0) {
                done += n;
                position_ += n;
            }
        }
        return done;
    }

private:
    juce::MemoryBlock header_;
    std::unique_ptr<juce::InputStream> source_;
    juce::int64 bodyStart_;
    juce::int64 total_;
    juce::int64 position_ = 0;
};

enum class Endian { little, big };

juce::uint32 fourCc(const char* id) {
    return static_cast<juce::uint32>(static_cast<unsigned char>(id[0])) << 24 |
           static_cast<juce::uint32>(static_cast<unsigned char>(id[1])) << 16 |
           static_cast<juce::uint32>(static_cast<unsigned char>(id[2])) << 8 |
           static_cast<juce::uint32>(static_cast<unsigned char>(id[3]));
}

juce::uint32 readId(const unsigned char* b) {
    return static_cast<juce::uint32>(b[0]) << 24 | static_cast<juce::uint32>(b[1]) << 16 |
           static_cast<juce::uint32>(b[2]) << 8 | b[3];
}

juce::uint32 readU32(const unsigned char* b, Endian order) {
    return order == Endian::big ? readId(b)
                                : static_cast<juce::uint32>(b[3]) << 24 | static_cast<juce::uint32>(b[2]) << 16 |
                                      static_cast<juce::uint32>(b[1]) << 8 | b[0];
}

juce::uint64 readU64Le(const unsigned char* b) {
    return static_cast<juce::uint64>(readU32(b + 4, Endian::little)) << 32 | readU32(b, Endian::little);
}

bool readAt(juce::InputStream& in, juce::int64 position, unsigned char* dest, int bytes) {
    in.setPosition(position);
    return in.getPosition() == position && in.read(dest, bytes) == bytes;
}

class HeaderWriter {
public:
    explicit HeaderWriter(Endian order) : order_(order) {}
    void id(const char* text) { block_.append(text, 4); }
    void u32(juce::uint32 v) {
        const unsigned char le[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                     static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
        const unsigned char be[4] = {le[3], le[2], le[1], le[0]};
        block_.append(order_ == Endian::big ? be : le, 4);
    }
    void u64(juce::uint64 v) {  // RF64 sizes, little-endian only
        u32(static_cast<juce::uint32>(v));
        u32(static_cast<juce::uint32>(v >> 32));
    }
    void bytes(const juce::MemoryBlock& b) {
        block_.append(b.getData(), b.getSize());
        if (b.getSize() % 2 != 0) block_.append("\0", 1);
    }
    juce::MemoryBlock take() { return std::move(block_); }

private:
    Endian order_;
    juce::MemoryBlock block_;
};

struct SoundChunk {
    juce::int64 bodyStart = 0;
    juce::uint64 claimed = 0;  // the length its header gives, which the file may not hold
};

// What the walk of a RIFF or IFF chunk list keeps: the format chunk's first bytes and
// where the sample data starts. The walk ends at the first chunk that runs past the end
// of the file; a sample-data chunk doing so is kept (a truncated file), anything else is
// dropped with everything after it.
struct ChunkWalk {
    std::optional<juce::MemoryBlock> format;
    juce::uint32 formatLength = 0;
    std::optional<SoundChunk> sound;
};

ChunkWalk walkChunks(juce::InputStream& in, juce::int64 from, Endian order, const char* formatId,
                     const char* soundId, std::optional<juce::uint64> rf64DataLength) {
    ChunkWalk walk;
    const juce::int64 size = in.getTotalLength();
    juce::int64 pos = from;
    unsigned char head[8];
    while (pos + 8 <= size && (!walk.format || !walk.sound) && readAt(in, pos, head, 8)) {
        const juce::uint32 id = readId(head);
        const juce::uint32 length = readU32(head + 4, order);
        const juce::int64 body = pos + 8;
        const juce::int64 end = body + length;
        if (id == fourCc(soundId) && !walk.sound) {
            const bool useDs64 = rf64DataLength && length == 0xFFFFFFFFu;
            const juce::uint64 claimed = useDs64 ? *rf64DataLength : length;
            walk.sound = SoundChunk{body, claimed};
            if (claimed > static_cast<juce::uint64>(size - body)) break;
            pos = body + static_cast<juce::int64>(claimed) + static_cast<juce::int64>(claimed & 1);
            continue;
        }
        if (end > size) break;
        if (id == fourCc(formatId) && !walk.format) {
            const auto copied = std::min(length, kMaxFormatChunkCopy);
            juce::MemoryBlock bytes(copied);
            if (!readAt(in, body, static_cast<unsigned char*>(bytes.getData()), static_cast<int>(copied))) break;
            walk.format = std::move(bytes);
            walk.formatLength = copied;
        }
        pos = end + (length & 1);
    }
    return walk;
}

// The bytes of one frame as JUCE's WAV reader counts them from the format chunk: a sample size
// above 64 bits is taken from the byte rate instead.
juce::uint64 wavFrameBytes(const juce::MemoryBlock& format) {
    const auto* f = static_cast<const unsigned char*>(format.getData());
    const juce::uint32 channels = f[2] | static_cast<juce::uint32>(f[3]) << 8;
    const juce::uint32 rate = readU32(f + 4, Endian::little);
    const juce::uint32 bytesPerSecond = readU32(f + 8, Endian::little);
    const juce::uint32 bits = f[14] | static_cast<juce::uint32>(f[15]) << 8;
    if (bits > 64 && rate != 0) return bytesPerSecond / rate;
    return channels * bits / 8;
}

// A WAV file as its reader sees it: RIFF (or RF64 when the data is 4 GiB or more), the
// format chunk, and a data chunk of the whole frames that both its header and the file
// hold: a file cut short reads as far as it goes, never as silence where it ends.
std::unique_ptr<juce::InputStream> boundedWavView(std::unique_ptr<juce::InputStream> in, SoundExtent& extent,
                                                  long double& rate) {
    unsigned char head[12];
    if (!readAt(*in, 0, head, 12) || readId(head + 8) != fourCc("WAVE")) return nullptr;
    const juce::uint32 kind = readId(head);
    if (kind != fourCc("RIFF") && kind != fourCc("RF64")) return nullptr;
    std::optional<juce::uint64> ds64Data;
    juce::int64 from = 12;
    if (kind == fourCc("RF64")) {
        unsigned char ds64[8 + 16];
        if (!readAt(*in, 12, ds64, 24) || readId(ds64) != fourCc("ds64")) return nullptr;
        const juce::uint32 length = readU32(ds64 + 4, Endian::little);
        if (length < 28) return nullptr;
        ds64Data = readU64Le(ds64 + 16);
        from = 20 + length + (length & 1);
    }
    const ChunkWalk walk = walkChunks(*in, from, Endian::little, "fmt ", "data", ds64Data);
    if (!walk.format || walk.formatLength < 16 || !walk.sound) return nullptr;
    rate = readU32(static_cast<const unsigned char*>(walk.format->getData()) + 4, Endian::little);

    const juce::int64 bodyStart = walk.sound->bodyStart;
    const juce::uint64 claimed = walk.sound->claimed;
    const auto inFile = static_cast<juce::uint64>(std::max<juce::int64>(in->getTotalLength() - bodyStart, 0));
    juce::uint64 held = std::min(claimed, inFile);
    if (const juce::uint64 frameBytes = wavFrameBytes(*walk.format); frameBytes > 0) {
        extent = SoundExtent{claimed / frameBytes, held / frameBytes, true};
        held = held / frameBytes * frameBytes;
    }
    const juce::uint64 formatPadded = walk.formatLength + (walk.formatLength & 1);
    HeaderWriter h(Endian::little);
    if (held < 0xFFFFFFFFull) {
        h.id("RIFF");
        h.u32(static_cast<juce::uint32>(std::min<juce::uint64>(4 + 8 + formatPadded + 8 + held, 0xFFFFFFFFull)));
        h.id("WAVE");
    } else {
        h.id("RF64");
        h.u32(0xFFFFFFFFu);
        h.id("WAVE");
        h.id("ds64");
        h.u32(28);
        h.u64(4 + 36 + 8 + formatPadded + 8 + held);  // held is bounded by the file's size
        h.u64(held);
        h.u64(0);
        h.u32(0);
    }
    h.id("fmt ");
    h.u32(walk.formatLength);
    h.bytes(*walk.format);
    h.id("data");
    h.u32(static_cast<juce::uint32>(std::min<juce::uint64>(held, 0xFFFFFFFFull)));
    return std::make_unique<HeaderedStream>(h.take(), std::move(in), bodyStart);
}

// An 80-bit IEEE extended float, as AIFF's COMM chunk holds the rate: sign, a 15-bit exponent
// and a 64-bit mantissa with an explicit integer bit. Every pattern has its value here, NaN,
// infinities and denormals included (a long double holds each exactly).
long double extendedValue(const unsigned char* b) {
    const bool negative = (b[0] & 0x80) != 0;
    const int exponent = (b[0] & 0x7F) << 8 | b[1];
    std::uint64_t mantissa = 0;
    for (int k = 0; k < 8; ++k) mantissa = mantissa << 8 | b[2 + k];
    long double value = 0.0L;
    if (exponent == 0x7FFF) {
        value = (mantissa << 1) == 0 ? std::numeric_limits<long double>::infinity()
                                     : std::numeric_limits<long double>::quiet_NaN();
    } else {
        // A denormal (exponent 0) counts its mantissa from the smallest normal exponent.
        value = std::ldexp(static_cast<long double>(mantissa), std::max(exponent, 1) - 16383 - 63);
    }
    return negative ? -value : value;
}

// Whether the rate the engine takes from a file (its whole hertz) lies within the limits' rates.
bool rateWithin(long double rate, const DecodeLimits& limits) {
    return rate >= limits.lowestRate && rate < static_cast<long double>(limits.highestRate) + 1.0L;
}

// An AIFF or AIFC file as its reader sees it: FORM, COMM and the SSND chunk (its offset
// and block-size fields included) over the file's bytes, COMM counting only the whole
// frames that both the SSND chunk and the file hold: a file cut short reads as far as it
// goes, never as silence where it ends.
std::unique_ptr<juce::InputStream> boundedAiffView(std::unique_ptr<juce::InputStream> in, SoundExtent& extent,
                                                   long double& rate) {
    unsigned char head[12];
    if (!readAt(*in, 0, head, 12) || readId(head) != fourCc("FORM")) return nullptr;
    const juce::uint32 type = readId(head + 8);
    if (type != fourCc("AIFF") && type != fourCc("AIFC")) return nullptr;
    const ChunkWalk walk = walkChunks(*in, 12, Endian::big, "COMM", "SSND", std::nullopt);
    if (!walk.format || walk.formatLength < 18 || !walk.sound) return nullptr;

    // The SSND body starts with the offset of the first sample frame. One that lies past
    // the end of the file leaves no samples, instead of letting the reader read silence
    // from nowhere.
    juce::MemoryBlock format = *walk.format;
    auto* comm = static_cast<unsigned char*>(format.getData());
    rate = extendedValue(comm + 8);
    unsigned char offsetField[4];
    const juce::int64 size = in->getTotalLength();
    const juce::int64 bodyStart = walk.sound->bodyStart;
    const juce::uint32 offset = readAt(*in, bodyStart, offsetField, 4) ? readU32(offsetField, Endian::big) : 0;
    const juce::int64 samplesStart = bodyStart + 8 + static_cast<juce::int64>(offset);
    if (offset > 0 && samplesStart >= size)
        std::fprintf(stderr, "[Nimbral] AIFF sample data starts past the end of the file\n");

    // COMM's frame count is what JUCE's reader believes; it reads the count as a signed
    // 32-bit number, so it must also stay below 2^31.
    const juce::uint32 channels = static_cast<juce::uint32>(comm[0]) << 8 | comm[1];
    const juce::uint32 bits = static_cast<juce::uint32>(comm[6]) << 8 | comm[7];
    if (const juce::uint64 frameBytes = (channels * bits) >> 3; frameBytes > 0) {
        const juce::uint64 inChunk = walk.sound->claimed >= 8 + static_cast<juce::uint64>(offset)
                                         ? walk.sound->claimed - 8 - offset
                                         : 0;
        const auto inFile = static_cast<juce::uint64>(std::max<juce::int64>(size - samplesStart, 0));
        const juce::uint64 claimedFrames = readU32(comm + 2, Endian::big);
        const juce::uint64 heldFrames = std::min(inChunk, inFile) / frameBytes;
        extent = SoundExtent{claimedFrames, heldFrames, true};
        const juce::uint64 frames = std::min({claimedFrames, heldFrames, juce::uint64{0x7FFFFFFF}});
        for (int k = 0; k < 4; ++k) comm[2 + k] = static_cast<unsigned char>(frames >> (24 - 8 * k));
    }

    const juce::uint64 formatPadded = walk.formatLength + (walk.formatLength & 1);
    const juce::int64 headerSize = 12 + 8 + static_cast<juce::int64>(formatPadded) + 8;
    const juce::int64 inFileBody = std::max<juce::int64>(size - bodyStart, 0);
    HeaderWriter h(Endian::big);
    h.id("FORM");
    h.u32(static_cast<juce::uint32>(std::min<juce::int64>(headerSize + inFileBody - 8, 0x7FFFFFFF)));
    h.id(type == fourCc("AIFC") ? "AIFC" : "AIFF");
    h.id("COMM");
    h.u32(walk.formatLength);
    h.bytes(format);
    h.id("SSND");
    h.u32(static_cast<juce::uint32>(
        std::min({walk.sound->claimed, static_cast<juce::uint64>(inFileBody), juce::uint64{0xFFFFFFFF}})));
    return std::make_unique<HeaderedStream>(h.take(), std::move(in), bodyStart);
}

// JUCE names its formats "WAV file" and "AIFF file"; the log speaks of WAV and AIFF.
const char* headerCheckedFormat(const juce::String& formatName) {
    if (formatName == "WAV file") return "WAV";
    if (formatName == "AIFF file") return "AIFF";
    return nullptr;
}

// The WAV and AIFF readers take any sample size a header gives but decode only these;
// anything else reads as zeros (12 or 99 bits) or as garbage (16-bit samples tagged as
// float), and a sample wider than their read buffer stops their read loop.
bool decodableSampleFormat(const juce::AudioFormatReader& reader) {
    const unsigned bits = reader.bitsPerSample;
    if (reader.usesFloatingPointData) return bits == 32;
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Why a reader of a file cannot be read as it says, logged and returned as a clause the
// window can show; empty when it can.
std::string unreadableReason(const juce::AudioFormatReader& reader, const juce::File& file) {
    const char* kind = headerCheckedFormat(reader.getFormatName());
    if (reader.numChannels > static_cast<unsigned>(kMaxFileChannels)) {
        std::fprintf(stderr, "[Nimbral] %s has %u channels; at most %d channels can be read\n",
                     file.getFileName().toRawUTF8(), reader.numChannels, kMaxFileChannels);
        return "it has " + std::to_string(reader.numChannels) + " channels; at most " +
               std::to_string(kMaxFileChannels) + " can be read";
    }
    if (kind != nullptr && !decodableSampleFormat(reader)) {
        const char* type = reader.usesFloatingPointData ? "float" : "integer";
        std::fprintf(stderr,
                     "[Nimbral] Unsupported sample format: %u-bit %s %s (readable: 8, 16, 24 and 32-bit integer, "
                     "32-bit float)\n",
                     reader.bitsPerSample, type, kind);
        return "its samples are " + std::to_string(reader.bitsPerSample) + "-bit " + type +
               ", which cannot be read (8, 16, 24 and 32-bit integer and 32-bit float can)";
    }
    return {};
}

// Why no reader takes the file: the extension it has (or that it has none) and the extensions
// that can be read, in the order the formats were registered.
std::string noReaderReason(const juce::AudioFormatManager& formats, const juce::File& file) {
    std::vector<std::string> readable;
    for (const juce::AudioFormat* format : formats)
        for (const juce::String& extension : format->getFileExtensions()) readable.push_back(extension.toStdString());
    std::string list;
    for (std::size_t k = 0; k < readable.size(); ++k) {
        if (k > 0) list += k + 1 == readable.size() ? " and " : ", ";
        list += readable[k];
    }
    const juce::String extension = file.getFileExtension();
    const std::string given =
        extension.isEmpty() ? std::string("its name has no extension") : "its extension is " + extension.toStdString();
    return given + "; " + list + " can be read";
}

// A compressed stream the decoder made no reader for: refused for the rate its header gives where that
// lies outside the limits' rates, or with the reason its header gives no rate.
void refuseByHeaderRate(OpenedAudioFile& opened, juce::InputStream& input, const DecodeLimits& limits,
                        const juce::File& file) {
    const HeaderRate header = compressedHeaderRate(input);
    if (header.rate && limits.lowestRate > 0 && !rateWithin(static_cast<long double>(*header.rate), limits)) {
        opened.refusal = ReadRefusal::unsupportedRate;
        opened.refusedRate = static_cast<long double>(*header.rate);
    } else if (!header.reason.empty()) {
        opened.reason = header.reason;
        std::fprintf(stderr, "[Nimbral] %s is not read: %s\n", file.getFileName().toRawUTF8(), header.reason.c_str());
    }
}

}  // namespace

void registerSourceFormats(juce::AudioFormatManager& formats) {
    formats.registerFormat(new juce::WavAudioFormat(), true);
    formats.registerFormat(new juce::AiffAudioFormat(), false);
    formats.registerFormat(new FfmpegAudioFormat("FLAC file", {".flac"}), false);
    formats.registerFormat(new FfmpegAudioFormat("Ogg-Vorbis file", {".ogg"}), false);
    formats.registerFormat(new FfmpegAudioFormat("Windows Media", {".mp3", ".wmv", ".asf", ".wm", ".wma"}), false);
}

OpenedAudioFile openAudioFile(juce::AudioFormatManager& formats, const juce::File& file, const DecodeLimits& limits) {
    OpenedAudioFile opened;
    juce::AudioFormat* format = formats.findFormatForFileExtension(file.getFileExtension());
    if (format == nullptr) {
        opened.reason = noReaderReason(formats, file);
        std::fprintf(stderr, "[Nimbral] %s is not read: %s\n", file.getFileName().toRawUTF8(), opened.reason.c_str());
        return opened;
    }
    std::unique_ptr<juce::InputStream> input = RegularFileStream::open(file, opened.refusal, opened.reason);
    if (!input) return opened;
    if (auto* decoded = dynamic_cast<FfmpegAudioFormat*>(format)) {
        DecodeOutcome outcome;
        opened.reader = decoded->createLimitedReader(input, limits, outcome);
        if (outcome.tooLong) {
            opened.refusal = ReadRefusal::tooLong;
            opened.knownSeconds = outcome.knownSeconds;
            return opened;
        }
        if (outcome.unsupportedRate != 0) {
            opened.refusal = ReadRefusal::unsupportedRate;
            opened.refusedRate = outcome.unsupportedRate;
            return opened;
        }
        // The decoder makes nothing of a stream whose header rate it cannot take, and says nothing of
        // why: the header itself does.
        if (!opened.reader && input) refuseByHeaderRate(opened, *input, limits, file);
    } else {
        std::optional<long double> headerRate;
        long double rate = 0.0L;
        if (dynamic_cast<juce::WavAudioFormat*>(format) != nullptr) {
            input = boundedWavView(std::move(input), opened.extent, rate);
            headerRate = rate;
        } else if (dynamic_cast<juce::AiffAudioFormat*>(format) != nullptr) {
            input = boundedAiffView(std::move(input), opened.extent, rate);
            headerRate = rate;
        }
        if (!input) return opened;
        if (limits.lowestRate > 0 && headerRate && !rateWithin(*headerRate, limits)) {
            opened.refusal = ReadRefusal::unsupportedRate;
            opened.refusedRate = *headerRate;
            return opened;
        }
        opened.reader.reset(format->createReaderFor(input.release(), true));
    }
    if (!opened.reader) return opened;
    if (std::string reason = unreadableReason(*opened.reader, file); !reason.empty()) {
        opened.reader.reset();
        opened.refusal = ReadRefusal::unsupported;
        opened.reason = std::move(reason);
        return opened;
    }
    if (opened.extent.known) {
        // What the size allows after the shortest header, as the log has always estimated it.
        const long long fileSize = file.getSize();
        const long long frameBytes = std::max(opened.reader->bitsPerSample / 8, 1U) *
                                     static_cast<long long>(std::max(opened.reader->numChannels, 1U));
        opened.extent.sizeEstimate = fileSize <= 100 ? 0 : (fileSize - 44) / frameBytes;
    }
    opened.refusal = ReadRefusal::none;
    return opened;
}

std::unique_ptr<juce::AudioFormatReader> openAudioFileReader(juce::AudioFormatManager& formats,
                                                             const juce::File& file) {
    return openAudioFile(formats, file, DecodeLimits{}).reader;
}

long long boundedReadLength(const OpenedAudioFile& opened) {
    const juce::AudioFormatReader& reader = *opened.reader;
    long long length = reader.lengthInSamples;
    const SoundExtent& extent = opened.extent;
    const char* kind = headerCheckedFormat(reader.getFormatName());
    // A claim beyond twice what the file's size allows after a 44-byte header is corrected to at most
    // that (so a file of 100 bytes or less, which allows nothing, is refused whatever it holds).
    if (extent.known && extent.claimedFrames > 2 * static_cast<juce::uint64>(extent.sizeEstimate)) {
        std::fprintf(stderr,
                     "[Nimbral] WARNING: %s header reports %llu samples but file size suggests ~%lld — correcting\n", kind, static_cast<unsigned long long>(extent.claimedFrames), extent.sizeEstimate);
        length = std::min(length, extent.sizeEstimate);
    }
    if (extent.known && extent.claimedFrames > extent.heldFrames)
        std::fprintf(stderr,
                     "[Nimbral] WARNING: %s file is shorter than its header claims: it holds %llu of %llu frames\n", kind, static_cast<unsigned long long>(extent.heldFrames),
                     static_cast<unsigned long long>(extent.claimedFrames));
    if (length > kMaxFrames) {
        std::fprintf(stderr, "[Nimbral] WARNING: Capping sample count from %lld to %lld\n", length, kMaxFrames);
        length = kMaxFrames;
    }
    return length;
}

}  // namespace nimbral
