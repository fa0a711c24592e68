// The end of a generation on the UI thread: the generating state ends and a successful render becomes a
// result card at the top of the list that plays from memory while its file is saved.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "app/controller/AppController.h"
#include "app/controller/PresetLookups.h"
#include "app/controller/ResultColours.h"
#include "app/controller/ResultFiles.h"
#include "app/controller/SeedsAndCodes.h"
#include "generation/StyleCatalog.h"
#include "model/ChainCode.h"
#include "model/ChainModel.h"
#include "services/WriteProblem.h"

namespace nimbral {

// Turns a finished render into a result card. The ambient and custom completions first end the
// generating state and stop there if that reports no usable result; otherwise they fill a record
// and a row and pass both to addResultCard. That method reads peaks, playback data and format from
// the engine, so the engine must still hold this render's output. It then puts the card at the
// front of the lists, starts the save or reports why it cannot, and starts the appearance
// animations.
std::string resultCardName(const std::string& fileName, const std::string& styleId, std::uint64_t key) {
  std::string stem = std::filesystem::path(fileName).filename().string();
  const std::size_t dot = stem.rfind('.');
  // Removes the last extension only: "take.one.wav" becomes "take.one". A name whose sole dot
  // comes first, such as ".wav", is kept whole.
  if (stem != "." && stem != ".." && dot != std::string::npos && dot != 0) stem.resize(dot);
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  // Mixes in the key's eight bytes, lowest first. The multiplication is unsigned, so overflow
  // wraps and the same key gives the same digits again.
  for (int i = 0; i < 8; ++i) {
    hash ^= (key >> (8 * i)) & 0xFF;
    hash *= 0x100000001b3ULL;
  }
  // The hash is read as signed and its magnitude taken in unsigned arithmetic, which cannot
  // overflow. A hash with all 64 bits set reads as -1, has magnitude 1 and prints as "000001".
  const auto signedHash = static_cast<std::int64_t>(hash);
  // The most negative value keeps its bits, as its absolute value does not fit.
  const std::uint64_t magnitude = signedHash < 0 ? 0 - hash : hash;
  char hex[16];
  std::snprintf(hex, sizeof hex, "%06x", static_cast<unsigned>(magnitude & 0xFFFFFF));
  return stem + "_" + styleId + "_" + std::to_string(key) + "_" + hex;
}

std::string formatResultDuration(double seconds) {
  // Fractions are cut off, not rounded: 125.9 becomes 125 and prints "2:05". Minutes run on past
  // 59, so 3725 prints "62:05".
  const auto total = static_cast<long long>(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
  return text;
}

namespace {
// What every render's card records the same way: its files, length, seed and the source staging it used.
template <class Completion>
ResultRecord recordOf(const Completion& completion) {
  // The style, card key and chain code are left to the caller, and the input file name and output
  // length to addResultCard.
  ResultRecord record;
  record.inputPath = completion.inputPath;
  record.outputPath = completion.outputPath;
  record.durationMinutes = completion.durationMinutes;
  record.seed = completion.seed;
  record.region = completion.staging.region;
  record.filter = completion.staging.filter;
  return record;
}
}  // namespace

void AppController::completeAmbientGeneration(AmbientCompletion completion) {
  if (!endGeneration(completion.result)) return;
  ResultRecord record = recordOf(completion);
  record.styleId = completion.styleId;
  record.presetId = completion.presetId;
  record.chaos = completion.chaos;
  record.brightness = completion.brightness;
  record.stretchIntensity = completion.stretchIntensity;
  record.cardKey = chainParamHash(completion.usedParams);
  // A zero hash is replaced by the seed as the card's key.
  if (record.cardKey == 0) record.cardKey = completion.seed;
  record.chainCode = encodeChainCode(chainFromParamRecords(completion.usedParams), completion.seed);
  // Moved last, because the card key and the chain code above are both computed from these
  // parameters.
  record.usedParams = std::move(completion.usedParams);

  ui::ResultData row;
  const StyleDescriptor* style = findStyle(record.styleId);
  row.styleName = toQ(style ? style->name : record.styleId);
  row.accentColor = luminanceFloor(styleAccentColor(record.styleId));
  // Copied out first, as the record is moved away before the seed field is written.
  const std::uint64_t seed = record.seed;
  addResultCard(std::move(record), std::move(row), engineGetOutputDuration(engine));
  root->setSeedText(QString::number(static_cast<qulonglong>(seed)));
  root->setGenerationProgress(1.0f);
  root->setGenerationStage(QStringLiteral("Complete!"));
}

void AppController::completeCustomGeneration(CustomCompletion completion) {
  if (!endGeneration(completion.result)) return;
  ResultRecord record = recordOf(completion);
  record.styleId = "custom";
  // The chain that was rendered, not the one on screen now: edits made during the render are not its recipe.
  record.chainCode = encodeChainCode(completion.chain, completion.seed);
  record.cardKey = computeChainHash(completion.chain);
  if (record.cardKey == 0) record.cardKey = completion.seed;
  customSeed = completion.seed;

  ui::ResultData row;
  row.styleName = QStringLiteral("Custom");
  // Both colour pairs come from the card key, so they follow the rendered chain; the seed matters
  // here only when the chain's hash is zero.
  const auto [lightA, lightB] = lightColors(record.cardKey);
  const auto [seedA, seedB] = seedColors(record.cardKey);
  row.lightColorA = lightA;
  row.lightColorB = lightB;
  row.seedColorA = seedA;
  row.seedColorB = seedB;
  row.accentColor = luminanceFloor(seedA);
  addResultCard(std::move(record), std::move(row), engineGetOutputDuration(engine));
  root->setGenerationProgress(1.0f);
  root->setGenerationStage(QStringLiteral("Complete!"));
}

void AppController::addResultCard(ResultRecord record, ui::ResultData row, float outputSeconds) {
  lastOutputPath = record.outputPath;
  std::vector<float> peaks(80, 0.0f);
  engineGetOutputPeaks(engine, peaks.data(), 80);
  outputPlayer.loadFromEngineOutput(engine);
  record.inputFileName = inputFileName;
  record.outputSeconds = outputSeconds;

  row.name = toQ(resultCardName(record.inputFileName, record.styleId, record.cardKey));
  row.durationText = toQ(formatResultDuration(outputSeconds));
  // Without a chain code the card shows its key in decimal instead.
  row.recipeCode = record.chainCode.empty() ? QString::number(static_cast<qulonglong>(record.cardKey))
                                            : toQ(record.chainCode);
  row.styleId = toQ(record.styleId);
  row.styleEmoji = toQ(styleEmoji(record.styleId));
  row.waveform = std::make_shared<ui::FloatListModel>();
  row.waveform->setRows(peaks);
  row.saved = false;
  row.volume = defaultCardVolume;
  row.looping = true;
  row.playing = false;
  row.progress = -1.0f;

  root->setResultAppearProgress(0.0f);
  root->setResultWaveProgress(0.0f);
  // Kept as a copy because the record is moved into the list on the next line, and the path is
  // still needed for the save.
  const std::string outputPath = record.outputPath;
  // Records, paths and rows share one index, so all three insertions go to position 0; leaving one
  // out would pair cards with the wrong files.
  resultRecords.insert(resultRecords.begin(), std::move(record));
  resultPaths.insert(resultPaths.begin(), outputPath);
  root->results()->insert(0, row);
  currentOutputPath = outputPath;
  refreshRowMarks();
  refreshCardTransport();
  const int count = root->results()->size();
  root->setLibraryEntryCount(count);
  root->setResultCount(count);
  root->setOutputPositionText(QStringLiteral("0:00"));

  // A folder that cannot take the file is named at once, read-only before full.
  const std::filesystem::path folder = std::filesystem::path(outputPath).parent_path();
  const int sampleRate = engineGetSampleRate(engine);
  const int channels = engineGetSourceChannelCount(engine);
  int problem = likelyWriteError(folder, resultFileBytes(outputSeconds, sampleRate, channels));
  // Free space is checked only if no other problem was found, so a read-only folder is not
  // reported as full.
  if (problem == 0 && !hasDiskSpaceFor(outputPath, outputSeconds, sampleRate, channels)) problem = ENOSPC;
  // The card is already in the list by now and stays there when no save can start.
  if (problem != 0) {
    root->setStatusMessage(saveFailureText(folder, problem));
  } else {
    startResultSave(outputPath);
  }

  // The first result appears later and more slowly, after 150 ms with period 0.6; later ones wait
  // 16 ms and use 0.4.
  const bool first = firstResultPending;
  const float period = first ? 0.6f : 0.4f;
  const float damping = first ? 0.75f : 0.85f;
  // Drops the connection made for the previous card. Otherwise the handlers would pile up, and one
  // timeout would start the spring once for each card so far.
  QObject::disconnect(&resultAppearTimer, nullptr, nullptr, nullptr);
  QObject::connect(&resultAppearTimer, &QTimer::timeout, [this, period, damping] {
    startSpring("result-appear", 0.0f, 1.0f, period, damping, [this](float v) { root->setResultAppearProgress(v); });
    startSpringTimer();
  });
  startTimer(resultAppearTimer, first ? 150 : 16, true);
  startSpring("result-wave-progress", 0.0f, 1.0f, 0.45f, 0.65f, [this](float v) { root->setResultWaveProgress(v); });
  startSpringTimer();
  firstResultPending = false;
}

}  // namespace nimbral
