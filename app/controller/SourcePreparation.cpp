// Staging the source before a render: the whole input, or a cropped and pre-filtered copy kept in a
// one-entry cache while the region and filter stay the same.
#include <filesystem>

#include "app/controller/AppController.h"
#include "audio/CropTempFiles.h"
#include "audio/CropWriter.h"

namespace nimbral {

namespace {
void removeQuietly(const std::string& path) {
  // The error code overload keeps a missing or locked file from throwing; a leftover copy is
  // tolerated.
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
}
}  // namespace

// Returns a copy made under the lock, so the caller's text stays valid if another thread loads a
// different source.
std::string AppController::engineSourceFile() {
  std::lock_guard lock(sourceCacheMutex);
  return engineSourcePath;
}

std::string AppController::stagingFile() {
  std::lock_guard lock(sourceCacheMutex);
  return preparedSource.valid ? preparedSource.path : std::string();
}

// Loads a file into the engine unless it is already the current one. The lock is not held during
// the load, so readers of the path do not wait for it.
bool AppController::ensureEngineSource(const std::string& path) {
  {
    std::lock_guard lock(sourceCacheMutex);
    if (engineSourcePath == path) return true;
  }
  const int code = engineLoadSource(engine, path.c_str());
  std::lock_guard lock(sourceCacheMutex);
  // A failed load clears the path, so the next request for any file tries again instead of being
  // taken as loaded.
  engineSourcePath = code < 0 ? std::string() : path;
  return code >= 0;
}

// Returns the region and filter really applied; an empty result means no staged copy is used.
// failed is set only when loading the original input fails.
AppliedStaging AppController::prepareSource(const SourceRequest& request, bool& failed, const WeakAliveToken& token) {
  failed = false;
  std::optional<SampleRegion> region = request.region;
  const double duration = request.inputDurationSeconds;
  // A region within 0.05 s of both ends counts as the whole input: 0.03 to 9.97 of 10 s is
  // dropped.
  if (duration <= 0.0 || (region && region->start <= 0.05 && region->end >= duration - 0.05)) region.reset();
  SourceFilter filter = request.filter;
  if (!(filter.lowCutHz > 0.0) && !(filter.highCutHz > 0.0)) filter = SourceFilter{};

  if (!region && !filter.isActive()) {
    failed = !ensureEngineSource(request.inputPath);
    return {};
  }

  std::string cachedPath;
  {
    // Only the path is copied under the lock, which must be released before ensureEngineSource
    // takes the same mutex.
    std::lock_guard lock(sourceCacheMutex);
    if (preparedSource.valid && preparedSource.region == region && preparedSource.filter == filter)
      cachedPath = preparedSource.path;
  }
  std::error_code error;
  if (!cachedPath.empty() && std::filesystem::exists(cachedPath, error) && ensureEngineSource(cachedPath))
    return {region, filter};

  const double start = region ? region->start : 0.0;
  // Without a region the end lies a second past the stated duration, so a slightly short duration
  // does not cut the tail.
  const double end = region ? region->end : duration + 1.0;
  const std::string newPath = makeCropTempPath();
  if (!newPath.empty()) {
    const bool written = writeCroppedWav(request.inputPath, newPath, start, end, &sourcePrepCancel,
                                         filter.isActive() ? &filter : nullptr);
    if (written && ensureEngineSource(newPath)) {
      std::string oldPath;
      {
        std::lock_guard lock(sourceCacheMutex);
        oldPath = preparedSource.path;
        preparedSource = PreparedSource{newPath, region, filter, true};
      }
      // The old copy goes only after the engine has loaded the new one and the cache points to it.
      if (!oldPath.empty() && oldPath != newPath) removeQuietly(oldPath);
      return {region, filter};
    }
    removeQuietly(newPath);
  }
  // A cancelled preparation stops here, with no fallback notice and no load of the full file.
  if (sourcePrepCancel.load() != 0) return {};
  postToUi(token, [this, trimmed = region.has_value()] { deliverSourceFallback(trimmed); });
  failed = !ensureEngineSource(request.inputPath);
  return {};
}

void AppController::deliverSourceFallback(bool regionWasRequested) {
  showToast(regionWasRequested ? QStringLiteral("Couldn't trim the sample — generating from the full file instead.")
                               : QStringLiteral("Couldn't filter the sample — generating from the unfiltered file instead."),
            3);
}

}  // namespace nimbral
