// The render thread's sixteen game frames and the kept copies of workloads
// that later game frames are matched against.
//
// Each workload taken from the ring becomes the current game frame; the
// previous game frame it interpolates from is normally the same layer of
// the run before, or a kept copy that resembles it. A kept copy outlives
// its ring slot, which the producer refills meanwhile, until sixteen more
// copies were made.
#pragma once

#include <cstdint>

#include "lumir/lumir_frame_pacing.h"
#include "lumir/lumir_game_frame.h"

namespace Lumir {

class GameFrameRing {
public:
    static constexpr uint32_t FrameCount = 16;
    static constexpr uint32_t RingSlots = 8; // workload slots below this are the ring's
    // Workloads with at least this many world transforms are remembered as
    // the last big frame.
    static constexpr uint32_t BigFrameTransforms = 80;

    struct CopyRecord {
        int32_t gameFrame = -1; // -1 while the slot holds no copy
        uint64_t runSerial = 0;
        uint32_t layer = 0;
        uint32_t worldTransforms = 0;
    };
    struct BigFrameRef {
        int32_t gameFrame = -1;
        uint32_t slot = 0;
        uint64_t presentId = 0;
    };

    GameFrame frames[FrameCount];
    uint32_t previous = FrameCount - 1;
    uint32_t cursor = 0;
    CopyRecord copyRecords[WorkloadSlots::Count - RingSlots];
    BigFrameRef bigFrame;
    uint32_t copyCounter = 0;

    GameFrame &current() { return frames[cursor]; }
    GameFrame &previousFrame() { return frames[previous]; }

    // Makes the workload of `slot` the current game frame and chooses the
    // previous one. `interpActive` is whether frame interpolation is active.
    void place(WorkloadSlots &queue, uint32_t slot, const RunStep &run, bool interpActive);
    // Copies the workload of `slot` into the next kept-copy slot and points
    // the current game frame at the copy, when worth matching later.
    void keepCopy(WorkloadSlots &queue, uint32_t slot, const RunStep &run, bool interpActive);

private:
    bool holdsOnly(uint32_t frame, uint32_t slot) const;
};

} // namespace Lumir
