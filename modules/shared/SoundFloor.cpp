// Sound against floor in 100-ms blocks, and the level a recording holds.
#include "modules/shared/SoundFloor.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/BufferOps.h"

namespace nimbral {
namespace {

constexpr float kUnderLoudDb = -30.0f;
// The room around a block (see roomPowers), and how near it a block lies when it is the room: within
// 10 dB, where the loud level stands 20 dB or more over it.
constexpr int kRoomReachBlocks = 30;      // 3 s either side
constexpr int kRoomFarReachBlocks = 100;  // 10 s either side
constexpr int kRoomSmoothBlocks = 5;      // 0.5 s either side
constexpr double kRoomShare = 0.1;
constexpr double kRoomSwellDb = 10.0;
constexpr double kNearRoomDb = 10.0;
constexpr double kRoomUnderLoudDb = 20.0;
constexpr int kPartsPerBlock = 20;   // 5-ms parts, of which a block's body leaves out the three loudest
constexpr int kPartsLeftOut = 3;
constexpr int kLoudBlocks = 10;      // the loud level is that of the loudest second
constexpr int kRunBlocks = 10;       // 1 s of 100-ms blocks
// A stretch that rises out of the room no faster than 9 dB in 0.3 s, and whose loudest second stays
// 20 dB or more under the loud level, is the room swelling (a car passing), not a sound.
constexpr int kOnsetBlocks = 3;
constexpr double kOnsetDb = 9.0;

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

// Each block's room level (as a power): over the 6 s around it, the tenth-lowest of the block
// powers, each first taken as the median of the second around it, so that far-off voices or
// traffic, whose blocks come and go, read at the level they hold for most of that second, while a
// note's onset does not spill into the room before it. Over 6 s the level follows a room that
// swells or fades; it is held within 10 dB of the tenth-lowest over the 20 s around the block, so
// that where a slow ring or a quiet passage fills the 6 s, the room beyond them still sets it.
// Digitally silent blocks (a dropout, an edit) say nothing of the room and are left out; a block
// with none around it has no room level (0).
std::vector<double> roomPowers(const std::vector<double>& bodies, const std::vector<float>& levels) {
    const int blocks = static_cast<int>(bodies.size());
    const auto heard = [&](int b) { return levels[static_cast<std::size_t>(b)] > 0.0f; };
    std::vector<double> medians(static_cast<std::size_t>(blocks), -1.0), around;
    for (int b = 0; b < blocks; ++b) {
        if (!heard(b)) continue;
        around.clear();
        for (int k = std::max(0, b - kRoomSmoothBlocks); k <= std::min(blocks - 1, b + kRoomSmoothBlocks); ++k)
            if (heard(k)) around.push_back(bodies[static_cast<std::size_t>(k)]);
        const auto middle = around.begin() + static_cast<std::ptrdiff_t>(around.size() / 2);
        std::nth_element(around.begin(), middle, around.end());
        medians[static_cast<std::size_t>(b)] = *middle;
    }
    const auto lowShare = [&](int b, int reach) {
        around.clear();
        for (int k = std::max(0, b - reach); k <= std::min(blocks - 1, b + reach); ++k)
            if (medians[static_cast<std::size_t>(k)] >= 0.0) around.push_back(medians[static_cast<std::size_t>(k)]);
        if (around.empty()) return 0.0;
        const auto low = around.begin() + static_cast<std::ptrdiff_t>(kRoomShare * static_cast<double>(around.size() - 1));
        std::nth_element(around.begin(), low, around.end());
        return *low;
    };
    const double swell = std::pow(10.0, kRoomSwellDb / 10.0);
    std::vector<double> room(static_cast<std::size_t>(blocks), 0.0);
    for (int b = 0; b < blocks; ++b)
        room[static_cast<std::size_t>(b)] =
            std::min(lowShare(b, kRoomReachBlocks), lowShare(b, kRoomFarReachBlocks) * swell);
    return room;
}

// The longest run of blocks at one end of the recording, next to a floor block, none of them
// louder than the loudest floor block within `reach` of it: an editor's fade over the room, whose
// faded part drags the room's level down around it, is the room too.
// Blocks are counted from the recording's end inward (`fromEnd`), or from its start.
void floorQuietEnd(std::vector<char>& floor, const std::vector<double>& bodies, bool fromEnd) {
    const int blocks = static_cast<int>(floor.size());
    const auto at = [&](int k) { return static_cast<std::size_t>(fromEnd ? k : blocks - 1 - k); };
    double endLoudest = 0.0;  // the loudest block from k to the end
    int first = blocks;
    for (int k = blocks - 1; k >= 1; --k) {
        endLoudest = std::max(endLoudest, bodies[at(k)]);
        if (!floor[at(k - 1)]) continue;
        double room = 0.0;
        for (int j = k - 1; j >= std::max(0, k - kRoomReachBlocks); --j)
            if (floor[at(j)]) room = std::max(room, bodies[at(j)]);
        if (room > 0.0 && endLoudest <= room) first = k;
    }
    for (int k = first; k < blocks; ++k) floor[at(k)] = 1;
}

// Calls visit(first, end) for each longest run of blocks whose flag is `value`, first to last; visit
// may change the flags of the run it is given.
template <typename Visit>
void forEachRun(const std::vector<char>& flags, bool value, Visit visit) {
    const int blocks = static_cast<int>(flags.size());
    const auto is = [&](int b) { return (flags[static_cast<std::size_t>(b)] != 0) == value; };
    for (int first = 0; first < blocks;) {
        if (!is(first)) {
            ++first;
            continue;
        }
        int end = first;
        while (end < blocks && is(end)) ++end;
        visit(first, end);
        first = end;
    }
}

// Stretches of blocks judged sound, between floor blocks, that are the room swelling rather than a
// sound: their loudest second lies 20 dB or more under the loud level, and no block in them rises
// more than 9 dB over the quietest of the three blocks before it. A passing car or truck rises out
// of the room over a second or more and sinks back as slowly; a note, a knock or a syllable, however
// quiet, rises within a block or two. The swell's crest stands far over the room under it, so its
// level alone would make it sound.
void floorRoomSwells(std::vector<char>& floor, const std::vector<double>& bodies, double loud) {
    const int blocks = static_cast<int>(floor.size());
    const double underLoud = loud * std::pow(10.0, -kRoomUnderLoudDb / 10.0);
    const double onset = std::pow(10.0, kOnsetDb / 10.0);
    const auto body = [&](int b) { return bodies[static_cast<std::size_t>(b)]; };
    forEachRun(floor, false, [&](int first, int end) {
        // Only a stretch with the room on both sides (or an end of the recording) is looked at.
        bool swell = first > 0 || end < blocks;
        for (int b = std::max(first, 1); swell && b < end; ++b) {
            double before = body(b - 1);
            for (int k = std::max(0, b - kOnsetBlocks); k < b - 1; ++k) before = std::min(before, body(k));
            if (body(b) > before * onset) swell = false;
        }
        // Its loudest second, of its own blocks (the room beyond it adds little).
        for (int b = std::max(0, first - kLoudBlocks + 1); swell && b < end; ++b) {
            double sum = 0.0;
            for (int k = std::max(b, first); k < std::min(end, b + kLoudBlocks); ++k) sum += body(k);
            if (sum / kLoudBlocks > underLoud) swell = false;
        }
        if (swell) std::fill(floor.begin() + first, floor.begin() + end, 1);
    });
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
    const std::vector<double> bodies = blockBodyPowers(channels, count_, block_);
    const auto loudRms = static_cast<double>(loudLevel(bodies));
    const double loud = loudRms * loudRms;
    const std::vector<double> room = roomPowers(bodies, levels);
    const double underLoud = loud * std::pow(10.0, kUnderLoudDb / 10.0);
    const double roomUnder = std::pow(10.0, -kRoomUnderLoudDb / 10.0), nearRoom = std::pow(10.0, kNearRoomDb / 10.0);
    // A block is floor when digitally silent, far under the loud level, or (where the loud level
    // stands well over the room) within the margin of the room around it. Judged by its body, so
    // that a click does not make a block of the room sound.
    const auto isFloorBlock = [&](std::size_t b) {
        const double body = bodies[b], r = room[b];
        return levels[b] == 0.0f || body < underLoud || (r > 0.0 && r <= loud * roomUnder && body <= r * nearRoom);
    };

    const int blocks = static_cast<int>(levels.size());
    std::vector<char> floor(static_cast<std::size_t>(blocks));
    for (int b = 0; b < blocks; ++b) floor[static_cast<std::size_t>(b)] = isFloorBlock(static_cast<std::size_t>(b));
    floorRoomSwells(floor, bodies, loud);
    floorQuietEnd(floor, bodies, true);
    floorQuietEnd(floor, bodies, false);
    inRun_.assign(static_cast<std::size_t>(blocks), 0);
    forEachRun(floor, true, [&](int first, int end) {
        if (end - first >= kRunBlocks) std::fill(inRun_.begin() + first, inRun_.begin() + end, 1);
    });
    for (std::vector<double>* before : {&runsBefore_, &floorBefore_, &soundBefore_})
        before->assign(static_cast<std::size_t>(blocks) + 1, 0.0);
    for (std::size_t at = 0; at < inRun_.size(); ++at) {
        const bool isFloor = floor[at] != 0;
        const double level = levels[at];
        runsBefore_[at + 1] = runsBefore_[at] + inRun_[at];
        floorBefore_[at + 1] = floorBefore_[at] + (isFloor ? 1.0 : 0.0);
        soundBefore_[at + 1] = soundBefore_[at] + (isFloor ? 0.0 : level * level);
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
