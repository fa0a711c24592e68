// Sound against floor in 100-ms blocks, and the level a recording holds.
#include "modules/shared/SoundFloor.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/BufferOps.h"

namespace nimbral {
namespace {

constexpr float kUnderHeldDb = -15.0f;
constexpr float kOverFloorDb = 10.0f;
constexpr int kRunBlocks = 10;  // 1 s of 100-ms blocks

int blockLengthFor(int sampleRate) { return std::max(1, sampleRate / 10); }

std::vector<float> blockLevels(const std::vector<const float*>& channels, int count, int block) {
    std::vector<float> levels;
    levels.reserve(static_cast<std::size_t>(count / block + 1));
    for (int at = 0; at < count; at += block) {
        const int length = std::min(block, count - at);
        if (channels.size() == 1) {
            levels.push_back(computeRms(channels.front() + at, length));
            continue;
        }
        double power = 0.0;
        for (const float* x : channels) {
            const double rms = computeRms(x + at, length);
            power += rms * rms;
        }
        levels.push_back(static_cast<float>(std::sqrt(power / static_cast<double>(channels.size()))));
    }
    return levels;
}

float loudestTenth(std::vector<float> levels) {
    if (levels.empty()) return 0.0f;
    const auto tenth = levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 10);
    std::nth_element(levels.begin(), tenth, levels.end(), std::greater<>());
    return *tenth;
}

float quietestTwentieth(const std::vector<float>& levels) {
    std::vector<float> sounding;
    for (const float level : levels)
        if (level > 0.0f) sounding.push_back(level);
    if (sounding.empty()) return 0.0f;
    const auto twentieth = sounding.begin() + static_cast<std::ptrdiff_t>(sounding.size() / 20);
    std::nth_element(sounding.begin(), twentieth, sounding.end());
    return *twentieth;
}

}  // namespace

float heldLevel(const float* source, int count, int sampleRate) {
    return loudestTenth(blockLevels({source}, count, blockLengthFor(sampleRate)));
}

SoundFloor::SoundFloor(const std::vector<const float*>& channels, int count, int sampleRate)
    : count_(std::max(count, 0)), block_(blockLengthFor(sampleRate)) {
    if (channels.empty() || count_ == 0) return;
    const std::vector<float> levels = blockLevels(channels, count_, block_);
    held_ = loudestTenth(levels);
    const float underHeld = held_ * std::pow(10.0f, kUnderHeldDb / 20.0f);
    const float nearFloor = quietestTwentieth(levels) * std::pow(10.0f, kOverFloorDb / 20.0f);
    const auto isFloor = [&](float level) { return level == 0.0f || (level < underHeld && level < nearFloor); };

    const int blocks = static_cast<int>(levels.size());
    inRun_.assign(static_cast<std::size_t>(blocks), 0);
    for (int first = 0; first < blocks;) {
        if (!isFloor(levels[static_cast<std::size_t>(first)])) {
            ++first;
            continue;
        }
        int end = first;
        while (end < blocks && isFloor(levels[static_cast<std::size_t>(end)])) ++end;
        if (end - first >= kRunBlocks) std::fill(inRun_.begin() + first, inRun_.begin() + end, 1);
        first = end;
    }
    runsBefore_.assign(static_cast<std::size_t>(blocks) + 1, 0);
    for (std::size_t at = 0; at < inRun_.size(); ++at) runsBefore_[at + 1] = runsBefore_[at] + inRun_[at];
    runBlocks_ = runsBefore_.back();
}

int SoundFloor::blockOf(long long sample) const {
    const long long last = static_cast<long long>(inRun_.size()) - 1;
    return static_cast<int>(std::clamp(sample / block_, 0LL, std::max(last, 0LL)));
}

bool SoundFloor::inFloorRun(long long sample) const {
    return !inRun_.empty() && inRun_[static_cast<std::size_t>(blockOf(sample))] != 0;
}

long long SoundFloor::floorRunEnd(long long sample) const {
    if (!inFloorRun(sample)) return sample;
    int b = blockOf(sample);
    while (b < static_cast<int>(inRun_.size()) && inRun_[static_cast<std::size_t>(b)] != 0) ++b;
    return std::min(static_cast<long long>(b) * block_, static_cast<long long>(count_));
}

double SoundFloor::floorRunShare(long long from, long long to) const {
    if (inRun_.empty() || to <= from) return 0.0;
    const int first = blockOf(from), last = blockOf(to - 1);
    const int runs = runsBefore_[static_cast<std::size_t>(last) + 1] - runsBefore_[static_cast<std::size_t>(first)];
    return static_cast<double>(runs) / static_cast<double>(last - first + 1);
}

}  // namespace nimbral
