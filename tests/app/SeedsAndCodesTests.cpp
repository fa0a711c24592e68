// Chain codes through the window: copying, the seed dialog's contract, and restoring a code with its seed.
#include <QClipboard>
#include <QGuiApplication>

#include <set>

#include "app/controller/FileDialogs.h"
#include "app/controller/SeedsAndCodes.h"
#include "model/ChainCode.h"
#include "tests/app/ControllerFixture.h"

namespace nimbral::test {
namespace {

// Drives chain codes through the window's own callbacks, then reads the outcome from the toast,
// the seed dialog's fields, the clipboard list and the controller's chain and seeds. The fixture
// starts the controller before each of its tests, so the window is already wired when a body
// begins. Codes are built with encodeChainCode and read back with decodeChainCode, which ties the
// window's behaviour to the codec. The clipboard test at the end runs without the fixture and goes
// through Qt's real clipboard.
class SeedsAndCodes : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    start();
  }
  static Chain sampleChain() {
    // Ids 0 and 1 are placeholders that applying a code replaces. The one true flag, on the second
    // entry, is what must come back as bypassed.
    Chain chain;
    chain.push_back(ChainEntry{0, "paulstretch", {{"stretch_factor", 40.0f}}, false, false, 0.0f});
    chain.push_back(ChainEntry{1, "reverb", {{"wet", 0.5f}}, false, true, 0.0f});
    return chain;
  }
};

TEST_F(SeedsAndCodes, CopyPutsTheChainCodeOnTheClipboardOrSaysWhyNot) {
  window->invoke_copy_seed();
  EXPECT_EQ(window->toastText(), "No chain to copy");
  EXPECT_EQ(window->toastKind(), 2);
  EXPECT_TRUE(window->toastVisible());
  EXPECT_TRUE(clipboard.empty());

  window->invoke_add_module("paulstretch");
  window->invoke_add_module("reverb");
  window->invoke_copy_seed();
  EXPECT_EQ(window->toastText(), "Seed copied to clipboard");
  EXPECT_EQ(window->toastKind(), 0);
  ASSERT_EQ(clipboard.size(), 1u);
  const DecodedChainCode decoded = decodeChainCode(toStd(clipboard[0]));
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.chain.size(), 2u);
  EXPECT_EQ(decoded.seed, 0u) << "an edited chain carries no generation seed";

  clipboardWorks = false;
  // Hidden first, so a visible toast afterwards can only come from the failed copy and not from
  // the successful one before it.
  window->setToastVisible(false);
  window->invoke_copy_seed();
  EXPECT_EQ(window->toastKind(), 1);
  EXPECT_NE(window->toastText(), "Seed copied to clipboard");
  EXPECT_TRUE(window->toastVisible());
}

TEST_F(SeedsAndCodes, SeedDialogRefusesEmptyAndInvalidTexts) {
  window->invoke_add_module("paulstretch");
  window->invoke_edit_seed();
  EXPECT_TRUE(window->seedDialogOpen());
  EXPECT_EQ(toStd(window->seedDialogCode()), encodeChainCode(controller->chain(), 0));
  const Chain before = controller->chain();
  // Whitespace alone counts as empty, while a bare number such as 12345 is refused as a code and
  // not taken as a seed.
  const std::pair<const char*, const char*> refusals[] = {
      {"  \n\t ", "Seed is empty"}, {"not a code!", "Invalid chain code"}, {"12345", "Invalid chain code"}};
  for (const auto& [text, error] : refusals) {
    window->invoke_apply_seed(text);
    EXPECT_EQ(window->seedError(), error) << text;
    EXPECT_TRUE(window->seedDialogOpen());
    EXPECT_EQ(controller->chain().size(), before.size());
  }
}

TEST_F(SeedsAndCodes, AppliedCodesTakeFreshInstanceIdsAndTheirSeed) {
  window->invoke_add_module("paulstretch");
  window->invoke_add_module("delay");
  // Read before applying: the two entries must then take next and next + 1, whatever ids the code
  // was built with.
  const int next = controller->nextModuleInstanceId();
  const std::string code = encodeChainCode(sampleChain(), 777);
  window->invoke_apply_seed(QString::fromStdString("  " + code + "\n"));
  EXPECT_FALSE(window->seedDialogOpen());
  EXPECT_EQ(window->seedError(), "");
  ASSERT_EQ(controller->chain().size(), 2u);
  EXPECT_EQ(controller->chain()[0].instanceId, next);
  EXPECT_EQ(controller->chain()[1].instanceId, next + 1);
  EXPECT_TRUE(controller->chain()[1].bypassed);
  EXPECT_EQ(controller->pendingReplaySeed(), 777u);
  EXPECT_EQ(controller->currentCustomSeed(), 777u);
  // A module added now gets an id no card has.
  window->invoke_add_module("chorus");
  // A set drops duplicates, so it matches the chain's three entries only if no id repeats.
  std::set<int> ids;
  for (const auto& entry : controller->chain()) ids.insert(entry.instanceId);
  EXPECT_EQ(ids.size(), controller->chain().size());

  window->invoke_apply_seed(QString::fromStdString(encodeChainCode(sampleChain(), 0)));
  EXPECT_EQ(controller->pendingReplaySeed(), 777u) << "a code without a seed keeps the replay seed";
  EXPECT_EQ(controller->currentCustomSeed(), 0u);
  // Undo does nothing until the menu's callbacks are connected, 200 ms after start.
  pump(250);
  window->invoke_undo();
  // Two entries from the code with seed 777 plus the added chorus: one undo takes back the whole
  // second code.
  EXPECT_EQ(controller->chain().size(), 3u);
}

TEST_F(SeedsAndCodes, ARestoredCodeStaysInTheSeedTextAndBringsItsChainAndSeed) {
  const std::string code = encodeChainCode(sampleChain(), 123456789);
  ASSERT_TRUE(controller->applyChainCode(code, true));
  EXPECT_EQ(window->chainSeedText(), QString::fromStdString(code));
  EXPECT_EQ(controller->pendingReplaySeed(), 123456789u);
  EXPECT_EQ(window->chainItems()->size(), 2);
  // A code that does not decode still fills the text, but leaves the chain as it was.
  EXPECT_FALSE(controller->applyChainCode("garbage", true));
  EXPECT_EQ(window->chainSeedText(), "garbage");
  EXPECT_EQ(window->chainItems()->size(), 2);
}

}  // namespace
}  // namespace nimbral::test

namespace nimbral::test {
namespace {

// Needs the test program's running QGuiApplication, since the text is read back from its
// clipboard.
TEST(SystemClipboard, TextArrivesOnTheApplicationsClipboard) {
  ASSERT_TRUE(writeClipboardText(QStringLiteral("abc123")));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "abc123");
}

}  // namespace
}  // namespace nimbral::test
