// Header rates of compressed streams, read as the formats lay them out: FLAC's STREAMINFO (a 20-bit
// field), the Vorbis identification header (32 bits, little-endian) and the MPEG audio frame header
// (a two-bit index into the version's three rates; the fourth value is reserved).
#include "engine/CompressedHeaderRates.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace nimbral {
namespace {

// Enough for an Ogg page header with its longest segment table and a Vorbis identification header.
constexpr int kHeadBytes = 27 + 255 + 30;

struct Head {
    std::array<unsigned char, kHeadBytes> bytes{};
    int size = 0;
    bool startsWith(const char* magic, int at = 0) const {
        const auto length = static_cast<int>(std::strlen(magic));
        return at + length <= size && std::memcmp(bytes.data() + at, magic, static_cast<std::size_t>(length)) == 0;
    }
};

Head readHead(juce::InputStream& in, juce::int64 from) {
    Head head;
    if (in.setPosition(from) && in.getPosition() == from) head.size = std::max(in.read(head.bytes.data(), kHeadBytes), 0);
    return head;
}

// Where the stream's own bytes start: past an ID3v2 tag (10 bytes, its syncsafe size, and a 10-byte
// footer when its flags say so), or at 0.
juce::int64 pastId3Tag(juce::InputStream& in) {
    const Head head = readHead(in, 0);
    if (!head.startsWith("ID3") || head.size < 10) return 0;
    const unsigned char* b = head.bytes.data();
    if (b[3] == 0xFF || b[4] == 0xFF || ((b[6] | b[7] | b[8] | b[9]) & 0x80) != 0) return 0;
    const juce::int64 size = static_cast<juce::int64>(b[6]) << 21 | b[7] << 14 | b[8] << 7 | b[9];
    return 10 + size + ((b[5] & 0x10) != 0 ? 10 : 0);
}

// "fLaC", then the first metadata block, which must be STREAMINFO: the rate sits in its bytes 10 to 12.
HeaderRate flacRate(const Head& head) {
    constexpr int kStreamInfo = 4 + 4;
    if (head.size < kStreamInfo + 13 || (head.bytes[4] & 0x7F) != 0) return {};
    const unsigned char* info = head.bytes.data() + kStreamInfo;
    return {static_cast<long long>(info[10]) << 12 | info[11] << 4 | info[12] >> 4, {}};
}

// The first Ogg page's first packet: "\x01vorbis", the version (4 bytes), the channels (1), the rate.
HeaderRate vorbisRate(const Head& head) {
    if (head.size < 27) return {};
    const int packet = 27 + head.bytes[26];
    if (!head.startsWith("\x01vorbis", packet) || packet + 16 > head.size) return {};
    const unsigned char* rate = head.bytes.data() + packet + 12;
    return {static_cast<long long>(rate[0]) | rate[1] << 8 | rate[2] << 16 | static_cast<long long>(rate[3]) << 24, {}};
}

// An MPEG audio frame header: the 11-bit sync, a version and a layer that are not reserved, a bitrate
// index that is not the forbidden one, then the rate index.
HeaderRate mpegRate(const Head& head) {
    if (head.size < 4) return {};
    const unsigned char* b = head.bytes.data();
    const int version = (b[1] >> 3) & 3;  // 0: MPEG 2.5, 1: reserved, 2: MPEG 2, 3: MPEG 1
    const int layer = (b[1] >> 1) & 3;    // 0: reserved
    const int bitrate = b[2] >> 4;        // 15: forbidden
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0 || version == 1 || layer == 0 || bitrate == 15) return {};
    const int index = (b[2] >> 2) & 3;
    if (index == 3) return {std::nullopt, "its MP3 frame header gives no sample rate (its rate field holds the reserved value)"};
    constexpr long long kMpeg1Rates[3] = {44100, 48000, 32000};
    const long long shift = version == 3 ? 0 : version == 2 ? 1 : 2;
    return {kMpeg1Rates[index] >> shift, {}};
}

}  // namespace

HeaderRate compressedHeaderRate(juce::InputStream& in) {
    const Head head = readHead(in, pastId3Tag(in));
    if (head.startsWith("fLaC")) return flacRate(head);
    if (head.startsWith("OggS")) return vorbisRate(head);
    return mpegRate(head);
}

}  // namespace nimbral
