// The presets file: exact saved form, round trips, legacy import rules, and never losing a damaged file.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "services/CustomPresetStore.h"
#include "services/FileLock.h"
#include "services/SafeFile.h"
#include "tests/services/HostileFiles.h"
#include "tests/services/LinkedStores.h"
#include "tests/services/ProgramsAtOnce.h"
#include "tests/services/StderrCapture.h"
#include "tests/services/StoreFolder.h"
#include "tests/support/FileAccessOverride.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PrivateTempDir.h"
#include "tests/support/TempDir.h"
#include "tests/support/UnwritableFolder.h"

namespace nimbral {
namespace {

namespace fs = std::filesystem;
using test::corruptCopies;
using test::inodeOf;
using test::namesIn;
using test::readText;
using test::writeText;

const std::set<std::string> kStyles = {"lumineux", "sombre", "aquatique"};

// A data folder and a home folder with the earlier version's presets file.
struct PresetFixture {
    test::TempDir data;
    test::TempDir home;
    CustomPresetStore store{data.path(), home.path()};

    void writeLegacy(const std::string& presetsArray) {
        fs::create_directories(home.path() / ".nimbral");
        writeText(home.path() / ".nimbral" / "custom-presets.json", "{\"presets\": " + presetsArray + "}");
    }
    // What is at the store's path cannot be read: loading reports it, and the next start's migration
    // (which finds no flag) moves it aside instead of writing over it. Returns the copy.
    fs::path expectSetAsideAtNextStart() {
        test::StderrCapture err;
        EXPECT_TRUE(store.loadAll().empty());
        EXPECT_NE(err.text().find("[Nimbral] Failed to load custom presets: "), std::string::npos);
        EXPECT_EQ(store.migrateLegacy(kStyles), 0);
        EXPECT_NE(err.text().find("[Nimbral] Kept the damaged custom presets file as "), std::string::npos);
        const auto kept = corruptCopies();
        EXPECT_EQ(kept.size(), 1u);
        return kept.empty() ? fs::path() : kept[0];
    }
    std::vector<fs::path> corruptCopies() const { return test::corruptCopies(data.path()); }
};

// The presets file kept in a folder of dotfiles, as "presets.json", and linked into the data folder,
// all in a folder that only this user can change (where a store follows links); no store when there is
// no such folder.
struct LinkedPresetFixture {
    test::PrivateTempDir base;
    fs::path data = base.path() / "data";
    fs::path home = base.path() / "home";
    fs::path dotfiles = base.path() / "dotfiles";
    fs::path target = dotfiles / "presets.json";
    std::optional<CustomPresetStore> store;

    explicit LinkedPresetFixture(const std::string& contents) {
        if (base.path().empty()) return;
        for (const fs::path& folder : {data, home, dotfiles}) fs::create_directories(folder);
        writeText(target, contents);
        fs::create_symlink(target, data / "custom-presets-native.json");
        store.emplace(data, home);
    }
};

CustomPresetDef fullPreset() {
    CustomPresetDef p;
    p.id = "0a1b2c3d-0000-4000-8000-000000000001";
    p.name = "Nuit étoilée";
    p.date = "2025-03-07T09:05:00Z";
    p.styleId = "custom";
    p.chaos = 73;
    p.brightness = -42;
    p.stretchIntensity = 61;
    p.targetDuration = 12.5;
    p.qorSeed = 4000000000u;
    p.legacySeed56 = 0x00FFFFFFFFFFFFFFll;
    p.icon = "moon";
    p.description = "slow \"quoted\" drift";
    p.chainJSON = R"([{"bypassed":false,"module":"reverb","params":{},"stereo_spread":0}])";
    return p;
}

TEST(CustomPresetStore, FirstStartWritesAnEmptyMigratedFile) {
    PresetFixture f;
    EXPECT_EQ(f.store.migrateLegacy(kStyles), 0);
    EXPECT_EQ(readText(f.store.path()), "{\n  \"legacy_migrated\": true,\n  \"presets\": [],\n  \"version\": 2\n}");
    EXPECT_TRUE(f.store.loadAll().empty());
}

TEST(CustomPresetStore, SaveListRemoveRoundTripEveryField) {
    PresetFixture f;
    ASSERT_TRUE(f.store.save(fullPreset()).ok());
    CustomPresetDef plain;
    plain.name = "Plain";
    ASSERT_TRUE(f.store.save(plain).ok());
    ASSERT_TRUE(f.store.save(plain).ok());

    const auto presets = f.store.loadAll();
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[0], fullPreset());
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const std::regex utc(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
    for (int i : {1, 2}) {
        EXPECT_TRUE(std::regex_match(presets[i].id, uuid)) << presets[i].id;
        EXPECT_TRUE(std::regex_match(presets[i].date, utc)) << presets[i].date;
        EXPECT_EQ(presets[i].styleId, "lumineux");
        EXPECT_DOUBLE_EQ(presets[i].targetDuration, 3.0);
        EXPECT_TRUE(presets[i].chainJSON.empty());
    }
    EXPECT_NE(presets[1].id, presets[2].id);

    // Keys sorted, durations with a fraction, empty texts left out.
    const std::string text = readText(f.store.path());
    EXPECT_NE(text.find("\"brightness\": -42,\n      \"chainJSON\": "), std::string::npos);
    EXPECT_NE(text.find("\"targetDuration\": 3.0\n"), std::string::npos);
    EXPECT_NE(text.find("\"legacySeed56\": 72057594037927935,"), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(text)["presets"][1].count("icon"), 0u);
    EXPECT_NE(text.back(), '\n');

    const std::string before = text;
    ASSERT_TRUE(f.store.remove("no-such-id").ok());
    EXPECT_EQ(readText(f.store.path()), before);
    ASSERT_TRUE(f.store.remove(presets[1].id).ok());
    const auto after = f.store.loadAll();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0].id, presets[0].id);
    EXPECT_EQ(after[1].id, presets[2].id);
}

TEST(CustomPresetStore, SaveAndRemoveCarryTheMigrationFlag) {
    PresetFixture f;
    f.store.migrateLegacy(kStyles);
    f.store.save(fullPreset());
    f.store.remove(fullPreset().id);
    EXPECT_TRUE(nlohmann::json::parse(readText(f.store.path()))["legacy_migrated"].get<bool>());
}

TEST(CustomPresetStore, LegacyImportSkipsTakenNamesAndQorMode) {
    PresetFixture f;
    CustomPresetDef night;
    night.name = "NIGHT";
    f.store.save(night);
    f.writeLegacy(R"([{"name": "Calm"}, {"name": "calm"}, {"name": "Night"},
                      {"name": "Q", "mode": "qor"}, {"name": "A", "mode": "ambient"}, {"name": "O", "mode": "other"},
                      {"mode": "ambient"}, {"name": ""}])");
    test::StderrCapture err;
    EXPECT_EQ(f.store.migrateLegacy(kStyles), 3);
    EXPECT_NE(err.text().find("[Nimbral] Migrated 3 legacy custom preset(s) from Electron\n"), std::string::npos);
    const auto presets = f.store.loadAll();
    ASSERT_EQ(presets.size(), 4u);
    EXPECT_EQ(presets[0].name, "NIGHT");
    EXPECT_EQ(presets[1].name, "Calm");
    EXPECT_EQ(presets[2].name, "A");
    EXPECT_EQ(presets[3].name, "O");
}

TEST(CustomPresetStore, LegacyValuesAreClampedAndDefaulted) {
    struct Case {
        const char* fields;
        int chaos, brightness, stretch;
        double duration;
        const char* style;
    };
    const Case cases[] = {
        {"", 50, 0, 20, 3.0, "lumineux"},
        {R"(, "chaos": 150, "brightness": -250, "stretchIntensity": 0, "targetDuration": 45)", 100, -100, 1, 30.0,
         "lumineux"},
        {R"(, "chaos": -5, "brightness": 250, "stretchIntensity": 500, "targetDuration": 0.1)", 0, 100, 100, 0.5,
         "lumineux"},
        {R"(, "chaos": 33.9, "brightness": -7.9, "stretchIntensity": 1e300, "targetDuration": -1e300)", 33, -7, 100,
         0.5, "lumineux"},
        {R"(, "basePreset": "sombre")", 50, 0, 20, 3.0, "sombre"},
        {R"(, "basePreset": "not-a-style")", 50, 0, 20, 3.0, "lumineux"},
    };
    for (const Case& c : cases) {
        PresetFixture f;
        f.writeLegacy(std::string(R"([{"name": "P")") + c.fields + "}]");
        ASSERT_EQ(f.store.migrateLegacy(kStyles), 1) << c.fields;
        const CustomPresetDef p = f.store.loadAll().at(0);
        EXPECT_EQ(p.chaos, c.chaos) << c.fields;
        EXPECT_EQ(p.brightness, c.brightness) << c.fields;
        EXPECT_EQ(p.stretchIntensity, c.stretch) << c.fields;
        EXPECT_DOUBLE_EQ(p.targetDuration, c.duration) << c.fields;
        EXPECT_EQ(p.styleId, c.style) << c.fields;
        EXPECT_EQ(p.date.size(), 20u);
        EXPECT_TRUE(p.icon.empty() && p.description.empty() && p.chainJSON.empty());
    }
}

TEST(CustomPresetStore, LegacySeedIdsAndDates) {
    PresetFixture f;
    const long long seed = (1000ll << 24) | 0x55;  // random-seed part 1,000
    f.writeLegacy("[{\"name\": \"S\", \"seed\": " + std::to_string(seed) +
                  R"(, "id": "keep-me", "createdAt": "2021-01-02T03:04:05Z"},
                     {"name": "T", "id": "keep-me"}, {"name": "U"}, {"name": "V", "id": ""}])");
    ASSERT_EQ(f.store.migrateLegacy(kStyles), 4);
    const auto p = f.store.loadAll();
    EXPECT_EQ(p[0].qorSeed, 1000u);
    EXPECT_EQ(p[0].legacySeed56, seed);
    EXPECT_EQ(p[0].id, "keep-me");
    EXPECT_EQ(p[0].date, "2021-01-02T03:04:05Z");
    EXPECT_EQ(p[1].qorSeed, 0u);
    // A duplicate, missing or empty id gets a fresh one, so one delete never removes two presets.
    EXPECT_EQ(p[1].id.size(), 36u);
    EXPECT_EQ(p[2].id.size(), 36u);
    EXPECT_EQ(p[3].id.size(), 36u);
    EXPECT_NE(p[1].id, p[2].id);
}

TEST(CustomPresetStore, LegacyImportRunsOnce) {
    PresetFixture f;
    f.writeLegacy(R"([{"name": "One"}])");
    EXPECT_EQ(f.store.migrateLegacy(kStyles), 1);
    f.writeLegacy(R"([{"name": "One"}, {"name": "Two"}])");
    EXPECT_EQ(f.store.migrateLegacy(kStyles), 0);
    EXPECT_EQ(f.store.loadAll().size(), 1u);
}

TEST(CustomPresetStore, BadLegacyEntriesAreSkippedAndABadLegacyFileIsLeftAlone) {
    {
        PresetFixture f;
        f.writeLegacy(R"([{"name": "Good"}, {"name": "Bad", "chaos": "high"}, 42, {"name": 7}, {"name": "Also"}])");
        test::StderrCapture err;
        EXPECT_EQ(f.store.migrateLegacy(kStyles), 2);
        EXPECT_NE(err.text().find("[Nimbral] Legacy preset migration failed: "), std::string::npos);
    }
    {
        PresetFixture f;
        f.store.save(fullPreset());
        f.writeLegacy("[{\"name\": \"Cut");
        const std::string legacy = readText(f.store.legacyPath());
        EXPECT_EQ(f.store.migrateLegacy(kStyles), 0);
        EXPECT_EQ(readText(f.store.legacyPath()), legacy);
        EXPECT_EQ(f.store.loadAll().size(), 1u);
        EXPECT_TRUE(nlohmann::json::parse(readText(f.store.path()))["legacy_migrated"].get<bool>());
    }
}

TEST(CustomPresetStore, DamagedPresetsFileIsNeverOverwritten) {
    for (const auto& hostile : test::hostileFiles()) {
        SCOPED_TRACE(hostile.name);
        PresetFixture f;
        hostile.write(f.store.path());
        const auto originalSize = fs::file_size(f.store.path());
        const fs::path kept = f.expectSetAsideAtNextStart();
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(fs::file_size(kept), originalSize);
        EXPECT_TRUE(f.store.save(fullPreset()).ok());
        EXPECT_EQ(f.store.loadAll().size(), 1u);
        EXPECT_EQ(f.corruptCopies().size(), 1u);
    }
}

TEST(CustomPresetStore, BadElementsAreSkippedNotTheRest) {
    PresetFixture f;
    const std::string original = R"({"legacy_migrated": true, "presets": [
        {"name": "first", "id": "a", "chaos": 1e300, "brightness": -1e300, "qorSeed": -1, "legacySeed56": 1e300},
        {"name": "wrong", "chaos": "50"},
        "not an object",
        {"name": "fraction", "id": "c", "chaos": 12.9, "targetDuration": 7},
        {"name": null}
    ]})";
    writeText(f.store.path(), original);
    test::StderrCapture err;
    auto presets = f.store.loadAll();
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0].chaos, 2147483647);
    EXPECT_EQ(presets[0].brightness, -2147483647 - 1);
    EXPECT_EQ(presets[0].qorSeed, 4294967295u);
    EXPECT_EQ(presets[1].chaos, 12);
    EXPECT_DOUBLE_EQ(presets[1].targetDuration, 7.0);

    // Removing one keeps the others and the unreadable original beside them.
    ASSERT_TRUE(f.store.remove("a").ok());
    presets = f.store.loadAll();
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0].id, "c");
    const auto kept = f.corruptCopies();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readText(kept[0]), original);
    EXPECT_TRUE(nlohmann::json::parse(readText(f.store.path()))["legacy_migrated"].get<bool>());
}

std::string nestedArrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(CustomPresetStore, NestedKeysAndBadBytesCostOnlyTheirOwnPart) {
    PresetFixture f;
    // Once: one save wrote 72 MB, or took minutes, and the next load lost every preset.
    const std::string original =
        "{\"legacy_migrated\": true, \"deepDocumentKey\": " + nestedArrays(100000) + ", \"presets\": [\n"
        "  {\"id\": \"a\", \"name\": \"Deep\", \"chaos\": 7, \"x\": " + nestedArrays(6000) + "},\n"
        "  {\"id\": \"b\", \"name\": \"Caf\xe9\", \"chaos\": 8},\n"
        "  {\"id\": \"c\", \"name\": \"Newer\", \"rating\": 5, \"huge\": \"" + std::string(100000, 'x') + "\"},\n"
        "  {\"id\": \"d\", \"name\": \"Broken\" \"chaos\": 9},\n"
        "  \x01,\n"
        "  {\"id\": \"e\", \"name\": \"Last\", \"chaos\": 10}\n"
        "]}";
    writeText(f.store.path(), original);
    ASSERT_TRUE(test::endsWithin(std::chrono::seconds(20), [&] {
        CustomPresetStore store(f.data.path(), f.home.path());
        (void)store.loadAll();
        store.save(fullPreset());
    }));
    writeText(f.store.path(), original);
    for (const auto& copy : f.corruptCopies()) fs::remove(copy);

    test::StderrCapture err;
    std::vector<CustomPresetDef> presets = f.store.loadAll();
    ASSERT_EQ(presets.size(), 4u);
    EXPECT_EQ(presets[0].name, "Deep");
    EXPECT_EQ(presets[0].chaos, 7);
    EXPECT_EQ(presets[1].name, "Caf\xef\xbf\xbd") << "one bad byte costs one character";
    EXPECT_EQ(presets[2].name, "Newer");
    EXPECT_EQ(presets[3].name, "Last");
    const std::string log = err.text();
    // The deep document key is 200 KB as well: it is set aside for its size before its depth is looked at.
    for (const char* said : {"\"deepDocumentKey\" set aside: larger than", "preset 0: \"x\" set aside: nested deeper than",
                             "preset 1: \"name\": invalid UTF-8 replaced", "preset 2: \"huge\" set aside: larger than",
                             "preset 3 skipped", "preset 4 skipped"})
        EXPECT_NE(log.find(std::string("[Nimbral] Failed to load custom presets: ") + said), std::string::npos) << said;

    ASSERT_TRUE(f.store.save(fullPreset()).ok());
    EXPECT_LT(fs::file_size(f.store.path()), 10000u);
    presets = f.store.loadAll();
    ASSERT_EQ(presets.size(), 5u) << "the next load reads every preset that was written";
    const auto doc = nlohmann::json::parse(readText(f.store.path()));
    EXPECT_EQ(doc["presets"][2]["rating"], 5);
    EXPECT_FALSE(doc.contains("deepDocumentKey") || doc["presets"][0].contains("x") || doc["presets"][2].contains("huge"));
    const auto kept = f.corruptCopies();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readText(kept[0]), original);
}

TEST(CustomPresetStore, ADeepLegacyFileImportsItsSoundPresetsAtOnce) {
    PresetFixture f;
    // 60 KB nested 30,000 deep: the import once took a minute and 2 GB.
    f.writeLegacy("[{\"name\": \"Deep\", \"x\": " + nestedArrays(30000) + "}, " + nestedArrays(30000) +
                  ", {\"name\": \"Caf\xe9\"}, {\"name\": \"Plain\", \"chaos\": 70}]");
    ASSERT_TRUE(test::endsWithin(std::chrono::seconds(20), [&] {
        CustomPresetStore store(f.data.path(), f.home.path());
        store.migrateLegacy(kStyles);
    }));
    fs::remove(f.store.path());
    test::StderrCapture err;
    EXPECT_EQ(f.store.migrateLegacy(kStyles), 3);
    EXPECT_NE(err.text().find("preset 1 skipped: nested deeper than"), std::string::npos);
    const auto presets = f.store.loadAll();
    ASSERT_EQ(presets.size(), 3u);
    EXPECT_EQ(presets[1].name, "Caf\xef\xbf\xbd");
    EXPECT_EQ(presets[2].chaos, 70);
}

TEST(CustomPresetStore, AnEntryThatIsNotAFileNeverBlocksAndIsSetAside) {
    test::PrivateTempDir base;
    NIMBRAL_NEEDS_PRIVATE_DIR(base);
    const fs::path outside = base.path() / "outside";
    fs::create_directories(outside);
    int made = 0;
    for (const auto& hostile : test::hostileEntries(outside)) {
        SCOPED_TRACE(hostile.name);
        const fs::path data = base.path() / ("data-" + std::to_string(made++));
        fs::create_directories(data);
        CustomPresetStore store(data, base.path() / "home");
        hostile.make(store.path());
        ASSERT_TRUE(test::endsWithin(std::chrono::seconds(5), [&] { (void)store.loadAll(); }));
        test::StderrCapture err;
        EXPECT_TRUE(store.loadAll().empty());
        EXPECT_NE(err.text().find("[Nimbral] Failed to load custom presets: " + hostile.logSays), std::string::npos)
            << err.text();
        // The next start's migration (which finds no flag) moves it aside instead of writing over it.
        EXPECT_EQ(store.migrateLegacy(kStyles), 0);
        EXPECT_NE(err.text().find("[Nimbral] Kept the damaged custom presets file as "), std::string::npos);
        const auto kept = test::corruptCopies(data);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(fs::symlink_status(kept[0]).type(), hostile.type);
        ASSERT_TRUE(store.save(fullPreset()).ok());
        EXPECT_EQ(store.loadAll().size(), 1u);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(store.path())));
    }
    EXPECT_TRUE(test::onlyTheFifoAndFolderAreThere(outside));
}

// The presets kept behind a link are listed and saved through it only where no other user could have
// changed where it leads; a file kept private stays private after a save. A refused link leaves
// everything as it is: nothing is read through it, nothing is written (the first start's import and its
// flag included), set aside or swept beside it or beside what it leads to, the list is empty and every
// save and delete fails with the reason.
TEST(CustomPresetStore, ALinkIsSavedThroughOnlyWhereNoOtherUserCouldHaveChangedIt) {
    const std::string contents = R"({"presets": [{"id": "a", "name": "Kept"}]})";
    for (const test::LinkedStoreCase& c : test::linkedStoreCases()) {
        SCOPED_TRACE(c.name);
        test::PrivateTempDir base;
        NIMBRAL_NEEDS_PRIVATE_DIR(base);
        const fs::path data = base.path() / "data";
        const fs::path home = base.path() / "home";
        fs::create_directories(data);
        // The earlier version's presets, which the first start imports.
        fs::create_directories(home / ".nimbral");
        writeText(home / ".nimbral" / "custom-presets.json", R"({"presets": [{"name": "Earlier"}]})");
        const fs::path path = data / "custom-presets-native.json";
        const fs::path file = c.make(base.path(), path, contents);
        test::StderrCapture err;
        CustomPresetStore store(data, home);
        std::vector<CustomPresetDef> listed;
        if (c.refusalNames.empty()) {
            EXPECT_EQ(store.linkRefusal(), "");
            EXPECT_EQ(store.migrateLegacy(kStyles, &listed), 1);
            ASSERT_EQ(listed.size(), 2u);
            EXPECT_EQ(listed[0].name, "Kept");
            ASSERT_TRUE(store.save(fullPreset()).ok());
            ASSERT_TRUE(store.remove("a").ok());
            EXPECT_EQ(nlohmann::json::parse(readText(file))["presets"].size(), 2u);
            EXPECT_EQ(test::permissionBits(file), 0600u);
            EXPECT_EQ(fs::is_symlink(path), file != path) << "a link stays";
            continue;
        }
        const std::string named = (base.path() / c.refusalNames).string();
        EXPECT_NE(store.linkRefusal().find(named), std::string::npos) << store.linkRefusal();
        EXPECT_NE(err.text().find("[Nimbral] Custom presets are neither read nor saved this run: " + store.linkRefusal()),
                  std::string::npos)
            << err.text();
        const std::string dead = "2147483646";
        writeText(data / (".custom-presets-native.json.tmp-" + dead + "-0"), "partial");
        if (!file.empty()) writeText(file.parent_path() / ("." + file.filename().string() + ".tmp-" + dead + "-0"), "partial");
        const auto before = test::everythingUnder(base.path());

        EXPECT_EQ(removeStaleReplaceFiles(path, false), 0);
        EXPECT_EQ(store.migrateLegacy(kStyles, &listed), 0);
        EXPECT_TRUE(listed.empty());
        EXPECT_TRUE(store.loadAll().empty());
        for (const StoreResult& result : {store.save(fullPreset()), store.remove("a")}) {
            EXPECT_EQ(result.error, store.linkRefusal());
            EXPECT_TRUE(result.folder.empty());
        }
        EXPECT_EQ(test::everythingUnder(base.path()), before);
    }
}

// A set of dotfiles keeps the presets elsewhere and links them into the data folder: they are listed
// through the link, and a save replaces the file it leads to, in that file's folder, keeping the link;
// a damaged file there is kept beside it. The earlier version's file is still refused as a link.
TEST(CustomPresetStore, ALinkToAFileIsReadAndSavedThroughAndStays) {
    const std::string original = R"({"legacy_migrated": true, "presets": [{"id": "a", "name": "Kept"}, 7]})";
    LinkedPresetFixture f(original);
    NIMBRAL_NEEDS_PRIVATE_DIR(f.base);
    CustomPresetStore& store = *f.store;
    const fs::path& target = f.target;
    writeText(f.dotfiles / "legacy.json", R"({"presets": [{"name": "Earlier"}]})");
    fs::create_directories(f.home / ".nimbral");
    fs::create_symlink(f.dotfiles / "legacy.json", f.home / ".nimbral" / "custom-presets.json");
    const ino_t earlier = inodeOf(target);

    test::StderrCapture err;
    std::vector<CustomPresetDef> presets;
    EXPECT_EQ(store.migrateLegacy(kStyles, &presets), 0) << "the flag is read through the link";
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0].name, "Kept");
    EXPECT_NE(err.text().find("[Nimbral] Failed to load custom presets: preset 1 skipped"), std::string::npos);

    ASSERT_TRUE(store.save(fullPreset()).ok());
    EXPECT_EQ(fs::read_symlink(store.path()), target) << "the link stays as it was";
    EXPECT_NE(inodeOf(target), earlier) << "replaced whole by a rename, not written over";
    ASSERT_EQ(store.loadAll().size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(readText(target))["presets"][1]["id"], fullPreset().id);
    EXPECT_NE(err.text().find("[Nimbral] Kept the damaged custom presets file as presets.json."), std::string::npos);
    const auto kept = corruptCopies(f.dotfiles);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readText(kept[0]), original);
    EXPECT_TRUE(corruptCopies(f.data).empty());
    EXPECT_EQ(namesIn(f.dotfiles), (std::set<std::string>{"presets.json", "legacy.json", kept[0].filename().string()}));

    // Once the import may run, it refuses the earlier version's file behind its link, and says what it is.
    writeText(target, R"({"presets": []})");
    EXPECT_EQ(store.migrateLegacy(kStyles), 0);
    EXPECT_NE(err.text().find("[Nimbral] Legacy preset migration failed: a symbolic link to a file (" +
                              (f.dotfiles / "legacy.json").string() + "), not a regular file"),
              std::string::npos)
        << err.text();
    EXPECT_TRUE(fs::is_symlink(store.path()));
}

TEST(CustomPresetStore, ALinkedFileInAFolderThatCannotBeWrittenFailsTheSaveAndStays) {
    const std::string original = R"({"legacy_migrated": true, "presets": [{"id": "a", "name": "Kept"}]})";
    LinkedPresetFixture f(original);
    NIMBRAL_NEEDS_PRIVATE_DIR(f.base);
    CustomPresetStore& store = *f.store;
    const fs::path& target = f.target;
    const test::UnwritableFolder readOnly(f.dotfiles);
    if (!readOnly.holds()) GTEST_SKIP() << "this process writes in a folder without write permission";

    test::StderrCapture err;
    const StoreResult result = store.save(fullPreset());
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find("Permission denied"), std::string::npos) << result.error;
    EXPECT_EQ(result.folder, f.dotfiles) << "the folder whose state explains it is the file's";
    EXPECT_NE(err.text().find("[Nimbral] Failed to save custom presets: " + result.error), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(store.path()));
    EXPECT_EQ(readText(target), original);
    EXPECT_EQ(namesIn(f.dotfiles), std::set<std::string>{"presets.json"});
    EXPECT_EQ(store.loadAll().size(), 1u);
}

// Some editors begin a file with a UTF-8 byte-order mark: the presets file and the earlier version's
// both read as they are, and the next save writes no mark.
TEST(CustomPresetStore, AByteOrderMarkIsSkippedAndNotWrittenBack) {
    PresetFixture f;
    const std::string mark = "\xEF\xBB\xBF";
    writeText(f.store.path(), mark + R"({"version": 2, "presets": [{"id": "a", "name": "Stored"}]})");
    fs::create_directories(f.home.path() / ".nimbral");
    writeText(f.home.path() / ".nimbral" / "custom-presets.json", mark + R"({"presets": [{"name": "Earlier"}]})");
    test::StderrCapture err;
    std::vector<CustomPresetDef> presets;
    EXPECT_EQ(f.store.migrateLegacy(kStyles, &presets), 1);
    EXPECT_EQ(err.text().find("failed"), std::string::npos) << err.text();
    EXPECT_EQ(err.text().find("Failed"), std::string::npos) << err.text();
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0].name, "Stored");
    EXPECT_EQ(presets[1].name, "Earlier");
    EXPECT_EQ(readText(f.store.path()).front(), '{');
    EXPECT_TRUE(f.corruptCopies().empty());
    EXPECT_EQ(f.store.loadAll().size(), 2u);
}

// An over-large value of another version is set aside for its size before anything parses it (here
// it would not even parse), once per start: the start reads the file once, and the presets around
// the value come through.
TEST(CustomPresetStore, AnOverLargeUnknownValueIsSetAsideUnreadOnce) {
    PresetFixture f;
    std::string unparsable = "[";  // numbers without commas between them
    for (int i = 0; i < (1 << 19); ++i) unparsable += "1 ";
    unparsable += "]";
    writeText(f.store.path(), R"({"legacy_migrated": true, "notes": )" + unparsable +
                                  R"(, "presets": [{"id": "a", "name": "Kept", "cover": ")" +
                                  std::string(1 << 20, 'x') + R"("}], "version": 2})");
    test::StderrCapture err;
    std::vector<CustomPresetDef> presets;
    EXPECT_EQ(f.store.migrateLegacy(kStyles, &presets), 0);
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets[0].name, "Kept");
    const std::string log = err.text();
    for (const char* said :
         {"\"notes\" set aside: larger than 65536 bytes", "preset 0: \"cover\" set aside: larger than"}) {
        const std::string line = std::string("[Nimbral] Failed to load custom presets: ") + said;
        const auto first = log.find(line);
        EXPECT_NE(first, std::string::npos) << said << "\n" << log;
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "read twice: " << said;
    }
}

TEST(CustomPresetStore, KeysOfANewerVersionAreKept) {
    PresetFixture f;
    writeText(f.store.path(), R"({"version": 2, "legacy_migrated": true, "folders": [{"name": "Night"}],
        "presets": [{"id": "a", "name": "Kept", "folder": "Night", "rating": 5},
                    {"id": "b", "name": "Removed", "folder": "Night"}]})");
    ASSERT_TRUE(f.store.save(fullPreset()).ok());
    ASSERT_TRUE(f.store.remove("b").ok());
    const auto doc = nlohmann::json::parse(readText(f.store.path()));
    EXPECT_EQ(doc["folders"][0]["name"], "Night");
    ASSERT_EQ(doc["presets"].size(), 2u);
    EXPECT_EQ(doc["presets"][0]["folder"], "Night");
    EXPECT_EQ(doc["presets"][0]["rating"], 5);
    EXPECT_EQ(doc["presets"][1]["id"], fullPreset().id);
    EXPECT_FALSE(doc["presets"][1].contains("folder"));
}

// A hand merge of a dotfile can leave a key twice. The last value is read, as a JSON reader reads it;
// where the values differ, the rewrite would hold only the last, so the next save keeps the file as it
// was aside first, once. The same value twice loses nothing and sets nothing aside.
TEST(CustomPresetStore, AKeyGivenTwiceIsKeptAsideBeforeTheRewriteLeavesAValueOut) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> names;  // what a load gives
        bool keptAside;
    };
    const Case cases[] = {
        {"two presets lists",
         R"({"legacy_migrated": true, "presets": [{"id": "a", "name": "First"}], "presets": [{"id": "b", "name": "Second"}]})",
         {"Second"}, true},
        {"a member of a preset twice",
         R"({"legacy_migrated": true, "presets": [{"id": "a", "name": "One", "folder": "Night", "folder": "Day"}]})",
         {"One"}, true},
        {"another version's key twice", R"({"legacy_migrated": true, "theme": "dark", "presets": [], "theme": "light"})",
         {}, true},
        {"the same list twice",
         R"({"legacy_migrated": true, "presets": [{"id": "a", "name": "Same"}], "presets": [{"id": "a", "name": "Same"}]})",
         {"Same"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresetFixture f;
        writeText(f.store.path(), c.text);
        test::StderrCapture err;
        std::vector<std::string> names;
        for (const CustomPresetDef& preset : f.store.loadAll()) names.push_back(preset.name);
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(err.text().find("given twice: only the last is read") != std::string::npos, c.keptAside) << err.text();

        ASSERT_TRUE(f.store.save(fullPreset()).ok());
        ASSERT_TRUE(f.store.remove(fullPreset().id).ok());
        const auto kept = f.corruptCopies();
        ASSERT_EQ(kept.size(), c.keptAside ? 1u : 0u);
        if (c.keptAside) {
            EXPECT_EQ(readText(kept[0]), c.text);
        }
        EXPECT_EQ(f.store.loadAll().size(), c.names.size());
    }
}

// On a full disk every save of a damaged file fails. Each keeps the file aside before it writes and
// takes that copy back when the write fails, so the failures leave no pile of copies; the first save
// that goes through keeps one.
TEST(CustomPresetStore, SavesThatFailOnAFullDiskLeaveNoCopiesAside) {
    PresetFixture f;
    const std::string damaged = R"({"legacy_migrated": true, "presets": [{"id": "a", "name": "Kept"}, {"name": )";
    writeText(f.store.path(), damaged);
    {
        const test::FileSizeLimit full(16);
        for (int save = 0; save < 5; ++save) EXPECT_FALSE(f.store.save(fullPreset()).ok());
        EXPECT_FALSE(f.store.remove("a").ok());
    }
    EXPECT_TRUE(f.corruptCopies().empty());
    EXPECT_EQ(readText(f.store.path()), damaged);

    ASSERT_TRUE(f.store.save(fullPreset()).ok());
    const auto kept = f.corruptCopies();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readText(kept[0]), damaged);
    EXPECT_EQ(f.store.loadAll().size(), 2u);
}

// What a change reports when the store's locks cannot be had: another copy holding them is "in use";
// any other cause is named, since the person can mend it.
TEST(CustomPresetStore, ALockThatCannotBeHadNamesItsCause) {
    struct Case {
        const char* name;
        std::function<std::optional<FileLock>(const fs::path& data, const fs::path& lockFile)> make;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"a folder in the lock file's place",
         [](const fs::path&, const fs::path& lockFile) {
             fs::create_directory(lockFile);
             return std::optional<FileLock>();
         },
         "the presets file is locked: open lock file <lock>: Is a directory"},
        {"a data folder that can be written but not read",
         [](const fs::path& data, const fs::path&) {
             fs::permissions(data, fs::perms::owner_write | fs::perms::owner_exec);
             return std::optional<FileLock>();
         },
         "the presets file is locked: open <data> to lock it: Permission denied"},
        {"another copy holding the lock",
         [](const fs::path&, const fs::path& lockFile) { return FileLock::acquire(lockFile, std::chrono::seconds(0)); },
         "the presets file is in use by another program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PresetFixture f;
        const fs::path lockFile = storeLockPath(f.store.path());
        const std::optional<FileLock> held = c.make(f.data.path(), lockFile);
        std::string says = std::regex_replace(c.says, std::regex("<lock>"), lockFile.string());
        says = std::regex_replace(says, std::regex("<data>"), f.data.path().string());
        {
            const test::WithoutFileAccessOverride asAnyone;
            EXPECT_EQ(f.store.save(fullPreset()).error, says);
            if (held) continue;  // the same wait again says nothing more
            EXPECT_EQ(f.store.remove("a").error, says);
        }
        fs::permissions(f.data.path(), fs::perms::owner_all);
    }
}

TEST(CustomPresetStore, ProgramsSavingAtTheSameTimeLoseNoPreset) {
    PresetFixture f;
    f.store.migrateLegacy(kStyles);
    constexpr int kPrograms = 4;
    constexpr int kSavesEach = 25;
    std::vector<pid_t> children;
    for (int program = 0; program < kPrograms; ++program) {
        const pid_t child = ::fork();
        if (child == 0) {
            // Each program has its own store object, as a second copy of the program would.
            CustomPresetStore store(f.data.path(), f.home.path());
            int failures = 0;
            for (int i = 0; i < kSavesEach; ++i) {
                CustomPresetDef preset;
                preset.name = "p" + std::to_string(program) + "-" + std::to_string(i);
                if (!store.save(preset).ok()) ++failures;
            }
            ::_exit(failures);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<std::string> names;
    for (const auto& preset : f.store.loadAll()) names.insert(preset.name);
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kPrograms * kSavesEach));
}

// One person's two set-ups: two data folders whose presets file is a link to one file in a folder of
// dotfiles. Their copies of the program save at the same time, each through its own link: every save
// that reports success is in the file, and the dotfiles folder gains no lock file.
TEST(CustomPresetStore, TwoDataFoldersLinkingOneFileLoseNoSavedPreset) {
    test::PrivateTempDir base;
    NIMBRAL_NEEDS_PRIVATE_DIR(base);
    const fs::path dotfiles = base.path() / "dotfiles";
    fs::create_directories(dotfiles);
    writeText(dotfiles / "presets.json", R"({"legacy_migrated": true, "presets": []})");
    const auto dataFolder = [&](int program) { return base.path() / ("data-" + std::to_string(program)); };
    for (int program = 0; program < 2; ++program) {
        fs::create_directories(dataFolder(program));
        fs::create_symlink("../dotfiles/presets.json", dataFolder(program) / "custom-presets-native.json");
    }
    constexpr int kSavesEach = 60;
    const std::vector<std::string> reports = test::runProgramsAtOnce(2, base.path(), [&](int program) {
        CustomPresetStore store(dataFolder(program), base.path() / "home");
        std::string saved;
        for (int i = 0; i < kSavesEach; ++i) {
            CustomPresetDef preset;
            preset.name = "p" + std::to_string(program) + "-" + std::to_string(i);
            if (store.save(preset).ok()) saved += preset.name + "\n";
        }
        return saved;
    });

    std::set<std::string> kept;
    for (const CustomPresetDef& preset : CustomPresetStore(dataFolder(0), base.path() / "home").loadAll())
        kept.insert(preset.name);
    int reportedSaved = 0;
    std::vector<std::string> lost;
    for (const std::string& report : reports) {
        std::istringstream lines(report);
        for (std::string name; std::getline(lines, name); ++reportedSaved)
            if (kept.count(name) == 0) lost.push_back(name);
    }
    EXPECT_TRUE(lost.empty()) << lost.size() << " presets reported saved are not in the file, the first " << lost[0];
    EXPECT_EQ(reportedSaved, 2 * kSavesEach) << reports[0] << reports[1];
    EXPECT_EQ(kept.size(), static_cast<std::size_t>(reportedSaved));
    EXPECT_EQ(namesIn(dotfiles), std::set<std::string>{"presets.json"});
}

// A copy that loads its presets while another one saves without pause through a link to the same file:
// the file behind the link is often replaced between the check and the read, and the load follows the
// link again and reads, so it gives the presets; a save goes ahead meanwhile.
TEST(CustomPresetStore, ALoadWhileTheLinkedFileKeepsBeingReplacedReadsIt) {
    const std::string contents = R"({"legacy_migrated": true, "presets": [{"id": "a", "name": "Kept"}]})";
    LinkedPresetFixture f(contents);
    NIMBRAL_NEEDS_PRIVATE_DIR(f.base);
    constexpr int kLoads = 2000;
    int read = 0;
    test::StderrCapture err;
    {
        test::FileReplacedAgainAndAgain saving(f.target, contents);
        for (int load = 0; load < kLoads; ++load) {
            const std::vector<CustomPresetDef> presets = f.store->loadAll();
            if (presets.size() == 1 && presets[0].name == "Kept") ++read;
        }
    }
    const std::string log = err.text();
    // A load that found the file replaced at every attempt gives nothing, says why, and sets nothing aside.
    EXPECT_GT(read, 0);
    if (read < kLoads) {
        EXPECT_NE(log.find("was replaced while it was read, 5 times in a row"), std::string::npos) << log;
    }
    EXPECT_EQ(namesIn(f.dotfiles), std::set<std::string>{"presets.json"});

    ASSERT_TRUE(f.store->save(fullPreset()).ok());
    EXPECT_EQ(f.store->loadAll().size(), 2u);
    EXPECT_TRUE(fs::is_symlink(f.data / "custom-presets-native.json"));
}

TEST(CustomPresetStore, UnusableFolderReportsFailuresAndNeverThrows) {
    test::TempDir dir;
    writeText(dir.path() / "file", "x");
    test::StderrCapture err;
    CustomPresetStore store(dir.path() / "file" / "Nimbral", dir.path());
    EXPECT_FALSE(store.storageError().empty());
    EXPECT_TRUE(store.loadAll().empty());
    EXPECT_FALSE(store.save(fullPreset()).ok());
    EXPECT_FALSE(store.remove("x").ok());
    EXPECT_EQ(store.migrateLegacy(kStyles), 0);
}

TEST(CustomPresetStore, NonFiniteDurationStillSavesAReadablePreset) {
    PresetFixture f;
    CustomPresetDef p = fullPreset();
    p.targetDuration = std::numeric_limits<double>::quiet_NaN();
    p.name = "bad \xff bytes";
    ASSERT_TRUE(f.store.save(p).ok());
    const auto presets = f.store.loadAll();
    ASSERT_EQ(presets.size(), 1u);
    EXPECT_DOUBLE_EQ(presets[0].targetDuration, 3.0);
    EXPECT_TRUE(f.corruptCopies().empty());
}

}  // namespace
}  // namespace nimbral
