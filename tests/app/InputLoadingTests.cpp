// Importing a sound through the window: limits, messages, labels of the source panel and the filter.
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWindow>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "tests/app/ControllerFixture.h"
#include "tests/engine/HostileAudioFiles.h"
#include "tests/support/FileAccessOverride.h"
#include "tests/support/TestSignals.h"

namespace nimbral::test {
namespace {

// Loads audio files through the controller and reads the outcome back from the window's
// properties. A test writes a file into the temp folder, passes its path to the controller, to a
// window callback or in a Qt drag event, then runs the event loop until the load has settled,
// since decoding happens on a worker. The controller and the window have to be set up before that,
// by start() or by the test itself. A refused file has to leave its message in the status line and
// the input loaded before it in place.
std::string sparseFile(const TempDir& temp, const std::string& name, off_t size) {
  const std::string path = temp.file(name);
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  // Sets the length without writing any data, so a 500 MB file takes almost no disk space where
  // the file system supports holes. It reads back as zeros, which is no audio format.
  EXPECT_EQ(::ftruncate(fd, size), 0);
  ::close(fd);
  return path;
}

TEST_F(ControllerTest, AcceptedInputShowsWaveformAndLabels) {
  start();
  // The reveal's values as they are set: its spring may tick before the load's wait returns.
  std::vector<float> reveal;
  // The connection's context object. It is declared after the vector and so destroyed before it,
  // which cuts the connection before the lambda's reference to the vector dangles; the window
  // outlives this test body.
  const QObject listening;
  QObject::connect(window.get(), &ui::MainWindow::inputWaveProgressChanged, &listening,
                   [&] { reveal.push_back(window->inputWaveProgress()); });
  const std::string path = writeTone("tone.wav", 95.4f, 8000);
  controller->loadAudioFile(path);
  // Read straight after the call, without waiting: the loading flag and the file name are already
  // set while the decoding is still to finish.
  EXPECT_TRUE(window->inputLoading());
  EXPECT_EQ(window->inputFileName(), "tone.wav");
  ASSERT_TRUE(waitForLoad());
  EXPECT_TRUE(window->inputLoaded());
  EXPECT_EQ(window->statusMessage(), "");
  EXPECT_EQ(window->inputWaveform()->size(), 80);
  // 95.4 s is one minute and 35.4 s, shown as 1:35.
  EXPECT_EQ(window->inputDurationText(), "1:35");
  EXPECT_EQ(window->selectionRangeText(), QString::fromUtf8("0:00 \u2013 1:35"));
  EXPECT_EQ(window->selectionLengthText(), "(1:35)");
  // The smallest selection is one second, given as a fraction of the input: 1 / 95.4 is about
  // 0.0105.
  EXPECT_NEAR(window->selectionMinSpan(), 1.0f / 95.4f, 1e-6f);
  // An empty selection means the whole input, which is why the range above still reads from 0:00
  // to the end.
  EXPECT_TRUE(window->selectionEmpty());
  ASSERT_FALSE(reveal.empty());
  EXPECT_EQ(reveal.front(), 0.0f) << "the waveform reveals itself from nothing";
  // Compared for equality, so the spring has to settle on 1 exactly and not just come close to it.
  EXPECT_TRUE(waitFor([&] { return window->inputWaveProgress() == 1.0f; })) << "a loaded machine slows the reveal";
  EXPECT_EQ(controller->appSettings().lastInputDir, temp.path().string());
}

// Covers both sides of the size and length limits. None of the refused files may leave an input
// behind, as none was loaded before.
TEST_F(ControllerTest, RefusalsBeforeAndAfterDecoding) {
  start();
  struct Case {
    std::string path;
    QString message;
  };
  // The size limit is 500 * 1024 * 1024 = 524288000 bytes and is inclusive: one byte more is
  // refused for its size, while a file of exactly that size goes on to the decoder and fails
  // there. The long tone lasts 1830 s, or 30.5 minutes, which the message cuts down to 30.
  const Case cases[] = {
      {temp.file("missing.wav"), "Could not access this file. Check permissions and try again."},
      {sparseFile(temp, "huge.wav", 524288001), "File is too large (500 MB). Please use an audio file under 500 MB."},
      {sparseFile(temp, "limit.wav", 524288000), "Failed to load audio file"},
      {writeTone("short.wav", 0.999f), "Audio file is too short (minimum 1 second). Please use a longer file."},
      {writeTone("long.wav", 1830.0f, 8000), "Audio is too long (30 min). Maximum input length is 30 minutes."},
  };
  // The message is cleared before each load, so that one left by the case before cannot pass for
  // this one's.
  for (const Case& c : cases) {
    window->setStatusMessage(QString());
    controller->loadAudioFile(c.path);
    ASSERT_TRUE(waitForLoad()) << c.path;
    EXPECT_EQ(window->statusMessage(), c.message) << c.path;
    EXPECT_FALSE(window->inputLoaded()) << c.path;
  }
  // With no input there is no length to turn one second into a fraction, so a fixed value stands
  // in.
  EXPECT_EQ(window->selectionMinSpan(), 0.05f) << "without an input";
  // Exactly one second is accepted, where 0.999 s was refused above: the minimum is inclusive.
  controller->loadAudioFile(writeTone("one.wav", 1.0f));
  ASSERT_TRUE(waitForLoad());
  EXPECT_TRUE(window->inputLoaded());
  EXPECT_EQ(window->inputDurationText(), "0:01");
}

TEST_F(ControllerTest, ACorruptFileKeepsThePreviousInputAndAnEarlyRefusalChangesNothing) {
  start();
  const std::string good = writeTone("good.wav", 3.0f);
  controller->loadAudioFile(good);
  ASSERT_TRUE(waitForLoad());
  ASSERT_TRUE(window->inputLoaded());
  const std::string corrupt = temp.file("corrupt.wav");
  // The file exists and is small enough, but has no RIFF header, so it gets past the early checks
  // and fails only in the decoder.
  writeBytes(corrupt, std::vector<unsigned char>(4096, 0x5A));
  controller->loadAudioFile(corrupt);
  ASSERT_TRUE(waitForLoad());
  EXPECT_EQ(window->statusMessage(), "Failed to load audio file");
  EXPECT_TRUE(window->inputLoaded());
  EXPECT_EQ(window->inputFileName(), "good.wav");
  EXPECT_EQ(window->inputDurationText(), "0:03");
  EXPECT_EQ(controller->loadedInputPath(), good);
  // This path is refused for not existing. The input is checked right after the call, with no
  // wait, so it must not be dropped even for a moment while the new path is looked at.
  controller->loadAudioFile(temp.file("nothing-here.wav"));
  EXPECT_TRUE(window->inputLoaded());
  EXPECT_EQ(window->inputFileName(), "good.wav");
}

// Files the engine refuses end "Preparing audio..." with their message and keep the input
// loaded before; a stream that changes its channel count loads; later loads work. The wide
// frames once spun the loader for ever and the two hours of FLAC took minutes and gigabytes.
TEST_F(ControllerTest, HostileFilesEndTheLoadWithTheirMessage) {
  start();
  const std::string good = writeTone("good.wav", 3.0f);
  controller->loadAudioFile(good);
  ASSERT_TRUE(waitForLoad());
  struct Case {
    std::string name;
    Bytes bytes;
    QString message;
    bool unreadable = false;  // written without read permission
  };
  // A count of FLAC blocks, not of seconds: 7200 s at 8000 Hz are 57,600,000 frames, divided by
  // the block size. The added block makes up for the division rounding down, so the stream is
  // never shorter than two hours.
  const int twoHours = 7200 * 8000 / kSilentFlacBlock + 1;
  // Sound audio shared by the two cases below, so that only the file's name or its permissions can
  // be the reason for the refusal.
  const Bytes oneSecond = pcm16Wav(8000, 1, toneSamples(8000, 1));
  // The wide file holds two frames of 2881 * 2 = 5762 bytes. AIFF keeps its rate as an 80-bit
  // float: exponent 16383 is the bias, so with only the top mantissa bit set the value is 1 Hz,
  // and an exponent of all ones with a further mantissa bit set is not a number. 7999 Hz is one
  // below the lowest accepted rate.
  const Case cases[] = {
      // A name in Latin-1 bytes, as an old archive unpacks it: the file is there, its name is not UTF-8.
      {"lat\xe9.wav", oneSecond, "Failed to load audio file: its name is not valid UTF-8."},
      // Its size can be read, the file cannot.
      {"locked.wav", oneSecond, "Could not access this file. Check permissions and try again.", true},
      {"wide.wav", wavFile(1, 2881, 44100, 16, Bytes(2 * 5762, 0)),
       "Failed to load audio file: it has 2881 channels; at most 64 can be read."},
      {"99-bit.aiff", aiffFile(1, 8000, 99, 8000, Bytes(16000, 0x11)),
       "Failed to load audio file: its samples are 99-bit integer, which cannot be read (8, 16, 24 and 32-bit "
       "integer and 32-bit float can)."},
      {"not-audio.wav", Bytes(200, 0x41), "Failed to load audio file"},
      // A rate outside what can be read, whatever the file's rate field holds, says the rate.
      {"slow.wav", pcm16Wav(7999, 1, toneSamples(8000, 1)),
       "Failed to load audio file: its sample rate is 7999 Hz; 8000 to 192000 Hz can be read."},
      {"one-hertz.aiff", aiffWithRateField(16383, 1ULL << 63),
       "Failed to load audio file: its sample rate is 1 Hz; 8000 to 192000 Hz can be read."},
      {"nan-hertz.aiff", aiffWithRateField(0x7FFF, 3ULL << 62),
       "Failed to load audio file: its sample rate is not a number; 8000 to 192000 Hz can be read."},
      {"two-hours.flac", silentFlac(8000, 2, twoHours, static_cast<unsigned long long>(twoHours) * kSilentFlacBlock),
       "Audio is too long (120 min). Maximum input length is 30 minutes."},
  };
  for (const Case& c : cases) {
    writeBytes(temp.file(c.name), c.bytes);
    // Done after writing, which needs the permission. Reading a file's size needs access to its
    // folder only, so the size check still passes and it is the opening that fails.
    if (c.unreadable) ::chmod(temp.file(c.name).c_str(), 0);
    window->setStatusMessage(QString());
    {
      // The load's worker, started here, meets the permissions as a user does, root included.
      const WithoutFileAccessOverride asAUser;
      controller->loadAudioFile(temp.file(c.name));
    }
    ASSERT_TRUE(waitForLoad(60000)) << c.name;
    EXPECT_EQ(window->statusMessage(), c.message) << c.name;
    EXPECT_TRUE(window->inputLoaded()) << c.name;
    EXPECT_EQ(window->inputFileName(), "good.wav") << c.name;
    EXPECT_EQ(controller->loadedInputPath(), good) << c.name;
  }

  // Two streams in one file, six channels followed by one, both at 44100 Hz. An empty result would
  // mean that the test file could not be built.
  const Bytes chained = concatenated(temp, ".ogg", 44100, 6, 44100, 1);
  ASSERT_FALSE(chained.empty());
  writeBytes(temp.file("six-then-mono.ogg"), chained);
  controller->loadAudioFile(temp.file("six-then-mono.ogg"));
  ASSERT_TRUE(waitForLoad());
  // The last refusal's message is still showing when this load starts, and the test does not clear
  // it here: the accepted load has to.
  EXPECT_EQ(window->statusMessage(), "");
  EXPECT_EQ(window->inputFileName(), "six-then-mono.ogg");
  EXPECT_EQ(window->inputDurationText(), "0:02");

  controller->loadAudioFile(writeTone("after.wav", 4.0f));
  ASSERT_TRUE(waitForLoad());
  EXPECT_EQ(window->inputFileName(), "after.wav");
  EXPECT_EQ(window->inputDurationText(), "0:04");
}

TEST_F(ControllerTest, ASecondLoadWinsOverTheFirst) {
  start();
  // 20 s at 44100 Hz are 882,000 frames, ten times the length of the second tone, so that this
  // load is likely still running when the second starts.
  const std::string first = writeTone("first.wav", 20.0f, 44100);
  const std::string second = writeTone("second.wav", 2.0f);
  controller->loadAudioFile(first);
  controller->loadAudioFile(second);
  ASSERT_TRUE(waitForLoad());
  // Gives a late result of the first load time to arrive, which would then show up as the wrong
  // name below.
  pump(50);
  EXPECT_EQ(controller->loadedInputPath(), second);
  EXPECT_EQ(window->inputFileName(), "second.wav");
  EXPECT_EQ(window->inputDurationText(), "0:02");
}

TEST_F(ControllerTest, ImportThroughTheDialogDropsAndClearing) {
  start();
  // No answer stands for a cancelled dialog, which must not start a load.
  nextOpenDialogAnswer.reset();
  window->invoke_import_audio();
  EXPECT_FALSE(window->inputLoading());
  nextOpenDialogAnswer = writeTone("picked.wav", 2.0f);
  window->invoke_import_audio();
  ASSERT_TRUE(waitForLoad());
  EXPECT_EQ(window->inputFileName(), "picked.wav");

  const std::string dropped = writeTone("Dropped.WAV", 2.0f);
  // The text file is never created; only its path is passed. The drop has to skip it and take the
  // audio file behind it, whose extension is in capitals.
  controller->onFilesDropped({temp.file("readme.txt"), dropped});
  controller->onDragHover(true);
  // The load may start only on a later turn of the event loop. Without this wait, waitForLoad
  // could return at once with picked.wav still shown. The name is checked as well, in case the
  // load is already over.
  ASSERT_TRUE(waitFor([&] { return window->inputLoading() || window->inputFileName() == "Dropped.WAV"; }));
  ASSERT_TRUE(waitForLoad());
  EXPECT_EQ(window->inputFileName(), "Dropped.WAV");
  EXPECT_TRUE(window->dragHovering());

  window->invoke_clear_input();
  EXPECT_FALSE(window->inputLoaded());
  EXPECT_EQ(window->inputFileName(), "");
  EXPECT_EQ(window->inputDurationText(), "");
  EXPECT_EQ(controller->loadedInputPath(), "");
}

TEST_F(ControllerTest, TrimRegionAndFilterLabels) {
  start();
  controller->loadAudioFile(writeTone("tone.wav", 95.4f, 8000));
  ASSERT_TRUE(waitForLoad());

  window->invoke_toggle_selection();
  EXPECT_TRUE(window->selectionEnabled());
  EXPECT_TRUE(window->selectionEmpty()) << "handles at both ends select the whole input";
  // Moving the handles only sets properties; the callback after them makes the controller take
  // them over. On 95.4 s they fall at 9.54 s and 47.7 s, shown rounded as 0:10 and 0:48, with
  // 38.16 s between them.
  window->setSelectionStart(0.1f);
  window->setSelectionEnd(0.5f);
  window->invoke_selection_changed();
  EXPECT_FALSE(window->selectionEmpty());
  EXPECT_EQ(window->selectionRangeText(), QString::fromUtf8("0:10 \u2013 0:48"));
  EXPECT_EQ(window->selectionLengthText(), "(0:38)");
  // A region under a second keeps the previous one.
  window->setSelectionEnd(0.105f);
  // From 0.1 to 0.105 is 0.005 * 95.4 = 0.48 s, below the one-second minimum.
  window->invoke_selection_changed();
  EXPECT_EQ(window->selectionLengthText(), "(0:38)");
  window->invoke_reset_selection();
  EXPECT_TRUE(window->selectionEmpty());

  // Switching on with the handles at their ends: no toast, both sides off.
  window->invoke_toggle_filter();
  EXPECT_TRUE(window->filterEnabled());
  EXPECT_FALSE(window->toastVisible());
  EXPECT_EQ(window->filterRangeText(), "Off - Off");
  EXPECT_TRUE(window->filterBypassed());
  window->invoke_toggle_filter();
  EXPECT_FALSE(window->toastVisible());

  // The filter is off here, yet the label follows the handle. 632 is the square root of 20 *
  // 20,000, the middle of a logarithmic scale from 20 Hz to 20 kHz.
  window->setFilterLow(0.5f);
  window->invoke_filter_changed();
  EXPECT_EQ(window->filterRangeText(), "632 Hz - Off");
  window->invoke_toggle_filter();
  EXPECT_TRUE(window->filterEnabled());
  EXPECT_EQ(window->toastText(), "Filter on - keeping 632 Hz - Off");
  EXPECT_FALSE(window->filterBypassed());
  window->invoke_toggle_filter();
  EXPECT_EQ(window->toastText(), "Filter off - the sample will be used as is");
  // Switched off, the label no longer shows the handle's 632 Hz, although the handle has not
  // moved.
  EXPECT_EQ(window->filterRangeText(), "Off - Off");
  EXPECT_EQ(window->filterLow(), 0.5f) << "the handle keeps its place for the next switch-on";
}

}  // namespace
}  // namespace nimbral::test

namespace nimbral::test {
namespace {

TEST_F(ControllerTest, ResultSavesWriteTheFileOrSayWhyNot) {
  start();
  controller->loadAudioFile(writeTone("tone.wav", 2.0f));
  ASSERT_TRUE(waitForLoad());
  const std::string saved = temp.file("saved.wav");
  // Nothing has been generated in this test, and the file saved still has the loaded tone's two
  // seconds.
  controller->startResultSave(saved);
  controller->startResultSave(saved);  // a second save waits for the first
  ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(saved); }));
  // The file's existence says nothing about the second save, so that one gets time to run before
  // the file is read.
  pump(100);
  const DecodedAudio audio = readAudioFile(saved);
  ASSERT_TRUE(audio.ok);
  EXPECT_NEAR(static_cast<double>(audio.channels[0].size()) / audio.sampleRate, 2.0, 0.01);
  EXPECT_EQ(window->statusMessage(), "");
  // A missing folder is not created. The message names that folder, not the file.
  controller->startResultSave(temp.file("missing-folder/saved.wav"));
  EXPECT_TRUE(waitFor([&] { return !window->statusMessage().isEmpty(); }));
  EXPECT_EQ(window->statusMessage(),
            QString::fromStdString("Failed to save audio file: " + temp.file("missing-folder") + " does not exist"));
}

}  // namespace
}  // namespace nimbral::test

namespace nimbral::test {
namespace {

// Sets up its own window and controller in place of start(), because the drag events have to be
// sent to a native window that the controller was given.
TEST_F(ControllerTest, FilesDraggedOntoTheWindowAreImported) {
  QWindow nativeWindow;
  window = std::make_shared<ui::MainWindow>();
  DesktopHooks hooks;
  // An empty response keeps an update check off the network.
  hooks.updateFetch = [] { return HttpResponse{}; };
  controller = std::make_unique<AppController>(window, &nativeWindow, hooks);
  controller->initialize();

  const std::string tone = writeTone("Song.WAV", 2.0f);
  // A drag event only points to its mime data, so the data has to outlive the events sent with it.
  QMimeData rejected;
  rejected.setUrls({QUrl::fromLocalFile(QString::fromStdString(temp.file("notes.txt")))});
  QDragEnterEvent refuse(QPoint(5, 5), Qt::CopyAction, &rejected, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&nativeWindow, &refuse);
  EXPECT_FALSE(refuse.isAccepted());
  // The hover flag can change on a later turn of the loop, so its staying false means something
  // only after a few turns.
  pump(20);
  EXPECT_FALSE(window->dragHovering());

  // One audio file among the dragged ones is enough for the drag to be accepted.
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString(temp.file("notes.txt"))),
                 QUrl::fromLocalFile(QString::fromStdString(tone))});
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&nativeWindow, &enter);
  EXPECT_TRUE(enter.isAccepted());
  EXPECT_TRUE(waitFor([&] { return window->dragHovering(); }));
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&nativeWindow, &drop);
  EXPECT_TRUE(waitFor([&] { return !window->dragHovering() && window->inputFileName() == "Song.WAV"; }));
  ASSERT_TRUE(waitForLoad());
  EXPECT_TRUE(window->inputLoaded());
  // The controller belongs to the fixture and would outlive the local native window it points to,
  // so it is destroyed here first.
  controller.reset();
}

}  // namespace
}  // namespace nimbral::test
