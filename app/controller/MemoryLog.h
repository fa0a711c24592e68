// One diagnostics line per generation stage with the process's and the system's memory figures.
#pragma once

#include <cstdint>
#include <string>

namespace nimbral {

struct MemoryFigures {
  std::uint64_t rssMb = 0;       // resident set
  std::uint64_t privateMb = 0;   // anonymous resident memory
  std::uint64_t peakMb = 0;      // highest resident set
  std::uint64_t availableMb = 0; // memory the system can still hand out
};

MemoryFigures readMemoryFigures();
// "[Nimbral:Memory] t=+  12.3s stage=Render     rss=  512 MB  priv=  400 MB  peak=  600 MB  sys_avail= 8000 MB"
std::string formatMemoryLine(double secondsSinceStart, const std::string& stage, const MemoryFigures& figures);
// Writes the line to standard error.
void logMemoryStage(double secondsSinceStart, const std::string& stage);

}  // namespace nimbral
