// The settings file: defaults, exact saved form, per-key loading rules, change-only saves and damaged files.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "services/AppSettings.h"
#include "services/ExportFormat.h"
#include "services/FileLock.h"
#include "services/SafeFile.h"
#include "tests/services/HostileFiles.h"
#include "tests/services/LinkedStores.h"
#include "tests/services/ProgramsAtOnce.h"
#include "tests/services/StderrCapture.h"
#include "tests/services/StoreFolder.h"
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

// 16 levels of arrays holding 30,000 zeros: small as written, over 1 MiB pretty-printed.
std::string wideZeros() {
    std::string text = std::string(16, '[');
    for (int i = 0; i < 30000; ++i) text += i == 0 ? "0" : ",0";
    return text + std::string(16, ']');
}

TEST(ExportFormat, CodesNamesAndExtensions) {
    struct Case {
        int code;
        const char* name;
        const char* extension;
    };
    for (const Case& c : {Case{0, "WAV", "wav"}, Case{1, "FLAC", "flac"}, Case{2, "OGG Vorbis", "ogg"},
                          Case{3, "AIFF", "aiff"}, Case{4, "WAV", "wav"}, Case{-1, "WAV", "wav"}}) {
        EXPECT_STREQ(exportFormatDisplayName(c.code), c.name) << c.code;
        EXPECT_STREQ(exportFormatExtension(c.code), c.extension) << c.code;
    }
    EXPECT_EQ(exportFormatFromExtension("flac"), 1);
    EXPECT_EQ(exportFormatFromExtension("ogg"), 2);
    EXPECT_EQ(exportFormatFromExtension("aiff"), 3);
    for (const char* other : {"wav", "FLAC", "mp3", "", "flac "}) EXPECT_EQ(exportFormatFromExtension(other), 0) << other;
}

TEST(AppSettings, MissingFileGivesDefaultsAndSavedFormIsExact) {
    test::TempDir dir;
    AppSettings settings(dir.path());
    settings.load();
    EXPECT_EQ(settings.exportFormat, 0);
    EXPECT_EQ(settings.exportBitDepth, 24);
    EXPECT_TRUE(settings.lastExportDir.empty());
    EXPECT_FALSE(settings.layersMode);
    EXPECT_FALSE(settings.hasWindowGeometry);
    EXPECT_FALSE(fs::exists(settings.path()));

    ASSERT_TRUE(settings.setWindowGeometry(100, 80, 1280, 720).ok());
    EXPECT_EQ(readText(settings.path()),
              "{\n"
              "  \"dismissedUpdateVersion\": \"\",\n"
              "  \"exportBitDepth\": 24,\n"
              "  \"exportFormat\": \"wav\",\n"
              "  \"lastExportDir\": \"\",\n"
              "  \"lastInputDir\": \"\",\n"
              "  \"layersMode\": false,\n"
              "  \"version\": 1,\n"
              "  \"windowHeight\": 720,\n"
              "  \"windowWidth\": 1280,\n"
              "  \"windowX\": 100,\n"
              "  \"windowY\": 80\n"
              "}");
    // Only the final file remains beside its lock: the temporary one was renamed over it.
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().extension() != ".lock") ++entries;
    EXPECT_EQ(entries, 1);
}

TEST(AppSettings, EveryKeyRoundTripsAcrossARestart) {
    test::TempDir dir;
    {
        AppSettings settings(dir.path());
        settings.load();
        EXPECT_TRUE(settings.setExportFormat(3).ok());
        EXPECT_TRUE(settings.setExportBitDepth(16).ok());
        EXPECT_TRUE(settings.setLastExportDir("/home/u/Musique/été").ok());
        EXPECT_TRUE(settings.setLastInputDir("/in").ok());
        EXPECT_TRUE(settings.setDismissedUpdateVersion("1.16.0").ok());
        EXPECT_TRUE(settings.setLayersMode(true).ok());
        EXPECT_TRUE(settings.setWindowGeometry(-1920, 40, 1400, 900).ok());
    }
    AppSettings again(dir.path());
    again.load();
    EXPECT_EQ(again.exportFormat, 3);
    EXPECT_EQ(again.exportBitDepth, 16);
    EXPECT_EQ(again.lastExportDir, "/home/u/Musique/été");
    EXPECT_EQ(again.lastInputDir, "/in");
    EXPECT_EQ(again.dismissedUpdateVersion, "1.16.0");
    EXPECT_TRUE(again.layersMode);
    EXPECT_TRUE(again.hasWindowGeometry);
    EXPECT_EQ(again.windowX, -1920);
    EXPECT_EQ(again.windowY, 40);
    EXPECT_EQ(again.windowWidth, 1400);
    EXPECT_EQ(again.windowHeight, 900);
}

TEST(AppSettings, EachKeyIsTakenOnlyWithItsType) {
    struct Case {
        std::string json;
        int format, bits;
        bool layers, geometry;
        int x;
    };
    const std::string window = R"("windowY": 2, "windowWidth": 800, "windowHeight": 600)";
    const Case cases[] = {
        {R"({"exportBitDepth": 32})", 0, 24, false, false, 7},
        {R"({"exportBitDepth": 16})", 0, 16, false, false, 7},
        {R"({"exportBitDepth": "16"})", 0, 20, false, false, 7},
        {R"({"exportBitDepth": 16.0})", 0, 20, false, false, 7},
        {R"({"exportBitDepth": 1e300})", 0, 20, false, false, 7},
        {R"({"exportFormat": "mp3"})", 0, 20, false, false, 7},
        {R"({"exportFormat": "FLAC"})", 0, 20, false, false, 7},
        {R"({"exportFormat": "ogg"})", 2, 20, false, false, 7},
        {R"({"exportFormat": 2})", 9, 20, false, false, 7},
        {R"({"layersMode": 1})", 9, 20, false, false, 7},
        {R"({"layersMode": true})", 9, 20, true, false, 7},
        {R"({"version": 1})", 9, 20, false, false, 7},
        {R"([1, 2])", 9, 20, false, false, 7},
        {R"({"windowX": -1920, )" + window + "}", 9, 20, false, true, -1920},
        {R"({"windowX": 10.5, )" + window + "}", 9, 20, false, false, 7},
        {R"({"windowX": 4294967296, )" + window + "}", 9, 20, false, false, 7},
        {R"({"windowX": 1, "windowY": 2, "windowWidth": 0, "windowHeight": 600})", 9, 20, false, false, 7},
        {R"({"windowX": 1, "windowY": 2, "windowWidth": 800})", 9, 20, false, false, 7},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        writeText(dir.path() / "app-settings.json", c.json);
        AppSettings settings(dir.path());
        // Values a rejected key must leave as they were.
        settings.exportFormat = 9;
        settings.exportBitDepth = 20;
        settings.windowX = 7;
        settings.load();
        const bool formatKey = c.json.find("exportFormat\": \"") != std::string::npos;
        EXPECT_EQ(settings.exportFormat, formatKey ? c.format : 9) << c.json;
        EXPECT_EQ(settings.exportBitDepth, c.bits) << c.json;
        EXPECT_EQ(settings.layersMode, c.layers) << c.json;
        EXPECT_EQ(settings.hasWindowGeometry, c.geometry) << c.json;
        EXPECT_EQ(settings.windowX, c.x) << c.json;
    }
}

TEST(AppSettings, SettersWriteOnlyOnARealChange) {
    test::TempDir dir;
    AppSettings settings(dir.path());
    settings.load();
    auto writes = [&](auto&& change) {
        fs::remove(settings.path());
        EXPECT_TRUE(change().ok());
        return fs::exists(settings.path());
    };
    EXPECT_FALSE(writes([&] { return settings.setExportFormat(0); }));
    EXPECT_TRUE(writes([&] { return settings.setExportFormat(1); }));
    EXPECT_FALSE(writes([&] { return settings.setLastInputDir(""); }));
    EXPECT_TRUE(writes([&] { return settings.setWindowGeometry(1, 2, 300, 200); }));
    EXPECT_FALSE(writes([&] { return settings.setWindowGeometry(1, 2, 300, 200); }));
    EXPECT_FALSE(writes([&] { return settings.setWindowGeometry(5, 5, 0, 200); }));
    EXPECT_EQ(settings.windowX, 1);
    EXPECT_TRUE(writes([&] { return settings.setDismissedUpdateVersion("2.0"); }));
    EXPECT_FALSE(writes([&] { return settings.setDismissedUpdateVersion("2.0"); }));
}

TEST(AppSettings, DamagedFileIsReportedKeptAsideAndReplaced) {
    for (const auto& hostile : test::hostileFiles()) {
        SCOPED_TRACE(hostile.name);
        test::TempDir dir;
        const fs::path file = dir.path() / "app-settings.json";
        hostile.write(file);
        const auto originalSize = fs::file_size(file);
        AppSettings settings(dir.path());
        test::StderrCapture err;
        settings.load();
        EXPECT_NE(err.text().find("[Nimbral] Failed to load app settings: "), std::string::npos);
        EXPECT_EQ(settings.exportBitDepth, 24);
        EXPECT_TRUE(settings.lastInputDir.empty());

        ASSERT_TRUE(settings.setLayersMode(true).ok());
        const auto kept = corruptCopies(dir.path());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(fs::file_size(kept[0]), originalSize);
        EXPECT_TRUE(nlohmann::json::parse(readText(file))["layersMode"].get<bool>());
    }
}

// Some editors begin a file with a UTF-8 byte-order mark: the file reads as it is, nothing is set
// aside, and the next save writes no mark.
TEST(AppSettings, AByteOrderMarkIsSkippedAndNotWrittenBack) {
    test::TempDir dir;
    const fs::path file = dir.path() / "app-settings.json";
    writeText(file, "\xEF\xBB\xBF{\"exportBitDepth\": 16, \"lastInputDir\": \"/music\", \"layersMode\": true}");
    AppSettings settings(dir.path());
    test::StderrCapture err;
    settings.load();
    EXPECT_EQ(err.text().find("Failed to load app settings"), std::string::npos) << err.text();
    EXPECT_EQ(settings.exportBitDepth, 16);
    EXPECT_EQ(settings.lastInputDir, "/music");
    EXPECT_TRUE(settings.layersMode);

    ASSERT_TRUE(settings.setExportFormat(1).ok());
    const std::string saved = readText(file);
    EXPECT_EQ(saved.front(), '{');
    const auto doc = nlohmann::json::parse(saved);
    EXPECT_EQ(doc["exportFormat"], "flac");
    EXPECT_EQ(doc["exportBitDepth"], 16);
    EXPECT_EQ(doc["lastInputDir"], "/music");
    EXPECT_TRUE(corruptCopies(dir.path()).empty());
}

TEST(AppSettings, AnEntryThatIsNotAFileNeverBlocksAndIsSetAside) {
    test::PrivateTempDir base;
    NIMBRAL_NEEDS_PRIVATE_DIR(base);
    const fs::path outside = base.path() / "outside";
    fs::create_directories(outside);
    int made = 0;
    for (const auto& hostile : test::hostileEntries(outside)) {
        SCOPED_TRACE(hostile.name);
        const fs::path dir = base.path() / ("data-" + std::to_string(made++));
        fs::create_directories(dir);
        const fs::path file = dir / "app-settings.json";
        hostile.make(file);
        AppSettings settings(dir);
        ASSERT_TRUE(test::endsWithin(std::chrono::seconds(5), [&] { settings.load(); }));
        test::StderrCapture err;
        settings.load();
        EXPECT_NE(err.text().find("[Nimbral] Failed to load app settings: " + hostile.logSays), std::string::npos)
            << err.text();

        ASSERT_TRUE(settings.setExportFormat(2).ok());
        const auto kept = corruptCopies(dir);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(fs::symlink_status(kept[0]).type(), hostile.type);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(nlohmann::json::parse(readText(file))["exportFormat"], "ogg");
    }
    EXPECT_TRUE(test::onlyTheFifoAndFolderAreThere(outside));
}

// The settings kept behind a link are read and saved through it only where no other user could have
// changed where it leads; a file kept private stays private after a save. A refused link leaves
// everything as it is: nothing is read through it, nothing is written, set aside or swept beside it or
// beside what it leads to, the settings keep their defaults and every save fails with the reason.
TEST(AppSettings, ALinkIsSavedThroughOnlyWhereNoOtherUserCouldHaveChangedIt) {
    for (const test::LinkedStoreCase& c : test::linkedStoreCases()) {
        SCOPED_TRACE(c.name);
        test::PrivateTempDir base;
        NIMBRAL_NEEDS_PRIVATE_DIR(base);
        const fs::path data = base.path() / "data";
        fs::create_directories(data);
        const fs::path path = data / "app-settings.json";
        const fs::path file = c.make(base.path(), path, R"({"exportBitDepth": 16})");
        test::StderrCapture err;
        AppSettings settings(data);
        settings.load();
        if (c.refusalNames.empty()) {
            EXPECT_EQ(settings.linkRefusal(), "");
            EXPECT_EQ(settings.exportBitDepth, 16);
            ASSERT_TRUE(settings.setExportFormat(1).ok());
            EXPECT_EQ(nlohmann::json::parse(readText(file))["exportFormat"], "flac");
            EXPECT_EQ(test::permissionBits(file), 0600u);
            EXPECT_EQ(fs::is_symlink(path), file != path) << "a link stays";
            continue;
        }
        const std::string named = (base.path() / c.refusalNames).string();
        EXPECT_NE(settings.linkRefusal().find(named), std::string::npos) << settings.linkRefusal();
        EXPECT_NE(err.text().find("[Nimbral] App settings are neither read nor saved this run: " + settings.linkRefusal()),
                  std::string::npos)
            << err.text();
        EXPECT_EQ(settings.exportBitDepth, 24) << "nothing is read through it";
        // Temporary files that a killed save would have left beside the link and beside its file.
        const std::string dead = "2147483646";
        writeText(data / (".app-settings.json.tmp-" + dead + "-0"), "partial");
        if (!file.empty()) writeText(file.parent_path() / ("." + file.filename().string() + ".tmp-" + dead + "-0"), "partial");
        const auto before = test::everythingUnder(base.path());

        EXPECT_EQ(removeStaleReplaceFiles(path, false), 0);
        for (const StoreResult& result : {settings.setExportFormat(1), settings.setLayersMode(true), settings.save()}) {
            EXPECT_EQ(result.error, settings.linkRefusal());
            EXPECT_TRUE(result.folder.empty());
        }
        EXPECT_EQ(test::everythingUnder(base.path()), before);
    }
}

// A set of dotfiles keeps the settings elsewhere and links them into the data folder: they are read
// through the link, and a save replaces the file it leads to, in that file's folder, keeping the link
// and keeping the earlier file there when the save leaves out part of it.
TEST(AppSettings, ALinkToAFileIsReadAndSavedThroughAndStays) {
    struct Case {
        const char* name;
        std::string original;
        const char* keptSays;
    };
    const Case cases[] = {
        {"sound file with a key too wide to write back",
         "{\"exportBitDepth\": 16, \"layersMode\": true, \"wide\": " + wideZeros() + "}",
         "[Nimbral] Kept the earlier settings file as "},
        {"damaged file", "{\"exportBitDepth\": 16, \"layersMode\": true, \"lastInputDir\": /in}",
         "[Nimbral] Kept the damaged settings file as "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::PrivateTempDir base;
        NIMBRAL_NEEDS_PRIVATE_DIR(base);
        const fs::path dir = base.path() / "data";
        fs::create_directories(dir);
        const fs::path target = base.path() / "dotfiles" / "nimbral" / "settings.json";
        fs::create_directories(target.parent_path());
        writeText(target, c.original);
        // Relative, as link farms write them: it leads from the link's folder, not the working one.
        const fs::path leadsTo = fs::relative(target, dir);
        const fs::path link = dir / "app-settings.json";
        fs::create_symlink(leadsTo, link);
        const ino_t earlier = inodeOf(target);

        AppSettings settings(dir);
        settings.load();
        EXPECT_EQ(settings.exportBitDepth, 16);
        EXPECT_TRUE(settings.layersMode);
        test::StderrCapture err;
        ASSERT_TRUE(settings.setExportFormat(1).ok());

        EXPECT_EQ(fs::read_symlink(link), leadsTo) << "the link stays as it was";
        EXPECT_NE(inodeOf(target), earlier) << "replaced whole by a rename, not written over";
        const auto doc = nlohmann::json::parse(readText(target));
        EXPECT_EQ(doc["exportFormat"], "flac");
        EXPECT_EQ(doc["exportBitDepth"], 16);
        EXPECT_TRUE(doc["layersMode"].get<bool>());
        EXPECT_NE(err.text().find(c.keptSays), std::string::npos) << err.text();
        const auto kept = corruptCopies(target.parent_path());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(kept[0])));
        EXPECT_EQ(readText(kept[0]), c.original);
        // Beside the link only the lock, which every copy of the program finds by the link's name.
        EXPECT_EQ(namesIn(dir), (std::set<std::string>{"app-settings.json", ".app-settings.json.lock"}));
        EXPECT_EQ(namesIn(target.parent_path()), (std::set<std::string>{"settings.json", kept[0].filename().string()}));

        AppSettings next(dir);
        next.load();
        EXPECT_EQ(next.exportFormat, 1) << "the next start reads through the link what was saved";
    }
}

TEST(AppSettings, ALinkedFileInAFolderThatCannotBeWrittenFailsTheSaveAndStays) {
    test::PrivateTempDir base;
    NIMBRAL_NEEDS_PRIVATE_DIR(base);
    const fs::path dir = base.path() / "data";
    const fs::path dotfiles = base.path() / "dotfiles";
    fs::create_directories(dir);
    fs::create_directories(dotfiles);
    const fs::path target = dotfiles / "settings.json";
    const std::string original = "{\"exportBitDepth\": 16}";
    writeText(target, original);
    fs::create_symlink(target, dir / "app-settings.json");
    const test::UnwritableFolder readOnly(dotfiles);
    if (!readOnly.holds()) GTEST_SKIP() << "this process writes in a folder without write permission";

    AppSettings settings(dir);
    settings.load();
    EXPECT_EQ(settings.exportBitDepth, 16);
    test::StderrCapture err;
    const StoreResult result = settings.setExportFormat(1);
    EXPECT_FALSE(result.ok());
    EXPECT_NE(result.error.find("Permission denied"), std::string::npos) << result.error;
    EXPECT_EQ(result.folder, dotfiles) << "the folder whose state explains it is the file's";
    EXPECT_NE(err.text().find("[Nimbral] Failed to save app settings: " + result.error), std::string::npos) << err.text();
    EXPECT_TRUE(fs::is_symlink(dir / "app-settings.json"));
    EXPECT_EQ(readText(target), original);
    EXPECT_EQ(namesIn(dotfiles), std::set<std::string>{"settings.json"});
}

TEST(AppSettings, KeysOfANewerVersionAndOtherCopiesChangesAreKept) {
    test::TempDir dir;
    writeText(dir.path() / "app-settings.json",
              R"({"version": 1, "exportBitDepth": 16, "futureTheme": {"accent": "teal"}, "lastInputDir": "/old"})");
    AppSettings first(dir.path());
    AppSettings second(dir.path());  // another copy of the program, started with the same file
    first.load();
    second.load();
    ASSERT_TRUE(first.setExportFormat(1).ok());
    ASSERT_TRUE(second.setLastInputDir("/new").ok());
    ASSERT_TRUE(second.setWindowGeometry(10, 20, 800, 600).ok());

    const auto doc = nlohmann::json::parse(readText(dir.path() / "app-settings.json"));
    EXPECT_EQ(doc["futureTheme"]["accent"], "teal");
    EXPECT_EQ(doc["exportFormat"], "flac");  // the first copy's change survives the second one's saves
    EXPECT_EQ(doc["lastInputDir"], "/new");
    EXPECT_EQ(doc["exportBitDepth"], 16);
    EXPECT_EQ(doc["windowWidth"], 800);

    // A whole save writes every field and still keeps the unknown key.
    ASSERT_TRUE(first.save().ok());
    const auto whole = nlohmann::json::parse(readText(dir.path() / "app-settings.json"));
    EXPECT_EQ(whole["lastInputDir"], "/old");
    EXPECT_EQ(whole["futureTheme"]["accent"], "teal");
}

// Two data folders whose settings file is a link to one file: their copies of the program change
// different settings at the same time, each through its own link. What a copy saved last is still in
// the file when it saves next, and at the end, whatever the other copy saved meanwhile.
TEST(AppSettings, TwoDataFoldersLinkingOneFileLoseNoSavedChange) {
    test::PrivateTempDir base;
    NIMBRAL_NEEDS_PRIVATE_DIR(base);
    const fs::path target = base.path() / "dotfiles" / "settings.json";
    fs::create_directories(target.parent_path());
    writeText(target, "{}");
    const auto dataFolder = [&](int program) { return base.path() / ("data-" + std::to_string(program)); };
    for (int program = 0; program < 2; ++program) {
        fs::create_directories(dataFolder(program));
        fs::create_symlink("../dotfiles/settings.json", dataFolder(program) / "app-settings.json");
    }
    const auto valueIn = [](const std::string& text, const char* key) {
        const auto doc = nlohmann::json::parse(text, nullptr, false);
        return doc.is_object() && doc.contains(key) && doc[key].is_string() ? doc[key].get<std::string>() : "";
    };
    const char* const keys[] = {"lastExportDir", "lastInputDir"};
    constexpr int kSavesEach = 60;
    const std::vector<std::string> reports = test::runProgramsAtOnce(2, base.path(), [&](int program) {
        AppSettings settings(dataFolder(program));
        settings.load();
        std::string saved;
        std::string problems;
        for (int i = 0; i < kSavesEach; ++i) {
            if (!saved.empty() && valueIn(readText(target), keys[program]) != saved) problems += "lost " + saved + "; ";
            const std::string folder = "/" + std::to_string(program) + "/" + std::to_string(i);
            const StoreResult result =
                program == 0 ? settings.setLastExportDir(folder) : settings.setLastInputDir(folder);
            if (result.ok()) saved = folder;
            else problems += "failed " + folder + ": " + result.error + "; ";
        }
        return problems + "last " + saved;
    });

    const std::string text = readText(target);
    for (int program = 0; program < 2; ++program) {
        const std::string last = "/" + std::to_string(program) + "/" + std::to_string(kSavesEach - 1);
        EXPECT_EQ(reports[static_cast<std::size_t>(program)], "last " + last);
        EXPECT_EQ(valueIn(text, keys[program]), last);
    }
    EXPECT_EQ(namesIn(target.parent_path()), std::set<std::string>{"settings.json"});
}

// A copy that starts while another one saves without pause through its own link to the same file: the
// file behind the link is often replaced between the check and the read. The start follows the link
// again and reads; it never refuses the link for its run, and its saves go ahead.
TEST(AppSettings, AStartWhileTheLinkedFileKeepsBeingReplacedKeepsTheLink) {
    test::PrivateTempDir base;
    NIMBRAL_NEEDS_PRIVATE_DIR(base);
    const fs::path target = base.path() / "dotfiles" / "settings.json";
    fs::create_directories(target.parent_path());
    const std::string contents = R"({"lastExportDir": "/kept"})";
    writeText(target, contents);
    const fs::path data = base.path() / "data";
    fs::create_directories(data);
    fs::create_symlink("../dotfiles/settings.json", data / "app-settings.json");
    constexpr int kStarts = 2000;
    int refused = 0;
    int read = 0;
    test::StderrCapture err;
    {
        test::FileReplacedAgainAndAgain saving(target, contents);
        for (int start = 0; start < kStarts; ++start) {
            AppSettings settings(data);
            settings.load();
            if (!settings.linkRefusal().empty()) ++refused;
            if (settings.lastExportDir == "/kept") ++read;
        }
    }
    EXPECT_EQ(refused, 0) << err.text();
    // A start that found the file replaced at every attempt keeps the defaults and says why.
    EXPECT_GT(read, 0);
    if (read < kStarts) {
        EXPECT_NE(err.text().find("was replaced while it was read, 5 times in a row"), std::string::npos);
    }

    AppSettings settings(data);
    settings.load();
    EXPECT_EQ(settings.lastExportDir, "/kept");
    ASSERT_TRUE(settings.setLastInputDir("/in").ok());
    const auto doc = nlohmann::json::parse(readText(target));
    EXPECT_EQ(doc["lastExportDir"], "/kept");
    EXPECT_EQ(doc["lastInputDir"], "/in");
    EXPECT_TRUE(fs::is_symlink(data / "app-settings.json"));
}

// {"a":{"a":...1...}} nested depth levels.
std::string nestedObjects(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "{\"a\":";
    text += "1";
    text.append(static_cast<std::size_t>(depth), '}');
    return text;
}

TEST(AppSettings, ABadMemberCostsOnlyItselfAndTheSavedFileLoadsAgain) {
    struct Case {
        const char* name;
        std::string member;  // placed between valid settings
        bool unreadable;     // set aside when read; otherwise only when written
    };
    const Case cases[] = {
        {"key nested 100,000 deep", "\"deep\": " + nestedObjects(100000), true},
        {"key nested 800 deep", "\"deep\": " + nestedObjects(800), true},
        {"key larger than 64 KiB", "\"big\": \"" + std::string(100000, 'x') + "\"", true},
        {"key that would grow past the size limit when written", "\"wide\": " + wideZeros(), false},
        {"invalid UTF-8 byte", "\"lastInputDir\": \"/in\xff\"", true},
        {"value that is no JSON", "\"lastInputDir\": /in", true},
        {"stray byte between members", "\x01", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const fs::path file = dir.path() / "app-settings.json";
        const std::string original = "{\"exportFormat\": \"flac\", \"futureTheme\": {\"accent\": \"teal\"}, " +
                                     c.member + ", \"exportBitDepth\": 16, \"layersMode\": true}";
        writeText(file, original);
        // Reading and rewriting such a file once took minutes and then overflowed the stack.
        ASSERT_TRUE(test::endsWithin(std::chrono::seconds(20), [&] {
            AppSettings settings(dir.path());
            settings.load();
            settings.save();
        }));
        // The same again in this process, now that it is known to end.
        for (const auto& copy : corruptCopies(dir.path())) fs::remove(copy);
        writeText(file, original);

        AppSettings settings(dir.path());
        test::StderrCapture err;
        settings.load();
        EXPECT_EQ(err.text().find("[Nimbral] Failed to load app settings: ") != std::string::npos, c.unreadable);
        EXPECT_EQ(settings.exportFormat, 1);
        EXPECT_EQ(settings.exportBitDepth, 16);
        EXPECT_TRUE(settings.layersMode);
        EXPECT_TRUE(settings.lastInputDir.empty());

        ASSERT_TRUE(settings.setLastExportDir("/out").ok());
        if (!c.unreadable) {
            EXPECT_NE(err.text().find("\"wide\" left out"), std::string::npos);
        }
        const auto kept = corruptCopies(dir.path());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(readText(kept[0]), original);
        EXPECT_LT(fs::file_size(file), 1u << 20);
        AppSettings next(dir.path());
        next.load();
        EXPECT_EQ(next.exportFormat, 1) << "the next start reads the file it wrote";
        EXPECT_EQ(next.exportBitDepth, 16);
        EXPECT_EQ(next.lastExportDir, "/out");
        const auto doc = nlohmann::json::parse(readText(file));
        EXPECT_FALSE(doc.contains("deep") || doc.contains("big") || doc.contains("wide"));
        EXPECT_EQ(doc["futureTheme"]["accent"], "teal") << "a sound key of another version stays";
    }
}

// A key given twice with two values (a hand merge) reads its last value and is kept aside before the
// rewrite leaves the other out. On a full disk each failed save takes back the copy it kept, so only
// the save that goes through leaves one.
TEST(AppSettings, AKeyGivenTwiceIsKeptAsideOnceAlsoWhenSavesFail) {
    test::TempDir dir;
    const fs::path file = dir.path() / "app-settings.json";
    const std::string original = R"({"lastInputDir": "/first", "exportBitDepth": 16, "lastInputDir": "/last"})";
    writeText(file, original);
    AppSettings settings(dir.path());
    {
        test::StderrCapture err;
        settings.load();
        EXPECT_NE(err.text().find("\"lastInputDir\" given twice: only the last is read"), std::string::npos);
    }
    EXPECT_EQ(settings.lastInputDir, "/last");
    EXPECT_EQ(settings.exportBitDepth, 16);
    {
        const test::FileSizeLimit full(16);
        for (int save = 0; save < 5; ++save) EXPECT_FALSE(settings.save().ok());
    }
    EXPECT_TRUE(corruptCopies(dir.path()).empty());
    EXPECT_EQ(readText(file), original);

    ASSERT_TRUE(settings.save().ok());
    ASSERT_TRUE(settings.setLastExportDir("/out").ok());
    const auto kept = corruptCopies(dir.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readText(kept[0]), original);
    EXPECT_EQ(nlohmann::json::parse(readText(file))["lastInputDir"], "/last");
}

// A change whose save failed while another program held the settings lock stays in memory, and the
// next save of this copy that goes through writes it beside its own key; a change another copy made
// to a key of its own meanwhile stays. Each step is a change: made while the lock is held elsewhere
// (it fails), made by this copy once the lock is free, or made by another running copy.
namespace {

enum class By { ThisCopyWhileHeld, ThisCopy, AnotherCopy };

struct Change {
    By by;
    const char* key;
    nlohmann::json value;
};

struct FailedSaveCase {
    const char* name;
    std::vector<Change> changes;
};

void PrintTo(const FailedSaveCase& c, std::ostream* out) { *out << c.name; }

StoreResult applyChange(AppSettings& settings, const Change& change) {
    const std::string key = change.key;
    if (key == "exportFormat") return settings.setExportFormat(exportFormatFromExtension(change.value.get<std::string>()));
    if (key == "exportBitDepth") return settings.setExportBitDepth(change.value.get<int>());
    if (key == "lastExportDir") return settings.setLastExportDir(change.value.get<std::string>());
    if (key == "lastInputDir") return settings.setLastInputDir(change.value.get<std::string>());
    if (key == "dismissedUpdateVersion") return settings.setDismissedUpdateVersion(change.value.get<std::string>());
    if (key == "layersMode") return settings.setLayersMode(change.value.get<bool>());
    if (key == "windowWidth")
        return settings.setWindowGeometry(settings.windowX, settings.windowY, change.value.get<int>(), settings.windowHeight);
    ADD_FAILURE() << "no setter for " << key;
    return {};
}

class AppSettingsFailedSave : public testing::TestWithParam<FailedSaveCase> {};

TEST_P(AppSettingsFailedSave, IsWrittenByTheNextSaveThatGoesThrough) {
    test::TempDir dir;
    AppSettings ours(dir.path());
    ours.load();
    // Every key is in the file already, so a key is written only when a save chooses to write it.
    ASSERT_TRUE(ours.setWindowGeometry(0, 0, 640, 480).ok());
    ASSERT_EQ(nlohmann::json::parse(readText(ours.path())).size(), 11u);
    AppSettings other(dir.path());
    other.load();

    nlohmann::json failedChanges = nlohmann::json::object();
    nlohmann::json everyChange = nlohmann::json::object();
    for (const Change& change : GetParam().changes) {
        SCOPED_TRACE(std::string(change.key) + " = " + change.value.dump());
        everyChange[change.key] = change.value;
        if (change.by == By::AnotherCopy) {
            ASSERT_TRUE(applyChange(other, change).ok());
            continue;
        }
        if (change.by == By::ThisCopyWhileHeld) {
            std::string why;
            const auto holder = FileLock::acquire(storeLockPath(ours.path()), std::chrono::milliseconds(0), &why);
            ASSERT_TRUE(holder.has_value()) << why;
            EXPECT_EQ(applyChange(ours, change).error, "the settings file is locked: held by another program");
            failedChanges[change.key] = change.value;
            continue;
        }
        ASSERT_TRUE(applyChange(ours, change).ok());
        // After every save that goes through, each change whose own save failed is in the file.
        const auto saved = nlohmann::json::parse(readText(ours.path()));
        for (const auto& [key, value] : failedChanges.items()) EXPECT_EQ(saved[key], value) << key;
    }
    // Every change of either copy, as a restart reads it.
    const auto saved = nlohmann::json::parse(readText(ours.path()));
    for (const auto& [key, value] : everyChange.items()) EXPECT_EQ(saved[key], value) << key;
    AppSettings restarted(dir.path());
    restarted.load();
    EXPECT_EQ(restarted.exportFormat, ours.exportFormat);
    EXPECT_EQ(restarted.exportBitDepth, ours.exportBitDepth);
    EXPECT_EQ(restarted.layersMode, ours.layersMode);
    EXPECT_EQ(restarted.lastExportDir, ours.lastExportDir);
    EXPECT_EQ(restarted.windowWidth, ours.windowWidth);
}

INSTANTIATE_TEST_SUITE_P(
    AppSettings, AppSettingsFailedSave,
    testing::Values(
        FailedSaveCase{"OneFailsThenAnotherKeySaves",
                       {{By::ThisCopyWhileHeld, "exportFormat", "flac"}, {By::ThisCopy, "exportBitDepth", 16}}},
        FailedSaveCase{"TwoFailThenAThirdKeySaves",
                       {{By::ThisCopyWhileHeld, "exportFormat", "flac"},
                        {By::ThisCopyWhileHeld, "windowWidth", 800},
                        {By::ThisCopy, "layersMode", true}}},
        FailedSaveCase{"AnotherCopyChangesAKeyOfItsOwnMeanwhile",
                       {{By::ThisCopyWhileHeld, "exportFormat", "flac"},
                        {By::AnotherCopy, "lastInputDir", "/theirs"},
                        {By::ThisCopy, "exportBitDepth", 16}}},
        // The same folder chosen again once the lock is free: the value is unchanged in memory, not on disk.
        FailedSaveCase{"TheSameValueChosenAgainIsSaved",
                       {{By::ThisCopyWhileHeld, "lastExportDir", "/out"}, {By::ThisCopy, "lastExportDir", "/out"}}}),
    [](const testing::TestParamInfo<FailedSaveCase>& info) { return std::string(info.param.name); });

}  // namespace

// The settings store names a lock file it cannot open, as one an earlier build made 0600 for another
// user of a shared data folder.
TEST(AppSettings, ALockFileThatCannotBeOpenedIsNamed) {
    test::TempDir dir;
    AppSettings settings(dir.path());
    const fs::path lockFile = dir.path() / ".app-settings.json.lock";
    fs::create_directory(lockFile);
    const StoreResult result = settings.setLayersMode(true);
    EXPECT_EQ(result.error, "the settings file is locked: open lock file " + lockFile.string() + ": Is a directory");
}

TEST(AppSettings, UnusableFolderKeepsDefaultsAndReportsEverySave) {
    test::TempDir dir;
    writeText(dir.path() / "not-a-folder", "x");
    test::StderrCapture err;
    AppSettings settings(dir.path() / "not-a-folder" / "Nimbral");  // must not throw
    settings.load();
    EXPECT_FALSE(settings.storageError().empty());
    EXPECT_EQ(settings.exportBitDepth, 24);
    const StoreResult result = settings.setExportFormat(2);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(settings.exportFormat, 2);  // the choice still holds for this run
    EXPECT_NE(err.text().find("[Nimbral] Settings will not be saved"), std::string::npos);
}

TEST(AppSettings, FolderNameInAnotherEncodingStillSaves) {
    test::TempDir dir;
    AppSettings settings(dir.path());
    ASSERT_TRUE(settings.setLastExportDir("/music/\xe9t\xe9").ok());
    EXPECT_NO_THROW(nlohmann::json::parse(readText(settings.path())));
}

}  // namespace
}  // namespace nimbral
