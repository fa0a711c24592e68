// Sound against floor in 100-ms blocks, and the level a recording holds.
#include "modules/shared/SoundFloor.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/BufferOps.h"

namespace nimbral {
namespace {

constexpr float kUnderLoudDb = -30.0f;
constexpr int kPartsPerBlock = 20;   // 5-ms parts, of which a block's body leaves out the three loudest
constexpr int kPartsLeftOut = 3;
constexpr int kLoudBlocks = 10;      // the loud level is that of the loudest second
constexpr int kRunBlocks = 10;       // 1 s of 100-ms blocks

int blockLengthFor(int sampleRate) { return std::max(1, sampleRate / 10); }

// Each block's RMS, every channel's power averaged.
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

// Each block's power without its three loudest 5-ms parts: what a block holds for most of its
// length. A click of a few milliseconds lies within one or two parts, so it adds nothing here,
// while a note, a knock or a syllable fills the block's other parts too.
std::vector<double> blockBodyPowers(const std::vector<const float*>& channels, int count, int block) {
    std::vector<double> bodies;
    bodies.reserve(static_cast<std::size_t>(count / block + 1));
    std::vector<double> parts;
    for (int at = 0; at < count; at += block) {
        const int length = std::min(block, count - at);
        parts.clear();
        for (int p = 0; p < kPartsPerBlock; ++p) {
            const int from = at + p * length / kPartsPerBlock, to = at + (p + 1) * length / kPartsPerBlock;
            if (to <= from) continue;
            double energy = 0.0;
            for (const float* x : channels)
                for (int i = from; i < to; ++i) energy += static_cast<double>(x[i]) * x[i];
            parts.push_back(energy / static_cast<double>((to - from) * static_cast<int>(channels.size())));
        }
        // A block too short to leave the parts out keeps them all.
        auto kept = parts.end();
        if (parts.size() > static_cast<std::size_t>(kPartsLeftOut)) {
            kept -= kPartsLeftOut;
            std::nth_element(parts.begin(), kept, parts.end());
        }
        double sum = 0.0;
        for (auto part = parts.begin(); part != kept; ++part) sum += *part;
        const auto used = static_cast<double>(kept - parts.begin());
        bodies.push_back(used > 0.0 ? sum / used : 0.0);
    }
    return bodies;
}

float loudestTenth(std::vector<float> levels) {
    if (levels.empty()) return 0.0f;
    const auto tenth = levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 10);
    std::nth_element(levels.begin(), tenth, levels.end(), std::greater<>());
    return *tenth;
}

// The RMS of the loudest second of block bodies (of them all, in a recording shorter than that).
float loudLevel(const std::vector<double>& bodies) {
    const int blocks = static_cast<int>(bodies.size());
    if (blocks == 0) return 0.0f;
    const int window = std::min(kLoudBlocks, blocks);
    double sum = 0.0;
    for (int b = 0; b < window; ++b) sum += bodies[static_cast<std::size_t>(b)];
    double loudest = sum;
    for (int b = window; b < blocks; ++b) {
        sum += bodies[static_cast<std::size_t>(b)] - bodies[static_cast<std::size_t>(b - window)];
        loudest = std::max(loudest, sum);
    }
    return static_cast<float>(std::sqrt(std::max(loudest, 0.0) / window));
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
    const float underLoud = loudLevel(blockBodyPowers(channels, count_, block_)) * std::pow(10.0f, kUnderLoudDb / 20.0f);
    const auto isFloor = [&](float level) { return level == 0.0f || level < underLoud; };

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
    for (std::vector<double>* before : {&runsBefore_, &floorBefore_, &soundBefore_})
        before->assign(static_cast<std::size_t>(blocks) + 1, 0.0);
    for (std::size_t at = 0; at < inRun_.size(); ++at) {
        const bool floor = isFloor(levels[at]);
        const double level = levels[at];
        runsBefore_[at + 1] = runsBefore_[at] + inRun_[at];
        floorBefore_[at + 1] = floorBefore_[at] + (floor ? 1.0 : 0.0);
        soundBefore_[at + 1] = soundBefore_[at] + (floor ? 0.0 : level * level);
    }
    runBlocks_ = static_cast<int>(runsBefore_.back());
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

double SoundFloor::meanOver(const std::vector<double>& before, long long from, long long to) const {
    if (inRun_.empty() || to <= from) return 0.0;
    const int first = blockOf(from), last = blockOf(to - 1);
    const double sum = before[static_cast<std::size_t>(last) + 1] - before[static_cast<std::size_t>(first)];
    return sum / static_cast<double>(last - first + 1);
}

double SoundFloor::floorRunShare(long long from, long long to) const { return meanOver(runsBefore_, from, to); }

double SoundFloor::floorBlockShare(long long from, long long to) const { return meanOver(floorBefore_, from, to); }

double SoundFloor::soundPower(long long from, long long to) const { return meanOver(soundBefore_, from, to); }

}  // namespace nimbral
