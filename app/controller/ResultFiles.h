// Where result WAV files go and how they are named.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include <QString>

#include "services/PendingWriteJournal.h"

namespace nimbral {

// The state of one result save, shared with exports that must wait for the complete file.
struct SaveProgress {
  std::string path;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool ok = false;
  void finish(bool succeeded);
  bool isDone();
  // Blocks until the save has ended; true when it wrote the whole file.
  bool waitUntilDone();
};

// "Output" inside the per-user data folder, created on demand. (Not a fixed folder in the shared
// temporary folder: another user could plant files or links there, and start-up deletes its WAVs.)
std::filesystem::path outputFolder();
// "nimbral_<ms>_<counter>.wav"
std::string resultFileName(std::int64_t milliseconds, int counter);
// True for a name that resultFileName gives, and for the temporary file a save of such a result
// streams into before it is renamed (see core/PendingFileName.h; earlier versions: ".<name>.part<n>.tmp").
bool isResultFileName(const std::string& name);
bool isPendingResultFileName(const std::string& name);
// A fresh unique path in the output folder (current time and the next process-wide counter value).
std::string resultOutputPath();
// The size of a result WAV (24-bit) of that length.
std::uintmax_t resultFileBytes(float seconds, int sampleRate, int channels);
// True when the volume holds the WAV (24-bit) plus a 50 MiB margin, or when that cannot be asked.
bool hasDiskSpaceFor(const std::string& outputPath, float seconds, int sampleRate, int channels);
// The status line for a result that could not be saved in folder, with the errno that explains it
// (0 when nothing does).
QString saveFailureText(const std::filesystem::path& folder, int error);
// The records of the exports in progress, in the data folder.
PendingWriteJournal pendingExportJournal();

}  // namespace nimbral
