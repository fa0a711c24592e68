// Hostile audio files that loading and converting must end on, each with what it must
// give: headers claiming far more than the file holds, chunks running past the end,
// compressed streams that stop early, hold nothing or change shape partway, frames too
// wide to read, sample formats the readers only pretend to know, damaged float samples
// and small files that decode to hours.
#pragma once

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TempDir.h"
#include "tests/support/TestSignals.h"

namespace nimbral::test {

using Bytes = std::vector<unsigned char>;

inline void put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<unsigned char>(v & 0xFF));
    b.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}
inline void put32(Bytes& b, unsigned v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
inline void put64(Bytes& b, unsigned long long v) {
    put32(b, static_cast<unsigned>(v));
    put32(b, static_cast<unsigned>(v >> 32));
}
inline void putId(Bytes& b, const char* id) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(id[i]));
}
inline void put32Be(Bytes& b, unsigned v) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<unsigned char>(v >> shift));
}

inline void put16Be(Bytes& b, unsigned v) {
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}

// A WAV of any format tag and sample size over the given data; the block align is what
// the header should say (channels times the bytes of one sample).
inline Bytes wavFile(unsigned formatTag, int channels, int rate, int bits, const Bytes& data) {
    const unsigned blockAlign = static_cast<unsigned>(channels * ((bits + 7) / 8));
    Bytes b;
    putId(b, "RIFF");
    put32(b, static_cast<unsigned>(36 + data.size()));
    putId(b, "WAVE");
    putId(b, "fmt ");
    put32(b, 16);
    put16(b, formatTag);
    put16(b, static_cast<unsigned>(channels));
    put32(b, static_cast<unsigned>(rate));
    put32(b, static_cast<unsigned>(rate) * blockAlign);
    put16(b, blockAlign);
    put16(b, static_cast<unsigned>(bits));
    putId(b, "data");
    put32(b, static_cast<unsigned>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

inline Bytes floatSamples(const std::vector<float>& interleaved) {
    Bytes b;
    for (float v : interleaved) {
        unsigned bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        put32(b, bits);
    }
    return b;
}

inline Bytes int16Samples(const std::vector<short>& interleaved) {
    Bytes b;
    for (short s : interleaved) put16(b, static_cast<unsigned short>(s));
    return b;
}

// The 80-bit extended float of a whole sample rate, as AIFF's COMM chunk holds it.
inline void putExtendedRate(Bytes& b, unsigned rate) {
    int top = 31;
    while (top > 0 && ((rate >> top) & 1u) == 0) --top;
    put16Be(b, static_cast<unsigned>(16383 + top));
    const unsigned long long mantissa = static_cast<unsigned long long>(rate) << (63 - top);
    for (int shift = 56; shift >= 0; shift -= 8) b.push_back(static_cast<unsigned char>(mantissa >> shift));
}

// An AIFF of the given sample size whose SSND chunk starts its samples offset bytes in.
inline Bytes aiffFile(int channels, unsigned frames, int bits, unsigned rate, const Bytes& data, unsigned offset = 0) {
    Bytes b;
    putId(b, "FORM");
    put32Be(b, static_cast<unsigned>(4 + 26 + 16 + data.size()));
    putId(b, "AIFF");
    putId(b, "COMM");
    put32Be(b, 18);
    put16Be(b, static_cast<unsigned>(channels));
    put32Be(b, frames);
    put16Be(b, static_cast<unsigned>(bits));
    putExtendedRate(b, rate);
    putId(b, "SSND");
    put32Be(b, static_cast<unsigned>(8 + data.size()));
    put32Be(b, offset);
    put32Be(b, 0);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

inline unsigned flacCrc8(const Bytes& b, std::size_t from) {
    unsigned crc = 0;
    for (std::size_t i = from; i < b.size(); ++i) {
        crc ^= b[i];
        for (int k = 0; k < 8; ++k) crc = ((crc & 0x80u) ? (crc << 1) ^ 0x07u : crc << 1) & 0xFFu;
    }
    return crc;
}

inline unsigned flacCrc16(const Bytes& b, std::size_t from) {
    unsigned crc = 0;
    for (std::size_t i = from; i < b.size(); ++i) {
        crc ^= static_cast<unsigned>(b[i]) << 8;
        for (int k = 0; k < 8; ++k) crc = ((crc & 0x8000u) ? (crc << 1) ^ 0x8005u : crc << 1) & 0xFFFFu;
    }
    return crc;
}

// A 16-bit FLAC stream of silence in frames of 32768 samples, each channel one constant
// subframe: 15 bytes or so stand for four seconds at 8 kHz, so a few kilobytes decode to
// hours. claimedSamples goes into STREAMINFO (0: the length is not given).
constexpr int kSilentFlacBlock = 32768;
inline Bytes silentFlac(int rate, int channels, int frames, unsigned long long claimedSamples) {
    const unsigned rateCode = rate == 8000 ? 0x4 : rate == 44100 ? 0x9 : rate == 48000 ? 0xA : 0x0;
    Bytes b = {'f', 'L', 'a', 'C', 0x80, 0, 0, 34};  // the only metadata block: STREAMINFO
    put16Be(b, kSilentFlacBlock);
    put16Be(b, kSilentFlacBlock);
    for (int i = 0; i < 6; ++i) b.push_back(0);  // frame sizes unknown
    const unsigned long long packed = static_cast<unsigned long long>(rate) << 44 |
                                      static_cast<unsigned long long>(channels - 1) << 41 | 15ull << 36 |
                                      (claimedSamples & 0xFFFFFFFFFull);
    for (int shift = 56; shift >= 0; shift -= 8) b.push_back(static_cast<unsigned char>(packed >> shift));
    for (int i = 0; i < 16; ++i) b.push_back(0);  // no MD5
    for (int n = 0; n < frames; ++n) {
        const std::size_t start = b.size();
        b.insert(b.end(), {0xFF, 0xF8, static_cast<unsigned char>(0xF0 | rateCode),
                           static_cast<unsigned char>((channels - 1) << 4 | 0x4 << 1)});
        const auto u = static_cast<unsigned>(n);  // the frame number, UTF-8 coded
        if (u < 0x80) {
            b.push_back(static_cast<unsigned char>(u));
        } else if (u < 0x800) {
            b.insert(b.end(), {static_cast<unsigned char>(0xC0 | u >> 6), static_cast<unsigned char>(0x80 | (u & 0x3F))});
        } else {
            b.insert(b.end(), {static_cast<unsigned char>(0xE0 | u >> 12), static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F)),
                               static_cast<unsigned char>(0x80 | (u & 0x3F))});
        }
        b.push_back(static_cast<unsigned char>(flacCrc8(b, start)));
        for (int c = 0; c < channels; ++c) b.insert(b.end(), {0x00, 0x00, 0x00});  // CONSTANT 0
        put16Be(b, flacCrc16(b, start));
    }
    return b;
}

// The 16-byte PCM format chunk of a mono or stereo 16-bit WAV.
inline void putPcm16Format(Bytes& b, int rate, int channels) {
    putId(b, "fmt ");
    put32(b, 16);
    put16(b, 1);
    put16(b, static_cast<unsigned>(channels));
    put32(b, static_cast<unsigned>(rate));
    put32(b, static_cast<unsigned>(rate * channels * 2));
    put16(b, static_cast<unsigned>(channels * 2));
    put16(b, 16);
}

// A 16-bit PCM WAV whose header may claim a different frame count than it holds.
inline Bytes pcm16Wav(int rate, int channels, const std::vector<short>& interleaved, long long declaredFrames = -1) {
    const unsigned dataBytes = static_cast<unsigned>(interleaved.size() * 2);
    const unsigned declaredBytes =
        declaredFrames < 0 ? dataBytes : static_cast<unsigned>(declaredFrames * channels * 2);
    Bytes b;
    putId(b, "RIFF");
    put32(b, 36 + declaredBytes);
    putId(b, "WAVE");
    putPcm16Format(b, rate, channels);
    putId(b, "data");
    put32(b, declaredBytes);
    for (short s : interleaved) put16(b, static_cast<unsigned short>(s));
    return b;
}

inline std::vector<short> toneSamples(int frames, int channels, float amplitude = 0.5f) {
    std::vector<short> s(static_cast<std::size_t>(frames * channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            s[static_cast<std::size_t>(i * channels + c)] =
                static_cast<short>(32767.0f * amplitude * std::sin(0.05f * static_cast<float>(i)));
    return s;
}

// Tone bytes to pad a header out to a whole file of the given size.
inline void padWithTone(Bytes& b, std::size_t fileSize) {
    const auto tone = toneSamples(static_cast<int>((fileSize - b.size()) / 2), 1);
    for (short s : tone) put16(b, static_cast<unsigned short>(s));
    b.resize(fileSize, 0);
}

struct HostileAudioFile {
    std::string name;    // its extension picks the reader
    Bytes bytes;
    int loadCode;        // what loading gives (a failed load keeps the previous source)
    int convertCode;     // what converting it gives
    long long minFrames; // with code 0: the frames that load and convert read
    long long maxFrames;
    bool soundToTheEnd = false;  // what was read is sound up to its end in every channel, not padding
    int convertFormat = 0;       // 0 WAV; 1 FLAC keeps the conversion of hours of silence small
    int refusedMinutes = 0;      // with load code -5: the length the refusal reports, in whole minutes
    std::string reason = {};     // with a negative load code, when not empty: the reason the engine gives
    bool unreadable = false;     // written without read permission
};

// Writes the file as the case says: its bytes, and no read permission where it asks for none.
// (The bounded runs meet permissions as an ordinary user does, root included.)
inline void writeHostileFile(const std::string& path, const HostileAudioFile& file) {
    writeBytes(path, file.bytes);
    if (file.unreadable) ::chmod(path.c_str(), 0);
}

// The CRC of an Ogg page (polynomial 0x04C11DB7, unreflected), its own field taken as 0.
inline unsigned oggPageCrc(const Bytes& b, std::size_t start, std::size_t end) {
    unsigned crc = 0;
    for (std::size_t i = start; i < end; ++i) {
        const unsigned char byte = (i >= start + 22 && i < start + 26) ? 0 : b[i];
        crc ^= static_cast<unsigned>(byte) << 24;
        for (int k = 0; k < 8; ++k) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// Sets the granule position (the stream's claimed length) of an Ogg file's last page.
inline void claimOggLength(Bytes& ogg, unsigned long long granule) {
    std::size_t last = 0;
    for (std::size_t i = 0; i + 4 <= ogg.size(); ++i)
        if (ogg[i] == 'O' && ogg[i + 1] == 'g' && ogg[i + 2] == 'g' && ogg[i + 3] == 'S') last = i;
    for (int k = 0; k < 8; ++k) ogg[last + 6 + static_cast<std::size_t>(k)] = static_cast<unsigned char>(granule >> (8 * k));
    const unsigned crc = oggPageCrc(ogg, last, ogg.size());
    for (int k = 0; k < 4; ++k) ogg[last + 22 + static_cast<std::size_t>(k)] = static_cast<unsigned char>(crc >> (8 * k));
}

// Sets the sample rate in an Ogg Vorbis file's identification header, on its first page.
inline void setOggVorbisRate(Bytes& ogg, unsigned rate) {
    const std::size_t segments = ogg[26];
    std::size_t end = 27 + segments;
    for (std::size_t i = 0; i < segments; ++i) end += ogg[27 + i];
    const std::size_t header = 27 + segments;  // "\x01vorbis", version (4 bytes), channels (1), rate (4)
    for (int k = 0; k < 4; ++k) ogg[header + 12 + static_cast<std::size_t>(k)] = static_cast<unsigned char>(rate >> (8 * k));
    const unsigned crc = oggPageCrc(ogg, 0, end);
    for (int k = 0; k < 4; ++k) ogg[22 + static_cast<std::size_t>(k)] = static_cast<unsigned char>(crc >> (8 * k));
}

// An RF64 file of 16-bit mono samples whose ds64 chunk gives the data size claimed.
inline Bytes rf64Wav(int rate, unsigned long long claimedDataBytes, const std::vector<short>& samples) {
    Bytes b;
    putId(b, "RF64");
    put32(b, 0xFFFFFFFF);
    putId(b, "WAVE");
    putId(b, "ds64");
    put32(b, 28);
    put64(b, claimedDataBytes + 72);
    put64(b, claimedDataBytes);
    put64(b, claimedDataBytes / 2);
    put32(b, 0);
    putPcm16Format(b, rate, 1);
    putId(b, "data");
    put32(b, 0xFFFFFFFF);
    for (short v : samples) put16(b, static_cast<unsigned short>(v));
    return b;
}

// 16-bit samples in AIFF's big-endian order.
inline Bytes int16SamplesBigEndian(const std::vector<short>& interleaved) {
    Bytes b;
    for (short v : interleaved) put16Be(b, static_cast<unsigned short>(v));
    return b;
}

// A second of 16-bit mono tone in an AIFF whose COMM rate field holds the given 80-bit pattern: sign
// and exponent, then the 64-bit mantissa with its integer bit.
inline Bytes aiffWithRateField(unsigned signAndExponent, unsigned long long mantissa) {
    Bytes b = aiffFile(1, 8000, 16, 8000, int16SamplesBigEndian(toneSamples(8000, 1)));
    const std::size_t field = 12 + 8 + 8;  // FORM header, COMM header, channels, frames and sample size
    b[field] = static_cast<unsigned char>(signAndExponent >> 8);
    b[field + 1] = static_cast<unsigned char>(signAndExponent);
    for (int k = 0; k < 8; ++k) b[field + 2 + static_cast<std::size_t>(k)] = static_cast<unsigned char>(mantissa >> (56 - 8 * k));
    return b;
}

// MPEG-1 Layer III frames of silence (mono, 128 kbit/s, no padding, every side-info and data bit 0)
// at 44100 Hz, or with the given rate index in every frame header (3 is the reserved value).
inline Bytes mp3SilentFrames(int frames, unsigned rateIndex = 0) {
    constexpr std::size_t kFrameBytes = 144 * 128000 / 44100;
    Bytes b;
    for (int n = 0; n < frames; ++n) {
        b.insert(b.end(), {0xFF, 0xFB, static_cast<unsigned char>(0x90 | rateIndex << 2), 0xC0});
        b.resize(b.size() + kFrameBytes - 4, 0);
    }
    return b;
}

inline Bytes cutTo(Bytes b, std::size_t size) {
    b.resize(size);
    return b;
}

// 1000 bytes of which 956 are 16-bit mono samples: 478 frames are all a header may claim.
constexpr long long kThousandByteFrames = (1000 - 44) / 2;

// The rate of the files that decode to hours: 8 kHz keeps the test quick, the bench
// uses 44.1 kHz, where two hours of stereo are what the window was once asked to load.
struct HostileScale {
    int longRate = 8000;
};

// Two sounds of different shapes, one after the other in one file: concatenated MP3s
// (made with the ffmpeg tool, when it is there) or chained Ogg streams.
inline Bytes concatenated(const TempDir& scratch, const std::string& extension, int rateA, int channelsA, int rateB,
                          int channelsB) {
    Bytes whole;
    for (int part = 0; part < 2; ++part) {
        const int rate = part == 0 ? rateA : rateB;
        const int channels = part == 0 ? channelsA : channelsB;
        std::vector<std::vector<float>> chans;
        for (int c = 0; c < channels; ++c)
            chans.push_back(whiteNoise(1.0f, rate, 0.3f, static_cast<std::uint32_t>(10 * part + c + 1)));
        const std::string stem = (scratch.path() / ("part" + std::to_string(part))).string();
        std::string path = stem + extension;
        if (extension == ".mp3") {
            if (!writeAudioFile(stem + ".wav", chans, rate, 16)) return {};
            const std::string cmd = "ffmpeg -loglevel error -y -i '" + stem + ".wav' -c:a libmp3lame -b:a 128k "
                                    "-write_xing 0 -id3v2_version 0 '" + path + "'";
            if (std::system(cmd.c_str()) != 0) return {};
        } else if (!writeAudioFile(path, chans, rate, 0)) {
            return {};
        }
        const Bytes bytes = readBytes(path);
        whole.insert(whole.end(), bytes.begin(), bytes.end());
    }
    return whole;
}

inline std::vector<HostileAudioFile> hostileAudioFiles(const TempDir& scratch, HostileScale scale = {}) {
    std::vector<HostileAudioFile> files;

    // A LIST/adtl chunk claiming 2 GiB where the file ends: the WAV reader's metadata
    // walk used to spin there forever.
    files.push_back({"adtl-list.wav",
                     {0x52, 0x49, 0x46, 0x46, 0xf0, 0xff, 0xff, 0x7f, 0x57, 0x41, 0x56, 0x45, 0x66, 0x6d, 0x74,
                      0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x44, 0xac, 0x00, 0x00, 0x88, 0x58,
                      0x01, 0x00, 0x02, 0x00, 0x10, 0x00, 0x64, 0x61, 0x74, 0x61, 0x04, 0x00, 0x00, 0x00, 0x00,
                      0x10, 0x00, 0x10, 0x4c, 0x49, 0x53, 0x54, 0xf0, 0xff, 0xff, 0x7f, 0x61, 0x64, 0x74, 0x6c},
                     -3, -3, 0, 0});

    // 48 bytes claiming 4 GiB of samples.
    Bytes claims4GiB = pcm16Wav(44100, 1, toneSamples(2, 1));
    claims4GiB[40] = claims4GiB[41] = claims4GiB[42] = 0xF0;
    claims4GiB[43] = 0xFF;
    files.push_back({"claims-4gib.wav", claims4GiB, -3, -3, 0, 0});

    // The same claim in a file big enough to hold a little sound.
    Bytes claims4GiBInKb = pcm16Wav(44100, 1, toneSamples(kThousandByteFrames, 1));
    claims4GiBInKb[40] = claims4GiBInKb[41] = claims4GiBInKb[42] = 0xF0;
    claims4GiBInKb[43] = 0xFF;
    files.push_back({"claims-4gib-in-1kb.wav", claims4GiBInKb, 0, 0, kThousandByteFrames, kThousandByteFrames});

    // RF64 whose sizes claim 2^40 bytes.
    Bytes rf64;
    putId(rf64, "RF64");
    put32(rf64, 0xFFFFFFFF);
    putId(rf64, "WAVE");
    putId(rf64, "ds64");
    put32(rf64, 28);
    put64(rf64, 1ULL << 40);
    put64(rf64, 1ULL << 40);
    put64(rf64, 1ULL << 39);
    put32(rf64, 0);
    putPcm16Format(rf64, 44100, 1);
    putId(rf64, "data");
    put32(rf64, 0xFFFFFFFF);
    padWithTone(rf64, 1000);
    // Its 80-byte header leaves 460 frames: the 18 more that a 44-byte header would leave are not there.
    files.push_back({"claims-2pow40.rf64.wav", rf64, 0, 0, (1000 - 80) / 2, (1000 - 80) / 2});

    // A bare 44-byte header claiming 2 s: no samples at all.
    files.push_back({"header-only.wav", pcm16Wav(44100, 1, {}, 88200), -3, -3, 0, 0, false, 0, 0, "it holds no samples"});

    // AIFF: COMM and SSND claiming far more than 1000 bytes hold.
    Bytes aiff;
    putId(aiff, "FORM");
    put32Be(aiff, 0x7FFFFFF0);
    putId(aiff, "AIFF");
    putId(aiff, "COMM");
    put32Be(aiff, 18);
    aiff.insert(aiff.end(), {0x00, 0x01, 0x7F, 0xFF, 0xFF, 0xF0, 0x00, 0x10,  // mono, 2^31 frames, 16 bits
                             0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0});      // 44100 Hz
    putId(aiff, "SSND");
    put32Be(aiff, 0xFFFFFFF0);
    put32Be(aiff, 0);
    put32Be(aiff, 0);
    aiff.resize(1000, 0x11);
    // Its samples start at byte 54: 473 frames.
    files.push_back({"claims-4gib.aiff", aiff, 0, 0, (1000 - 54) / 2, (1000 - 54) / 2});

    // Files cut short, as an interrupted download leaves them: the whole frames they hold load, up to
    // their last, and none of the silence that the lengths their headers claim would add.
    const Bytes threeSeconds = pcm16Wav(8000, 1, toneSamples(24000, 1));
    const std::size_t sixtyPercent = threeSeconds.size() * 6 / 10;
    const auto sixtyPercentFrames = static_cast<long long>(sixtyPercent - 44) / 2;
    files.push_back({"cut-at-60-percent.wav", cutTo(threeSeconds, sixtyPercent), 0, 0, sixtyPercentFrames,
                     sixtyPercentFrames, true});
    std::vector<float> stereoTone;
    for (float v : sine(300.0f, 3.0f, 8000, 0.5f)) stereoTone.insert(stereoTone.end(), {v, -v});
    const Bytes floatStereo = wavFile(3, 2, 8000, 32, floatSamples(stereoTone));
    const std::size_t midFrame = 44 + 8 * 18000 + 5;  // three quarters and five bytes of the next frame
    files.push_back({"float-stereo-cut-mid-frame.wav", cutTo(floatStereo, midFrame), 0, 0, 18000, 18000, true});
    const Bytes stereoAiff = aiffFile(2, 24000, 16, 8000, int16SamplesBigEndian(toneSamples(24000, 2)));
    const std::size_t half = stereoAiff.size() / 2;
    files.push_back({"cut-in-half.aiff", cutTo(stereoAiff, half), 0, 0, static_cast<long long>(half - 54) / 4,
                     static_cast<long long>(half - 54) / 4, true});

    // Lengths too large for a signed field over a second of real samples: the samples load.
    files.push_back({"claims-2pow31-frames.aiff",
                     aiffFile(1, 0x80000000u, 16, 8000, int16SamplesBigEndian(toneSamples(8000, 1))), 0, 0, 8000, 8000,
                     true});
    for (const int power : {62, 63})
        files.push_back({"claims-2pow" + std::to_string(power) + ".rf64.wav",
                         rf64Wav(8000, 1ULL << power, toneSamples(8000, 1)), 0, 0, 8000, 8000, true});

    // A name in another encoding than UTF-8 (Latin-1 bytes from an old archive) is refused as such, and
    // a file without read permission as that.
    const Bytes oneSecond = pcm16Wav(8000, 1, toneSamples(8000, 1));
    files.push_back({"lat\xe9.wav", oneSecond, -2, -2, 0, 0, false, 0, 0, "its name is not valid UTF-8"});
    files.push_back(
        {"no-permission.wav", oneSecond, -2, -2, 0, 0, false, 0, 0, "there is no permission to read it", true});

    // A real FLAC whose STREAMINFO claims 2^36 - 1 samples.
    const std::string flacPath = (scratch.path() / "tone.flac").string();
    writeAudioFile(flacPath, {sine(300.0f, 0.5f, 8000, 0.3f)}, 8000, 16);
    Bytes flac = readBytes(flacPath);
    Bytes flacClaim = flac;
    flacClaim[21] |= 0x0F;  // total samples: the low 36 bits of bytes 21..25
    for (int i = 22; i <= 25; ++i) flacClaim[static_cast<std::size_t>(i)] = 0xFF;
    files.push_back({"claims-2pow36.flac", flacClaim, 0, 0, 4000, 4000, true});

    // A 100-byte FLAC: STREAMINFO claiming 2 s, padding, and no audio frame.
    Bytes noFrames(flac.begin(), flac.begin() + 42);
    noFrames[4] = 0x00;  // STREAMINFO, not the last metadata block
    noFrames[21] = (noFrames[21] & 0xF0);
    noFrames[22] = 0x00;
    noFrames[23] = 0x01;
    noFrames[24] = 0x58;
    noFrames[25] = 0x88;  // 88200 samples
    noFrames.insert(noFrames.end(), {0x81, 0x00, 0x00, 54});  // the last block: 54 bytes of padding
    noFrames.resize(100, 0);
    files.push_back({"no-frames.flac", noFrames, -3, -3, 0, 0});

    // An Ogg Vorbis file of 2 s cut in half: what decodes is about one second.
    const std::string oggPath = (scratch.path() / "noise.ogg").string();
    writeAudioFile(oggPath, {whiteNoise(2.0f, 44100, 0.3f, 1), whiteNoise(2.0f, 44100, 0.3f, 2)}, 44100, 0);
    const Bytes ogg = readBytes(oggPath);
    const Bytes cut(ogg.begin(), ogg.begin() + static_cast<std::ptrdiff_t>(ogg.size() / 2));
    files.push_back({"cut-in-half.ogg", cut, 0, 0, 22050, 52920, true});

    // A header that says 1 Hz is refused for its rate, not for the length that rate makes of its samples.
    const std::string slowPath = (scratch.path() / "one-hertz.ogg").string();
    writeAudioFile(slowPath, {whiteNoise(1.0f, 8000, 0.3f, 3)}, 8000, 0);
    Bytes oneHertz = readBytes(slowPath);
    setOggVorbisRate(oneHertz, 1);
    files.push_back({"one-hertz.ogg", oneHertz, -4, 0, 8000, 8192, false, 0, 0,
                     "its sample rate is 1 Hz; 8000 to 192000 Hz can be read"});

    // Rate fields the decoder makes nothing of, and says nothing about: a FLAC whose STREAMINFO says 0 Hz
    // and Ogg Vorbis files whose identification header says 0 Hz or 2^31 Hz are refused for the rate their
    // headers give; MP3 frames whose rate field holds its reserved value give no rate, and say so. The same
    // frames at 44100 Hz load.
    Bytes zeroHertzFlac = flac;
    zeroHertzFlac[18] = zeroHertzFlac[19] = 0;  // the 20-bit rate: bytes 18 and 19 of the file, and the
    zeroHertzFlac[20] &= 0x0F;                  // high half of byte 20
    files.push_back({"zero-hertz.flac", zeroHertzFlac, -4, -2, 0, 0, false, 0, 0,
                     "its sample rate is 0 Hz; 8000 to 192000 Hz can be read"});
    for (const unsigned rate : {0u, 1u << 31}) {
        Bytes vorbis = readBytes(slowPath);
        setOggVorbisRate(vorbis, rate);
        files.push_back({std::to_string(rate) + "-hertz.ogg", vorbis, -4, -2, 0, 0, false, 0, 0,
                         "its sample rate is " + std::to_string(rate) + " Hz; 8000 to 192000 Hz can be read"});
    }
    files.push_back({"reserved-rate.mp3", mp3SilentFrames(40, 3), -2, -2, 0, 0, false, 0, 0,
                     "its MP3 frame header gives no sample rate (its rate field holds the reserved value)"});
    files.push_back({"silent-frames.mp3", mp3SilentFrames(40), 0, 0, 38 * 1152, 40 * 1152});

    // Rate fields that JUCE's readers make no reader for (a WAV at 0 Hz; an AIFF whose 80-bit rate is below
    // 2 Hz, past 2^30 Hz or not a number) are refused for their rates too, each saying what the file gives.
    // Converting takes any rate a reader and a writer are made for: none of these, nor 2^32 - 1 Hz.
    const Bytes zeroHertzWav = pcm16Wav(0, 1, toneSamples(8000, 1));
    files.push_back({"zero-hertz.wav", zeroHertzWav, -4, -2, 0, 0, false, 0, 0,
                     "its sample rate is 0 Hz; 8000 to 192000 Hz can be read"});
    Bytes widestRateWav = oneSecond;
    for (int k = 0; k < 4; ++k) widestRateWav[24 + static_cast<std::size_t>(k)] = 0xFF;
    files.push_back({"4294967295-hertz.wav", widestRateWav, -4, -2, 0, 0, false, 0, 0,
                     "its sample rate is 4294967295 Hz; 8000 to 192000 Hz can be read"});
    struct AiffRate {
        const char* name;
        unsigned signAndExponent;
        unsigned long long mantissa;
        const char* given;
    };
    const AiffRate aiffRates[] = {
        {"one-hertz.aiff", 16383, 1ULL << 63, "1 Hz"},
        {"zero-hertz.aiff", 0, 0, "0 Hz"},
        {"2pow32-hertz.aiff", 16383 + 32, 1ULL << 63, "4294967296 Hz"},
        {"nan-hertz.aiff", 0x7FFF, 3ULL << 62, "not a number"},
        {"infinite-hertz.aiff", 0x7FFF, 1ULL << 63, "infinite"},
        {"minus-infinite-hertz.aiff", 0xFFFF, 1ULL << 63, "minus infinity"},
        {"denormal-hertz.aiff", 0, 1, "3.6452e-4951 Hz"},
        {"minus-44100-hertz.aiff", 0x8000 | (16383 + 15), 44100ULL << 48, "-44100 Hz"},
        {"7999-hertz.aiff", 16383 + 12, 7999ULL << 51, "7999 Hz"},
        // Not "8000 Hz", as six figures would round it.
        {"7999.999-hertz.aiff", 16383 + 12, static_cast<unsigned long long>(std::ldexp(7999.999L, 51)), "7999.999 Hz"},
    };
    for (const AiffRate& r : aiffRates) {
        // JUCE's AIFF reader reads rates from 2 Hz to under 2^30 Hz: converting the files just below
        // 8000 Hz works.
        const bool convertible = std::string(r.name).starts_with("7999");
        files.push_back({r.name, aiffWithRateField(r.signAndExponent, r.mantissa), -4, convertible ? 0 : -2,
                         convertible ? 8000 : 0, convertible ? 8000 : 0, false, 0, 0,
                         std::string("its sample rate is ") + r.given + "; 8000 to 192000 Hz can be read"});
    }

    // The same 2 s whose last page claims 2^36 samples.
    Bytes oggClaim = ogg;
    claimOggLength(oggClaim, (1ULL << 36) - 1);
    files.push_back({"claims-2pow36.ogg", oggClaim, 0, 0, 88200, 88200 + 2048, true});

    // Frames wider than the WAV and AIFF readers' buffer, on which their read loops made
    // no progress: 2,881 channels of 16 bits, 1,441 of 32 bits, two of 25,616 bits.
    files.push_back({"2881-channels.wav", wavFile(1, 2881, 44100, 16, Bytes(2 * 5762, 0)), -2, -2, 0, 0});
    files.push_back({"1441-channels-32bit.wav", wavFile(1, 1441, 44100, 32, Bytes(5764, 0)), -2, -2, 0, 0});
    files.push_back({"25616-bit.aiff", aiffFile(2, 1, 25616, 44100, Bytes(6404, 0)), -2, -2, 0, 0});
    // More channels than any file is read with, though each frame fits: 65 is refused
    // and 300 (which the WAV writer could not write back) too; 64 is read.
    files.push_back({"65-channels.wav", wavFile(1, 65, 8000, 16, int16Samples(toneSamples(8000, 65))), -2, -2, 0, 0});
    files.push_back({"300-channels.wav", wavFile(1, 300, 8000, 16, int16Samples(toneSamples(400, 300))), -2, -2, 0, 0});
    files.push_back({"64-channels.wav", wavFile(1, 64, 8000, 16, int16Samples(toneSamples(8000, 64))), 0, 0, 8000, 8000,
                     true});

    // Sample formats the readers accept in a header but read as zeros or garbage.
    files.push_back({"12-bit.wav", wavFile(1, 1, 8000, 12, int16Samples(toneSamples(8000, 1))), -2, -2, 0, 0});
    files.push_back({"float-16bit.wav", wavFile(3, 1, 8000, 16, int16Samples(toneSamples(8000, 1))), -2, -2, 0, 0});
    files.push_back({"99-bit.aiff", aiffFile(1, 8000, 99, 8000, int16Samples(toneSamples(8000, 1))), -2, -2, 0, 0});
    // SSND whose samples would start 2 GiB into a 16 KB file: no samples at all.
    files.push_back(
        {"huge-offset.aiff", aiffFile(1, 8000, 16, 8000, int16Samples(toneSamples(8000, 1)), 0x7FFFFFF0u), -3, -3, 0, 0});
    // A real silent file is still a file: it loads and converts.
    files.push_back({"silent.wav", wavFile(1, 1, 8000, 16, Bytes(16000, 0)), 0, 0, 8000, 8000});

    // Float samples that are not numbers: one +inf in a tone is damage, not the tone's peak;
    // a file of nothing but NaN holds no sound.
    std::vector<float> tone = sine(300.0f, 1.0f, 8000, 0.5f);
    tone[4000] = INFINITY;
    files.push_back({"one-inf.wav", wavFile(3, 1, 8000, 32, floatSamples(tone)), 0, 0, 8000, 8000, true});
    files.push_back({"all-nan.wav", wavFile(3, 2, 8000, 32, floatSamples(std::vector<float>(16000, NAN))), -3, 0, 8000,
                     8000, false, 0, 0, "every sample in it is infinite or not a number"});

    // Streams whose channel count (and rate) changes partway: each part is read in its own
    // shape, a mono part filling every channel.
    if (const Bytes ogg = concatenated(scratch, ".ogg", 44100, 6, 44100, 1); !ogg.empty())
        files.push_back({"six-then-mono.ogg", ogg, 0, 0, 88200 - 2048, 88200 + 2048, true});
    if (const Bytes ogg = concatenated(scratch, ".ogg", 44100, 2, 22050, 1); !ogg.empty())
        files.push_back({"stereo-then-mono-at-half-rate.ogg", ogg, 0, 0, 88200 - 4096, 88200 + 4096, true});
    if (const Bytes mp3 = concatenated(scratch, ".mp3", 44100, 2, 44100, 1); !mp3.empty())
        files.push_back({"stereo-then-mono.mp3", mp3, 0, 0, 88200 - 4096, 88200 + 6000, true});

    // Kilobytes of FLAC that decode to hours of silence: refused as too long once that is
    // known, in bounded time and memory; converting streams them.
    const int rate = scale.longRate;
    const int twoHours = static_cast<int>(7200LL * rate / kSilentFlacBlock) + 1;
    const long long twoHoursFrames = static_cast<long long>(twoHours) * kSilentFlacBlock;
    files.push_back({"two-hours.flac", silentFlac(rate, 2, twoHours, static_cast<unsigned long long>(twoHoursFrames)),
                     -5, 0, twoHoursFrames, twoHoursFrames, false, 1, 120});
    // Eight channels and no length in the header: the refusal can only say 30 minutes.
    const int overHalfAnHour = static_cast<int>(1860LL * rate / kSilentFlacBlock);
    const long long overHalfAnHourFrames = static_cast<long long>(overHalfAnHour) * kSilentFlacBlock;
    files.push_back({"eight-channels-31-min.flac", silentFlac(rate, 8, overHalfAnHour, 0), -5, 0, overHalfAnHourFrames,
                     overHalfAnHourFrames, false, 1, 30});

    return files;
}

// Runs call on its own thread and gives its result; a call that has not ended after
// a minute means the reader hangs, and the test program stops right there.
inline int endsWithin(const std::string& what, const std::function<int()>& call) {
    auto done = std::make_shared<std::promise<int>>();
    std::future<int> result = done->get_future();
    std::thread([done, call] { done->set_value(call()); }).detach();
    if (result.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not end within a minute\n", what.c_str());
        std::abort();
    }
    return result.get();
}

}  // namespace nimbral::test
