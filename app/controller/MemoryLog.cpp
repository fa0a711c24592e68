// Memory figures from /proc for the generation's diagnostics lines.
#include "app/controller/MemoryLog.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace nimbral {

namespace {

// The value in kB of "<key>:" in a /proc status-style file, 0 when absent.
std::uint64_t readKb(const char* file, const std::string& key) {
  // A file that cannot be opened fails the first getline, so it also ends in 0.
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // Matches only at the start of the line, and the colon keeps a key from matching a longer one
    // that begins with it.
    if (line.rfind(key + ":", 0) != 0) continue;
    // The extraction skips the padding and stops at the unit: "VmRSS:   524288 kB" gives 524288.
    std::istringstream fields(line.substr(key.size() + 1));
    std::uint64_t kb = 0;
    fields >> kb;
    return kb;
  }
  return 0;
}

}  // namespace

// Whole megabytes, rounded down: 1535 kB becomes 1. The status file is read anew for each figure,
// so the three can differ by a moment.
MemoryFigures readMemoryFigures() {
  MemoryFigures figures;
  figures.rssMb = readKb("/proc/self/status", "VmRSS") / 1024;
  figures.privateMb = readKb("/proc/self/status", "RssAnon") / 1024;
  figures.peakMb = readKb("/proc/self/status", "VmHWM") / 1024;
  figures.availableMb = readKb("/proc/meminfo", "MemAvailable") / 1024;
  return figures;
}

std::string formatMemoryLine(double secondsSinceStart, const std::string& stage, const MemoryFigures& f) {
  // The widths are minimums, so a long stage name pushes the columns along; snprintf cuts the line
  // at 255 characters.
  char line[256];
  std::snprintf(line, sizeof line,
                "[Nimbral:Memory] t=+%6.1fs stage=%-10s rss=%5llu MB  priv=%5llu MB  peak=%5llu MB  sys_avail=%5llu MB\n",
                secondsSinceStart, stage.c_str(), static_cast<unsigned long long>(f.rssMb),
                static_cast<unsigned long long>(f.privateMb), static_cast<unsigned long long>(f.peakMb),
                static_cast<unsigned long long>(f.availableMb));
  return line;
}

void logMemoryStage(double secondsSinceStart, const std::string& stage) {
  const std::string line = formatMemoryLine(secondsSinceStart, stage, readMemoryFigures());
  // The format already ends in a line break, and fputs adds none.
  std::fputs(line.c_str(), stderr);
}

}  // namespace nimbral
