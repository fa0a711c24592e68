// The flat interface: lifecycle, seeds, memory figures, peaks and the used-parameter log.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/EngineHandle.h"
#include "engine/RenderEngine.h"
#include "engine/RenderEngineState.h"

namespace {

using nimbral::test::EnginePtr;

// Drives the engine through its free functions and compares what they return with values worked
// out by hand. Tests that need an engine create their own and hold it in an EnginePtr, so no state
// passes between them. No audio is rendered: output samples and used parameters are written
// straight into the engine's fields, then read back through the interface. The seed and memory
// estimate tests need no engine at all.
TEST(EngineInterface, LifecycleAndConstants) {
    EnginePtr engine(engineCreate());
    ASSERT_NE(engine, nullptr);
    EXPECT_STREQ(engineGetVersion(), "0.5.1");
    EXPECT_EQ(engineGetModuleCount(), 38);
    // Nothing has been loaded or rendered yet, so these are the defaults a caller sees, including
    // a null channel pointer for absent output.
    EXPECT_EQ(engineGetSampleRate(engine.get()), 44100);
    EXPECT_EQ(engineGetSourceChannelCount(engine.get()), 1);
    EXPECT_EQ(engineGetSourceDuration(engine.get()), 0.0f);
    EXPECT_EQ(engineGetOutputChannel(engine.get(), 0), nullptr);
    EXPECT_EQ(engineGetOutputDuration(engine.get()), 0.0f);
    engineSetLowMemoryMode(engine.get(), true);
    EXPECT_TRUE(engine->lowMemoryMode);
    engineRequestCancel(engine.get());
    EXPECT_TRUE(engine->cancelRequested.load());
    engineDestroy(nullptr);
    EXPECT_GT(engineGetAvailableMemoryMb(), 0);
}

TEST(PackedSeed, PacksClampsAndUnpacks) {
    const PackedSeed code = packSeed(50, 0, 100, 123456);
    // Chaos sits in bits 0-6, brightness in 7-14, intensity in 15-23 and the seed from bit 24.
    // Brightness is stored plus 100 to keep negatives out of the field, so 0 is packed as 100.
    EXPECT_EQ(code, 123456ULL * (1ULL << 24) + 100ULL * (1ULL << 15) + 100ULL * (1ULL << 7) + 50ULL);
    int c = -1, b = -1, i = -1;
    std::uint32_t s = 0;
    unpackSeed(code, &c, &b, &i, &s);
    EXPECT_EQ(c, 50);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(i, 100);
    EXPECT_EQ(s, 123456u);

    struct Case { int chaos, brightness, intensity, wantChaos, wantBrightness, wantIntensity; };
    // Intensity is capped by its nine bits (600 becomes 511), while chaos stops at 100 and
    // brightness at 100 either way.
    for (const Case& k : {Case{150, -150, 600, 100, -100, 511}, Case{-5, 250, -1, 0, 100, 0}}) {
        unpackSeed(packSeed(k.chaos, k.brightness, k.intensity, 0xFFFFFFFFu), &c, &b, &i, &s);
        EXPECT_EQ(c, k.wantChaos);
        EXPECT_EQ(b, k.wantBrightness);
        EXPECT_EQ(i, k.wantIntensity);
        EXPECT_EQ(s, 0xFFFFFFFFu);
    }

    // Unpacking only subtracts the offset and does not clamp: 255 - 100 = 155. Null outputs are
    // skipped.
    unpackSeed(255ULL << 7, nullptr, &b, nullptr, nullptr);
    EXPECT_EQ(b, 155);
    unpackSeed((0xABULL << 56) | (77ULL << 24), nullptr, nullptr, nullptr, &s);
    EXPECT_EQ(s, 77u) << "bits above 55 are ignored";
}

TEST(EngineInterface, MemoryEstimate) {
    EXPECT_EQ(engineEstimateMemoryMb(10.0f, 44100, 2), 603);
    // Even zero seconds cost a fixed 200, so the ten seconds above account for 403 of the 603.
    EXPECT_EQ(engineEstimateMemoryMb(0.0f, 44100, 2), 200);
}

TEST(EngineInterface, OutputPeaksReduceBlocksOverAllChannels) {
    EnginePtr engine(engineCreate());
    engine->outputBuffer.allocate(2, 10);
    for (int i = 0; i < 10; ++i) {
        engine->outputBuffer.channel(0)[i] = 0.1f * static_cast<float>(i);
        engine->outputBuffer.channel(1)[i] = i == 1 ? -0.95f : 0.0f;
    }
    float values[8] = {};
    // Ten samples over four blocks give 10 / 4 = 2 samples each, leaving two over.
    ASSERT_EQ(engineGetOutputPeaks(engine.get(), values, 4), 4);
    EXPECT_FLOAT_EQ(values[0], 0.95f);  // samples 0-1, right channel's negative peak
    EXPECT_FLOAT_EQ(values[3], 0.7f);   // samples 6-7; 8 and 9 are not looked at
    EXPECT_EQ(engineGetOutputPeaks(engine.get(), values, 0), 0);

    engine->outputBuffer.allocate(1, 3);
    // Blocks cannot outnumber samples, so the return value, not the requested count, says how many
    // entries are valid.
    EXPECT_EQ(engineGetOutputPeaks(engine.get(), values, 8), 3);
}

TEST(EngineInterface, UsedParamCopiesAreBoundedAndTerminated) {
    EnginePtr engine(engineCreate());
    engine->usedParams.push_back({"reverb", "room_size", 0.75f});
    ASSERT_EQ(engineGetUsedParamCount(engine.get()), 1);

    char module[16];
    // Room for four characters and the terminator, which cuts "room_size" to "room".
    char param[5];
    std::memset(module, 'x', sizeof module);
    std::memset(param, 'x', sizeof param);
    float value = 0.0f;
    ASSERT_EQ(engineGetUsedParam(engine.get(), 0, module, sizeof module, param, sizeof param, &value), 0);
    EXPECT_STREQ(module, "reverb");
    EXPECT_EQ(module[15], '\0') << "padded with zeros";
    EXPECT_STREQ(param, "room");
    EXPECT_EQ(value, 0.75f);

    char one = 'x';
    EXPECT_EQ(engineGetUsedParam(engine.get(), 0, &one, 1, nullptr, 0, nullptr), 0);
    EXPECT_EQ(one, '\0');

    char untouched = 'x';
    // Index 1 equals the count, so it is already out of range; a refused call leaves the text
    // buffer as it was.
    EXPECT_EQ(engineGetUsedParam(engine.get(), 1, &untouched, 1, nullptr, 0, &value), -1);
    EXPECT_EQ(engineGetUsedParam(engine.get(), -1, &untouched, 1, nullptr, 0, &value), -1);
    EXPECT_EQ(untouched, 'x');
}

TEST(EngineInterface, ClearOutputBufferReleasesOutputAndLog) {
    EnginePtr engine(engineCreate());
    // Two channels of 1,048,576 four-byte floats make the 8 MB expected in the log line.
    engine->outputBuffer.allocate(2, 1 << 20);
    engine->usedParams.push_back({"fade", "fade_in", 1.0f});
    ASSERT_NE(engineGetOutputChannel(engine.get(), 1), nullptr);
    testing::internal::CaptureStderr();
    clearOutputBuffer(engine.get());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[Nimbral] clearOutputBuffer: munmap freed ~8 MB"), std::string::npos) << log;
    EXPECT_EQ(engineGetOutputChannel(engine.get(), 0), nullptr);
    EXPECT_EQ(engineGetOutputChannelCount(engine.get()), 0);
    EXPECT_EQ(engineGetOutputSampleCount(engine.get()), 0);
    EXPECT_EQ(engineGetUsedParamCount(engine.get()), 0);
}

}  // namespace
