// An engine from the flat interface, destroyed with the scope that holds it.
#pragma once

#include <memory>

#include "engine/RenderEngine.h"

namespace nimbral::test {

struct EngineDeleter {
    void operator()(NimbralEngine* engine) const { engineDestroy(engine); }
};
using EnginePtr = std::unique_ptr<NimbralEngine, EngineDeleter>;

}  // namespace nimbral::test
