// UTF-8 <-> UTF-16 conversion.
#include <gtest/gtest.h>

#include "audio/TextConversion.h"

namespace nimbral {
namespace {

TEST(TextConversion, RoundTripsEveryPlaneAndStopsAtNull) {
    const std::string text = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9D\x84\x9E";  // café € and a G clef
    const std::u16string wide = utf8ToWide(text);
    EXPECT_EQ(wide, u"caf\u00E9 \u20AC \U0001D11E");
    // The first seven characters take one unit each and the clef takes two, so 7 + 2 = 9.
    EXPECT_EQ(wide.size(), 9u) << "the clef takes a surrogate pair";
    EXPECT_EQ(wideToUtf8(wide), text);
    EXPECT_EQ(utf8ToWideString(text), wide);

    // The explicit length keeps the null inside the view. Without it the view itself would end at
    // "ab" and the conversion would never meet the null.
    EXPECT_EQ(utf8ToWide(std::string_view("ab\0cd", 5)), u"ab");
    EXPECT_EQ(wideToUtf8(std::u16string_view(u"ab\0cd", 5)), "ab");
    EXPECT_EQ(utf8ToWide(""), u"");
    EXPECT_EQ(wideToUtf8(u""), "");
    EXPECT_EQ(wcharToUtf8(nullptr), "");
    EXPECT_EQ(wcharToUtf8(u"\u00E9t\u00E9"), "\xC3\xA9t\xC3\xA9");
}

TEST(TextConversion, MalformedInputBecomesReplacementCharacters) {
    // The literal is split because a hex escape swallows every hex digit after it, so "\xFFb"
    // would be read as one escape.
    EXPECT_EQ(utf8ToWide("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(utf8ToWide("a\xC3"), u"a\uFFFD") << "a truncated sequence";
    EXPECT_EQ(utf8ToWide("\xC0\xAF"), u"\uFFFD") << "an overlong encoding";
    EXPECT_EQ(wideToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD") << "a lone surrogate";
}

}  // namespace
}  // namespace nimbral
