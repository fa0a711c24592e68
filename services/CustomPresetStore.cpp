// The presets file: bounded reads that skip bad elements, writes that never destroy what could not be read.
#include "services/CustomPresetStore.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ctime>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <unordered_set>

#include "services/StoreLock.h"
#include "services/JsonPieces.h"
#include "services/PresetJson.h"
#include "services/SafeFile.h"
#include "services/UserFolder.h"

namespace nimbral {

namespace {

using Json = nlohmann::json;

// Thousands of presets with long chains stay far below this; a larger file is treated as damaged.
constexpr std::size_t kMaxPresetsBytes = 64u << 20;
constexpr std::size_t kMaxLegacyBytes = 64u << 20;

std::filesystem::path legacyHomeFolder() {
    const char* home = std::getenv("HOME");
    return (home != nullptr && home[0] != '\0') ? std::filesystem::path(home) : std::filesystem::path(".");
}

std::string asciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}


// Members of the document and of its preset elements that this version reads and writes itself;
// every other member was written by another version of the program and is written back unchanged.
const std::set<std::string>& knownDocumentKeys() {
    static const std::set<std::string> keys = {"version", "legacy_migrated", "presets"};
    return keys;
}

const std::set<std::string>& knownPresetKeys() {
    static const std::set<std::string> keys = {
        "id",      "name",         "date",          "styleId", "chaos", "brightness", "stretchIntensity",
        "targetDuration", "qorSeed", "legacySeed56", "icon", "description", "chainJSON"};
    return keys;
}

// The members of an earlier version's preset that the import reads.
const std::set<std::string>& knownLegacyKeys() {
    static const std::set<std::string> keys = {"mode",       "name",     "basePreset",     "createdAt", "chaos",
                                               "brightness", "stretchIntensity", "targetDuration", "seed", "id"};
    return keys;
}

Json unknownMembers(const Json& object, const std::set<std::string>& known) {
    Json kept = Json::object();
    for (const auto& [key, value] : object.items())
        if (known.count(key) == 0) kept[key] = value;
    return kept;
}

// Why an element that should be an object is not usable.
std::string notAnObject(const RawJsonPiece& piece) {
    if (piece.text.size() > kMaxUnknownMemberBytes) return "a preset is not an object";
    const ParsedJsonPiece parsed = parsePiece(piece, kMaxStoredJsonDepth);
    if (!parsed.problem.empty()) return parsed.problem;
    return std::string("a preset is a ") + parsed.value.type_name();
}

// Why a list element cannot become a preset, empty when it can: not an object, cut off, damaged
// between its members, or one of the members a preset is made of (`needed`) unreadable. A preset
// missing one of its own values would come back as something else: it goes whole.
std::string unusableElement(const RawJsonPiece& piece, const TolerantObject& element,
                            const std::set<std::string>& needed) {
    if (!element.container) return notAnObject(piece);
    if (!piece.complete) return "the file ends inside it";
    if (element.brokenStructure) return element.problems.front();
    for (const std::string& key : element.setAsideKeys)
        if (needed.count(key) != 0) return "\"" + key + "\" cannot be read";
    return {};
}

void addMissing(Json& object, const Json& extra) {
    for (const auto& [key, value] : extra.items())
        if (!object.contains(key)) object[key] = value;
}

Json presetsDocument(const std::vector<CustomPresetDef>& presets, bool legacyMigrated) {
    Json doc = Json::object();
    doc["version"] = 2;
    doc["legacy_migrated"] = legacyMigrated;
    Json list = Json::array();
    for (const auto& preset : presets) list.push_back(presetToJson(preset));
    doc["presets"] = std::move(list);
    return doc;
}

// Invalid UTF-8 is written as U+FFFD rather than failing the whole save.
std::string dumpPresetsDocument(const Json& doc) { return doc.dump(2, ' ', false, Json::error_handler_t::replace); }

}  // namespace

struct CustomPresetStore::FileState {
    // The file read and to be replaced: the store's path, or the file a link there leads to, which a
    // save replaces in its own folder so the link stays.
    std::filesystem::path file;
    // Why a link at the store's path is not followed; then nothing was read and nothing may be written.
    std::string refusal;
    std::vector<CustomPresetDef> presets;
    // Per preset, its members that this version does not know.
    std::vector<Json> presetExtras;
    Json documentExtras = Json::object();
    bool legacyMigrated = false;
    // The file holds something a rewrite would lose: it could not be read, did not parse, had
    // another shape, had elements that were skipped or gave a key twice with two values.
    bool damaged = false;

    void append(CustomPresetDef preset) {
        presets.push_back(std::move(preset));
        presetExtras.push_back(Json::object());
    }
};

CustomPresetStore::CustomPresetStore() : CustomPresetStore(perUserFolder(), legacyHomeFolder()) {}

CustomPresetStore::CustomPresetStore(const std::filesystem::path& folder, const std::filesystem::path& legacyHome)
    : folder_(folder),
      path_(folder / "custom-presets-native.json"),
      legacyPath_(legacyHome / ".nimbral" / "custom-presets.json") {
    if (auto failure = ensureFolder(folder_)) {
        storageError_ = *failure;
        std::fprintf(stderr, "[Nimbral] Custom presets will not be saved: %s\n", failure->c_str());
    }
    // Decided once for the run: a link refused now keeps the list empty and every change failing.
    if (const StoreFile stored = fileBehindLink(path_); stored.refused()) {
        linkRefusal_ = stored.refusal;
        std::fprintf(stderr, "[Nimbral] Custom presets are neither read nor saved this run: %s\n",
                     linkRefusal_.c_str());
    }
}

CustomPresetStore::FileState CustomPresetStore::read(bool report) const {
    FileState state;
    if (!linkRefusal_.empty()) {
        state.refusal = linkRefusal_;
        return state;
    }
    const StoreRead stored = readStoreFile(path_, kMaxPresetsBytes);
    const FileReadResult& file = stored.file;
    state.file = stored.store.file;
    // A file that kept being replaced while it was read spoils this read alone, as a refusal does.
    state.refusal = stored.store.refused() ? stored.store.refusal : stored.replacedMeanwhile;
    if (!state.refusal.empty()) {
        if (report) std::fprintf(stderr, "[Nimbral] Failed to load custom presets: %s\n", state.refusal.c_str());
        return state;
    }
    if (!file.exists) return state;
    // Anything noted here is set aside with the whole file as it was before the next rewrite.
    auto note = [&](const std::string& why) {
        state.damaged = true;
        if (report) std::fprintf(stderr, "[Nimbral] Failed to load custom presets: %s\n", why.c_str());
    };
    if (!file.ok) {
        note(file.error);
        return state;
    }
    const RawJsonPieces doc = splitObject(file.contents);
    if (!doc.container) {
        note("the document is not a JSON object");
        return state;
    }
    for (const std::string& damage : doc.damage) note(damage);
    // A key given twice keeps its last value, as a JSON reader would; when the values differ (a second
    // "presets" list), the rewrite would drop the others, so the file as it was is kept aside first.
    for (const std::string& key : keysGivenTwice(doc.pieces)) note(givenTwiceProblem(key));
    for (const RawJsonPiece& piece : doc.pieces) {
        if (piece.key == "presets") {
            state.presets.clear();
            state.presetExtras.clear();
            readPresetList(piece, state, note);
            continue;
        }
        const std::string label = "\"" + piece.key + "\"";
        // Set aside unread: parsing megabytes only to drop them would stall the start.
        if (isOversizedUnknownMember(piece, knownDocumentKeys())) {
            note(label + " set aside: " + oversizedProblem());
            continue;
        }
        ParsedJsonPiece parsed = parsePiece(piece, kMaxStoredJsonDepth);
        if (!parsed.problem.empty()) {
            note(label + " set aside: " + parsed.problem);
        } else if (piece.key == "legacy_migrated") {
            if (parsed.value.is_boolean()) state.legacyMigrated = parsed.value.get<bool>();
        } else if (knownDocumentKeys().count(piece.key) == 0) {
            if (parsed.repairedUtf8) note(label + ": invalid UTF-8 replaced");
            state.documentExtras[piece.key] = std::move(parsed.value);
        }
    }
    return state;
}

void CustomPresetStore::readPresetList(const RawJsonPiece& piece, FileState& state,
                                       const std::function<void(const std::string&)>& note) {
    // An unfinished list still gives the presets that precede the damage.
    const RawJsonPieces list = splitArray(piece.text);
    if (!list.container) {
        note("\"presets\" is not an array");
        return;
    }
    for (const std::string& damage : list.damage) note("\"presets\": " + damage);
    for (std::size_t i = 0; i < list.pieces.size(); ++i) {
        const std::string label = "preset " + std::to_string(i);
        TolerantObject element = readObjectTolerantly(list.pieces[i].text, knownPresetKeys(), false);
        if (const std::string why = unusableElement(list.pieces[i], element, knownPresetKeys()); !why.empty()) {
            note(label + " skipped: " + why);
            continue;
        }
        try {
            CustomPresetDef preset = presetFromJson(element.members);
            for (const std::string& problem : element.problems) note(label + ": " + problem);
            state.presets.push_back(std::move(preset));
            state.presetExtras.push_back(unknownMembers(element.members, knownPresetKeys()));
        } catch (const std::exception& error) {
            note(label + " skipped: " + error.what());
        }
    }
}

std::optional<StoreLock> CustomPresetStore::lockFile(const char* operation, std::string* failure) const {
    std::string why;
    auto lock = lockStore(path_, kStoreLockWait, &why);
    if (!lock) {
        std::fprintf(stderr, "[Nimbral] %s: the presets file is locked: %s\n", operation, why.c_str());
        // Another copy keeping it is nobody's fault; anything else (a lock file that cannot be opened, a
        // folder that cannot be read) has a cause the person can mend, so it is named.
        if (failure != nullptr)
            *failure = why == kLockHeldElsewhere ? std::string("the presets file is in use by another program")
                                                 : "the presets file is locked: " + why;
    }
    return lock;
}

StoreResult CustomPresetStore::write(const FileState& state, bool legacyMigrated) {
    if (!storageError_.empty()) return {storageError_, {}};
    if (!state.refusal.empty()) return {state.refusal, {}};
    const std::filesystem::path fileFolder = state.file.parent_path();
    // The copy of the file as it was, kept for a save that leaves out part of it; its log line waits for
    // the save to go through, and a failed save takes the copy back.
    std::optional<std::filesystem::path> keptAside;
    const char* keptWhich = "";
    const auto failed = [&](const std::string& why, const std::filesystem::path& folder) {
        if (keptAside) takeBackAsideLink(*keptAside, state.file);
        std::fprintf(stderr, "[Nimbral] Failed to save custom presets: %s\n", why.c_str());
        return StoreResult{why, folder};
    };
    if (state.damaged) {
        keptAside = moveAsideDamagedFile(state.file);
        if (!keptAside) return failed("the damaged presets file could not be moved aside", fileFolder);
        keptWhich = "damaged";
    }
    Json doc = presetsDocument(state.presets, legacyMigrated);
    for (std::size_t i = 0; i < state.presets.size(); ++i) addMissing(doc["presets"][i], state.presetExtras[i]);
    addMissing(doc, state.documentExtras);
    // Never write what the next load would refuse: keys of another version give way, and the file as
    // it was is kept beside it.
    std::vector<RemovableMember> unknown;
    for (const auto& [key, value] : state.documentExtras.items()) unknown.push_back({&doc, key});
    for (std::size_t i = 0; i < state.presets.size(); ++i)
        for (const auto& [key, value] : state.presetExtras[i].items()) unknown.push_back({&doc["presets"][i], key});
    std::vector<std::string> dropped;
    const std::optional<std::string> text = renderWithin(doc, kMaxPresetsBytes, std::move(unknown), dropped);
    if (!text) return failed("the presets file would be too large", {});
    if (!dropped.empty()) {
        std::fprintf(stderr, "[Nimbral] Custom presets: %zu key(s) of another version left out, the file would be too large\n",
                     dropped.size());
        if (!keptAside) {
            keptAside = keepCopyAside(state.file, kMaxPresetsBytes);
            keptWhich = "earlier";
        }
    }
    ensureFolder(folder_);
    if (auto failure = replaceFileAtomically(state.file, *text)) return failed(*failure, fileFolder);
    if (keptAside)
        std::fprintf(stderr, "[Nimbral] Kept the %s custom presets file as %s\n", keptWhich, keptAside->filename().c_str());
    return {};
}

std::vector<CustomPresetDef> CustomPresetStore::loadAll() const { return read(true).presets; }

std::optional<StoreResult> CustomPresetStore::refusedChange() const {
    if (!storageError_.empty()) return StoreResult{storageError_, {}};
    // Nothing is written beside a link that is not followed, not even the lock.
    if (!linkRefusal_.empty()) {
        std::fprintf(stderr, "[Nimbral] Failed to save custom presets: %s\n", linkRefusal_.c_str());
        return StoreResult{linkRefusal_, {}};
    }
    return std::nullopt;
}

StoreResult CustomPresetStore::save(const CustomPresetDef& preset) {
    if (auto refused = refusedChange()) return *refused;
    // Read, change and write under the lock, or a save of another copy of the program in between is lost.
    std::string lockFailure;
    const auto lock = lockFile("Failed to save custom presets", &lockFailure);
    if (!lock) return {lockFailure, folder_};
    FileState state = read(true);
    CustomPresetDef copy = preset;
    if (copy.id.empty()) copy.id = newPresetId();
    if (copy.date.empty()) copy.date = utcDateNow();
    state.append(std::move(copy));
    return write(state, state.legacyMigrated);
}

StoreResult CustomPresetStore::remove(const std::string& id) {
    if (auto refused = refusedChange()) return *refused;
    std::string lockFailure;
    const auto lock = lockFile("Failed to save custom presets", &lockFailure);
    if (!lock) return {lockFailure, folder_};
    FileState state = read(true);
    FileState kept = state;
    kept.presets.clear();
    kept.presetExtras.clear();
    for (std::size_t i = 0; i < state.presets.size(); ++i) {
        if (state.presets[i].id == id) continue;
        kept.presets.push_back(state.presets[i]);
        kept.presetExtras.push_back(state.presetExtras[i]);
    }
    return write(kept, state.legacyMigrated);
}

int CustomPresetStore::migrateLegacy(const std::set<std::string>& knownStyleIds,
                                     std::vector<CustomPresetDef>* presetsAfter) {
    // What the file holds when the import ends, taken from the import's own read of it.
    const auto holds = [presetsAfter](const std::vector<CustomPresetDef>& presets) {
        if (presetsAfter != nullptr) *presetsAfter = presets;
    };
    const auto unread = [&] {
        if (presetsAfter != nullptr) *presetsAfter = loadAll();
        return 0;
    };
    if (!storageError_.empty() || !linkRefusal_.empty()) return unread();
    const auto lock = lockFile("Legacy preset migration failed");
    if (!lock) return unread();
    FileState state = read(true);
    // The import's write, the flag included, waits for a link that can be followed.
    if (!state.refusal.empty()) {
        holds({});
        return 0;
    }
    // Writing the flag changes no preset, whether it succeeds or not; only a written import adds some.
    holds(state.presets);
    if (state.legacyMigrated) return 0;

    const FileReadResult legacyFile = readWholeFile(legacyPath_, kMaxLegacyBytes);
    if (legacyFile.exists && !legacyFile.ok) {
        // The earlier file is only ever read, so marking the import done loses nothing.
        std::fprintf(stderr, "[Nimbral] Legacy preset migration failed: %s\n", legacyFile.error.c_str());
        write(state, true);
        return 0;
    }
    // Read piece by piece like the store's own file: a hostile part is skipped in one linear pass.
    const RawJsonPieces legacy = splitObject(legacyFile.exists ? std::string_view(legacyFile.contents) : "");
    std::optional<RawJsonPiece> listPiece;
    for (const RawJsonPiece& piece : legacy.pieces)
        if (piece.key == "presets") listPiece = piece;
    const RawJsonPieces list = listPiece ? splitArray(listPiece->text) : RawJsonPieces{};
    if (legacyFile.exists && !legacy.container)
        std::fprintf(stderr, "[Nimbral] Legacy preset migration failed: the document is not a JSON object\n");
    else if (legacyFile.exists && (!legacy.damage.empty() || (listPiece && !list.damage.empty())))
        std::fprintf(stderr, "[Nimbral] Legacy preset migration failed: %s\n",
                     (!legacy.damage.empty() ? legacy.damage : list.damage).front().c_str());
    if (!list.container) {
        write(state, true);
        return 0;
    }

    std::unordered_set<std::string> names;
    std::unordered_set<std::string> ids;
    for (const auto& preset : state.presets) {
        names.insert(asciiLower(preset.name));
        ids.insert(preset.id);
    }
    int count = 0;
    for (std::size_t i = 0; i < list.pieces.size(); ++i) {
        std::optional<CustomPresetDef> preset;
        try {
            const TolerantObject element = readObjectTolerantly(list.pieces[i].text, knownLegacyKeys(), false);
            // Other members are not taken over anyway: only one of these makes the preset unusable.
            if (const std::string why = unusableElement(list.pieces[i], element, knownLegacyKeys()); !why.empty())
                throw std::runtime_error(why);
            preset = presetFromLegacyJson(element.members, knownStyleIds);
        } catch (const std::exception& error) {
            // One bad entry must not keep the others from coming over.
            std::fprintf(stderr, "[Nimbral] Legacy preset migration failed: preset %zu skipped: %s\n", i, error.what());
            continue;
        }
        if (!preset || names.count(asciiLower(preset->name)) != 0) continue;
        // Ids must stay unique, or one delete would remove two presets.
        if (preset->id.empty() || ids.count(preset->id) != 0) preset->id = newPresetId();
        names.insert(asciiLower(preset->name));
        ids.insert(preset->id);
        state.append(std::move(*preset));
        ++count;
    }
    if (const StoreResult result = write(state, true); !result.ok()) {
        std::fprintf(stderr, "[Nimbral] Legacy preset migration failed: %s\n", result.error.c_str());
        return 0;
    }
    holds(state.presets);
    if (count > 0) std::fprintf(stderr, "[Nimbral] Migrated %d legacy custom preset(s) from Electron\n", count);
    return count;
}

namespace {

// One value from the system's random device; a clock-and-address mix if the device is unavailable,
// so saving a preset never fails for want of entropy.
std::uint32_t randomSeed() {
    try {
        std::random_device device;
        return device();
    } catch (const std::exception&) {
        const auto ticks = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        int marker = 0;
        return static_cast<std::uint32_t>(ticks ^ (ticks >> 32) ^ reinterpret_cast<std::uintptr_t>(&marker));
    }
}

}  // namespace

std::string newPresetId() {
    std::mt19937 engine(randomSeed());
    const std::uint32_t first = engine() & 0xFFFFu;
    const std::uint32_t second = engine();
    const std::uint32_t third = (engine() & 0x3FFFu) | 0x8000u;
    const std::uint32_t fourth = (engine() & 0x0FFFu) | 0x4000u;
    const std::uint32_t fifth = engine() & 0xFFFFu;
    const std::uint32_t sixth = engine();
    char text[40];
    std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%08x%04x", sixth, fifth, fourth, third, second, first);
    return text;
}

std::string utcDateNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string serializePresets(const std::vector<CustomPresetDef>& presets, bool legacyMigrated) {
    return dumpPresetsDocument(presetsDocument(presets, legacyMigrated));
}

}  // namespace nimbral
