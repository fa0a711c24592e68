// Turns for the few steps whose scratch outweighs a whole channel: the channel threads of a
// render run them one at a time, so the render's peak holds one such scratch, not one per channel.
#pragma once

#include "ModuleBase.h"

namespace nimbral {

class ScratchTurn {
public:
    // Waits for the turn, polling cancel meanwhile (a cancelled wait throws like any step).
    explicit ScratchTurn(const CancelCheck& cancel);
    ~ScratchTurn();
    ScratchTurn(const ScratchTurn&) = delete;
    ScratchTurn& operator=(const ScratchTurn&) = delete;
};

}  // namespace nimbral
