// Chain codes: the exact format, exact round trips, and clean refusal of anything a user might paste.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <random>

#include "model/Base62.h"
#include "model/BitStream.h"
#include "model/ChainCode.h"
#include "model/ChainCodeTables.h"
#include "model/ChainModel.h"
#include "model/ModuleCatalog.h"

using namespace nimbral;

namespace {

// Builds byte strings from integers, so that payloads can be written out by value. A chain code is
// a bit-packed payload, one CRC byte and a base-62 rendering of both, and the tests take these
// layers in turn: checksum, name tables, bit reader and writer, base 62, then the whole format.
// Encoding and decoding are checked against worked bytes, by random round trips, and with payloads
// built by hand in BitWriter and sealed by withCrc, which get past the checksum and reach the
// field checks. The fuzz test at the end holds whatever decodes to the rules in expectSaneDecode.
std::string bytesOf(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes.push_back(static_cast<char>(v));
    return bytes;
}

std::string withCrc(std::string payload) {
    // The checksum covers the payload alone and goes last. A payload that is altered must be
    // sealed again, or it is refused before its fields matter.
    payload.push_back(static_cast<char>(chainCodeCrc8(payload)));
    return payload;
}

std::uint32_t bitsOf(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

float randomFiniteFloat(std::mt19937& rng) {
    for (;;) {
        // Draws raw bit patterns, so tiny, huge and negative values turn up as well. Patterns that
        // spell infinity or NaN are drawn again, because the encoder treats those as unset and the
        // round trip would lose them.
        const float v = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        if (std::isfinite(v)) return v;
    }
}

// A random chain the encoder accepts: catalogued modules, table keys, some "@1" values.
Chain randomChain(std::mt19937& rng, std::size_t size) {
    const auto& modules = chainCodeModuleTable();
    const auto& names = chainCodeParamNameTable();
    Chain chain;
    for (std::size_t i = 0; i < size; ++i) {
        ChainEntry e;
        e.moduleId = modules[rng() % modules.size()];
        e.bypassed = rng() % 2 == 0;
        // At most 13 keys, far below the 63 an entry can announce. A key drawn twice overwrites
        // its value, so the map may end up smaller than paramCount.
        const int paramCount = static_cast<int>(rng() % 14);
        for (int p = 0; p < paramCount; ++p) {
            const std::string& key = names[rng() % names.size()];
            e.params[key] = randomFiniteFloat(rng);
            // A right-channel value is added just where its left one exists, since the encoder
            // drops a lone "@1" key.
            if (rng() % 3 == 0) e.params[key + "@1"] = randomFiniteFloat(rng);
        }
        chain.push_back(std::move(e));
    }
    return chain;
}

void expectSameCodedContent(const Chain& original, const Chain& decoded) {
    ASSERT_EQ(decoded.size(), original.size());
    for (std::size_t i = 0; i < original.size(); ++i) {
        // Instance ids are not in the code; the decoder numbers entries from 1 in chain order.
        EXPECT_EQ(decoded[i].instanceId, static_cast<int>(i) + 1);
        EXPECT_EQ(decoded[i].moduleId, original[i].moduleId);
        EXPECT_EQ(decoded[i].bypassed, original[i].bypassed);
        EXPECT_FALSE(decoded[i].expanded);
        // Equal sizes, with each original key found below, mean that the decoded map holds no
        // extra keys.
        EXPECT_EQ(decoded[i].params.size(), original[i].params.size());
        for (const auto& [key, value] : original[i].params) {
            ASSERT_TRUE(decoded[i].params.contains(key)) << key;
            // Compares bits rather than values, so that -0.0 coming back as 0.0 counts as a loss.
            EXPECT_EQ(bitsOf(decoded[i].params.at(key)), bitsOf(value)) << key;
        }
        // Spread is not stored either: it is estimated again from the decoded parameters, and is 0
        // for modules that do not support it.
        EXPECT_EQ(decoded[i].stereoSpread,
                  supportsStereoSpread(decoded[i].moduleId) ? estimateStereoSpread(decoded[i]) : 0.0f);
    }
}

// The bits of a hand-made code up to the records of its one entry, a reverb with paramCount records.
BitWriter oneReverbEntry(std::uint32_t seed, std::uint32_t paramCount) {
    // The fields in order are the version (10, 4 bits), the high and low halves of the seed (32
    // each), the entry count (4), then the module index (6), the bypass flag (1) and the parameter
    // count (6). The caller must add exactly paramCount records, each an 8-bit name index, a
    // 32-bit float and a flag bit, with a second float if the flag is 1.
    BitWriter writer;
    writer.writeBits(10, 4);
    writer.writeBits(0, 32);
    writer.writeBits(seed, 32);
    writer.writeBits(1, 4);
    writer.writeBits(5, 6);  // reverb
    writer.writeBits(0, 1);
    writer.writeBits(paramCount, 6);
    return writer;
}

// What any decoded chain must satisfy, however odd the input.
void expectSaneDecode(const std::string& text) {
    const DecodedChainCode decoded = decodeChainCode(text);
    if (!decoded.ok) {
        // A refused code must not leave a half-read chain behind.
        EXPECT_TRUE(decoded.chain.empty()) << text;
        return;
    }
    EXPECT_GE(decoded.chain.size(), 1u) << text;
    // 15 is the most a 4-bit count can hold.
    EXPECT_LE(decoded.chain.size(), 15u) << text;
    for (const auto& e : decoded.chain) {
        EXPECT_NE(findModuleDescriptor(e.moduleId), nullptr) << text;
        for (const auto& [key, value] : e.params) {
            EXPECT_TRUE(std::isfinite(value)) << text;
            // A right-channel value never arrives without its left one: encoding would drop it.
            if (key.ends_with("@1")) {
                EXPECT_TRUE(e.params.contains(key.substr(0, key.size() - 2))) << text << " " << key;
            }
        }
        EXPECT_TRUE(std::isfinite(e.stereoSpread)) << text;
    }
}

}  // namespace

TEST(ChainCodeCrc, StandardCheckValues) {
    EXPECT_EQ(chainCodeCrc8("123456789"), 0xA2);
    EXPECT_EQ(chainCodeCrc8(""), 0);
    const int firstEntries[] = {0x00, 0x31, 0x62, 0x53, 0xC4, 0xF5, 0xA6, 0x97};
    // The CRC of a single byte is that byte's table entry, as the register starts at 0. Byte 1
    // gives the polynomial, 0x31, and byte 3 gives 0x31 ^ 0x62 = 0x53.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(chainCodeCrc8(bytesOf({i})), firstEntries[i]) << i;
}

TEST(ChainCodeTables, FixedFormatTables) {
    const auto& modules = chainCodeModuleTable();
    // Codes store positions in these tables, so moving a name would change what existing codes
    // mean. 37 modules fit the 6-bit index and 149 names the 8-bit one.
    ASSERT_EQ(modules.size(), 37u);
    for (std::size_t i = 0; i < modules.size(); ++i) EXPECT_EQ(modules[i], moduleCatalog()[i].id);

    const auto& names = chainCodeParamNameTable();
    ASSERT_EQ(names.size(), 149u);
    EXPECT_EQ(names[38], "decay");
    EXPECT_EQ(names[44], "feedback");
    EXPECT_EQ(names[144], "partial");
    EXPECT_EQ(names[148], "segment_duration");
    // The first 145 names are the catalogue's keys in order of first appearance.
    std::vector<std::string> firstSeen;
    for (const auto& d : moduleCatalog())
        for (const auto& p : d.params)
            if (std::find(firstSeen.begin(), firstSeen.end(), p.key) == firstSeen.end()) firstSeen.push_back(p.key);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 145), firstSeen);
    // The map must invert the list; a name listed twice would fail here, since the map can hold
    // one index for it.
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(chainCodeParamIndexMap().at(names[i]), static_cast<int>(i));
}

TEST(ChainCodeBits, WriterAndReaderAgreeAndReportOverrun) {
    BitWriter writer;
    writer.writeBits(10, 4);
    writer.writeBits(0xDEADBEEFu, 32);
    writer.writeBits(1, 1);
    writer.writeFloat(0.5f);
    // 4 + 32 + 1 + 32 = 69 bits round up to 9 bytes, which leaves 3 padding bits.
    EXPECT_EQ(writer.bytes().size(), 9u);  // 69 bits
    BitReader reader(writer.bytes());
    EXPECT_EQ(reader.read(4), 10u);
    EXPECT_EQ(reader.read(32), 0xDEADBEEFu);
    EXPECT_EQ(reader.read(1), 1u);
    EXPECT_EQ(reader.read(32), bitsOf(0.5f));
    EXPECT_FALSE(reader.overrun());
    EXPECT_EQ(reader.read(3), 0u);  // the padding bits
    EXPECT_FALSE(reader.overrun());
    // Reading past the last byte yields 0 and sets the overrun flag, which stays set. Padding does
    // not count as overrun, so a reader has to test the flag and not the value.
    EXPECT_EQ(reader.read(1), 0u);
    EXPECT_TRUE(reader.overrun());
    EXPECT_EQ(reader.read(1), 0u);
    EXPECT_TRUE(reader.overrun());
}

TEST(ChainCodeBase62, ExactInverseIncludingLeadingZeros) {
    EXPECT_EQ(encodeBase62(""), "");
    EXPECT_EQ(decodeBase62(""), "");
    // Each leading zero byte becomes a '0' digit of its own; as a plain number it would vanish.
    // The rest converts as one large number, so 62 is "10" and "0010" decodes to two zero bytes
    // and 62.
    EXPECT_EQ(encodeBase62(bytesOf({0, 0})), "00");
    EXPECT_EQ(encodeBase62(bytesOf({61})), "z");
    EXPECT_EQ(encodeBase62(bytesOf({62})), "10");
    EXPECT_EQ(decodeBase62("0010"), bytesOf({0, 0, 62}));
    for (const char* bad : {" ", "1 2", "-1", "A+", "\xc3\xa9"}) EXPECT_EQ(decodeBase62(bad), "") << bad;
    // The octal escape takes three digits, so this is '1', a NUL and '2'. The explicit length
    // keeps the text from ending at the NUL.
    EXPECT_EQ(decodeBase62(std::string("1\0002", 3)), "");

    std::mt19937 rng(99);
    for (int i = 0; i < 300; ++i) {
        std::string bytes(rng() % 120, '\0');
        // About a quarter of the bytes are forced to zero, so that leading zeros come up often.
        for (char& b : bytes) b = static_cast<char>(rng() % 4 == 0 ? 0 : rng());
        EXPECT_EQ(decodeBase62(encodeBase62(bytes)), bytes);
    }
}

TEST(ChainCodeFormat, WorkedExamples) {
    ChainEntry reverb;
    reverb.moduleId = "reverb";
    reverb.params = {{"decay", 0.5f}};
    // Byte 8, 0x11, holds the last 4 bits of seed 1 and the entry count 1. Then come module 5
    // (000101), bypass 0 and count 1 (000001), name 38 (00100110) and 0.5 as 0x3F000000. With the
    // closing flag bit that makes 126 bits, hence 16 bytes.
    const std::string payload1 = bytesOf({0xA0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x14, 0x09, 0x31, 0xF8, 0, 0, 0});
    EXPECT_EQ(chainCodeCrc8(payload1), 0x8B);
    EXPECT_EQ(encodeBase62(withCrc(payload1)), "K6cPiED08ZnJAd3qQZ4wooN");
    EXPECT_EQ(encodeChainCode({reverb}, 1), "K6cPiED08ZnJAd3qQZ4wooN");

    ChainEntry delay;
    delay.moduleId = "delay";
    delay.bypassed = true;
    // One record is written from these four keys: "feedback" with its right value. "wet@1" has no
    // left value and "not_a_key" is not in the table, so both are left out and the count is 1.
    delay.params = {{"feedback", 0.25f}, {"feedback@1", 0.5f}, {"wet@1", 0.3f}, {"not_a_key", 9.0f}};
    const std::string payload2 =
        bytesOf({0xA0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x1E, 0x09, 0x61, 0xF4, 0, 0, 0x04, 0xFC, 0, 0, 0});
    EXPECT_EQ(chainCodeCrc8(payload2), 0xA6);
    EXPECT_EQ(encodeChainCode({delay}, 0), encodeBase62(withCrc(payload2)));

    const DecodedChainCode decoded = decodeChainCode("K6cPiED08ZnJAd3qQZ4wooN");
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.seed, 1u);
    ASSERT_EQ(decoded.chain.size(), 1u);
    EXPECT_EQ(decoded.chain[0].moduleId, "reverb");
    EXPECT_EQ(decoded.chain[0].instanceId, 1);
    EXPECT_EQ(decoded.chain[0].params, (std::unordered_map<std::string, float>{{"decay", 0.5f}}));
    EXPECT_EQ(decoded.chain[0].stereoSpread, 0.0f);

    // One module without parameters is 85 bits: 11 payload bytes.
    ChainEntry bare;
    // 4 + 64 + 4 bits of header and 13 for the entry make the 85; the CRC is the twelfth byte.
    bare.moduleId = "fade";
    EXPECT_EQ(decodeBase62(encodeChainCode({bare}, 0)).size(), 12u);
}

TEST(ChainCodeFormat, EveryChainOfOneToFifteenEntriesRoundTrips) {
    std::mt19937 rng(2024);
    for (std::size_t size = 1; size <= 15; ++size) {
        for (int trial = 0; trial < 6; ++trial) {
            const Chain chain = randomChain(rng, size);
            const std::uint64_t seed = (static_cast<std::uint64_t>(rng()) << 32) | rng();
            const std::string code = encodeChainCode(chain, seed);
            ASSERT_FALSE(code.empty());
            // The version 10 fills the top 4 bits, so the first byte is at least 0xA0 and no valid
            // code starts with the zero digit.
            EXPECT_NE(code[0], '0');
            const DecodedChainCode decoded = decodeChainCode(code);
            ASSERT_TRUE(decoded.ok) << code;
            EXPECT_EQ(decoded.seed, seed);
            expectSameCodedContent(chain, decoded.chain);
        }
    }
}

TEST(ChainCodeFormat, WhatTheEncoderRefusesOrLeavesOut) {
    ChainEntry fade;
    fade.moduleId = "fade";
    EXPECT_EQ(encodeChainCode({}, 1), "");
    // The entry count has 4 bits, so 15 entries pass and 16 are refused.
    EXPECT_FALSE(encodeChainCode(Chain(15, fade), 1).empty());
    EXPECT_EQ(encodeChainCode(Chain(16, fade), 1), "");

    ChainEntry unknown;
    unknown.moduleId = "stretch";
    EXPECT_EQ(encodeChainCode({fade, unknown}, 1), "");

    // More keys than the 6-bit count can announce: refused rather than silently cut.
    ChainEntry crowded;
    crowded.moduleId = "reverb";
    for (int i = 0; i < 64; ++i) crowded.params[chainCodeParamNameTable()[static_cast<std::size_t>(i)]] = 1.0f;
    EXPECT_EQ(encodeChainCode({crowded}, 1), "");
    // With one key gone, 63 remain, the most that 6 bits can announce.
    crowded.params.erase(chainCodeParamNameTable()[0]);
    EXPECT_FALSE(encodeChainCode({crowded}, 1).empty());

    // Map insertion order plays no part; instance ids, expanded and spread are not written.
    ChainEntry a, b;
    a.moduleId = b.moduleId = "reverb";
    const char* keys[] = {"wet", "damping", "room_size", "wet@1", "odd"};
    // Both maps get the same value for each key, but in opposite order. Equal codes show that the
    // encoder imposes its own order instead of following the map's.
    for (int i = 0; i < 5; ++i) a.params[keys[i]] = static_cast<float>(i) * 0.1f;
    for (int i = 4; i >= 0; --i) b.params[keys[i]] = static_cast<float>(i) * 0.1f;
    b.instanceId = 9;
    b.expanded = true;
    b.stereoSpread = 0.8f;
    EXPECT_EQ(encodeChainCode({a}, 5), encodeChainCode({b}, 5));

    // Non-finite values count as unset.
    ChainEntry odd;
    odd.moduleId = "reverb";
    odd.params = {{"wet", std::nanf("")}, {"damping", 0.5f}, {"damping@1", INFINITY}};
    const DecodedChainCode decoded = decodeChainCode(encodeChainCode({odd}, 3));
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.chain[0].params, (std::unordered_map<std::string, float>{{"damping", 0.5f}}));
}

TEST(ChainCodeFormat, LongestCodeFitsTheLengthLimit) {
    ChainEntry full;
    full.moduleId = "reverb";
    // The largest chain there can be: a full record takes 8 + 32 + 1 + 32 = 73 bits, so an entry
    // takes 13 + 63 * 73 = 4612. Fifteen entries and the 72-bit header come to 69252 bits, which
    // is 8657 bytes, and the CRC makes 8658.
    for (std::size_t i = 0; i < 63; ++i) {
        const std::string& key = chainCodeParamNameTable()[i];
        full.params[key] = -3.4e38f;
        full.params[key + "@1"] = -3.4e38f;
    }
    const std::string code = encodeChainCode(Chain(15, full), ~0ull);
    EXPECT_EQ(decodeBase62(code).size(), 8658u);
    EXPECT_LE(code.size(), kMaxChainCodeLength);
    // Bytes of 0xFF form the largest number of that size, so no payload of 8658 bytes can need
    // more digits than this.
    EXPECT_LE(encodeBase62(std::string(8658, '\xff')).size(), kMaxChainCodeLength);
    EXPECT_TRUE(decodeChainCode(code).ok);
    EXPECT_FALSE(decodeChainCode(std::string(kMaxChainCodeLength + 1, 'z')).ok);
}

TEST(ChainCodeDecoding, RejectsMalformedCodes) {
    const std::string valid = "K6cPiED08ZnJAd3qQZ4wooN";
    // Seals the payload with a correct CRC, so that the refusal has to come from the faulty field
    // and not from the checksum.
    const auto code = [](const std::string& payload) { return encodeBase62(withCrc(payload)); };
    BitWriter wrongVersion;
    wrongVersion.writeBits(9, 4);
    wrongVersion.writeBits(0, 32);
    wrongVersion.writeBits(0, 32);
    wrongVersion.writeBits(1, 4);
    wrongVersion.writeBits(5, 6);
    wrongVersion.writeBits(0, 7);
    BitWriter zeroCount;
    zeroCount.writeBits(10, 4);
    zeroCount.writeBits(0, 32);
    zeroCount.writeBits(0, 32);
    zeroCount.writeBits(0, 4);
    zeroCount.writeBits(0, 16);
    BitWriter badModule;
    badModule.writeBits(10, 4);
    badModule.writeBits(0, 32);
    badModule.writeBits(0, 32);
    badModule.writeBits(1, 4);
    // One past the last module, as indices run from 0 to 36. The name index 149 in the next
    // payload is likewise one past its table.
    badModule.writeBits(37, 6);
    badModule.writeBits(0, 7);
    BitWriter badName;
    badName.writeBits(10, 4);
    badName.writeBits(0, 32);
    badName.writeBits(0, 32);
    badName.writeBits(1, 4);
    badName.writeBits(5, 6);
    badName.writeBits(0, 1);
    badName.writeBits(1, 6);
    badName.writeBits(149, 8);
    badName.writeBits(0, 32);
    badName.writeBits(0, 1);
    BitWriter truncated;  // announces two parameters, holds one
    truncated.writeBits(10, 4);
    truncated.writeBits(0, 32);
    truncated.writeBits(0, 32);
    truncated.writeBits(1, 4);
    truncated.writeBits(5, 6);
    truncated.writeBits(0, 1);
    truncated.writeBits(2, 6);
    truncated.writeBits(38, 8);
    truncated.writeFloat(0.5f);
    truncated.writeBits(0, 1);

    // The code with "0" put in front decodes to the same bytes behind a zero byte. That leaves a
    // CRC starting from 0 unchanged, so the checksum cannot catch it, but the version field then
    // reads 0. The shortened and padded variants fail on their digits or checksum.
    const std::string rejected[] = {
        "",
        " ",
        "-",
        "1",
        "0" + valid,
        valid + " ",
        " " + valid,
        valid.substr(0, valid.size() - 1),
        "123456789",
        code(wrongVersion.bytes()),
        code(zeroCount.bytes()),
        code(badModule.bytes()),
        code(badName.bytes()),
        code(truncated.bytes()),
        std::string(kMaxChainCodeLength + 1, '1'),
    };
    for (const auto& text : rejected) {
        const DecodedChainCode decoded = decodeChainCode(text);
        EXPECT_FALSE(decoded.ok) << text;
        EXPECT_TRUE(decoded.chain.empty()) << text;
    }
}

TEST(ChainCodeDecoding, ToleratesTrailingBytesAndDropsNonFiniteValues) {
    std::string payload = bytesOf({0xA0, 0, 0, 0, 0, 0, 0, 0, 0x11, 0x14, 0x09, 0x31, 0xF8, 0, 0, 0});
    // The two extra bytes lie under the CRC. The decoder stops after the announced entries and
    // ignores what follows them.
    payload += bytesOf({0xFF, 0x12});
    const DecodedChainCode extra = decodeChainCode(encodeBase62(withCrc(payload)));
    ASSERT_TRUE(extra.ok);
    EXPECT_EQ(extra.chain[0].params.at("decay"), 0.5f);

    // A hand-made code carrying NaN and infinity: those parameters arrive unset.
    BitWriter writer = oneReverbEntry(7, 3);
    // NaN on the left with a finite 0.4 on the right: neither may arrive. "damping" below is the
    // reverse case and keeps its left 0.5.
    writer.writeBits(33, 8);  // wet
    writer.writeFloat(std::nanf(""));
    writer.writeBits(1, 1);
    writer.writeFloat(0.4f);
    writer.writeBits(32, 8);  // damping
    writer.writeFloat(0.5f);
    writer.writeBits(1, 1);
    writer.writeFloat(-INFINITY);
    writer.writeBits(38, 8);  // decay: finite, then repeated as infinity
    writer.writeFloat(0.5f);
    writer.writeBits(0, 1);
    const DecodedChainCode decoded = decodeChainCode(encodeBase62(withCrc(writer.bytes())));
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.seed, 7u);
    // The right value of the unset "wet" goes with it, as the encoder would leave it out.
    EXPECT_EQ(decoded.chain[0].params, (std::unordered_map<std::string, float>{{"damping", 0.5f}, {"decay", 0.5f}}));
    EXPECT_TRUE(std::isfinite(decoded.chain[0].stereoSpread));
}

TEST(ChainCodeDecoding, DecodeThenEncodeKeepsTheChain) {
    // Found by fuzzing: an entry holding a right value whose left one is unset.
    const std::vector<std::string> codes = {"1zQ3g19YPPBvrD8Q4fnp8vHaQcMs8gZlw5rWI"};
    // A key set with both values and then repeated with an unset left value loses both.
    BitWriter writer = oneReverbEntry(9, 2);
    writer.writeBits(33, 8);  // wet, both channels
    writer.writeFloat(0.3f);
    writer.writeBits(1, 1);
    writer.writeFloat(0.6f);
    writer.writeBits(33, 8);  // wet again, unset on the left
    writer.writeFloat(std::nanf(""));
    writer.writeBits(0, 1);
    for (const std::string& code : {codes[0], encodeBase62(withCrc(writer.bytes()))}) {
        const DecodedChainCode first = decodeChainCode(code);
        ASSERT_TRUE(first.ok) << code;
        // The input may hold values that decoding drops, so the comparison starts from the first
        // decoded chain. From there on encoding and decoding must change nothing, which the last
        // check confirms on the text itself.
        const std::string again = encodeChainCode(first.chain, first.seed);
        const DecodedChainCode second = decodeChainCode(again);
        ASSERT_TRUE(second.ok) << code;
        ASSERT_EQ(second.chain.size(), first.chain.size());
        for (std::size_t i = 0; i < first.chain.size(); ++i)
            EXPECT_EQ(second.chain[i].params, first.chain[i].params) << code;
        EXPECT_EQ(encodeChainCode(second.chain, second.seed), again);
    }
}

TEST(ChainCodeDecoding, FuzzedInputNeverCrashesOrYieldsBadChains) {
    std::mt19937 rng(31337);
    const std::string digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::vector<std::string> seeds;
    // A short, a medium and a full-length chain, so that changes also fall deep inside a long
    // code.
    for (std::size_t size : {1u, 3u, 15u}) seeds.push_back(encodeChainCode(randomChain(rng, size), rng()));
    seeds.push_back("K6cPiED08ZnJAd3qQZ4wooN");

    const auto start = std::chrono::steady_clock::now();
    // Limits the running time: on a slow machine the loops stop early and try fewer inputs instead
    // of holding up the run.
    const auto inTime = [&] { return std::chrono::steady_clock::now() - start < std::chrono::seconds(5); };
    int decodes = 0;

    // Every single-character change of valid codes.
    for (const auto& code : seeds) {
        for (std::size_t pos = 0; pos < code.size() && inTime() && decodes < 200000; ++pos) {
            // The 62 digits and 4 foreign characters, with the deletion below, make 67 decodes per
            // position. The limits are tested between positions, so the count may run slightly
            // past 200000.
            for (char c : digits + " -\n\x80") {
                std::string mutated = code;
                mutated[pos] = c;
                expectSaneDecode(mutated);
                ++decodes;
            }
            std::string shorter = code;
            shorter.erase(pos, 1);
            expectSaneDecode(shorter);
            ++decodes;
        }
    }
    // Random digit texts, random bytes, and random payloads behind a correct CRC (which
    // reach the field reader instead of stopping at the checksum).
    for (int i = 0; i < 20000 && inTime(); ++i) {
        std::string text(1 + rng() % 60, ' ');
        for (char& c : text) c = digits[rng() % digits.size()];
        expectSaneDecode(text);
        std::string bytes(rng() % 40, '\0');
        for (char& b : bytes) b = static_cast<char>(rng());
        expectSaneDecode(bytes);
        std::string payload(2 + rng() % 40, '\0');
        for (char& b : payload) b = static_cast<char>(rng());
        // Sets the top 4 bits to version 10 and leaves the low 4, the start of the seed, random.
        // Otherwise about 15 in 16 payloads would stop at the version check.
        payload[0] = static_cast<char>(0xA0 | (rng() % 16));
        expectSaneDecode(encodeBase62(withCrc(payload)));
    }
    // Very long text is refused quickly, also when just within the limit.
    expectSaneDecode(std::string(1000000, 'z'));
    expectSaneDecode(std::string(kMaxChainCodeLength, 'z'));
}
