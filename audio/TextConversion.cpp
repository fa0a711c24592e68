// Hand-written UTF-8 / UTF-16 converters (std::codecvt is deprecated).
#include "audio/TextConversion.h"

#include <cstdint>

namespace nimbral {
namespace {

// Converts text between UTF-8 and UTF-16, one code point at a time, ending at the first null
// character. Malformed input does not stop a conversion: the broken piece becomes this replacement
// character and decoding goes on after it.
constexpr char32_t kReplacement = 0xFFFD;

template <typename Char>
std::basic_string_view<Char> upToNull(std::basic_string_view<Char> text) {
    const auto end = text.find(Char{0});
    return end == std::basic_string_view<Char>::npos ? text : text.substr(0, end);
}

// The code point's size picks one to four bytes, the lead byte marking the length and each later
// byte holding six bits: U+20AC becomes E2 82 AC. Surrogates are not checked here, so the caller
// must have replaced them.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Decodes one code point at text[i], advancing i; malformed input gives U+FFFD.
char32_t decodeUtf8(std::string_view text, std::size_t& i) {
    // At least this byte is consumed on every path, which guarantees that the loop in utf8ToWide
    // ends.
    const auto lead = static_cast<std::uint8_t>(text[i++]);
    if (lead < 0x80) return lead;
    int extra = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, least = 0x10000;
    } else {
        return kReplacement;
    }
    for (int k = 0; k < extra; ++k) {
        // The byte that breaks a sequence is not consumed, so it is decoded on its own next: E2 41
        // gives U+FFFD and then the letter A.
        if (i >= text.size() || (static_cast<std::uint8_t>(text[i]) & 0xC0) != 0x80) return kReplacement;
        cp = (cp << 6) | (static_cast<std::uint8_t>(text[i++]) & 0x3F);
    }
    // Comparing with the least value for this length rejects overlong forms: C0 80 decodes to 0,
    // below 0x80.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
    return cp;
}

}  // namespace

std::string wideToUtf8(std::u16string_view text) {
    text = upToNull(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate counts only with a low one right after it: D83D DE00 combines to
        // U+1F600. Either half alone is replaced below.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = kReplacement;
        }
        appendUtf8(out, cp);
    }
    return out;
}

std::u16string utf8ToWide(std::string_view text) {
    text = upToNull(text);
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = decodeUtf8(text, i);
        if (cp >= 0x10000) {
            // Splits the 20 bits left after subtracting 0x10000 into two halves: U+1F600 leaves
            // F600, giving D83D and DE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::u16string utf8ToWideString(std::string_view text) { return utf8ToWide(text); }

std::string wcharToUtf8(const char16_t* text) {
    // Checked first because building the view reads through the pointer to find the terminator.
    if (text == nullptr) return {};
    return wideToUtf8(std::u16string_view(text));
}

}  // namespace nimbral
