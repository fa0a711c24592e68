// Seeds and chain codes: the chain hash, Dreamscape seed rolls, copying, the seed dialog and applying codes.
#include "app/controller/SeedsAndCodes.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <map>
#include <random>

#include "app/controller/AppController.h"
#include "model/ChainCode.h"

namespace nimbral {

namespace {

// Every mixValue call is one xor followed by one multiplication modulo 2^32, whether it takes a
// character, a bypass flag or a whole parameter value. A change to either constant or to the order
// of mixing gives every chain another number.
constexpr std::uint32_t kFnvOffset = 2166136261u;
constexpr std::uint32_t kFnvPrime = 16777619u;

void mixValue(std::uint32_t& h, std::uint32_t value) { h = (h ^ value) * kFnvPrime; }

void mixText(std::uint32_t& h, const std::string& text) {
  // Going through signed char sign-extends bytes above 127: 0xC3 is mixed as 0xFFFFFFC3, whether
  // plain char is signed or not, so the hash does not depend on the platform.
  for (char c : text) mixValue(h, static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c))));
}

// Thousandths cut toward zero; values beyond 32 bits (or not numbers) saturate instead of being undefined.
std::int32_t thousandths(float value) {
  const float scaled = value * 1000.0f;
  if (std::isnan(scaled)) return 0;
  // As a float the limit rounds up to 2147483648. The largest float below it is 2147483520, which
  // still fits, so the cast at the end is always defined.
  if (scaled >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  if (scaled <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(scaled);
}

}  // namespace

std::uint32_t computeChainHash(const Chain& chain) {
  if (chain.empty()) return 0;
  std::uint32_t h = kFnvOffset;
  for (const ChainEntry& entry : chain) {
    mixText(h, entry.moduleId);
    mixValue(h, entry.bypassed ? 1u : 0u);
    // The ordered copy makes the hash independent of the order in which the entry holds its
    // parameters.
    const std::map<std::string, float> ordered(entry.params.begin(), entry.params.end());
    for (const auto& [key, value] : ordered) {
      mixText(h, key);
      mixValue(h, static_cast<std::uint32_t>(thousandths(value)));
    }
  }
  // 0 is kept for the empty chain, so a hash that happens to land on 0 becomes 1.
  return h == 0 ? 1 : h;
}

std::uint32_t parseSeedNumber(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  // Either sign is stepped over, but only a minus sets the flag.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::uint64_t value = 0;
  bool digits = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    digits = true;
    value = value * 10 + static_cast<std::uint64_t>(text[i++] - '0');
    // Checking after each digit keeps value within 32 bits before the next multiplication by ten,
    // so the 64-bit sum cannot wrap however long the text is.
    if (value > 0xFFFFFFFFull) return 0;
  }
  if (!digits) return 0;
  const auto result = static_cast<std::uint32_t>(value);
  // Unsigned subtraction wraps, so "-1" gives 4294967295.
  return negative ? static_cast<std::uint32_t>(0u - result) : result;
}

std::string trimSeedText(const std::string& text) {
  const auto cut = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && cut(text[begin])) ++begin;
  while (end > begin && cut(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Recomputes the hash from customChain and clears customSeed, so a caller that has a seed to keep
// must store it after this call, as applySeed does.
void AppController::refreshChainSeedText() {
  chainHash = computeChainHash(customChain);
  root->setChainSeedText(chainHash != 0 && !customChain.empty() ? QString::number(chainHash) : QString());
  customSeed = 0;
}

void AppController::rollSeed() {
  std::random_device device;
  // Two draws from the device fill the upper and lower half of the generator's 64-bit seed. The
  // distribution below starts at 1, so a roll never gives 0.
  std::mt19937_64 generator((static_cast<std::uint64_t>(device()) << 32) | device());
  std::uniform_int_distribution<std::uint64_t> draw(1, std::numeric_limits<std::uint64_t>::max());
  root->setSeedText(QString::number(draw(generator)));
}

void AppController::copySeed() {
  if (customChain.empty()) {
    root->setToastText(QStringLiteral("No chain to copy"));
    root->setToastKind(2);
  } else {
    const std::string code = encodeChainCode(customChain, customSeed);
    // An empty code is how a failed encoding shows itself here; the clipboard is then left alone.
    if (code.empty()) {
      root->setToastText(QStringLiteral("Failed to encode chain"));
      root->setToastKind(1);
    } else if (desktopHooks.writeClipboard(toQ(code))) {
      root->setToastText(QStringLiteral("Seed copied to clipboard"));
      root->setToastKind(0);
    } else {
      root->setToastText(QStringLiteral("Could not copy to clipboard"));
      root->setToastKind(1);
    }
  }
  root->setToastVisible(true);
}

// Clears the error of an earlier attempt before opening, and offers the current chain's code, or
// an empty field when there is no chain.
void AppController::editSeed() {
  root->setSeedDialogCode(customChain.empty() ? QString() : toQ(encodeChainCode(customChain, customSeed)));
  root->setSeedError(QString());
  root->setSeedDialogOpen(true);
}

// Text that is empty or does not decode returns before anything but the error message changes, so
// the dialog's open state, the chain and the undo history stay as they were.
void AppController::applySeed(const QString& text) {
  const std::string trimmed = trimSeedText(toStd(text));
  if (trimmed.empty()) {
    root->setSeedError(QStringLiteral("Seed is empty"));
    return;
  }
  DecodedChainCode decoded = decodeChainCode(trimmed);
  if (!decoded.ok) {
    root->setSeedError(QStringLiteral("Invalid chain code"));
    return;
  }
  // Must come before replaceChain, so that the undo step is taken while the old chain is still in
  // place.
  pushUndo(0);
  if (decoded.seed != 0) replaySeed = decoded.seed;
  for (ChainEntry& entry : decoded.chain) entry.instanceId = nextInstanceId++;
  replaceChain(std::move(decoded.chain));
  refreshChainSeedText();
  // Set only now because refreshChainSeedText has just zeroed it.
  if (decoded.seed != 0) customSeed = decoded.seed;
  commitChain();
  root->setSeedDialogOpen(false);
  root->setSeedError(QString());
}

// Takes a code without the dialog and without calling pushUndo, and reports a failed decoding
// through its result instead of an error text.
bool AppController::applyChainCode(const std::string& code, bool force) {
  root->setChainSeedText(toQ(code));
  DecodedChainCode decoded = decodeChainCode(trimSeedText(code));
  if (!decoded.ok) return false;
  if (decoded.seed != 0) {
    replaySeed = decoded.seed;
    customSeed = decoded.seed;
  }
  for (ChainEntry& entry : decoded.chain) entry.instanceId = nextInstanceId++;
  const std::uint32_t hash = computeChainHash(decoded.chain);
  // Compared with the hash of the chain in place, before customChain is overwritten. With force
  // the cards and the picker are rebuilt even for an equal hash.
  const bool changed = hash != chainHash || force;
  customChain = std::move(decoded.chain);
  if (changed) {
    chainHash = hash;
    refreshChainCards();
    refreshModulePicker();
  }
  commitChain();
  return true;
}

}  // namespace nimbral
