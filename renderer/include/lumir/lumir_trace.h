// The renderer's trace switch: "QRV_TRACE" set to any value turns on the
// sampled diagnostic lines of the draw and load commands. Each owner reads
// it once, when it is built (one renderer state per process).
#pragma once

#include <cstdlib>

namespace Lumir {

inline bool traceSwitchSet() { return std::getenv("QRV_TRACE") != nullptr; }

} // namespace Lumir
