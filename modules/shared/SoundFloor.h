// Where a recording holds its sound and where it holds only its floor (a room's noise, a preamp's
// hiss, dither, digital silence): the stretches a module that picks part of a source must not take
// for the sound.
#pragma once

#include <vector>

namespace nimbral {

// A recording cut into 100-ms blocks, each judged sound or floor by its body: its power without its
// three loudest 5-ms parts, so that a click of a few milliseconds neither makes a block of the room
// sound nor sets the loud level, while a struck note, a knock or a syllable fills the rest of its
// block too. A block is floor when it is digitally silent, when it lies more than 30 dB under the
// recording's loud level (the RMS of its loudest second of bodies), or when it lies within 10 dB
// of the room around it where that loud level stands 20 dB or more over the room. The room's level
// is taken from the recording where each block lies (its quietest tenth over the seconds around
// it), so that it follows a room that swells, fades or hums; at either end, blocks next to the
// floor that are no louder than the floor just inside them (an editor's fade over the room) are
// floor too. A room that swells faster than that (a car passing within a second or two) stands far
// over the room under it: a stretch of blocks between floor blocks whose loudest second lies 20 dB
// or more under the loud level, and that rises nowhere by more than 9 dB within 0.3 s, is the room
// swelling and floor; a note, a knock or a syllable, however quiet, rises faster. A run of floor
// blocks lasting 1 s or more is a floor run: longer than the pauses a held sound leaves (speech's
// pauses last under a second), as the room before a chord, between notes, or the floor a chord
// rings out into is. Nothing here depends on how long the recording is against its sound or on its
// quietest part being the room. A ring is the sound while it stands more than 10 dB over the room
// (or is within 30 dB of the loud level), a quiet passage likewise where it begins as a sound does;
// a sustained source (a pad, a quiet body with a click, dither alone), whose blocks all lie within
// 20 dB of its loudest second, has no floor blocks.
class SoundFloor {
public:
    // Every channel over the same `count` samples; one channel's judgement is its own, several
    // channels are judged together (a block's power is their mean).
    SoundFloor(const std::vector<const float*>& channels, int count, int sampleRate);

    int blockLength() const { return block_; }
    // The level the recording holds over a good part of its time (see heldLevel below). It serves
    // the level test of the pieces a stretch picks, not the floor judgement.
    float heldLevel() const { return held_; }

    // Whether the block holding `sample` lies in a floor run.
    bool inFloorRun(long long sample) const;
    // Where the floor run holding `sample` ends (the start of the block after it), or `sample`
    // itself when it lies in none.
    long long floorRunEnd(long long sample) const;
    // The share of the blocks overlapping [from, to) that lie in floor runs (0 for an empty span).
    double floorRunShare(long long from, long long to) const;
    // The share of the blocks overlapping [from, to) that are floor blocks, in a run or not: the
    // room in a pause shorter than a second, between notes, counts here too.
    double floorBlockShare(long long from, long long to) const;
    // The mean power of the blocks overlapping [from, to) that are not floor blocks, over all those
    // blocks: how much of the sound a span holds (0 for an empty span).
    double soundPower(long long from, long long to) const;
    // Whether the recording holds any floor run, and any sound outside them.
    bool hasFloorRun() const { return runBlocks_ > 0; }
    bool hasSound() const { return runBlocks_ < static_cast<int>(inRun_.size()); }

private:
    int blockOf(long long sample) const;
    // The mean per block, over the blocks overlapping [from, to), of what `before` sums.
    double meanOver(const std::vector<double>& before, long long from, long long to) const;

    int count_ = 0, block_ = 1;
    float held_ = 0.0f;
    std::vector<char> inRun_;        // per block: lies in a floor run
    // Per block boundary, summed over the blocks before it: those in floor runs, the floor blocks,
    // and the power of the blocks that are not floor.
    std::vector<double> runsBefore_, floorBefore_, soundBefore_;
    int runBlocks_ = 0;
};

// The level a source holds over a good part of its time: the RMS reached by the loudest tenth of
// its 100-ms blocks. A decaying chord's attack and first ring set it; a click, however loud, fills
// too few blocks to lift it above the quiet body around it, as it would lift the source's peak or
// its average energy.
float heldLevel(const float* source, int count, int sampleRate);

}  // namespace nimbral
