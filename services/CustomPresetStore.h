// custom-presets-native.json: every operation reads the file, every change rewrites it whole and safely,
// under locks that other copies of the program take too (StoreLock.h), keeping keys this version does
// not know. A symbolic link there that leads to a regular file is read and saved through (the file it
// leads to is replaced in its own folder, the link and the lock file beside it stay) when no other user
// could have changed where it leads (fileBehindLink); a link refused when the store is made keeps the
// list empty and fails every change for the run. The earlier version's file, only ever read, is refused when it is
// a link.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "services/CustomPreset.h"
#include "services/StoreLock.h"
#include "services/StoreResult.h"

namespace nimbral {

struct RawJsonPiece;

class CustomPresetStore {
public:
    // Uses the per-user folder and $HOME for the earlier version's presets. Never throws: when the
    // folder cannot be created the store lists nothing and every change reports why.
    CustomPresetStore();
    CustomPresetStore(const std::filesystem::path& folder, const std::filesystem::path& legacyHome);

    // Presets in file order; an element that cannot be read is reported and skipped. Takes no lock:
    // a file behind the link that another copy keeps replacing while it is read gives nothing this once
    // (readStoreFile).
    std::vector<CustomPresetDef> loadAll() const;
    // Appends the preset, giving it an id and a date when they are empty. When the locks cannot be had
    // it fails with "the presets file is in use by another program" if another copy holds them, else
    // with "the presets file is locked: <cause>"; remove fails the same way.
    StoreResult save(const CustomPresetDef& preset);
    // Deletes every preset with exactly this id.
    StoreResult remove(const std::string& id);
    // One-time import of the earlier version's presets; returns how many were taken.
    // knownStyleIds are the style catalogue's ids (an unknown base style becomes "lumineux").
    // presetsAfter, when given, receives the presets the file holds afterwards, as loadAll would
    // give them: the start-up reads the file once, however large it is.
    int migrateLegacy(const std::set<std::string>& knownStyleIds,
                      std::vector<CustomPresetDef>* presetsAfter = nullptr);

    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& legacyPath() const { return legacyPath_; }
    const std::string& storageError() const { return storageError_; }
    // Why the link at path() was refused when the store was made; empty when there is none.
    const std::string& linkRefusal() const { return linkRefusal_; }

private:
    struct FileState;
    FileState read(bool report) const;
    // The "presets" list of the file, element by element; note reports each part set aside.
    static void readPresetList(const RawJsonPiece& piece, FileState& state,
                               const std::function<void(const std::string&)>& note);
    // Writes state's presets with the flag; keys of another version that state carries stay.
    StoreResult write(const FileState& state, bool legacyMigrated);
    // The locks that every read-modify-write of the file holds. When they cannot be had, the log says
    // why and failure, when given, receives what the change reports.
    std::optional<StoreLock> lockFile(const char* operation, std::string* failure = nullptr) const;
    // The failure of every change while the store cannot save at all; nothing when it may try.
    std::optional<StoreResult> refusedChange() const;

    std::filesystem::path folder_;
    std::filesystem::path path_;
    std::filesystem::path legacyPath_;
    std::string storageError_;
    std::string linkRefusal_;
};

// A version-4 UUID in lower-case 8-4-4-4-12 form.
std::string newPresetId();
// The current UTC second as "%Y-%m-%dT%H:%M:%SZ".
std::string utcDateNow();
// The presets file's document: keys sorted, two-space indent, no final line break.
std::string serializePresets(const std::vector<CustomPresetDef>& presets, bool legacyMigrated);

}  // namespace nimbral
