// Chain JSON: exact written form, round trips, and what the reader drops from bad input.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>

#include "model/ChainJson.h"

using namespace nimbral;

namespace {

// Pins down the JSON text of a chain from both sides: the exact characters the writer emits, and
// how the reader copes with good, odd and damaged text. Chains built by makeEntry go through
// serializeChainJson, and the text comes back through parseChainJson, while countChainJsonModules
// is checked on the same bad inputs. makeEntry sets expanded and the instance id 42 on purpose:
// neither appears in the text, so a parsed entry has to come back collapsed and numbered by its
// position.
ChainEntry makeEntry(const std::string& module, std::unordered_map<std::string, float> params, bool bypassed = false,
                     float spread = 0.0f) {
    ChainEntry e;
    e.moduleId = module;
    e.params = std::move(params);
    e.bypassed = bypassed;
    e.stereoSpread = spread;
    e.expanded = true;
    e.instanceId = 42;
    return e;
}

}  // namespace

TEST(ChainJson, WritesTheCompactSortedForm) {
    const Chain chain = {makeEntry("reverb", {{"wet", 0.75f}, {"decay", 0.5f}}),
                         makeEntry("delay", {{"feedback", 0.25f}}, true, 0.5f)};
    // Keys come out in alphabetical order at both levels, so "decay" precedes "wet" although it
    // was inserted second. The first entry has a spread of 0 and therefore no "stereo_spread" key.
    const std::string expected =
        R"([{"bypassed":false,"module":"reverb","params":{"decay":0.5,"wet":0.75}},)"
        R"({"bypassed":true,"module":"delay","params":{"feedback":0.25},"stereo_spread":0.5}])";
    EXPECT_EQ(serializeChainJson(chain), expected);
    EXPECT_EQ(serializeChainJson({}), "[]");
    // A spread of exactly 0.001 is still left out, so the writer's threshold is exclusive. Whole
    // values keep their ".0".
    EXPECT_EQ(serializeChainJson({makeEntry("fade", {{"fade_in", 30.0f}}, false, 0.001f)}),
              R"([{"bypassed":false,"module":"fade","params":{"fade_in":30.0}}])");
    // JSON has no NaN, so the value is written as null; the reader drops null parameters, which
    // means such a value does not survive a round trip.
    EXPECT_EQ(serializeChainJson({makeEntry("fade", {{"fade_in", std::nanf("")}})}),
              R"([{"bypassed":false,"module":"fade","params":{"fade_in":null}}])");
    // Invalid UTF-8 in a hand-made key must not make the writer throw.
    EXPECT_NO_THROW(serializeChainJson({makeEntry("fade", {{"\xff\xfe", 1.0f}})}));

    // Insertion order of the parameter map plays no part.
    ChainEntry a = makeEntry("reverb", {});
    ChainEntry b = makeEntry("reverb", {});
    const char* keys[] = {"wet", "damping", "room_size", "wet@1", "zz", "a"};
    // Both maps get the same value per key but are filled in opposite orders, so their iteration
    // order may differ. Equal text then depends on the writer sorting the keys.
    for (int i = 0; i < 6; ++i) a.params[keys[i]] = static_cast<float>(i);
    for (int i = 5; i >= 0; --i) b.params[keys[i]] = static_cast<float>(i);
    EXPECT_EQ(serializeChainJson({a}), serializeChainJson({b}));
}

TEST(ChainJson, RoundTripKeepsEveryValueBitForBit) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<std::uint32_t> bits;
    Chain chain;
    for (const char* module : {"paulstretch", "reverb", "chorus", "fade"}) {
        // Only "chorus" is bypassed and only "reverb" gets a spread above the writer's threshold;
        // the other entries carry 0.0005, which has to come back as 0.
        ChainEntry e = makeEntry(module, {}, module[0] == 'c', module[0] == 'r' ? 0.37f : 0.0005f);
        for (const char* key : {"wet", "wet@1", "odd_key", "phase_seed"}) {
            float v;
            // Draws raw bit patterns, so subnormals, negative zero and extreme magnitudes can turn
            // up. About 1 pattern in 256 is an infinity or NaN and is drawn again, because JSON
            // cannot carry it.
            do v = std::bit_cast<float>(bits(rng));
            while (!std::isfinite(v));
            e.params[key] = v;
        }
        e.params["tenth"] = 0.1f;
        chain.push_back(e);
    }
    const Chain back = parseChainJson(serializeChainJson(chain));
    ASSERT_EQ(back.size(), chain.size());
    for (std::size_t i = 0; i < chain.size(); ++i) {
        EXPECT_EQ(back[i].instanceId, static_cast<int>(i));
        EXPECT_EQ(back[i].moduleId, chain[i].moduleId);
        EXPECT_EQ(back[i].bypassed, chain[i].bypassed);
        EXPECT_FALSE(back[i].expanded);
        EXPECT_EQ(back[i].stereoSpread, chain[i].stereoSpread > 0.001f ? chain[i].stereoSpread : 0.0f);
        ASSERT_EQ(back[i].params.size(), chain[i].params.size());
        // Comparing bits instead of values also tells -0.0 from 0.0, which == treats as equal. A
        // lost key makes at() throw and fails the test.
        for (const auto& [key, value] : chain[i].params)
            EXPECT_EQ(std::bit_cast<std::uint32_t>(back[i].params.at(key)), std::bit_cast<std::uint32_t>(value)) << key;
    }
}

TEST(ChainJson, ReaderDropsWhatItCannotUse) {
    // entries is what parseChainJson keeps; count is the number of array elements, usable or not.
    // The two differ for well-formed arrays with unusable elements: eight bad elements give 0
    // entries but a count of 8. Text that is malformed anywhere gives 0 for both, even if a
    // complete entry came first.
    struct Case {
        const char* text;
        std::size_t entries;
        int count;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"[]", 0, 0},
        {"{}", 0, 0},
        {"null", 0, 0},
        {"42", 0, 0},
        {"\"reverb\"", 0, 0},
        {R"([{"module":"reverb","params":{"wet":0.5})", 0, 0},  // truncated
        {R"([{"module":"reverb"}])", 1, 1},
        {R"([{"module":"nope"},{"module":"reverb"}])", 1, 2},
        {R"([1,"x",null,[],{"module":""},{"module":7},{"params":{}},{"module":"Reverb"}])", 0, 8},
        {R"([{"module":"reverb","bypassed":"yes","stereo_spread":"wide"}])", 1, 1},
        {R"([{"module":"reverb","params":[1,2]}])", 1, 1},
        {R"([{"module":"reverb"}] trailing)", 0, 0},
        {"[{\"module\":\"reverb\"}, /* comment */ {\"module\":\"delay\"}]", 0, 0},
    };
    for (const auto& c : cases) {
        const Chain chain = parseChainJson(c.text);
        EXPECT_EQ(chain.size(), c.entries) << c.text;
        EXPECT_EQ(countChainJsonModules(c.text), c.count) << c.text;
    }

    // The unknown module is skipped before ids are given out, so "reverb" gets 0 and not its array
    // index 1. Missing fields fall back to no parameters, not bypassed and no spread.
    const Chain one = parseChainJson(R"([{"module":"stretch"},{"module":"reverb"}])");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].instanceId, 0);
    EXPECT_TRUE(one[0].params.empty());
    EXPECT_FALSE(one[0].bypassed);
    EXPECT_EQ(one[0].stereoSpread, 0.0f);
}

TEST(ChainJson, OnlyFiniteNumbersBecomeParameterValues) {
    // 1e39 and 1e300 fit a double but exceed the largest float, about 3.4e38, so each is dropped
    // alone while the rest of the entry is kept.
    const Chain chain = parseChainJson(
        R"([{"module":"reverb","stereo_spread":1e300,"params":{"decay":1,"big":18446744073709551615,"neg":-3,)"
        R"("text":"0.5","flag":true,"nil":null,"obj":{},"huge":1e39,"wet@1":0.25}}])");
    ASSERT_EQ(chain.size(), 1u);
    const auto& p = chain[0].params;
    EXPECT_EQ(p.at("decay"), 1.0f);
    EXPECT_EQ(p.at("neg"), -3.0f);
    // The largest unsigned 64-bit integer has no exact float; both sides round to 2^64.
    EXPECT_EQ(p.at("big"), 18446744073709551615.0f);
    EXPECT_EQ(p.at("wet@1"), 0.25f);
    for (const char* dropped : {"text", "flag", "nil", "obj", "huge"}) EXPECT_FALSE(p.contains(dropped)) << dropped;
    EXPECT_EQ(chain[0].stereoSpread, 0.0f);  // beyond float range counts as unset
    EXPECT_EQ(parseChainJson(R"([{"module":"reverb","stereo_spread":-2.5}])")[0].stereoSpread, -2.5f);
    // The parser refuses a number beyond double range outright.
    EXPECT_TRUE(parseChainJson(R"([{"module":"reverb","params":{"inf":1e400}}])").empty());
}

TEST(ChainJson, FuzzedTextNeverThrows) {
    const std::string valid = serializeChainJson(
        {makeEntry("reverb", {{"wet", 0.5f}, {"wet@1", 0.6f}}, true, 0.4f), makeEntry("delay", {{"feedback", 0.25f}})});
    std::mt19937 rng(1234);
    const auto start = std::chrono::steady_clock::now();
    // Stops after 20000 rounds or three seconds, whichever comes first, so a slow build runs fewer
    // rounds instead of stalling.
    for (int i = 0; i < 20000 && std::chrono::steady_clock::now() - start < std::chrono::seconds(3); ++i) {
        std::string text = valid;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e) {
            const std::size_t pos = rng() % text.size();
            switch (rng() % 3) {
                case 0:
                    text[pos] = static_cast<char>(rng());
                    break;
                case 1:
                    // pos is always inside the text, and erase cuts the count off at the end, so
                    // up to eight characters go without a range error.
                    text.erase(pos, 1 + rng() % 8);
                    break;
                default:
                    // The literal holds exactly 11 structural and number characters, matching the
                    // modulus, so its terminating zero is never inserted.
                    text = text.substr(0, pos) + "[]{}\",:0-e."[rng() % 11] + text.substr(pos);
                    break;
            }
            // The next edit takes rng() modulo the text size, which would divide by zero on an
            // empty string.
            if (text.empty()) text.push_back('[');
        }
        EXPECT_NO_THROW({
            const Chain chain = parseChainJson(text);
            countChainJsonModules(text);
            for (const auto& entry : chain)
                for (const auto& [key, value] : entry.params) ASSERT_TRUE(std::isfinite(value)) << text;
        }) << text;
    }
    // Deep nesting is refused or parsed, never a crash.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // If the nesting is accepted, the outer array's single element is itself an array and not a
    // module object, so the result is empty either way.
    EXPECT_TRUE(parseChainJson(deep).empty());
}
