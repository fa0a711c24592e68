// Loading and saving app-settings.json; each key is taken on its own so one bad value spoils nothing else.
#include "services/AppSettings.h"

#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <vector>

#include "services/ExportFormat.h"
#include "services/StoreLock.h"
#include "services/JsonPieces.h"
#include "services/SafeFile.h"
#include "services/UserFolder.h"

namespace nimbral {

namespace {

// Far above any real settings file; a larger one is treated as damaged rather than read into memory.
constexpr std::size_t kMaxSettingsBytes = 1 << 20;

using Json = nlohmann::json;

const Json* member(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// An integer that fits 32 bits; 1e300, 10.5, "16" or 2^40 are not.
std::optional<std::int32_t> int32Of(const Json* value) {
    if (value == nullptr || !value->is_number_integer()) return std::nullopt;
    if (value->is_number_unsigned()) {
        const auto v = value->get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
        return static_cast<std::int32_t>(v);
    }
    const auto v = value->get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

void takeString(const Json& doc, const char* key, std::string& field) {
    if (const Json* value = member(doc, key); value != nullptr && value->is_string()) field = value->get<std::string>();
}

const std::set<std::string>& settingsKeys() {
    static const std::set<std::string> keys = {
        "version",    "exportFormat", "exportBitDepth", "lastExportDir", "lastInputDir", "dismissedUpdateVersion",
        "layersMode", "windowX",      "windowY",        "windowWidth",   "windowHeight"};
    return keys;
}

// The members that can be read, each on its own. A value whose text held invalid UTF-8 is left out:
// a folder name with a replacement character names no folder.
TolerantObject readSettingsDocument(const std::string& text) { return readObjectTolerantly(text, settingsKeys(), true); }

}  // namespace

AppSettings::AppSettings() : AppSettings(perUserFolder()) {}

AppSettings::AppSettings(const std::filesystem::path& folder)
    : folder_(folder), path_(folder / "app-settings.json") {
    if (auto failure = ensureFolder(folder_)) {
        storageError_ = *failure;
        std::fprintf(stderr, "[Nimbral] Settings will not be saved: %s\n", failure->c_str());
    }
    refuseLinkFor(fileBehindLink(path_));
}

void AppSettings::refuseLinkFor(const StoreFile& stored) {
    if (!stored.refused() || !linkRefusal_.empty()) return;
    linkRefusal_ = stored.refusal;
    std::fprintf(stderr, "[Nimbral] App settings are neither read nor saved this run: %s\n", linkRefusal_.c_str());
}

void AppSettings::load() {
    if (!linkRefusal_.empty()) return;
    // No lock: nothing may be written beside a link before it is known to be followed, and a copy
    // saving meanwhile only makes the read follow the link again.
    const StoreRead stored = readStoreFile(path_, kMaxSettingsBytes);
    refuseLinkFor(stored.store);
    if (!linkRefusal_.empty()) return;
    // A file that kept being replaced is not refused: this run starts on the defaults, as after a
    // failed read, and each save reads it again under its lock.
    if (!stored.replacedMeanwhile.empty()) {
        std::fprintf(stderr, "[Nimbral] Failed to load app settings: %s\n", stored.replacedMeanwhile.c_str());
        return;
    }
    const FileReadResult& file = stored.file;
    if (!file.exists) return;
    // Whatever cannot be read is set aside by the next save, which reads the file again under its lock.
    if (!file.ok) {
        std::fprintf(stderr, "[Nimbral] Failed to load app settings: %s\n", file.error.c_str());
        return;
    }
    const TolerantObject read = readSettingsDocument(file.contents);
    if (!read.container) {
        std::fprintf(stderr, "[Nimbral] Failed to load app settings: the document is not a JSON object\n");
        return;
    }
    for (const std::string& problem : read.problems)
        std::fprintf(stderr, "[Nimbral] Failed to load app settings: %s\n", problem.c_str());
    const Json& doc = read.members;

    if (const Json* v = member(doc, "exportFormat"); v != nullptr && v->is_string())
        exportFormat = exportFormatFromExtension(v->get<std::string>());
    if (const Json* v = member(doc, "exportBitDepth"); v != nullptr && v->is_number_integer())
        exportBitDepth = (v->is_number_unsigned() ? v->get<std::uint64_t>() == 16 : v->get<std::int64_t>() == 16)
                             ? 16
                             : 24;
    takeString(doc, "lastExportDir", lastExportDir);
    takeString(doc, "lastInputDir", lastInputDir);
    takeString(doc, "dismissedUpdateVersion", dismissedUpdateVersion);
    if (const Json* v = member(doc, "layersMode"); v != nullptr && v->is_boolean()) layersMode = v->get<bool>();

    const auto x = int32Of(member(doc, "windowX"));
    const auto y = int32Of(member(doc, "windowY"));
    const auto width = int32Of(member(doc, "windowWidth"));
    const auto height = int32Of(member(doc, "windowHeight"));
    if (x && y && width && height && *width > 0 && *height > 0) {
        windowX = *x;
        windowY = *y;
        windowWidth = *width;
        windowHeight = *height;
        hasWindowGeometry = true;
    }
}

Json AppSettings::document() const {
    Json doc = Json::object();
    doc["version"] = 1;
    doc["exportFormat"] = exportFormatExtension(exportFormat);
    doc["exportBitDepth"] = exportBitDepth;
    doc["lastExportDir"] = lastExportDir;
    doc["lastInputDir"] = lastInputDir;
    doc["dismissedUpdateVersion"] = dismissedUpdateVersion;
    doc["layersMode"] = layersMode;
    if (hasWindowGeometry) {
        doc["windowX"] = windowX;
        doc["windowY"] = windowY;
        doc["windowWidth"] = windowWidth;
        doc["windowHeight"] = windowHeight;
    }
    return doc;
}

StoreResult AppSettings::save() { return saveKeys({}); }

StoreResult AppSettings::saveKeys(std::initializer_list<const char*> keys) {
    // Counted as unsaved until this save goes through, whichever way it fails.
    for (const char* key : keys) unsavedKeys_.insert(key);
    if (!storageError_.empty()) return {storageError_, {}};
    // Nothing is written beside a link that is not followed, not even the lock.
    if (!linkRefusal_.empty()) return failed(linkRefusal_, {});
    ensureFolder(folder_);
    // Another copy of the program may change other keys at the same moment: read what is on disk
    // under the lock and change only what this call is about.
    std::string lockError;
    const auto lock = lockStore(path_, kStoreLockWait, &lockError);
    if (!lock) {
        return failed("the settings file is locked: " + lockError, folder_);
    }

    const Json ours = document();
    Json doc = Json::object();
    // Through a link, what is read, kept aside and replaced is the file it leads to; the link stays.
    const StoreRead behind = readStoreFile(path_, kMaxSettingsBytes);
    if (behind.store.refused()) return failed(behind.store.refusal, {});
    // Only a program that ignores the lock replaces the file now: this save fails, the next one tries again.
    if (!behind.replacedMeanwhile.empty()) return failed(behind.replacedMeanwhile, {});
    const FileReadResult& file = behind.file;
    const std::filesystem::path& stored = behind.store.file;
    const std::filesystem::path storedFolder = stored.parent_path();
    // The copy of the file as it was, kept for a save that leaves out part of it; its log line waits for
    // the save to go through, and a failed save takes the copy back.
    std::optional<std::filesystem::path> keptAside;
    const char* keptWhich = "";
    const auto failedAfterAside = [&](const std::string& why, const std::filesystem::path& folder) {
        if (keptAside) takeBackAsideLink(*keptAside, stored);
        return failed(why, folder);
    };
    if (file.exists) {
        bool damaged = !file.ok;
        if (file.ok) {
            TolerantObject read = readSettingsDocument(file.contents);
            damaged = !read.container || !read.problems.empty();
            doc = std::move(read.members);
        }
        // The values that could be read stay; the file as it was is kept for what could not.
        if (damaged) {
            keptAside = moveAsideDamagedFile(stored);
            if (!keptAside) return failed("the damaged settings file could not be moved aside", storedFolder);
            keptWhich = "damaged";
        }
    }
    // A whole save writes every field this program has over whatever else is there (keys of a newer
    // version stay); a setter writes its own keys and those whose saves failed before, which include it.
    for (const auto& [key, value] : ours.items())
        if (keys.size() == 0 || !doc.contains(key) || unsaved(key.c_str())) doc[key] = value;
    // Never write what the next start would refuse to read: keys of another version give way, and
    // the file as it was is kept beside it. Invalid UTF-8 (a folder name in another encoding) is
    // written as U+FFFD rather than failing the save.
    std::vector<RemovableMember> unknown;
    for (const auto& [key, value] : doc.items())
        if (settingsKeys().count(key) == 0) unknown.push_back({&doc, key});
    std::vector<std::string> dropped;
    const std::optional<std::string> text = renderWithin(doc, kMaxSettingsBytes, std::move(unknown), dropped);
    if (!text) return failedAfterAside("the settings file would be too large", {});
    if (!dropped.empty()) {
        for (const std::string& key : dropped)
            std::fprintf(stderr, "[Nimbral] App settings: \"%s\" left out, the file would be too large\n", key.c_str());
        if (!keptAside) {
            keptAside = keepCopyAside(stored, kMaxSettingsBytes);
            keptWhich = "earlier";
        }
    }
    if (auto failure = replaceFileAtomically(stored, *text)) return failedAfterAside(*failure, storedFolder);
    if (keptAside)
        std::fprintf(stderr, "[Nimbral] Kept the %s settings file as %s\n", keptWhich, keptAside->filename().c_str());
    lastSaveFailure_.clear();
    unsavedKeys_.clear();
    return {};
}

StoreResult AppSettings::failed(const std::string& why, const std::filesystem::path& folder) {
    // Every later change fails the same way until the folder is fixed: the log says so once.
    if (why != lastSaveFailure_) std::fprintf(stderr, "[Nimbral] Failed to save app settings: %s\n", why.c_str());
    lastSaveFailure_ = why;
    return {why, folder};
}

template <typename Field, typename Value>
StoreResult AppSettings::change(Field& field, const Value& value, const char* key) {
    if (field == value && !unsaved(key)) return {};
    field = value;
    return saveKeys({key});
}

StoreResult AppSettings::setExportFormat(int code) {
    return change(exportFormat, code, "exportFormat");
}

StoreResult AppSettings::setExportBitDepth(int bits) {
    return change(exportBitDepth, bits, "exportBitDepth");
}

StoreResult AppSettings::setLastExportDir(const std::string& folder) {
    return change(lastExportDir, folder, "lastExportDir");
}

StoreResult AppSettings::setLastInputDir(const std::string& folder) {
    return change(lastInputDir, folder, "lastInputDir");
}

StoreResult AppSettings::setDismissedUpdateVersion(const std::string& version) {
    return change(dismissedUpdateVersion, version, "dismissedUpdateVersion");
}

StoreResult AppSettings::setLayersMode(bool on) {
    return change(layersMode, on, "layersMode");
}

StoreResult AppSettings::setWindowGeometry(int x, int y, int width, int height) {
    if (width == 0 || height == 0) return {};
    if (hasWindowGeometry && x == windowX && y == windowY && width == windowWidth && height == windowHeight &&
        !unsaved("windowX"))
        return {};
    windowX = x;
    windowY = y;
    windowWidth = width;
    windowHeight = height;
    hasWindowGeometry = true;
    return saveKeys({"windowX", "windowY", "windowWidth", "windowHeight"});
}

}  // namespace nimbral
