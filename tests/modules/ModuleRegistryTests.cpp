// The registry: 38 ids in canonical order, exact-match factory, and every module
// honouring the empty-input contract.
#include <gtest/gtest.h>

#include "modules/ModuleRegistry.h"

namespace nimbral {
namespace {

// Pins the count and both ends of the list, indices 0 to 2 and 35 to 37, so adding an id or moving
// one of these six means updating the numbers here.
TEST(ModuleRegistry, ListsThe38IdsInCanonicalOrder) {
    const auto ids = listModuleIds();
    ASSERT_EQ(ids.size(), 38u);
    EXPECT_EQ(ids[0], "paulstretch");
    EXPECT_EQ(ids[1], "reverse");
    EXPECT_EQ(ids[2], "fade");
    EXPECT_EQ(ids[35], "pitch");
    EXPECT_EQ(ids[36], "pitch_drift");
    EXPECT_EQ(ids[37], "harmonic_shift");
}

TEST(ModuleRegistry, CreatesEveryIdAndNothingElse) {
    for (const auto& id : listModuleIds()) {
        auto module = createModule(id);
        // Asserted rather than expected because the next lines dereference the pointer.
        ASSERT_NE(module, nullptr) << id;
        EXPECT_EQ(id, module->id());
        EXPECT_NE(std::string(module->description()), "");
    }
    // Near misses of real ids: a capital, a trailing space or a newline must each give null, so
    // the lookup neither folds case nor trims.
    for (const char* bad : {"Reverb", "reverb ", "", "stretch2", "paulstretch\n"})
        EXPECT_EQ(createModule(bad), nullptr) << "'" << bad << "'";
}

TEST(ModuleRegistry, EveryModuleReturnsAnEmptyResultForAnEmptyInput) {
    for (const auto& id : listModuleIds()) {
        auto module = createModule(id);
        ModuleContext ctx;
        std::mt19937 rng(1);
        // Null samples with a count of zero and an empty progress callback: each module has to
        // cope with all three at once.
        SampleBuffer out = module->process(nullptr, 0, 44100, ctx, rng, {});
        EXPECT_EQ(out.sampleCount, 0) << id;
        freeSampleBuffer(out);
    }
}

TEST(ModuleRegistry, DescriptionsAreReturnedExactlyAsWritten) {
    // Compared byte for byte, so the accented letter also depends on both sources sharing one
    // encoding.
    EXPECT_STREQ(createModule("stretch")->description(), "Time stretch - étire la durée sans changer le pitch");
    EXPECT_STREQ(createModule("paulstretch")->description(), "Dreamtime extreme - stretch 15-100x for abstract drones");
}

}  // namespace
}  // namespace nimbral
