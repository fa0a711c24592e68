// The values a generation carries: the request snapshots handed to a worker, the completions posted back,
// and the record that remembers how each result card was made.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "audio/RegionArithmetic.h"
#include "core/ModuleBase.h"
#include "model/ChainEntry.h"

namespace nimbral {

// One parameter override of a Custom render: module id, parameter key, value.
struct ParamOverride {
  std::string moduleId;
  std::string key;
  float value = 0.0f;
};

// The staged source as really applied: no region and filter 0/0 when the whole input was used.
struct AppliedStaging {
  std::optional<SampleRegion> region;
  SourceFilter filter;
};

// What both kinds of worker need to stage the source.
struct SourceRequest {
  std::string inputPath;
  double inputDurationSeconds = 0.0;
  std::optional<SampleRegion> region;
  SourceFilter filter;
};

struct AmbientRequest {
  std::string styleId;
  std::string presetId;
  int chaos = 0;
  int brightness = 0;
  int stretchIntensity = 0;
  float durationMinutes = 0.0f;
  std::uint64_t seed = 0;
  SourceRequest source;
};

struct CustomRequest {
  std::vector<std::string> moduleIds;
  std::vector<ParamOverride> overrides;
  int chaos = 0;
  int brightness = 0;
  float durationMinutes = 0.0f;
  std::uint64_t seed = 0;
  SourceRequest source;
  // The chain as it was when the request was made: the result's recipe, whatever is edited meanwhile.
  Chain chain;
};

struct AmbientCompletion {
  int result = -1;
  std::string outputPath;
  std::string styleId;
  std::string presetId;
  int chaos = 0;
  int brightness = 0;
  int stretchIntensity = 0;
  float durationMinutes = 0.0f;
  std::uint64_t seed = 0;
  AppliedStaging staging;
  std::string inputPath;
  std::vector<UsedParam> usedParams;
};

struct CustomCompletion {
  int result = -1;
  std::string outputPath;
  std::uint64_t seed = 0;
  float durationMinutes = 0.0f;
  AppliedStaging staging;
  std::string inputPath;
  Chain chain;
};

// How one result card was made; index-aligned with the results model and the result paths.
struct ResultRecord {
  std::string inputFileName;
  std::string inputPath;
  std::string outputPath;
  std::string styleId;
  std::string presetId;
  int chaos = 0;
  int brightness = 0;
  int stretchIntensity = 0;
  float durationMinutes = 0.0f;
  float outputSeconds = 0.0f;
  std::uint64_t seed = 0;
  std::uint64_t cardKey = 0;
  std::string chainCode;
  std::vector<UsedParam> usedParams;
  std::optional<SampleRegion> region;
  SourceFilter filter;
};

// Reads a seed text like strtoull: leading white space, an optional sign (minus negates modulo 2^64),
// the leading digits; 0 without digits or when the value does not fit in 64 bits.
std::uint64_t parseSeed64(const std::string& text);
// "stem_style_key_hhhhhh": the input's stem, the style id, the key and six hex digits hashed from the key.
std::string resultCardName(const std::string& fileName, const std::string& styleId, std::uint64_t key);
// "m:ss" with no hours.
std::string formatResultDuration(double seconds);

}  // namespace nimbral
