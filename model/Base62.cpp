// Base-62 conversion on 32-bit limbs, five digits per step, so long texts stay cheap.
#include "Base62.h"

#include <cstdint>
#include <vector>

namespace nimbral {
namespace {

// Converts between byte strings and base-62 text by treating the bytes as one big unsigned number
// held in Limbs. The encoder builds that number with multiplyAdd and peels digits off with
// divideBy; the decoder rebuilds it from groups of digits. Leading zeros vanish in a number, so
// both directions count them first and put them back at the end. A digit's position in kDigits
// must equal what digitValue returns for it.
constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::uint32_t kChunkBase = 916132832u;  // 62^5, the largest power of 62 below 2^32
constexpr int kChunkDigits = 5;

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 36;
    return -1;
}

// Big number as little-endian 32-bit limbs.
using Limbs = std::vector<std::uint32_t>;

// The 64-bit product cannot overflow, since (2^32-1)*(2^32-1) plus a carry of 2^32-1 still fits.
// An empty number means zero, and a zero addend leaves it empty.
void multiplyAdd(Limbs& number, std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (std::uint32_t& limb : number) {
        const std::uint64_t product = static_cast<std::uint64_t>(limb) * factor + carry;
        limb = static_cast<std::uint32_t>(product);
        carry = product >> 32;
    }
    if (carry != 0) number.push_back(static_cast<std::uint32_t>(carry));
}

// Divides in place and returns the remainder; drops limbs that became zero at the top.
std::uint32_t divideBy(Limbs& number, std::uint32_t divisor) {
    std::uint64_t remainder = 0;
    for (std::size_t i = number.size(); i-- > 0;) {
        // The remainder stays below the divisor, so the quotient fits in one limb.
        const std::uint64_t current = (remainder << 32) | number[i];
        number[i] = static_cast<std::uint32_t>(current / divisor);
        remainder = current % divisor;
    }
    while (!number.empty() && number.back() == 0) number.pop_back();
    return static_cast<std::uint32_t>(remainder);
}

}  // namespace

std::string encodeBase62(const std::string& bytes) {
    std::size_t zeros = 0;
    while (zeros < bytes.size() && bytes[zeros] == '\0') ++zeros;

    Limbs number;
    for (std::size_t i = zeros; i < bytes.size(); ++i) multiplyAdd(number, 256u, static_cast<unsigned char>(bytes[i]));
    while (!number.empty() && number.back() == 0) number.pop_back();

    std::string reversed;
    while (!number.empty()) {
        std::uint32_t chunk = divideBy(number, kChunkBase);
        // Every chunk must give five digits, because zeros inside the number count; the surplus
        // ones at the top are stripped below. Bytes 00 3F hold 63 = 1*62 + 1 and become "011".
        for (int d = 0; d < kChunkDigits; ++d) {
            reversed.push_back(kDigits[chunk % 62]);
            chunk /= 62;
        }
    }
    while (!reversed.empty() && reversed.back() == '0') reversed.pop_back();
    return std::string(zeros, '0') + std::string(reversed.rbegin(), reversed.rend());
}

std::string decodeBase62(const std::string& text) {
    for (char c : text)
        if (digitValue(c) < 0) return {};
    std::size_t zeros = 0;
    while (zeros < text.size() && text[zeros] == '0') ++zeros;

    Limbs number;
    std::size_t i = zeros;
    while (i < text.size()) {
        std::uint32_t factor = 1;
        std::uint32_t chunk = 0;
        for (int d = 0; d < kChunkDigits && i < text.size(); ++d, ++i) {
            // The factor follows the digits actually read, so a last group of two scales by 62^2 =
            // 3844 instead of kChunkBase.
            factor *= 62u;
            chunk = chunk * 62u + static_cast<std::uint32_t>(digitValue(text[i]));
        }
        multiplyAdd(number, factor, chunk);
    }
    while (!number.empty() && number.back() == 0) number.pop_back();

    std::string reversed;
    for (std::uint32_t limb : number)
        for (int b = 0; b < 4; ++b) reversed.push_back(static_cast<char>((limb >> (8 * b)) & 0xFFu));
    while (!reversed.empty() && reversed.back() == '\0') reversed.pop_back();
    return std::string(zeros, '\0') + std::string(reversed.rbegin(), reversed.rend());
}

}  // namespace nimbral
