// Cuts a region of an audio file, optionally pre-filtered, into a 32-bit float WAV.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "audio/RegionArithmetic.h"

namespace nimbral {

// Writes frames [start x rate, end x rate) of the input (the end cut back to the file's
// length) to a new file at outputPath, which must not exist yet. A set cancel byte,
// checked before every block, stops the write. Returns true only for a complete file;
// on any failure after creating the file it deletes it again.
bool writeCroppedWav(const std::string& inputPath, const std::string& outputPath, double startSeconds,
                     double endSeconds, const std::atomic<std::uint8_t>* cancel, const SourceFilter* filter);

}  // namespace nimbral
