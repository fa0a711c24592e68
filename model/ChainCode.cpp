// Chain-code encoding and decoding: bit stream, CRC byte, base-62 text.
#include "ChainCode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <utility>
#include <vector>

#include "Base62.h"
#include "BitStream.h"
#include "ChainCodeTables.h"
#include "ChainModel.h"

namespace nimbral {
namespace {

// Turns a chain and its seed into a short text and back. The encoder writes a header of version,
// seed and entry count, then one record per entry, appends a CRC byte and hands the bytes to
// base-62. The decoder undoes these steps in reverse, checking the CRC before it interprets any
// field. Modules and parameters travel as indexes into shared tables, so reordering those tables
// changes what existing texts mean. The widths here are part of the format and serve both
// directions.
constexpr int kVersionBits = 4;
constexpr int kCountBits = 4;
constexpr int kModuleIndexBits = 6;
constexpr int kParamCountBits = 6;
constexpr int kNameIndexBits = 8;

// Entry i is the CRC state after shifting i through eight steps, high bit first, with polynomial
// 0x31; entry 1 is therefore 0x31. The static is built on the first call and reused afterwards.
const std::array<std::uint8_t, 256>& crcTable() {
    static const std::array<std::uint8_t, 256> table = [] {
        std::array<std::uint8_t, 256> t{};
        for (int i = 0; i < 256; ++i) {
            std::uint8_t crc = static_cast<std::uint8_t>(i);
            for (int bit = 0; bit < 8; ++bit)
                crc = static_cast<std::uint8_t>((crc & 0x80u) ? (crc << 1) ^ 0x31u : crc << 1);
            t[static_cast<std::size_t>(i)] = crc;
        }
        return t;
    }();
    return table;
}

int moduleCodeIndex(const std::string& moduleId) {
    const auto& table = chainCodeModuleTable();
    const auto it = std::find(table.begin(), table.end(), moduleId);
    return it == table.end() ? -1 : static_cast<int>(it - table.begin());
}

// The entry's encodable keys by ascending name index, so map order never changes the text.
std::vector<std::pair<int, std::string>> encodableParams(const ChainEntry& entry) {
    const auto& indexMap = chainCodeParamIndexMap();
    std::vector<std::pair<int, std::string>> collected;
    for (const auto& [key, value] : entry.params) {
        // Keys with '@' get no record of their own; encodeChainCode looks up right-channel values
        // beside their left key. Names absent from the index map are left out without failing the
        // encoding.
        if (key.find('@') != std::string::npos || !std::isfinite(value)) continue;
        const auto it = indexMap.find(key);
        if (it != indexMap.end()) collected.emplace_back(it->second, key);
    }
    std::sort(collected.begin(), collected.end());
    return collected;
}

// A non-finite value counts as unset, also when it repeats a key read earlier.
void storeIfFinite(ChainEntry& entry, const std::string& key, std::uint32_t bits) {
    const float value = std::bit_cast<float>(bits);
    if (std::isfinite(value))
        entry.params[key] = value;
    else
        entry.params.erase(key);
}

// A right-channel value counts only beside its left one: the encoder writes it inside the left
// value's record, so without that record (never written, or read as unset) it could not be kept.
void dropOrphanRightValues(ChainEntry& entry) {
    const std::string suffix = kRightChannelSuffix;
    for (auto it = entry.params.begin(); it != entry.params.end();) {
        const std::string& key = it->first;
        // A key no longer than the suffix gets base 0 and is kept, as it has no left name in
        // front.
        const std::size_t base = key.size() > suffix.size() ? key.size() - suffix.size() : 0;
        const bool right = base > 0 && key.compare(base, suffix.size(), suffix) == 0;
        // The lookup must come before the erase, because key refers into the element being
        // removed.
        if (right && entry.params.count(key.substr(0, base)) == 0)
            it = entry.params.erase(it);
        else
            ++it;
    }
}

}  // namespace

// Starts from 0, so empty input gives 0 and leading zero bytes do not change the result.
std::uint8_t chainCodeCrc8(const std::string& bytes) {
    const auto& table = crcTable();
    std::uint8_t crc = 0;
    for (char byte : bytes) crc = table[crc ^ static_cast<unsigned char>(byte)];
    return crc;
}

// Returns an empty string when the chain cannot be represented: no entries, too many, a module
// outside the table or too many parameters in one entry.
std::string encodeChainCode(const Chain& chain, std::uint64_t seed) {
    if (chain.empty() || chain.size() > kMaxChainCodeEntries) return "";
    BitWriter writer;
    writer.writeBits(kChainCodeVersion, kVersionBits);
    // The seed goes out as two halves because writeBits takes at most 32 bits. With version and
    // count the header is 4 + 64 + 4 = 72 bits.
    writer.writeBits(static_cast<std::uint32_t>(seed >> 32), 32);
    writer.writeBits(static_cast<std::uint32_t>(seed), 32);
    writer.writeBits(static_cast<std::uint32_t>(chain.size()), kCountBits);

    for (const ChainEntry& entry : chain) {
        const int moduleIndex = moduleCodeIndex(entry.moduleId);
        // Six bits hold 0 to 63; writeBits would silently cut a larger index down to another
        // module's.
        if (moduleIndex < 0 || moduleIndex > 63) return "";
        const auto params = encodableParams(entry);
        if (params.size() > kMaxChainCodeParamsPerEntry) return "";
        writer.writeBits(static_cast<std::uint32_t>(moduleIndex), kModuleIndexBits);
        writer.writeBits(entry.bypassed ? 1u : 0u, 1);
        writer.writeBits(static_cast<std::uint32_t>(params.size()), kParamCountBits);
        for (const auto& [nameIndex, key] : params) {
            writer.writeBits(static_cast<std::uint32_t>(nameIndex), kNameIndexBits);
            writer.writeFloat(entry.params.at(key));
            const auto right = entry.params.find(key + kRightChannelSuffix);
            // The flag bit tells the decoder whether a second float follows, so a parameter takes
            // 8 + 32 + 1 = 41 bits, or 73 with a right value. A non-finite right value is written
            // as absent.
            const bool hasRight = right != entry.params.end() && std::isfinite(right->second);
            writer.writeBits(hasRight ? 1u : 0u, 1);
            if (hasRight) writer.writeFloat(right->second);
        }
    }
    std::string bytes = writer.bytes();
    // The CRC is computed before the byte is appended, so it covers the whole payload, including
    // the zero padding of the last byte, but not itself.
    bytes.push_back(static_cast<char>(chainCodeCrc8(bytes)));
    return encodeBase62(bytes);
}

// Every rejection returns the default-constructed result, never a partly filled chain.
DecodedChainCode decodeChainCode(const std::string& text) {
    const DecodedChainCode failed;
    try {
        // Checked before the conversion, whose cost grows with the square of the length, as each
        // digit group walks all limbs.
        if (text.size() > kMaxChainCodeLength) return failed;
        std::string bytes = decodeBase62(text);
        // At least one payload byte must remain once the CRC byte is taken off.
        if (bytes.size() < 2) return failed;
        const auto crc = static_cast<std::uint8_t>(bytes.back());
        bytes.pop_back();
        if (chainCodeCrc8(bytes) != crc) return failed;

        BitReader reader(std::move(bytes));
        if (reader.read(kVersionBits) != static_cast<std::uint32_t>(kChainCodeVersion)) return failed;
        const std::uint64_t high = reader.read(32);
        const std::uint64_t low = reader.read(32);
        const std::uint32_t count = reader.read(kCountBits);
        // One check covers all the header reads, since reads past the end return 0 and leave the
        // flag set.
        if (reader.overrun() || count < 1 || count > kMaxChainCodeEntries) return failed;

        const auto& modules = chainCodeModuleTable();
        const auto& names = chainCodeParamNameTable();
        DecodedChainCode result;
        result.seed = (high << 32) | low;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t moduleIndex = reader.read(kModuleIndexBits);
            if (reader.overrun() || moduleIndex >= modules.size()) return failed;
            ChainEntry entry;
            // Instance ids are not in the text; entries are numbered from 1 in chain order.
            entry.instanceId = static_cast<int>(i) + 1;
            entry.moduleId = modules[moduleIndex];
            entry.bypassed = reader.read(1) == 1u;
            const std::uint32_t paramCount = reader.read(kParamCountBits);
            if (reader.overrun()) return failed;
            for (std::uint32_t p = 0; p < paramCount; ++p) {
                const std::uint32_t nameIndex = reader.read(kNameIndexBits);
                // An 8-bit index can reach past the name table, so it is checked before the
                // lookup.
                if (reader.overrun() || nameIndex >= names.size()) return failed;
                const std::string& key = names[nameIndex];
                storeIfFinite(entry, key, reader.read(32));
                if (reader.read(1) == 1u) storeIfFinite(entry, key + kRightChannelSuffix, reader.read(32));
                // A value cut short was stored as 0.0 above, but this check throws the whole
                // result away.
                if (reader.overrun()) return failed;
            }
            // Orphans can be judged only after all records are read, because a later record may
            // repeat a key and erase its left value. The spread estimate comes next so that it
            // sees just the values that stay.
            dropOrphanRightValues(entry);
            if (supportsStereoSpread(entry.moduleId)) entry.stereoSpread = estimateStereoSpread(entry);
            result.chain.push_back(std::move(entry));
        }
        // Set last, so ok is true only when every entry was read in full.
        result.ok = true;
        return result;
    } catch (...) {
        return failed;  // only allocation failure can get here; a paste must never crash
    }
}

}  // namespace nimbral
