// The generation road through the window: refusals, both modes on a worker with progress and cancel,
// the result card and its file, playback layers, removal with undo, recipe restore and export.
#include <QElapsedTimer>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <future>
#include <iterator>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>

#include "app/controller/PlaybackLayers.h"
#include "tests/app/PullingOutputDevice.h"
#include "tests/app/ControllerFixture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScratchMount.h"
#include "tests/support/TestSignals.h"

namespace nimbral::test {
namespace {

// Each test clicks through the window's invoke_ calls and then runs the event loop until the
// controller has finished, because renders, saves and exports end on their own time. Results are
// listed newest first: row 0 of the window, entry 0 of the path list and entry 0 of the record
// list all mean the latest render, and older cards move down by one with each new result.
class GenerationTest : public ControllerTest {
 protected:
  // Two seconds of a tone in noise at 22.05 kHz, loaded.
  void startWithInput() {
    // The controller has to exist before it can load anything, so the start comes first. A test
    // that has already started must reset the controller before calling this helper.
    start();
    const std::string path = temp.file("rain.wav");
    auto signal = sine(330.0f, 2.0f, 22050, 0.4f);
    const auto noise = whiteNoise(2.0f, 22050, 0.1f);
    // The noise is indexed by the signal's size, so both need the same length and rate; change
    // them together.
    for (std::size_t i = 0; i < signal.size(); ++i) signal[i] += noise[i];
    // An ASSERT in a helper leaves only the helper, not the test that called it, and it compiles
    // only in a function that returns void.
    ASSERT_TRUE(writeAudioFile(path, {signal}, 22050, 16));
    controller->loadAudioFile(path);
    ASSERT_TRUE(waitForLoad());
    ASSERT_FALSE(controller->loadedInputPath().empty());
    // Durations are in minutes: 0.1 × 60 gives the 6 s that the tests below look for in cards and
    // files. Both pages get it, since each has its own duration.
    window->setTargetDuration(0.1f);
    window->setCustomDuration(0.1f);
  }

  // Runs the event loop until the generation ends, for as long as it still moves; returns the longest
  // gap between two turns of the loop.
  qint64 waitForGeneration() {
    QElapsedTimer turn;
    turn.start();
    qint64 longest = 0;
    // This is EXPECT and not ASSERT because the method returns a value. The second callback
    // measures the loop: restart() hands back the milliseconds since its last call and starts
    // again from zero, so the maximum is the longest gap.
    EXPECT_TRUE(waitWhileRenderMoves(*window, [&] { return !controller->isGenerating(); },
                                     [&] { longest = std::max(longest, turn.restart()); }))
        << "the render stood still at " << window->generationProgress();
    return longest;
  }

  bool waitForSavedFile(const std::string& path) {
    // The order matters, since file_size throws for a path that does not exist. More than 44 bytes
    // means that something follows a plain PCM WAV header, so an empty or header-only file does
    // not count as saved.
    return waitFor([&] { return std::filesystem::exists(path) && std::filesystem::file_size(path) > 44; });
  }

  static std::string fileBytes(const std::string& path) {
    // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
    // string, not an error, so compare against known content.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

TEST_F(GenerationTest, RefusalsLeaveTheWindowAsItWas) {
  start();
  // Nothing is loaded yet, and both pages must turn the click down without starting a worker or
  // writing a message.
  window->invoke_generate_dreamscape();
  window->invoke_generate_custom();
  EXPECT_FALSE(controller->isGenerating());
  EXPECT_EQ(window->statusMessage(), "");
  // The first controller goes before startWithInput starts a new one, so the refusals below begin
  // from a fresh window with an input.
  controller.reset();

  startWithInput();
  // A Custom chain without a source module.
  window->invoke_clear_chain();
  window->invoke_add_module(QStringLiteral("reverb"));
  if (!controller->chain().empty()) {
    window->invoke_generate_custom();
    EXPECT_EQ(window->statusMessage(), "Add a source module (Dreamtime or Spectral Freeze) to generate.");
  }
  // Far more memory than any machine grants; the typed seed survives the refusal.
  window->setSeedText(QStringLiteral("777"));
  // A million minutes are 60 million seconds, or about 1.3 million million samples per channel at
  // 22050 Hz, so the request has to fail on the estimate before any rendering.
  window->setTargetDuration(1.0e6f);
  window->invoke_generate_dreamscape();
  EXPECT_FALSE(controller->isGenerating());
  // The two sizes depend on the machine, so only the shape of the sentence is checked, anchored at
  // both ends.
  EXPECT_TRUE(window->statusMessage().contains(QRegularExpression(
      QStringLiteral("^Not enough memory \\(\\d+ MB needed, \\d+ MB available\\)\\. Try a shorter duration\\.$"))))
      << window->statusMessage().toStdString();
  EXPECT_EQ(window->seedText(), "777");
}

TEST_F(GenerationTest, SilentSelectionIsRefused) {
  start();
  const std::string path = temp.file("half.wav");
  auto signal = sine(330.0f, 4.0f, 22050, 0.4f);
  // The tone runs for 4 s and is zeroed from the middle, so 0 to 2 s sounds and 2 to 4 s is
  // silent. The selection below, 0.6 to 1.0 of the length, covers 2.4 to 4 s and so holds only
  // silence, although the file as a whole does not.
  std::fill(signal.begin() + signal.size() / 2, signal.end(), 0.0f);
  ASSERT_TRUE(writeAudioFile(path, {signal}, 22050, 16));
  controller->loadAudioFile(path);
  ASSERT_TRUE(waitForLoad());
  window->invoke_toggle_selection();
  window->setSelectionStart(0.6f);
  window->setSelectionEnd(1.0f);
  // Sent once both ends are set, so the handler sees the finished pair and not a half-moved
  // selection.
  window->invoke_selection_changed();
  window->invoke_generate_dreamscape();
  EXPECT_FALSE(controller->isGenerating());
  EXPECT_EQ(window->statusMessage(),
            "The selected portion is silent. Move the trim handles to a part of the sample with audio.");
}

TEST_F(GenerationTest, DreamscapeResultBecomesACardWithItsFile) {
  startWithInput();
  // An empty field asks for a drawn seed. The field stays empty while the render runs and shows
  // the drawn number only when the result arrives, which the checks below follow in that order.
  window->setSeedText(QString());
  window->invoke_generate_dreamscape();
  ASSERT_TRUE(controller->isGenerating());
  EXPECT_TRUE(window->generating());
  EXPECT_EQ(window->seedText(), "");
  // When the card was put in the list (its appearance set to nothing) and when it first moved, on one
  // clock: the promise is a delay from below, whatever else the machine is doing meanwhile.
  QElapsedTimer clock;
  clock.start();
  qint64 postedAt = -1, movedAt = -1;
  // The context object of the connection. It is declared after the clock and the two times, so it
  // is destroyed before them and the lambda, which holds them by reference, is disconnected while
  // they still exist.
  QObject appearWatch;
  QObject::connect(window.get(), &ui::MainWindow::resultAppearProgressChanged, &appearWatch, [&] {
    const float appear = window->resultAppearProgress();
    // The first report of zero marks the posting, and only a positive value after that counts as
    // movement, so leftovers of an earlier animation cannot be taken for the slide. Each time is
    // recorded once, and -1 means not seen yet.
    if (appear <= 0.0f && postedAt < 0) postedAt = clock.elapsed();
    if (appear > 0.0f && postedAt >= 0 && movedAt < 0) movedAt = clock.elapsed();
  });
  float highest = 0.0f;
  QElapsedTimer turn;
  turn.start();
  qint64 longest = 0;
  // The same wait as waitForGeneration, written out here because the progress has to be compared
  // on each turn of the loop. The 1e-6 allows for float rounding only.
  ASSERT_TRUE(waitWhileRenderMoves(*window, [&] { return !controller->isGenerating(); }, [&] {
    longest = std::max(longest, turn.restart());
    EXPECT_GE(window->generationProgress() + 1e-6f, highest) << "progress never falls back";
    highest = std::max(highest, window->generationProgress());
  })) << "the render stood still at " << window->generationProgress();
  std::printf("[ measure  ] longest event-loop stall during a Dreamscape render: %lld ms\n",
              static_cast<long long>(longest));
  EXPECT_FALSE(window->generating());
  ASSERT_GE(postedAt, 0) << "the card is put in the list as the render ends";
  // The card plays at once, from memory, while its file is still being written.
  window->invoke_play_result(0);
  EXPECT_EQ(window->playingResultIndex(), 0);
  // No loading index means the card did not have to be decoded from its file, unlike an older
  // card, which shows a spinner first.
  EXPECT_EQ(window->loadingResultIndex(), -1);
  EXPECT_EQ(window->generationStage(), "Complete!");
  EXPECT_FLOAT_EQ(window->generationProgress(), 1.0f);
  ASSERT_EQ(window->resultCount(), 1);

  const ui::ResultData& row = *window->results()->rowAt(0);
  const ResultRecord& record = controller->resultRecordList().at(0);
  // The parts are the input's name without its extension, the style, a number and six hex digits,
  // joined by underscores as resultCardName does it.
  EXPECT_TRUE(row.name.contains(QRegularExpression(QStringLiteral("^rain_[a-z_]+_\\d+_[0-9a-f]{6}$"))))
      << row.name.toStdString();
  // formatResultDuration cuts fractions off, so this text needs a render of at least 6 s and less
  // than 7 s; 5.99 s would already read 0:05.
  EXPECT_EQ(row.durationText, "0:06");
  EXPECT_EQ(row.waveform->size(), 80);
  EXPECT_FALSE(row.recipeCode.isEmpty());
  EXPECT_TRUE(row.looping);
  EXPECT_NE(row.accentColor.alpha(), 0);
  EXPECT_EQ(window->seedText(), QString::number(static_cast<qulonglong>(record.seed)));
  // A drawn seed carries the requested sliders.
  int chaos = -1, brightness = -1, stretch = -1;
  std::uint32_t random = 0;
  // The slider values can be read back out of the seed itself, so the record and the seed must
  // agree on them.
  unpackSeed(record.seed, &chaos, &brightness, &stretch, &random);
  EXPECT_EQ(chaos, record.chaos);

  const std::string path = controller->resultPathList().at(0);
  EXPECT_TRUE(QString::fromStdString(std::filesystem::path(path).filename().string())
                  .contains(QRegularExpression(QStringLiteral("^nimbral_\\d+_\\d+\\.wav$"))));
  ASSERT_TRUE(waitForSavedFile(path));
  const DecodedAudio saved = readAudioFile(path);
  // Samples of one channel divided by the rate give seconds; the half second of tolerance leaves
  // room for a render that does not end exactly on the requested length.
  EXPECT_NEAR(static_cast<double>(saved.channels.at(0).size()) / saved.sampleRate, 6.0, 0.5);
  EXPECT_GT(rmsOf(saved.channels.at(0)), 1e-4);

  EXPECT_TRUE(waitFor([&] { return window->resultAppearProgress() > 0.9f; }));
  // The first result waits 150 ms before it slides in; the window's timers may fire up to 5 % early.
  ASSERT_GE(movedAt, 0);
  // Integer division makes 150 / 20 equal to 7, so the lowest accepted delay is 143 ms. There is
  // no upper limit, because a busy machine may fire the timer much later.
  EXPECT_GE(movedAt - postedAt, 150 - 150 / 20) << "the first result waits 150 ms";
  EXPECT_TRUE(window->results()->rowAt(0)->playing);

  // The next start cleans the result files of this run away.
  controller.reset();
  start();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(GenerationTest, CancelEndsWithTheFailureMessageAndNoCard) {
  startWithInput();
  // One minute instead of six seconds keeps the render busy well past the 50 ms of pumping below,
  // so that the cancel meets a running worker.
  window->setTargetDuration(1.0f);
  window->invoke_generate_dreamscape();
  ASSERT_TRUE(controller->isGenerating());
  // A second request while one runs is refused without a word.
  window->invoke_generate_custom();
  window->invoke_generate_dreamscape();
  EXPECT_EQ(window->statusMessage(), "");
  pump(50);
  // The cancel is only a request: the worker ends later, so the message and the card count may be
  // checked only after the wait.
  window->invoke_cancel_generation();
  waitForGeneration();
  EXPECT_EQ(window->statusMessage(), "Generation failed or was cancelled");
  EXPECT_EQ(window->resultCount(), 0);
  EXPECT_FALSE(window->generating());
  // A later generation is not stopped by the old request.
  window->setTargetDuration(0.1f);
  window->invoke_generate_dreamscape();
  waitForGeneration();
  EXPECT_EQ(window->resultCount(), 1);
}

TEST_F(GenerationTest, ASilentResultFailsWithItsOwnMessageAndKeepsNoCardOrFile) {
  // At 8 kHz this bit crusher holds each value for 64 samples and filters the steps away:
  // nothing of the sound is left.
  start();
  const std::string path = temp.file("phone.wav");
  // Two channels with different tones, so the silence check has to hold over both channels of the
  // result.
  ASSERT_TRUE(writeAudioFile(path, {sine(220.0f, 2.0f, 8000, 0.4f), sine(330.0f, 2.0f, 8000, 0.4f)}, 8000, 16));
  controller->loadAudioFile(path);
  ASSERT_TRUE(waitForLoad());
  window->setCustomDuration(0.1f);
  window->invoke_clear_chain();
  window->invoke_add_module(QStringLiteral("paulstretch"));
  window->invoke_add_module(QStringLiteral("bitcrush"));
  const Chain& chain = controller->chain();
  // Parameters are set by position in the chain, so the crusher's index is looked up and not
  // assumed; the chain need not hold only the two modules added here.
  const auto crusher = std::find_if(chain.begin(), chain.end(), [](const ChainEntry& e) { return e.moduleId == "bitcrush"; });
  ASSERT_NE(crusher, chain.end());
  const int at = static_cast<int>(crusher - chain.begin());
  // Holding 64 samples at 8000 Hz leaves 125 new values a second. Full wet matters as much as the
  // hold: with any dry part mixed in, the tone would survive and the result would not be silent.
  const std::pair<int, float> settings[] = {{0, 16.0f}, {1, 64.0f}, {2, 1.0f}, {3, 0.95f}};  // bits, hold, wet, filter
  for (const auto& [param, value] : settings) window->invoke_set_module_param(at, param, value);
  const auto filesIn = [](const std::filesystem::path& folder) {
    std::set<std::string> names;
    // directory_iterator throws on a missing folder, so a folder that has not been made yet counts
    // as empty.
    if (std::filesystem::exists(folder))
      for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().string());
    return names;
  };
  // Taken before the render and compared as a whole afterwards, so a stray file under any name is
  // noticed, not only one the test could predict.
  const std::set<std::string> before = filesIn(outputFolder());

  window->invoke_generate_custom();
  ASSERT_TRUE(controller->isGenerating());
  waitForGeneration();
  EXPECT_EQ(window->statusMessage(), "The result is silent: this chain removed the whole sound");
  EXPECT_EQ(window->resultCount(), 0);
  EXPECT_TRUE(controller->resultPathList().empty());
  // Gives a late save the time to show itself; without the pause the comparison could pass before
  // such a file appears.
  pump(200);
  EXPECT_EQ(filesIn(outputFolder()), before);
}

TEST_F(GenerationTest, CustomRecipeRendersAgainToTheSameSamples) {
  startWithInput();
  // The Custom page's shortest duration: a recipe brings its duration back within the page's 1 to 30
  // minutes, so a shorter render would come back longer.
  window->setCustomDuration(1.0f);
  window->invoke_roll_random_chain();
  ASSERT_FALSE(controller->chain().empty());
  window->invoke_generate_custom();
  ASSERT_TRUE(controller->isGenerating());
  // An edit during the render is not part of this result's recipe.
  const Chain rendered = controller->chain();
  window->invoke_clear_chain();
  const qint64 stall = waitForGeneration();
  std::printf("[ measure  ] longest event-loop stall during a Custom render: %lld ms\n", static_cast<long long>(stall));
  ASSERT_EQ(window->resultCount(), 1) << window->statusMessage().toStdString();
  // The row is copied too, because the second result takes over row 0 and this card moves down to
  // row 1.
  const ui::ResultData first = *window->results()->rowAt(0);
  EXPECT_EQ(first.styleName, "Custom");
  EXPECT_NE(first.seedColorA.alpha(), 0);
  const std::string firstPath = controller->resultPathList().at(0);
  ASSERT_TRUE(waitForSavedFile(firstPath));
  pump(50);

  window->invoke_use_result_recipe(0);
  EXPECT_EQ(window->activeMode(), 1);
  EXPECT_EQ(controller->chain().size(), rendered.size());
  EXPECT_EQ(window->chainSeedText(), first.recipeCode) << "the seed field holds the restored chain code";
  window->invoke_generate_custom();
  waitForGeneration();
  ASSERT_EQ(window->resultCount(), 2);
  // Row 0 is the second render now. Its code must equal the first one's, so a recipe survives any
  // number of restores unchanged.
  EXPECT_EQ(window->results()->rowAt(0)->recipeCode, first.recipeCode);
  const std::string secondPath = controller->resultPathList().at(0);
  ASSERT_TRUE(waitForSavedFile(secondPath));
  pump(50);
  const DecodedAudio a = readAudioFile(firstPath);
  const DecodedAudio b = readAudioFile(secondPath);
  ASSERT_EQ(a.channels.size(), b.channels.size());
  // Exact equality of each sample, without a tolerance: the same recipe on the same input must
  // give the same render, and any randomness outside the seed would break it.
  EXPECT_EQ(a.channels, b.channels);
}

TEST_F(GenerationTest, RemoveWithUndoRedoAndTheNotice) {
  startWithInput();
  window->invoke_generate_dreamscape();
  waitForGeneration();
  window->invoke_generate_dreamscape();
  waitForGeneration();
  ASSERT_EQ(window->resultCount(), 2);
  // Name and path are kept as copies to prove that undo puts the same card back in the same place,
  // not merely some card.
  const QString newest = window->results()->rowAt(0)->name;
  const std::string newestPath = controller->resultPathList().at(0);

  window->invoke_remove_result(0);
  EXPECT_EQ(window->resultCount(), 1);
  EXPECT_TRUE(window->resultRemovedNotice());
  // Rows and records must shrink together, because the window and the controller address a result
  // by the same index.
  EXPECT_EQ(controller->resultRecordList().size(), 1u);
  window->invoke_undo_remove_result();
  EXPECT_FALSE(window->resultRemovedNotice());
  ASSERT_EQ(window->resultCount(), 2);
  EXPECT_EQ(window->results()->rowAt(0)->name, newest);
  EXPECT_EQ(controller->resultPathList().at(0), newestPath);
  // Redo removes it again through the shared history; undo brings it back.
  window->invoke_redo();
  EXPECT_EQ(window->resultCount(), 1);
  window->invoke_undo();
  EXPECT_EQ(window->resultCount(), 2);

  // The notice hides itself after four seconds: it is still there well before, and goes (timers only
  // ever fire late on a busy machine).
  window->invoke_remove_result(1);
  EXPECT_TRUE(window->resultRemovedNotice());
  pump(3000);
  EXPECT_TRUE(window->resultRemovedNotice());
  EXPECT_TRUE(waitFor([&] { return !window->resultRemovedNotice(); }));
  // Once the notice has gone, its Undo button must have lost its effect as well; a late click may
  // not bring the card back.
  window->invoke_undo_remove_result();
  EXPECT_EQ(window->resultCount(), 1) << "an expired notice restores nothing";

  // Clearing the library deletes the listed cards' files; a removed card keeps its own for undo.
  const std::string listed = controller->resultPathList().at(0);
  ASSERT_TRUE(waitForSavedFile(listed));
  window->invoke_clear_library();
  EXPECT_EQ(window->resultCount(), 0);
  EXPECT_EQ(window->libraryEntryCount(), 0);
  EXPECT_FALSE(std::filesystem::exists(listed));
  EXPECT_TRUE(controller->resultRecordList().empty());
}

TEST_F(GenerationTest, ExportWritesEachFormatFromTheCompleteFile) {
  startWithInput();
  window->invoke_generate_dreamscape();
  waitForGeneration();
  ASSERT_EQ(window->resultCount(), 1);
  const std::string source = controller->resultPathList().at(0);
  std::string destination;
  // The stub stands in for the file dialog and returns whatever destination holds at that moment,
  // so each case sets the path before it exports. The suggested name is the card's name plus the
  // extension; substr(1) drops the dot that extension() includes, so .flac becomes flac.
  controller->desktop().saveDialog = [&](const std::string& name, int, const std::string&) {
    EXPECT_EQ(name, window->results()->rowAt(0)->name.toStdString() + "." +
                        std::filesystem::path(destination).extension().string().substr(1));
    return std::optional<std::string>(destination);
  };
  struct Case {
    int format;
    int bits;
    const char* extension;
  };
  for (const Case& item : {Case{0, 24, "wav"}, Case{1, 16, "flac"}, Case{2, 16, "ogg"}, Case{3, 16, "aiff"}}) {
    SCOPED_TRACE(item.extension);
    controller->appSettings().setExportFormat(item.format);
    controller->appSettings().setExportBitDepth(item.bits);
    destination = temp.file(std::string("export.") + item.extension);
    // Exported at once: the export waits for the card's save instead of copying a partial file.
    window->invoke_export_result(0);
    // The mark must be set within the click itself, before the event loop turns again; the wait on
    // the next line relies on it, since it would otherwise end at once.
    EXPECT_TRUE(window->results()->rowAt(0)->saving);
    ASSERT_TRUE(waitFor([&] { return !window->results()->rowAt(0)->saving; }));
    EXPECT_EQ(window->statusMessage(), "");
    EXPECT_TRUE(window->results()->rowAt(0)->saved);
    // A 24-bit WAV is the format the result already has, so the export must match it byte for
    // byte. The other three are converted, and only their length is compared, because Ogg does not
    // keep the samples exactly.
    if (item.format == 0) {
      EXPECT_EQ(fileBytes(destination), fileBytes(source));
    } else {
      const DecodedAudio decoded = readAudioFile(destination);
      EXPECT_NEAR(static_cast<double>(decoded.channels.at(0).size()) / decoded.sampleRate, 6.0, 0.5);
    }
  }

  // A failed export says so and clears the card's mark.
  controller->desktop().writeExport = [](const std::string&, const std::string&, int, int) { return -1; };
  window->invoke_export_result(0);
  ASSERT_TRUE(waitFor([&] { return !window->results()->rowAt(0)->saving; }));
  EXPECT_EQ(window->statusMessage(), "Failed to export file");
}

TEST_F(GenerationTest, AnExportTheDiskCutsShortLeavesTheEarlierFileWhole) {
  startWithInput();
  window->invoke_generate_dreamscape();
  waitForGeneration();
  const std::string source = controller->resultPathList().at(0);
  ASSERT_TRUE(waitForSavedFile(source));
  pump(100);
  const std::filesystem::path folder = temp.path() / "exports";
  std::filesystem::create_directories(folder);
  std::string destination;
  controller->desktop().saveDialog = [&](const std::string&, int, const std::string&) {
    return std::optional<std::string>(destination);
  };
  // Names the whole folder, so that a temporary file left beside the destination shows up as a
  // difference.
  const auto folderNames = [&] {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
  };
  // Counts what is noted under pending-exports while an export is on its way. A finished export
  // must leave none, whether it failed or not, and a folder that does not exist counts as none.
  const auto pendingRecords = [&] {
    int count = 0;
    if (std::filesystem::exists(dataFolder() / "pending-exports"))
      for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dataFolder() / "pending-exports"))
        ++count;
    return count;
  };
  // The plain copy of the default 24-bit WAV, and a conversion (far smaller); the disk fills up
  // part-way through either.
  const std::uintmax_t resultSize = std::filesystem::file_size(source);
  // A copy needs the result's full size, so half of it always runs out; the compressed file is
  // much smaller and needs the tight limit of 16384 bytes. That number is spelled as uintmax_t
  // because both tuples in the list must have the same type.
  for (const auto& [format, bits, name, room] :
       {std::tuple{0, 24, "big.wav", resultSize / 2}, std::tuple{1, 16, "big.flac", std::uintmax_t{16384}}}) {
    SCOPED_TRACE(name);
    controller->appSettings().setExportFormat(format);
    controller->appSettings().setExportBitDepth(bits);
    destination = (folder / name).string();
    {
      // The inner block closes the stream, so the old content is on disk before the limit is set
      // and the export starts.
      std::ofstream earlier(destination, std::ios::binary);
      earlier << "an earlier export";
    }
    const auto before = folderNames();
    {
      // The limit holds only for this block. It must cover the wait as well as the click, because
      // the writing happens after the click has returned, and it must be lifted before the next
      // case writes its own file.
      const FileSizeLimit full(room);
      window->invoke_export_result(0);
      ASSERT_TRUE(waitFor([&] { return !window->results()->rowAt(0)->saving; }));
    }
    EXPECT_TRUE(window->statusMessage().startsWith("Failed to export file")) << window->statusMessage().toStdString();
    // Only the plain copy is held to the full sentence with its reason and folder; for the
    // conversion the opening words are enough.
    if (format == 0) {
      EXPECT_EQ(window->statusMessage().toStdString(),
                "Failed to export file: the file is too large for " + folder.string());
    }
    // Compared inside EXPECT_TRUE, so a failure does not print a whole binary file into the log.
    EXPECT_TRUE(fileBytes(destination) == "an earlier export");
    EXPECT_EQ(folderNames(), before) << "no temporary file stays";
    EXPECT_EQ(pendingRecords(), 0);
    EXPECT_FALSE(window->results()->rowAt(0)->saved);
  }
  // With room again, the export replaces the earlier file.
  window->setStatusMessage(QString());
  window->invoke_export_result(0);
  ASSERT_TRUE(waitFor([&] { return !window->results()->rowAt(0)->saving; }));
  EXPECT_EQ(window->statusMessage(), "");
  EXPECT_TRUE(window->results()->rowAt(0)->saved);
  EXPECT_EQ(readAudioFile(destination).sampleRate, 22050);
  EXPECT_EQ(pendingRecords(), 0);
}

TEST_F(GenerationTest, AReadOnlyOrFullDataFolderIsNamedInTheMessages) {
  startWithInput();
  const std::filesystem::path output = dataFolder() / "Output";
  {
    // The small file system covers the output folder for the length of this block, and its end
    // frees the folder for the second mount.
    const ScratchMount readOnly(output, "1m", true);
    if (!readOnly.mounted()) GTEST_SKIP() << "no scratch file system can be mounted here";
    window->invoke_generate_dreamscape();
    waitForGeneration();
    ASSERT_EQ(window->resultCount(), 1) << "the render keeps its card";
    const std::string failed = "Failed to save audio file: " + output.string() + " is read-only";
    // The render ends before its save has failed, so the message may come a little later than the
    // card.
    EXPECT_TRUE(waitFor([&] { return window->statusMessage().toStdString() == failed; }))
        << window->statusMessage().toStdString();
    controller->desktop().saveDialog = [&](const std::string& name, int, const std::string&) {
      return std::optional<std::string>(temp.file(name));
    };
    // The export has no file to copy, since the save never succeeded. The message must therefore
    // name the cause of the failed save and not blame the chosen destination.
    window->invoke_export_result(0);
    ASSERT_TRUE(waitFor([&] { return !window->results()->rowAt(0)->saving; }));
    EXPECT_EQ(window->statusMessage().toStdString(),
              "Failed to export file: the result could not be saved (" + output.string() + " is read-only)");
  }
  {
    // Six seconds at 22050 Hz in 24 bits take 22050 × 6 × 3 = 396900 bytes for a single channel,
    // which is more than 256k holds, so the save starts and then runs out of space.
    const ScratchMount full(output, "256k", false);
    ASSERT_TRUE(full.mounted());
    window->invoke_generate_dreamscape();
    waitForGeneration();
    // Two cards: the one whose save failed earlier is still listed, and this one stays as well.
    ASSERT_EQ(window->resultCount(), 2);
    EXPECT_EQ(window->statusMessage().toStdString(),
              "Failed to save audio file: the disk holding " + output.string() + " is full");
  }
}

TEST_F(GenerationTest, EachCardKeepsItsOwnSavingMarkWhileExportsRunSideBySide) {
  startWithInput();
  for (int i = 0; i < 2; ++i) {
    window->invoke_generate_dreamscape();
    waitForGeneration();
  }
  ASSERT_EQ(window->resultCount(), 2);
  // A is the older card and B the newer one. Paths identify them from here on, because their row
  // numbers change during the test.
  const std::string pathA = controller->resultPathList().at(1);
  const std::string pathB = controller->resultPathList().at(0);
  // Each export writes only once the test lets it; whatever happens, all are let go at the end.
  struct Gate {
    std::mutex mutex;
    std::condition_variable released;
    std::set<std::string> open;
    bool all = false;
    int written = 0;
    void release(const std::string& source) {
      std::lock_guard<std::mutex> lock(mutex);
      open.insert(source);
      // Notified with the lock held, after the set has changed, so a waiting export cannot miss it
      // between its check and its sleep.
      released.notify_all();
    }
    int writtenCount() {
      std::lock_guard<std::mutex> lock(mutex);
      return written;
    }
  };
  // Shared, because the export hook is kept by the controller, which the fixture owns and which
  // therefore outlives the locals of this test.
  auto gate = std::make_shared<Gate>();
  // The destructor also runs when an ASSERT leaves the test early. Without it, an export could
  // wait at the gate for good and closing the controller would hang.
  struct ReleaseAll {
    std::shared_ptr<Gate> gate;
    ~ReleaseAll() {
      std::lock_guard<std::mutex> lock(gate->mutex);
      gate->all = true;
      gate->released.notify_all();
    }
  } releaseAll{gate};
  controller->desktop().writeExport = [gate](const std::string& source, const std::string&, int, int) {
    std::unique_lock<std::mutex> lock(gate->mutex);
    // The condition is checked before sleeping as well, so a release that comes before the export
    // gets here still counts, and a spurious wake-up lets nobody through.
    gate->released.wait(lock, [&] { return gate->all || gate->open.count(source) != 0; });
    ++gate->written;
    return 0;
  };
  int dialogs = 0;
  controller->desktop().saveDialog = [&](const std::string& name, int, const std::string&) {
    // Counting the dialogs shows where a refused export stops: the number stays the same if the
    // click is turned down before the user is asked.
    ++dialogs;
    return std::optional<std::string>(temp.file(name));
  };
  const auto saving = [&] {
    std::vector<bool> marks;
    // The marks come in row order, so the first value belongs to the newest card.
    for (const ui::ResultData& row : window->results()->rows()) marks.push_back(row.saving);
    return marks;
  };

  window->invoke_export_result(1);
  window->invoke_export_result(0);
  EXPECT_EQ(saving(), (std::vector<bool>{true, true})) << "B's export leaves A's mark alone";
  window->invoke_export_result(1);
  EXPECT_EQ(dialogs, 2) << "a second export of a card whose export runs is refused before the dialog";

  // A new result on top and B removed and restored: the marks follow their cards.
  window->invoke_generate_dreamscape();
  waitForGeneration();
  ASSERT_EQ(window->resultCount(), 3);
  // The new card at the top is idle, and B and A have moved to rows 1 and 2 with their marks.
  EXPECT_EQ(saving(), (std::vector<bool>{false, true, true}));
  // B leaves the list while its export still waits at the gate. The export goes on, and the
  // restored card must show it as running.
  window->invoke_remove_result(1);
  EXPECT_EQ(controller->resultPathList().at(1), pathA);
  EXPECT_EQ(saving(), (std::vector<bool>{false, true}));
  window->invoke_undo_remove_result();
  ASSERT_EQ(controller->resultPathList().at(1), pathB);
  EXPECT_EQ(saving(), (std::vector<bool>{false, true, true}));

  gate->release(pathA);
  ASSERT_TRUE(waitFor([&] { return !window->results()->rowAt(2)->saving; }));
  EXPECT_TRUE(window->results()->rowAt(2)->saved);
  EXPECT_TRUE(window->results()->rowAt(1)->saving) << "B still exports";
  EXPECT_FALSE(window->results()->rowAt(1)->saved);
  // A's path stays in the open set, so this second export of A passes the gate without another
  // release.
  window->invoke_export_result(2);
  EXPECT_EQ(dialogs, 3) << "A can be exported again once its export has ended";
  gate->release(pathB);
  ASSERT_TRUE(waitFor([&] { return saving() == std::vector<bool>{false, false, false}; }));
  EXPECT_TRUE(window->results()->rowAt(1)->saved);
  // Three writes: A twice and B once. The refused second click on A must not have added a fourth.
  EXPECT_TRUE(waitFor([&] { return gate->writtenCount() == 3; }));
}

TEST_F(GenerationTest, ClearingTheLibraryDuringAnExportNeitherWaitsForItNorCutsItShort) {
  startWithInput();
  window->invoke_generate_dreamscape();
  waitForGeneration();
  window->invoke_generate_dreamscape();
  waitForGeneration();
  ASSERT_EQ(window->resultCount(), 2);
  const std::string exported = controller->resultPathList().at(1);
  const std::string idle = controller->resultPathList().at(0);
  ASSERT_TRUE(waitForSavedFile(exported));
  // Both files have to exist before the clearing; otherwise a missing file would prove nothing
  // about its deletion.
  ASSERT_TRUE(waitForSavedFile(idle));
  pump(50);

  // The conversion holds on until the test lets it go, or gives up after a minute.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> gaveUp{false};
  // The future is captured by value, so the worker has its own handle to it. If clearing waited
  // for the export, the release further down could not be reached, the wait would time out and
  // gaveUp would record it.
  controller->desktop().writeExport = [released, &gaveUp](const std::string& source, const std::string& destination,
                                                           int format, int bits) {
    if (released.wait_for(std::chrono::milliseconds(kPatientWaitMs)) != std::future_status::ready) gaveUp = true;
    return engineConvertAudioFile(source.c_str(), destination.c_str(), format, bits, nullptr, nullptr);
  };
  controller->appSettings().setExportFormat(1);
  controller->appSettings().setExportBitDepth(16);
  const std::string destination = temp.file("kept.flac");
  controller->desktop().saveDialog = [&](const std::string&, int, const std::string&) {
    return std::optional<std::string>(destination);
  };
  window->invoke_export_result(1);
  ASSERT_TRUE(window->results()->rowAt(1)->saving);

  window->invoke_clear_library();
  EXPECT_EQ(window->resultCount(), 0) << "the library clears at once";
  // The idle card's file goes within the call, without a turn of the event loop, so only the file
  // still being read is held back.
  EXPECT_FALSE(std::filesystem::exists(idle));
  EXPECT_TRUE(std::filesystem::exists(exported)) << "the file being exported stays until its export has read it";
  release.set_value();
  // The deletion left over is made up for once the export has finished, so no result file is
  // orphaned.
  ASSERT_TRUE(waitFor([&] { return !std::filesystem::exists(exported); }));
  EXPECT_FALSE(gaveUp.load()) << "clearing waited for the export";
  const DecodedAudio kept = readAudioFile(destination);
  ASSERT_FALSE(kept.channels.empty());
  EXPECT_NEAR(static_cast<double>(kept.channels[0].size()) / kept.sampleRate, 6.0, 0.5);
  EXPECT_EQ(window->statusMessage(), "");
}

TEST_F(GenerationTest, GenerateWhileTheLastResultIsStillBeingSavedLeavesTheWindowFree) {
  startWithInput();
  // The first result's save holds on until the test lets it go, or gives up after 10 s (so a window that
  // waits for it fails the test rather than hanging it); later saves go straight through.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> saves{0};
  std::atomic<bool> gaveUp{false};
  controller->desktop().saveResult = [released, &saves, &gaveUp](NimbralEngine* engine, const std::string& path) {
    // fetch_add returns the old count, so only the first save sees 0 and waits; for later ones the
    // && stops before the wait.
    if (saves.fetch_add(1) == 0 && released.wait_for(std::chrono::seconds(10)) == std::future_status::timeout)
      gaveUp = true;
    return engineSaveOutput(engine, path.c_str());
  };
  window->invoke_generate_dreamscape();
  waitForGeneration();
  ASSERT_EQ(window->resultCount(), 1);
  // The second click must fall into a save that is really under way, so the test waits until the
  // hook has been entered.
  ASSERT_TRUE(waitFor([&] { return saves.load() == 1; }));

  window->invoke_generate_dreamscape();
  EXPECT_FALSE(gaveUp.load()) << "the Generate click waited for the last result's save";
  // The window counts as generating from the click on, although the worker must still wait: the
  // save reads the engine's output, which a new render would replace.
  EXPECT_TRUE(controller->isGenerating());
  EXPECT_TRUE(window->generating());
  release.set_value();
  waitForGeneration();
  ASSERT_EQ(window->resultCount(), 2) << window->statusMessage().toStdString();
  // The render began only once the first file was written: both files are whole.
  for (const std::string& path : controller->resultPathList()) {
    ASSERT_TRUE(waitForSavedFile(path));
    const DecodedAudio saved = readAudioFile(path);
    ASSERT_FALSE(saved.channels.empty()) << path;
    EXPECT_NEAR(static_cast<double>(saved.channels[0].size()) / saved.sampleRate, 6.0, 0.5) << path;
  }
}

TEST_F(GenerationTest, ClosingCancelsARenderButWaitsForTheWholeFileOfAnExport) {
  startWithInput();
  window->invoke_generate_dreamscape();
  waitForGeneration();
  ASSERT_EQ(window->resultCount(), 1);
  ASSERT_TRUE(waitForSavedFile(controller->resultPathList().at(0)));

  // The conversion holds on until the test lets it go, or gives up after a minute.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Set only after the conversion has returned, so a true value proves that the file was finished
  // and not merely begun.
  std::atomic<bool> written{false};
  controller->desktop().writeExport = [released, &written](const std::string& source, const std::string& destination,
                                                           int format, int bits) {
    released.wait_for(std::chrono::milliseconds(kPatientWaitMs));
    const int result = engineConvertAudioFile(source.c_str(), destination.c_str(), format, bits, nullptr, nullptr);
    written = true;
    return result;
  };
  controller->appSettings().setExportFormat(1);
  controller->appSettings().setExportBitDepth(16);
  const std::string destination = temp.file("kept.flac");
  controller->desktop().saveDialog = [&](const std::string&, int, const std::string&) {
    return std::optional<std::string>(destination);
  };
  window->invoke_export_result(0);
  ASSERT_TRUE(window->results()->rowAt(0)->saving);
  // A long render beside it, which closing must stop rather than wait for.
  window->setTargetDuration(30.0f);
  window->invoke_generate_dreamscape();
  ASSERT_TRUE(controller->isGenerating()) << window->statusMessage().toStdString();

  // Closing blocks this thread, so another one has to release the export. The 300 ms let the
  // closing begin first, so that it really has something to wait for. Put no ASSERT before the
  // join: leaving early would destroy a running thread object, which ends the program.
  std::thread letGo([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    release.set_value();
  });
  const auto closing = std::chrono::steady_clock::now();
  controller.reset();
  const auto took = std::chrono::steady_clock::now() - closing;
  letGo.join();
  EXPECT_TRUE(written.load()) << "closing returned before the export had written its file";
  const DecodedAudio kept = readAudioFile(destination);
  ASSERT_FALSE(kept.channels.empty());
  EXPECT_NEAR(static_cast<double>(kept.channels[0].size()) / kept.sampleRate, 6.0, 0.5);
  // Measured around the reset alone. The 300 ms hold is well within the limit, so only waiting for
  // the long render could use it up.
  EXPECT_LT(took, std::chrono::milliseconds(kPatientWaitMs)) << "the render was not cancelled";
  std::vector<std::string> results;
  for (const auto& entry : std::filesystem::directory_iterator(dataFolder() / "Output"))
    results.push_back(entry.path().filename().string());
  // The single file is the first result's own; the export went to another folder.
  EXPECT_EQ(results.size(), 1u) << "the cancelled render left a file";
}

TEST_F(GenerationTest, LayersPlayUpToThreeWithEqualPowerGains) {
  startWithInput();
  for (int i = 0; i < 4; ++i) {
    window->invoke_generate_dreamscape();
    waitForGeneration();
  }
  ASSERT_EQ(window->resultCount(), 4);
  // Only the latest result can play from memory, so the older cards need their files before they
  // are started.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(waitForSavedFile(controller->resultPathList().at(static_cast<std::size_t>(i))));
  // One device per card's player: SDL's stand-in driver opens only one device at a time.
  controller->desktop().layerOutputDevices = pullingDevices();
  window->invoke_toggle_layers_mode();
  EXPECT_EQ(window->toastText(), "Layers on - play adds to what's playing");
  // The gain is 1 / √n for n playing layers: 1, 0.7071 and 0.5774. The squares add up to 1 each
  // time, for example 3 × 0.5774² ≈ 1, so the total power stays level as layers join.
  const float expected[] = {1.0f, 0.7071f, 0.5774f};
  for (int card = 0; card < 3; ++card) {
    window->invoke_play_result(card);
    ASSERT_TRUE(waitFor([&] { return window->playingLayerCount() == card + 1; }))
        << card << ": " << window->statusMessage().toStdString();
    // Layer 0 is read after each new card, so the test sees that starting a layer also turns down
    // those already playing.
    EXPECT_NEAR(controller->layerGain(0), expected[card], 1e-3);
  }
  window->invoke_play_result(3);
  EXPECT_EQ(window->toastText(), "3 layers max - pause one to add another");
  EXPECT_EQ(controller->layerCount(), 3);
  // A paused layer makes room for the fourth.
  window->invoke_pause_result(2);
  ASSERT_TRUE(waitFor([&] { return window->playingLayerCount() == 2; }));
  EXPECT_TRUE(window->resultPaused()) << "the last started card is paused";
  EXPECT_TRUE(waitFor([&] { return std::fabs(controller->layerGain(0) - 0.7071f) < 1e-3f; }))
      << "two playing layers share the level again";
  window->invoke_play_result(2);
  EXPECT_TRUE(waitFor([&] { return !window->resultPaused(); }));
  window->invoke_pause_result(0);
  ASSERT_TRUE(waitFor([&] { return window->playingLayerCount() == 2; }));
  // The paused state of the window follows the card started last, which is card 2 here, so pausing
  // card 0 does not change it.
  EXPECT_FALSE(window->resultPaused());
  window->invoke_play_result(3);
  EXPECT_TRUE(waitFor([&] { return window->playingLayerCount() == 3; }));
  // Still three: the fourth card takes the place of the paused one and is not added to it.
  EXPECT_EQ(controller->layerCount(), 3);
  EXPECT_FALSE(window->results()->rowAt(0)->playing) << "the paused card gave its place";
  window->invoke_stop_all_playback();
  EXPECT_EQ(controller->layerCount(), 0);
  EXPECT_EQ(window->playingResultIndex(), -1);
}

TEST_F(GenerationTest, StagedSourceIsCachedAndItsRegionRestored) {
  startWithInput();
  window->invoke_toggle_selection();
  window->setSelectionStart(0.0f);
  window->setSelectionEnd(0.6f);
  window->invoke_selection_changed();
  window->invoke_generate_dreamscape();
  waitForGeneration();
  ASSERT_EQ(window->resultCount(), 1) << window->statusMessage().toStdString();
  const std::string staged = controller->stagingFile();
  ASSERT_FALSE(staged.empty());
  EXPECT_EQ(controller->engineSourceFile(), staged);
  const DecodedAudio crop = readAudioFile(staged);
  // The selection covers 0 to 0.6 of a 2 s input, so the staged file must be 1.2 s long.
  EXPECT_NEAR(static_cast<double>(crop.channels.at(0).size()) / crop.sampleRate, 1.2, 0.05);
  ASSERT_TRUE(controller->resultRecordList().at(0).region.has_value());

  // The same region again reuses the file; a new cut replaces it and deletes the old one.
  window->invoke_generate_dreamscape();
  waitForGeneration();
  // An unchanged path shows that the crop was reused; changing the cut below gives the file a
  // different one.
  EXPECT_EQ(controller->stagingFile(), staged);
  window->invoke_toggle_filter();
  window->setFilterHigh(0.7f);
  window->invoke_filter_changed();
  window->invoke_generate_dreamscape();
  waitForGeneration();
  ASSERT_EQ(window->resultCount(), 3);
  EXPECT_NE(controller->stagingFile(), staged);
  EXPECT_FALSE(std::filesystem::exists(staged));
  EXPECT_GT(controller->resultRecordList().at(0).filter.highCutHz, 0.0);
  // A deleted staging file is written again without a notice.
  std::filesystem::remove(controller->stagingFile());
  // Hidden first, so that a visible toast after the render could only come from that render.
  window->setToastVisible(false);
  window->invoke_generate_dreamscape();
  waitForGeneration();
  EXPECT_TRUE(std::filesystem::exists(controller->stagingFile()));
  EXPECT_FALSE(window->toastVisible());

  // The whole input: no staging, the input itself in the engine.
  window->invoke_toggle_selection();
  window->invoke_toggle_filter();
  window->invoke_generate_dreamscape();
  waitForGeneration();
  EXPECT_EQ(controller->engineSourceFile(), controller->loadedInputPath());
  EXPECT_FALSE(controller->resultRecordList().at(0).region.has_value());

  // Using the first card's recipe brings its trim back and prepares its chain for the Custom page.
  window->invoke_use_result_recipe(window->resultCount() - 1);
  EXPECT_TRUE(window->selectionEnabled());
  EXPECT_NEAR(window->selectionEnd(), 0.6f, 0.01f);
  EXPECT_TRUE(window->toastText().startsWith("Restored trimmed region "));
  EXPECT_EQ(window->activeMode(), 1);
  EXPECT_FALSE(controller->chain().empty());
  EXPECT_EQ(controller->pendingReplaySeed(), controller->resultRecordList().back().seed);
}

TEST_F(GenerationTest, StagingFailureFallsBackToTheWholeInputWithANotice) {
  startWithInput();
  // A plain file where the private staging folder belongs: no staging file can be made.
  std::filesystem::remove_all(temp.path() / "runtime" / "nimbral_input");
  // The temporary stream closes at the end of this statement, so the plain file is in place before
  // the first render tries to use the folder.
  std::ofstream(temp.path() / "runtime" / "nimbral_input") << "x";
  struct Case {
    bool trim;
    const char* notice;
  };
  // The cases build on each other: the first switches the selection on, and the second switches it
  // off again before turning on the filter, so each notice has a single cause.
  for (const Case& item : {Case{true, "Couldn't trim the sample — generating from the full file instead."},
                           Case{false, "Couldn't filter the sample — generating from the unfiltered file instead."}}) {
    SCOPED_TRACE(item.notice);
    if (item.trim) {
      window->invoke_toggle_selection();
      window->setSelectionStart(0.2f);
      window->setSelectionEnd(0.9f);
      window->invoke_selection_changed();
    } else {
      window->invoke_toggle_selection();
      window->invoke_toggle_filter();
      window->setFilterLow(0.3f);
      window->invoke_filter_changed();
    }
    const int before = window->resultCount();
    window->invoke_generate_dreamscape();
    waitForGeneration();
    ASSERT_EQ(window->resultCount(), before + 1);
    EXPECT_EQ(window->toastText(), QString::fromUtf8(item.notice));
    EXPECT_EQ(window->toastKind(), 3);
    // The record must describe what was rendered and not what was asked for; otherwise using this
    // card's recipe would restore a trim or filter that its sound never had.
    EXPECT_FALSE(controller->resultRecordList().at(0).region.has_value());
    EXPECT_FALSE(controller->resultRecordList().at(0).filter.isActive());
    EXPECT_EQ(controller->engineSourceFile(), controller->loadedInputPath());
  }
}

TEST_F(GenerationTest, RemovingTheNewestCardFreesTheRenderOnceSaved) {
  startWithInput();
  // Half a minute, so 30 s of sound, which gives the save more to write when the card is removed
  // right after the render.
  window->setTargetDuration(0.5f);
  window->invoke_generate_dreamscape();
  waitForGeneration();
  ASSERT_EQ(window->resultCount(), 1);
  const std::string path = controller->resultPathList().at(0);
  window->invoke_remove_result(0);
  // The save goes on from the engine's output; the output is freed when it has finished.
  ASSERT_TRUE(waitFor([&] { return engineGetOutputSampleCount(controller->renderEngine()) == 0; }));
  // No wait for the file is needed here: the output is freed only after the save has finished, so
  // an empty output means a complete file.
  const DecodedAudio saved = readAudioFile(path);
  EXPECT_NEAR(static_cast<double>(saved.channels.at(0).size()) / saved.sampleRate, 30.0, 0.5);
}

TEST_F(GenerationTest, RemovingACardWhileItDecodesCancelsTheLoad) {
  startWithInput();
  window->invoke_generate_dreamscape();
  waitForGeneration();
  window->invoke_generate_dreamscape();
  waitForGeneration();
  ASSERT_EQ(window->resultCount(), 2);
  ASSERT_TRUE(waitForSavedFile(controller->resultPathList().at(1)));
  controller->desktop().layerOutputDevices = pullingDevices();
  // Row 1 is the older result, which has to be decoded from its file, so there is a load in
  // progress to cancel.
  window->invoke_play_result(1);
  EXPECT_EQ(window->loadingResultIndex(), 1);
  // The spinner follows its card when a row above it goes.
  window->invoke_remove_result(0);
  EXPECT_EQ(window->loadingResultIndex(), 0);
  // Row 0 is now the card being decoded, since the removal above moved it up.
  window->invoke_remove_result(0);
  EXPECT_EQ(window->loadingResultIndex(), -1);
  EXPECT_EQ(controller->layerCount(), 0);
  // Leaves the cancelled decode time to finish, so that a layer it started by mistake would be
  // seen.
  pump(300);
  EXPECT_EQ(controller->layerCount(), 0) << "the late decode starts nothing";
  EXPECT_EQ(window->statusMessage(), "");
  EXPECT_EQ(window->playingResultIndex(), -1);
}

TEST(ResultNaming, NamesAndDurations) {
  // The fraction is cut off and not rounded: 185.7 becomes 185 = 3 × 60 + 5. Minutes run on past
  // an hour, so 3725 = 62 × 60 + 5 reads 62:05.
  EXPECT_EQ(formatResultDuration(185.7), "3:05");
  EXPECT_EQ(formatResultDuration(3725.0), "62:05");
  EXPECT_EQ(formatResultDuration(0.4), "0:00");
  const std::string name = resultCardName("/x/rain.wav", "sombre", 42);
  EXPECT_EQ(name.substr(0, 15), "rain_sombre_42_");
  // The 15 characters of rain_sombre_42_ and a six-character ending make 21. The ending is not
  // compared, only its length.
  EXPECT_EQ(name.size(), 21u);
  // Only the last extension is dropped, and a name that merely starts with a dot has none, so
  // .hidden stays whole.
  EXPECT_EQ(resultCardName("archive.tar.gz", "custom", 1).substr(0, 12), "archive.tar_");
  EXPECT_EQ(resultCardName(".hidden", "custom", 1).substr(0, 8), ".hidden_");
  EXPECT_EQ(parseSeed64("123"), 123u);
  EXPECT_EQ(parseSeed64("abc"), 0u);
  // Leading blanks are skipped and reading stops at the first character that is not a digit; text
  // without any number gives 0.
  EXPECT_EQ(parseSeed64("  42xyz"), 42u);
  // Twenty-one digits exceed the largest 64-bit value, about 1.8 × 10^19, and give 0 rather than
  // the maximum. A minus sign is accepted and wraps around, so -1 becomes that maximum.
  EXPECT_EQ(parseSeed64("123456789012345678901"), 0u);
  EXPECT_EQ(parseSeed64("-1"), UINT64_MAX);
}

}  // namespace
}  // namespace nimbral::test
