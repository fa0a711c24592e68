// The engine's flat interface: an opaque handle, plain values and integer result codes.
// Nothing here throws to the caller; 0 is success and every failure is negative.
#pragma once

#include <cstdint>

namespace nimbral {
struct RenderEngine;
}

using NimbralEngine = nimbral::RenderEngine;

// progress 0..1, a short text, and the caller's pointer passed back unchanged.
using ProgressCallback = void (*)(float progress, const char* message, void* user);

// Dreamscape seed: chaos bits 0-6, brightness+100 bits 7-14, stretch intensity
// bits 15-23, random seed bits 24-55. 0 means "draw a fresh seed".
using PackedSeed = std::uint64_t;

// Lifecycle and settings.
NimbralEngine* engineCreate();
void engineDestroy(NimbralEngine* engine);
const char* engineGetVersion();
void engineSetLowMemoryMode(NimbralEngine* engine, bool enabled);
void engineRequestCancel(NimbralEngine* engine);
int engineGetModuleCount();
int engineGetAvailableMemoryMb();
std::int64_t engineEstimateMemoryMb(float durationMinutes, int sampleRate, int channels);

// Source: 0 loaded, -1 file missing, -2 no reader (also for a file that cannot be opened,
// a name that is not valid UTF-8, more channels than a file is read with, 64, or a sample
// format the readers do not decode), -3 no samples (or nothing but damaged ones), -4 rate
// outside 8000..192000 Hz, whatever the file's rate field holds (0, a NaN or infinite AIFF
// rate), checked before the length, -5 longer than 30 minutes, the
// longest source (decoding stops as soon as that is known). A WAV or AIFF file cut short
// loads the whole frames it holds, whatever its header claims.
// A failed load leaves the engine as it was, its rate included, so the source loaded before
// stays usable.
inline constexpr int kEngineSourceUnreadable = -2;
inline constexpr int kEngineSourceUnsupportedRate = -4;
inline constexpr int kEngineSourceTooLong = -5;
int engineLoadSource(NimbralEngine* engine, const char* path);
// After -5: the refused file's length in seconds as far as it is known (its header's,
// or what was decoded before decoding stopped).
float engineGetRefusedSourceDuration(NimbralEngine* engine);
// Why the last load was refused, as a clause the window puts after its own words. After -1:
// the path, as it was given, and that it names no file any more ("/home/ann/rain.wav is no
// longer there") or a folder. After -2: why the file cannot be read ("its extension is .m4a;
// .wav, … and .wma can be read", "it has 300 channels; at most 64 can be read", "there is no
// permission to read it", "its name is not valid UTF-8"), or "" when the reader of its
// extension does not take it. After -3: "it holds no samples", or what else left none ("every
// sample in it is infinite or not a number"). After -4: the rate the file gives and the rates
// that can be read ("its sample rate is 1 Hz; 8000 to 192000 Hz can be read"). Valid until
// the next load.
const char* engineGetRefusedSourceReason(NimbralEngine* engine);
// After -2: what kind of cause the reason names. A file that is there but cannot be opened
// asks the person to check its permissions rather than its format.
inline constexpr int kEngineRefusalContents = 0;  // its format, contents or name
inline constexpr int kEngineRefusalAccess = 1;    // it cannot be opened for reading
int engineGetRefusedSourceCause(NimbralEngine* engine);
int engineGetSourcePeaks(NimbralEngine* engine, float* values, int bins);
float engineGetSourceDuration(NimbralEngine* engine);
int engineGetSourceChannelCount(NimbralEngine* engine);
int engineGetSampleRate(NimbralEngine* engine);

// Output and the used-parameter log of the last render.
const float* engineGetOutputChannel(NimbralEngine* engine, int index);
int engineGetOutputChannelCount(NimbralEngine* engine);
std::int64_t engineGetOutputSampleCount(NimbralEngine* engine);
float engineGetOutputDuration(NimbralEngine* engine);
int engineGetOutputPeaks(NimbralEngine* engine, float* values, int bins);
std::int64_t engineGetUsedParamCount(NimbralEngine* engine);
int engineGetUsedParam(NimbralEngine* engine, int index, char* module, int moduleLen, char* param, int paramLen,
                       float* value);
void clearOutputBuffer(NimbralEngine* engine);

// Seeds.
PackedSeed packSeed(int chaos, int brightness, int stretchIntensity, std::uint32_t seed);
void unpackSeed(PackedSeed code, int* chaos, int* brightness, int* stretchIntensity, std::uint32_t* seed);

// Renders: 0 done, -1 no source loaded, -3 cancelled, -4 (kEngineResultSilent) the result is
// silent: as it reaches the final loudness step (normalised, a mono render as a stereo one) and
// as heard after the fade, its louder channel reads under -60 LUFS or its true peak under
// -60 dBTP, so the chain removed the whole sound. A cancel request made at any time after the render
// was started is honoured within about a second, in the middle of a long step or of the
// master chain too; a cancelled or silent render keeps no output and no used-parameter log.
// The request is consumed when the render returns. Callers that start renders on a worker call engineResetCancel on
// their own thread just before starting it, so a stale request cannot reach it.
inline constexpr int kEngineResultSilent = -4;
void engineResetCancel(NimbralEngine* engine);
int engineGenerateAmbient(NimbralEngine* engine, const char* styleId, const char* variant, int chaos, int brightness,
                          int stretchIntensity, float durationMinutes, PackedSeed code, ProgressCallback callback,
                          void* user);
int engineGenerateCustom(NimbralEngine* engine, const char* const* moduleIds, int moduleCount,
                         const char* const* overrideModules, const char* const* overrideParams,
                         const float* overrideValues, int overrideCount, int chaos, int brightness,
                         float durationMinutes, PackedSeed code, ProgressCallback callback, void* user);

// Saving: 0 written, -1 nothing to save, -2 no writer, -3 the writer refused a block.
// A failure leaves whatever was at the path untouched.
int engineSaveOutput(NimbralEngine* engine, const char* path);

// Converting (format 0 WAV, 1 FLAC, 2 Ogg Vorbis, 3 AIFF): 0 written, -1 null path,
// -2 no reader, -3 no samples, -4 output cannot be opened, -5 unknown format,
// -6 no writer, -7 the writer refused a block.
int engineConvertAudioFile(const char* inPath, const char* outPath, int format, int bits, ProgressCallback callback,
                           void* user);

// Module self-test: -1 without a source, 0 all passed, else minus the failures.
int engineRunModuleSelfTest(NimbralEngine* engine, ProgressCallback callback, void* user);
