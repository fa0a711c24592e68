// A seek and a pause clicked before the player's next audio buffer, on a result card and on the
// input's preview: the window shows what the sound then does, whichever came first.
#include <algorithm>
#include <vector>

#include "tests/app/ControllerFixture.h"
#include "tests/audio/ManualOutputDevice.h"
#include "tests/support/TestSignals.h"

namespace nimbral::test {
namespace {

// The tests drive a real controller and window, with the sound going to a device that hands out
// samples only when a test pulls them. Nothing is therefore consumed between two clicks, and the
// order of seek and pause is exact. Each test brings a sound to audible playback, clicks twice,
// checks the window at once, then pulls a buffer and compares state, position and samples. The
// output device factory has to be replaced before the play click.
bool silent(const std::vector<float>& out) {
  // An empty buffer counts as silent too, so every check for sound also fails when the device
  // hands out no samples.
  return std::all_of(out.begin(), out.end(), [](float x) { return x == 0.0f; });
}

class ClicksBeforeTheNextBuffer : public ControllerTest {
 protected:
  void startWithInput() {
    start();
    const std::string path = temp.file("wind.wav");
    ASSERT_TRUE(writeAudioFile(path, {sine(250.0f, 4.0f, 22050, 0.4f)}, 22050, 16));
    controller->loadAudioFile(path);
    ASSERT_TRUE(waitForLoad());
    window->setTargetDuration(0.1f);
  }

  // Two results; the older one plays on a player of its own, through the hand-pulled device.
  void renderTwoAndPlayTheOlder() {
    startWithInput();
    for (int i = 0; i < 2; ++i) {
      window->invoke_generate_dreamscape();
      ASSERT_TRUE(waitWhileRenderMoves(*window, [&] { return !controller->isGenerating(); }));
    }
    ASSERT_EQ(window->resultCount(), 2);
    controller->desktop().layerOutputDevices = manualDeviceFactory(card);
    window->invoke_play_result(older);
    ASSERT_TRUE(waitFor([&] { return window->playingResultIndex() == older && row().playing; }));
    // The first pull proves the card is audible, so silence later on can only come from the pause.
    ASSERT_FALSE(silent(card->pull(4096)));
    const DecodedAudio result = readAudioFile(controller->resultPathList().at(static_cast<std::size_t>(older)));
    ASSERT_FALSE(result.channels.empty());
    // Progress is a fraction of the whole, so the tests divide seconds by this length: 0.15 s on a
    // 6 s result allows 0.025.
    duration = static_cast<float>(result.channels[0].size()) / static_cast<float>(result.sampleRate);
    ASSERT_GT(duration, 1.0f);
  }

  const ui::ResultData& row() const { return *window->results()->rowAt(older); }

  // Lets the transport's timer read what the buffers did.
  void pullAndShow(ManualDeviceState& device, int frames) {
    device.pull(frames);
    pump(120);
  }

  static float played(const ManualDeviceState& device, int frames) {
    return static_cast<float>(frames) / static_cast<float>(device.sampleRate);
  }

  int older = 1;
  float duration = 0.0f;
  std::shared_ptr<ManualDeviceState> card = std::make_shared<ManualDeviceState>();
  std::shared_ptr<ManualDeviceState> preview = std::make_shared<ManualDeviceState>();
};

TEST_F(ClicksBeforeTheNextBuffer, ACardSeekedThenPausedRestsPausedAtTheClickedPlace) {
  renderTwoAndPlayTheOlder();
  window->invoke_seek_result(older, 0.5f);
  window->invoke_pause_result(older);
  EXPECT_TRUE(window->resultPaused());
  EXPECT_FALSE(row().playing);
  // This buffer is the first to meet both clicks, and its samples are left unchecked; only the one
  // after it must be all zeros.
  pullAndShow(*card, 4096);
  EXPECT_TRUE(silent(card->pull(1024))) << "the pause held";
  EXPECT_TRUE(window->resultPaused());
  EXPECT_FALSE(row().playing);
  EXPECT_NEAR(row().progress, 0.5f, 0.15f / duration) << "it rests where the seek put it";
}

TEST_F(ClicksBeforeTheNextBuffer, ACardPausedThenSeekedPlaysFromTheClickedPlace) {
  renderTwoAndPlayTheOlder();
  window->invoke_pause_result(older);
  window->invoke_seek_result(older, 0.5f);
  EXPECT_FALSE(window->resultPaused()) << "seeking a paused card resumes it";
  EXPECT_TRUE(row().playing);
  pullAndShow(*card, 4096);
  EXPECT_TRUE(row().playing);
  // Only frames pulled after the seek count. The 4096 pulled during set-up do not, because the
  // seek replaced the position they had reached.
  EXPECT_NEAR(row().progress, 0.5f + played(*card, 4096) / duration, 0.15f / duration);
  EXPECT_FALSE(silent(card->pull(1024)));
}

TEST_F(ClicksBeforeTheNextBuffer, ThePreviewIsShownPausedOnlyWhileItIsSilent) {
  startWithInput();
  controller->desktop().previewOutputDevices = manualDeviceFactory(preview);
  const float seconds = controller->loadedInputDuration();

  // Seek, then pause: it rests at the clicked place.
  window->invoke_toggle_input_preview();
  ASSERT_TRUE(window->inputPreviewPlaying());
  ASSERT_FALSE(silent(preview->pull(2048)));
  window->invoke_seek_input_preview(0.5f);
  window->invoke_toggle_input_preview();
  EXPECT_FALSE(window->inputPreviewPlaying());
  pullAndShow(*preview, 2048);
  EXPECT_TRUE(silent(preview->pull(1024))) << "the pause held";
  // The same call starts, pauses and resumes, so the number of toggles so far decides what this
  // one does.
  window->invoke_toggle_input_preview();
  ASSERT_TRUE(window->inputPreviewPlaying());
  pullAndShow(*preview, 2048);
  EXPECT_NEAR(window->inputPosition(), 0.5f + played(*preview, 2048) / seconds, 0.15f / seconds)
      << "it resumed where the seek put it";

  // Pause, then seek: it plays from the clicked place and is shown playing.
  window->invoke_toggle_input_preview();
  // A quarter, not a half again: playback already stands just past 0.5, so a lost seek would miss
  // the expected position by far more than the tolerance.
  window->invoke_seek_input_preview(0.25f);
  EXPECT_TRUE(window->inputPreviewPlaying());
  pullAndShow(*preview, 2048);
  EXPECT_TRUE(window->inputPreviewPlaying());
  EXPECT_NEAR(window->inputPosition(), 0.25f + played(*preview, 2048) / seconds, 0.15f / seconds);
  EXPECT_FALSE(silent(preview->pull(1024)));
}

}  // namespace
}  // namespace nimbral::test
