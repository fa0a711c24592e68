// Pure helpers of the controller: colours, labels, seeds, names, placement, springs, undo steps, backdrop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/controller/Background.h"
#include "app/controller/ChainUndo.h"
#include "app/controller/DropTarget.h"
#include "app/controller/FileDialogs.h"
#include "app/controller/MemoryLog.h"
#include "app/controller/PresetLookups.h"
#include "app/controller/ResultColours.h"
#include "app/controller/ResultFiles.h"
#include "app/controller/SeedsAndCodes.h"
#include "app/controller/SourceDisplay.h"
#include "app/controller/Springs.h"
#include "app/controller/StartupCleanup.h"
#include "app/controller/WindowPlacement.h"
#include "tests/support/TempDir.h"

namespace nimbral {
namespace {

// Calls the controller's helpers directly, without a window or a controller, and compares their
// answers with fixed figures and rules. Where time matters it is passed in, as tick lengths for
// springs and as time points for undo steps, so these tests need no waiting. The clean-up test
// works on real files in temporary folders, and the memory test also reads the running process.
// Colours are compared as upper-case hex text, which leaves out alpha.
QString hex(const QColor& c) { return c.name(QColor::HexRgb).toUpper(); }

TEST(ResultColours, OklchFitsAndLuminanceFloorMatchKnownColours) {
  EXPECT_EQ(hex(oklchToColor(0.48, 0.115, 0.0)), "#903E5B");
  EXPECT_EQ(hex(luminanceFloor(QColor("#6FB2E7"))), "#6FB2E7");
  EXPECT_EQ(hex(luminanceFloor(QColor("#F19000"))), "#F19429");
  EXPECT_EQ(hex(luminanceFloor(QColor("#123456"))), "#A6AAB1");
  // The hex text has no alpha, so a separate check shows that lifting a colour keeps it.
  EXPECT_EQ(luminanceFloor(QColor(0x12, 0x34, 0x56, 77)).alpha(), 77);
  EXPECT_EQ(hex(styleAccentColor("not_a_style")), "#00C7A1");
  EXPECT_EQ(hex(styleAccentColor("sacred")), "#F19000");
}

TEST(ResultColours, KeyZeroCountsAsOneAndOutOfGamutHuesKeepTheirHue) {
  EXPECT_EQ(seedColors(0), seedColors(1));
  EXPECT_EQ(lightColors(0), lightColors(1));
  EXPECT_NE(seedColors(1), seedColors(2));
  // Hue 180 at this chroma lies outside sRGB: reduced chroma keeps it a green-blue, not a clipped grey.
  const QColor reduced = oklchToColor(0.48, 0.115, 180.0);
  EXPECT_GT(reduced.green(), reduced.red());
  EXPECT_GT(reduced.blue(), reduced.red());
  // 373.9 degrees is 13.9 degrees.
  EXPECT_EQ(oklchToColor(0.87, 0.15, 373.9), oklchToColor(0.87, 0.15, 13.9));
}

TEST(CardLookups, DisplayNamesEmojiAndCategoryColours) {
  // Dreamtime is a name of its own; the others read as the id with spaces for underscores and each
  // word capitalised, so eq becomes Eq.
  const std::pair<const char*, const char*> names[] = {{"paulstretch", "Dreamtime"},
                                                      {"ring_mod", "Ring Mod"},
                                                      {"spectral_freeze", "Spectral Freeze"},
                                                      {"eq_parametric", "Eq Parametric"}};
  for (const auto& [id, name] : names) EXPECT_EQ(moduleDisplayName(id), name) << id;
  EXPECT_EQ(styleEmoji("random"), "\U0001F3B2");
  EXPECT_EQ(styleEmoji("sacred"), "");
  EXPECT_EQ(styleEmoji("Random"), "");
  EXPECT_EQ(hex(categoryColor(7)), hex(categoryColor(1)));
  EXPECT_EQ(hex(moduleCategoryColor("no_such_module")), "#A0AEC0");
}

TEST(SourceLabels, TruncatedDurationsAndPlaceholderShape) {
  // Fractions are cut off, not rounded: 75.9 s counts as 75 and gives 1:15, where rounding would
  // give 1:16. A negative length reads as zero.
  EXPECT_EQ(formatTruncatedMinSec(75.9), "1:15");
  EXPECT_EQ(formatTruncatedMinSec(95.4), "1:35");
  EXPECT_EQ(formatTruncatedMinSec(-3.0), "0:00");
  const auto values = placeholderWaveformValues();
  ASSERT_EQ(values.size(), 60u);
  EXPECT_FLOAT_EQ(values[0], 0.0f);
  for (float v : values) EXPECT_GE(v, 0.0f);
}

TEST(SeedText, ReadsLikeAnUnsigned32BitNumber) {
  // Leading blanks and a sign are read, and text after the digits is ignored. -1 wraps to
  // 4294967295, but a number past 32 bits gives 0. The last case shows that this is not wrapping:
  // 4294967296 would wrap to 0 as well, 99999999999999999999 would not.
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"12345", 12345u}, {"  42abc", 42u}, {"", 0u}, {"abc", 0u}, {"+7", 7u}, {"-1", 4294967295u},
      {"4294967295", 4294967295u}, {"4294967296", 0u}, {"99999999999999999999", 0u}};
  for (const auto& [text, value] : cases) EXPECT_EQ(parseSeedNumber(text), value) << text;
  EXPECT_EQ(trimSeedText(" \t\r\nabc \n"), "abc");
}

TEST(ChainHash, DependsOnContentNotOnCardState) {
  EXPECT_EQ(computeChainHash({}), 0u);
  ChainEntry a{0, "reverb", {{"mix", 0.5f}, {"size", 0.25f}}, false, false, 0.0f};
  ChainEntry b = a;
  b.instanceId = 7;
  b.expanded = true;
  EXPECT_EQ(computeChainHash({a}), computeChainHash({b}));
  b.bypassed = true;
  EXPECT_NE(computeChainHash({a}), computeChainHash({b}));
  ChainEntry c = a;
  // In thousandths 0.5004 is 500.4, which counts as the same 500 as 0.5.
  c.params["mix"] = 0.5004f;  // below a thousandth
  EXPECT_EQ(computeChainHash({a}), computeChainHash({c}));
  c.params["mix@1"] = 0.4f;
  EXPECT_NE(computeChainHash({a}), computeChainHash({c}));
  // Infinity has no value in thousandths; the hash must still come out, and differ from the 0 of
  // an empty chain.
  c.params["mix"] = std::numeric_limits<float>::infinity();
  EXPECT_NE(computeChainHash({c}), 0u);
}

TEST(FileNames, ExtensionsAndDroppedFiles) {
  EXPECT_EQ(ensureFileExtension("track", "wav"), "track.wav");
  EXPECT_EQ(ensureFileExtension("track.WAV", "wav"), "track.WAV");
  EXPECT_EQ(ensureFileExtension("track.mp3", "wav"), "track.mp3.wav");
  EXPECT_TRUE(hasAudioExtension("/x/song.MP3"));
  EXPECT_FALSE(hasAudioExtension("/x/folder"));
  EXPECT_FALSE(hasAudioExtension("/x/notes.txt"));
  EXPECT_EQ(firstDroppedAudioFile({"/x/notes.txt", "/x/a.flac", "/x/b.wav"}), "/x/a.flac");
  EXPECT_EQ(firstDroppedAudioFile({"/x/notes.txt", "/x/dir"}), "");
  EXPECT_EQ(resultFileName(1700000000000, 3), "nimbral_1700000000000_3.wav");
}

TEST(WindowPlacementRules, DefaultCentringAndTheFitTest) {
  // The frame counts in the centring: (1920 - 1400 - 16) / 2 = 252 and (1040 - 900 - 59) / 2 =
  // 40.5, cut to 40.
  const WindowPlacement wide = defaultPlacement(QRect(0, 0, 1920, 1040), 1.0, QSize(16, 59));
  EXPECT_EQ(wide.logicalSize, QSizeF(1400, 900));
  EXPECT_EQ(wide.physicalPosition, QPoint(252, 40));
  // Too small for 1400 x 900: the size shrinks to what the frame leaves, 1366 - 16 = 1350 and 728
  // - 59 = 669, and no room is left to centre in.
  const WindowPlacement small = defaultPlacement(QRect(0, 0, 1366, 728), 1.0, QSize(16, 59));
  EXPECT_EQ(small.logicalSize, QSizeF(1350, 669));
  EXPECT_EQ(small.physicalPosition, QPoint(0, 0));
  const std::vector<QRect> areas = {QRect(0, 0, 1920, 1040)};
  // 100 + 1804 + 16 = 1920 ends exactly on the area's right edge and fits; one pixel more does
  // not.
  EXPECT_TRUE(savedPlacementFits(QRect(100, 100, 1804, 800), QSize(16, 64), areas));
  EXPECT_FALSE(savedPlacementFits(QRect(100, 100, 1805, 800), QSize(16, 64), areas));
  EXPECT_FALSE(savedPlacementFits(QRect(2000, 100, 800, 600), QSize(16, 64), areas));
}

// A window left at the top of a laptop's work area below a 36 px panel, under openbox (1 px sides, a 20 px
// title bar, a 5 px foot): with the frame the window manager draws it fits to the last pixel; the fixed
// allowance, which stands for a frame with a menu bar, would send it back to the default placement.
TEST(WindowPlacementRules, TheFitAndTheDefaultTakeTheFrameTheWindowManagerDraws) {
  const std::vector<QRect> laptop = {QRect(0, 36, 1366, 732)};
  const QSize openbox(2, 25);
  const QSize allowance = windowFrameExtra(96);
  struct Case {
    QRect saved;
    QSize frame;
    bool fits;
    const char* what;
  };
  // The work area ends at x 1366 and y 768 (36 + 732). A height of 707 gives 36 + 707 + 25 = 768
  // and fits, 708 is one too many; a left edge of 264 gives 264 + 1100 + 2 = 1366. The fixed
  // allowance is 64 high here, so 36 + 700 + 64 = 800 runs past the foot.
  const Case cases[] = {
      {QRect(120, 36, 1100, 700), openbox, true, "resized at the top of the work area"},
      {QRect(120, 36, 1100, 700), allowance, false, "the same judged with the fixed allowance"},
      {QRect(120, 36, 1100, 707), openbox, true, "the frame's foot on the work area's last row"},
      {QRect(120, 36, 1100, 708), openbox, false, "a row past it"},
      {QRect(264, 36, 1100, 700), openbox, true, "the frame's right edge on the last column"},
      {QRect(265, 36, 1100, 700), openbox, false, "a column past it"},
      {QRect(120, 35, 1100, 700), openbox, false, "a row into the panel"},
  };
  for (const Case& c : cases) EXPECT_EQ(savedPlacementFits(c.saved, c.frame, laptop), c.fits) << c.what;

  // Both sides stay under the usual 1400 x 900, so the window takes the area less the frame: 1366
  // - 2 and 732 - 25.
  const WindowPlacement framed = defaultPlacement(laptop[0], 1.0, openbox);
  EXPECT_EQ(framed.logicalSize, QSizeF(1364, 707)) << "the whole work area with the frame";
  EXPECT_EQ(framed.physicalPosition, QPoint(0, 36));
  const WindowPlacement allowed = defaultPlacement(laptop[0], 1.0, allowance);
  EXPECT_EQ(allowed.logicalSize, QSizeF(1350, 668));
  EXPECT_EQ(allowed.physicalPosition, QPoint(0, 36));
}

TEST(SpringAnimation, EveryUsedSpringSettlesWithoutPassingItsTarget) {
  const std::pair<float, float> settings[] = {{0.3f, 0.8f}, {0.4f, 0.85f}, {0.6f, 0.75f}, {0.45f, 0.65f}};
  for (const auto& [period, damping] : settings) {
    SpringSet set;
    float last = 0.0f;
    bool done = false;
    float highest = 0.0f;
    ASSERT_TRUE(set.start("k", 0.0f, 1.0f, period, damping, [&](float v) { last = v; highest = std::max(highest, v); },
                          [&] { done = true; }));
    // 200 ticks of 32 ms are 6.4 s, a bound that turns a spring that never settles into a failure
    // instead of an endless loop.
    for (int i = 0; i < 200 && !set.empty(); ++i) set.tick(0.032f);
    EXPECT_TRUE(set.empty()) << period;
    EXPECT_TRUE(done);
    EXPECT_EQ(last, 1.0f);
    EXPECT_LE(highest, 1.0f);
  }
}

TEST(SpringAnimation, TinyChangesApplyAtOnceAndSameKeysReplace) {
  SpringSet set;
  float value = -1.0f;
  // A change of 0.0005 is too small to animate: start() hands over the target at once, returns
  // false and leaves nothing running.
  EXPECT_FALSE(set.start("a", 0.5f, 0.5005f, 0.3f, 0.8f, [&](float v) { value = v; }));
  EXPECT_EQ(value, 0.5005f);
  EXPECT_TRUE(set.empty());
  float first = 0.0f, second = 0.0f;
  set.start("chaos", 0.0f, 10.0f, 0.3f, 0.8f, [&](float v) { first = v; });
  set.start("other", 0.0f, 5.0f, 0.3f, 0.8f, [](float) {});
  // The second start under the same key takes the place of the first, whose callback gets no tick,
  // so first keeps its 0; the spring under another key runs on.
  set.start("chaos", 0.0f, 20.0f, 0.3f, 0.8f, [&](float v) { second = v; });
  set.tick(0.032f);
  EXPECT_EQ(first, 0.0f);
  EXPECT_GT(second, 0.0f);
  EXPECT_TRUE(set.running("other"));
}

TEST(UndoSteps, MergingWindowLimitAndRedo) {
  UndoHistory history;
  const auto t0 = UndoHistory::Clock::now();
  using std::chrono::milliseconds;
  ChainSnapshot snap;
  // A two-second drag with updates every 100 ms is one step; edits 600 ms apart are one step each.
  for (int i = 0; i < 20; ++i) history.pushChain(snap, 500, t0 + milliseconds(100 * i));
  // The window counts from the last update, not the first: the gaps are 100 ms though the drag
  // lasts 1900 ms. The same snapshot is pushed each time, so steps are told apart by time alone.
  EXPECT_EQ(history.undoCount(), 1u);
  history.pushChain(snap, 500, t0 + milliseconds(2500));
  history.pushChain(snap, 500, t0 + milliseconds(3100));
  EXPECT_EQ(history.undoCount(), 3u);
  // A window of 0 merges nothing, even 1 ms apart. 3 + 60 steps are cut to the limit of 50.
  for (int i = 0; i < 60; ++i) history.pushChain(snap, 0, t0 + milliseconds(4000 + i));
  EXPECT_EQ(history.undoCount(), 50u);
  ASSERT_TRUE(history.takeUndo());
  history.pushRedo(UndoEntry{});
  EXPECT_EQ(history.redoCount(), 1u);
  history.pushChain(snap, 0, t0 + milliseconds(9000));
  EXPECT_EQ(history.redoCount(), 0u);
}

TEST(Backdrop, CornerPixelZeroSizeAndStyleColours) {
  const BackgroundImage image = renderBackground({1400, 900, 1.0f, 0x8B5CF6, 0x4FD1C5});
  ASSERT_EQ(image.width, 1400);
  ASSERT_EQ(image.rgba->size(), 1400u * 900u * 4u);
  // Outside every glow: the first gradient stop (#150113) times the vignette, minus half a step of dither.
  const std::uint8_t* corner = image.rgba->data();
  EXPECT_EQ(corner[0], 13);
  EXPECT_EQ(corner[1], 0);
  EXPECT_EQ(corner[2], 12);
  EXPECT_EQ(corner[3], 255);
  const BackgroundImage thin = renderBackground({0, 5, 1.0f, 0, 0});
  EXPECT_EQ(thin.width, 1);
  EXPECT_EQ(thin.rgba->size(), 5u * 4u);
  EXPECT_EQ(backdropColorsForStyle(-1), std::make_pair(QRgb(0x8B5CF6), QRgb(0x4FD1C5)));
}

TEST(StartupCleanup, DeletesOnlyItsOwnResultsAndNeverThroughALink) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  test::TempDir elsewhere;
  const auto touch = [](const fs::path& p) { std::ofstream(p) << "x"; };
  const fs::path output = dir.path() / "Output";
  fs::create_directories(output / "sub");
  const std::vector<std::string> results = {"nimbral_1700000000000_0.wav", "nimbral_1_12.wav",
                                            ".nimbral_1_3.wav.part.tmp", ".nimbral_1_3.wav.part2.tmp"};
  // Names that must stay, among them near misses: a missing or empty number, something after the
  // extension, upper case, a letter after part.
  const std::vector<std::string> others = {"mine.wav",          "nimbral_take.wav",  "nimbral_1_2.wav.bak",
                                           "NIMBRAL_1_2.WAV",   "nimbral_1_2.WAV",   "nimbral__1.wav",
                                           "notes.txt",         ".nimbral_1_3.wav.partx.tmp"};
  for (const auto& name : results) touch(output / name);
  for (const auto& name : others) touch(output / name);
  touch(output / "sub" / "nimbral_1_1.wav");
  // A link named like a result leads to the user's own file.
  touch(elsewhere.path() / "song.wav");
  fs::create_symlink(elsewhere.path() / "song.wav", output / "nimbral_2_2.wav");

  // Four files match and the one named as the second argument is spared, which leaves 3; the next
  // call spares none and takes that last one.
  EXPECT_EQ(cleanOrphanResults(output, (output / "nimbral_1_12.wav").string()), 3);
  EXPECT_TRUE(fs::exists(output / "nimbral_1_12.wav"));
  EXPECT_EQ(cleanOrphanResults(output, ""), 1);
  for (const auto& name : others) EXPECT_TRUE(fs::exists(output / name)) << name;
  EXPECT_TRUE(fs::exists(output / "sub" / "nimbral_1_1.wav"));
  EXPECT_TRUE(fs::is_symlink(output / "nimbral_2_2.wav"));
  EXPECT_TRUE(fs::exists(elsewhere.path() / "song.wav"));

  fs::create_directories(output / "preview_cache");
  touch(output / "preview_cache" / "p1.wav");
  touch(output / "preview_cache" / "p2.wav");
  touch(output / "preview_cache" / "keep.txt");
  EXPECT_EQ(cleanPreviewCache(output), 2);
  EXPECT_TRUE(fs::exists(output / "preview_cache" / "keep.txt"));
  EXPECT_EQ(cleanOrphanResults(dir.path() / "missing", ""), 0);

  // An output folder, or a preview cache, that is a link to another folder: nothing there is deleted.
  const fs::path linked = dir.path() / "Linked";
  fs::create_directories(linked);
  // This name does match, so the counts of 0 below come from the link and not from the name.
  touch(elsewhere.path() / "nimbral_3_3.wav");
  fs::create_symlink(elsewhere.path(), linked / "preview_cache");
  EXPECT_EQ(cleanPreviewCache(linked), 0);
  fs::create_symlink(elsewhere.path(), dir.path() / "OutputLink");
  EXPECT_EQ(cleanOrphanResults(dir.path() / "OutputLink", ""), 0);
  EXPECT_TRUE(fs::exists(elsewhere.path() / "nimbral_3_3.wav"));
  EXPECT_TRUE(fs::exists(elsewhere.path() / "song.wav"));
}

TEST(MemoryLog, LineFormatAndLiveFigures) {
  EXPECT_EQ(formatMemoryLine(12.34, "Render", {512, 400, 600, 8000}),
            "[Nimbral:Memory] t=+  12.3s stage=Render     rss=  512 MB  priv=  400 MB  peak=  600 MB  "
            "sys_avail= 8000 MB\n");
  const MemoryFigures live = readMemoryFigures();
  // The sum shows that at least one figure could be read; on its own the comparison below would
  // pass with both at 0.
  EXPECT_GT(live.rssMb + live.peakMb, 0u);
  EXPECT_GE(live.peakMb, live.rssMb);
}

}  // namespace
}  // namespace nimbral
