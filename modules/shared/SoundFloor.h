// Where a recording holds its sound and where it holds only its floor (a room's noise, a preamp's
// hiss, dither, digital silence): the stretches a module that picks part of a source must not take
// for the sound.
#pragma once

#include <vector>

namespace nimbral {

// A recording cut into 100-ms blocks, each judged sound or floor. A block is floor when it is
// digitally silent, or when its RMS lies both more than 15 dB under the level the recording holds
// (the RMS reached by its loudest tenth of blocks) and within 10 dB of the recording's floor (the
// RMS of its quietest twentieth of non-silent blocks). A run of floor blocks lasting 1 s or more is
// a floor run: longer than the pauses a held sound leaves (speech's pauses last under a second), as
// the room before a chord or the floor a chord rings out into does. A sustained source, whose
// quietest blocks lie within 15 dB of its held level (a pad, a quiet recording with one click,
// dither alone), has no floor blocks at all.
class SoundFloor {
public:
    // Every channel over the same `count` samples; one channel's judgement is its own, several
    // channels are judged together (a block's power is their mean).
    SoundFloor(const std::vector<const float*>& channels, int count, int sampleRate);

    int blockLength() const { return block_; }
    // The level the recording holds, as above.
    float heldLevel() const { return held_; }

    // Whether the block holding `sample` lies in a floor run.
    bool inFloorRun(long long sample) const;
    // Where the floor run holding `sample` ends (the start of the block after it), or `sample`
    // itself when it lies in none.
    long long floorRunEnd(long long sample) const;
    // The share of the blocks overlapping [from, to) that lie in floor runs (0 for an empty span).
    double floorRunShare(long long from, long long to) const;
    // Whether the recording holds any floor run, and any sound outside them.
    bool hasFloorRun() const { return runBlocks_ > 0; }
    bool hasSound() const { return runBlocks_ < static_cast<int>(inRun_.size()); }

private:
    int blockOf(long long sample) const;

    int count_ = 0, block_ = 1;
    float held_ = 0.0f;
    std::vector<char> inRun_;     // per block: lies in a floor run
    std::vector<int> runsBefore_;  // per block boundary: floor-run blocks before it
    int runBlocks_ = 0;
};

// The level a source holds over a good part of its time: the RMS reached by the loudest tenth of
// its 100-ms blocks. A decaying chord's attack and first ring set it; a click, however loud, fills
// too few blocks to lift it above the quiet body around it, as it would lift the source's peak or
// its average energy.
float heldLevel(const float* source, int count, int sampleRate);

}  // namespace nimbral
