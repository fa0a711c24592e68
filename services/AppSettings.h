// The user choices that outlive a run, kept in app-settings.json of the per-user folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <nlohmann/json_fwd.hpp>
#include <set>
#include <string>

#include "services/SafeFile.h"
#include "services/StoreResult.h"

namespace nimbral {

class AppSettings {
public:
    // Uses the per-user folder. Never throws: when the folder cannot be created the settings live
    // in memory only and every save reports why.
    AppSettings();
    explicit AppSettings(const std::filesystem::path& folder);

    // Reads the file once at start-up; a missing, damaged or wrongly typed value keeps its field.
    // A symbolic link is read through when it leads to a regular file and no other user could have
    // changed where it leads (fileBehindLink); anything else that is not a regular file (a FIFO, a
    // folder, a link to either) counts as damaged. Takes no lock and writes nothing. When another copy
    // keeps replacing the file behind the link while it is read (readStoreFile), every field keeps its
    // default, as after a failed read, and saves go ahead.
    void load();
    // Writes every field (temporary file + rename). The file is read again under locks shared with
    // other copies of the program, whatever path they reach it by (StoreLock.h), and keys this version
    // does not know are kept. A damaged file (a key given twice with two values included) is first kept
    // aside as a ".corrupt" copy; when that is impossible nothing is written, and a save that fails after
    // it takes the copy back. Through a link to a regular file, that file is replaced in its own folder
    // (its copies are kept there) and the link stays, with the lock file beside it.
    // A link refused at construction or now leaves everything as it is and fails with the reason.
    StoreResult save();

    // Each stores the value and saves it. Only this copy's changes go to disk, so a change another
    // copy of the program made to other keys stays: the key of this call, and every key whose own save
    // failed earlier in this run (its value is in memory only until a save goes through). An unchanged
    // value returns success without a save, unless its own earlier save failed: then it is tried again.
    StoreResult setExportFormat(int code);
    StoreResult setExportBitDepth(int bits);
    StoreResult setLastExportDir(const std::string& folder);
    StoreResult setLastInputDir(const std::string& folder);
    StoreResult setDismissedUpdateVersion(const std::string& version);
    StoreResult setLayersMode(bool on);
    // Ignored when width or height is 0 or when the same placement is already stored.
    StoreResult setWindowGeometry(int x, int y, int width, int height);

    const std::filesystem::path& path() const { return path_; }
    // Empty when the settings can be saved; otherwise why they cannot.
    const std::string& storageError() const { return storageError_; }
    // Why the link at path() was refused when this run began (see fileBehindLink), for where it leads
    // and never for a file replaced while it was read: the settings keep their defaults and every save
    // fails with this reason. Empty when there is none.
    const std::string& linkRefusal() const { return linkRefusal_; }

    std::int32_t exportFormat = 0;
    std::int32_t exportBitDepth = 24;
    std::string lastExportDir;
    std::string lastInputDir;
    std::string dismissedUpdateVersion;
    bool layersMode = false;
    bool hasWindowGeometry = false;
    std::int32_t windowX = 0;
    std::int32_t windowY = 0;
    std::int32_t windowWidth = 0;
    std::int32_t windowHeight = 0;

private:
    nlohmann::json document() const;
    // Empty keys: every field. Otherwise those keys and every key still unsaved.
    StoreResult saveKeys(std::initializer_list<const char*> keys);
    // Stores value in field and saves its key, unless it is there already and saved.
    template <typename Field, typename Value>
    StoreResult change(Field& field, const Value& value, const char* key);
    // True while a change to `key` has not reached the file because its save failed.
    bool unsaved(const char* key) const { return unsavedKeys_.count(key) != 0; }
    // Reports a failed save, to the log only when it differs from the last one.
    StoreResult failed(const std::string& why, const std::filesystem::path& folder);
    // Keeps a refusal of the link for the rest of the run, reported once.
    void refuseLinkFor(const StoreFile& stored);

    std::filesystem::path folder_;
    std::filesystem::path path_;
    std::string storageError_;
    std::string linkRefusal_;
    std::string lastSaveFailure_;
    // Keys changed in memory whose saves have not gone through yet; the next save that does writes them.
    std::set<std::string, std::less<>> unsavedKeys_;
};

}  // namespace nimbral
