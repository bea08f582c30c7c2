/*
 * Each placed workload gets a game frame in a ring, along with the earlier frame it is matched
 * against. place moves cursor, chooses previous and stores the slot; keepCopy runs after it,
 * because it copies the workload of the frame at cursor and repoints that frame at the copy. The
 * records it leaves let later place calls find those copies again.
 */
#include "lumir/lumir_game_frame_ring.h"

#include <cstdlib>

namespace Lumir {

// Exposes outdated records: once a frame has been given another workload, the slot no longer
// matches. The frame index is not range checked here.
bool GameFrameRing::holdsOnly(uint32_t frame, uint32_t slot) const {
    const std::vector<uint32_t> &w = frames[frame].workloads;
    return w.size() == 1 && w[0] == slot;
}

void GameFrameRing::place(WorkloadSlots &queue, uint32_t slot, const RunStep &run, bool interpActive) {
    const Workload &workload = queue.workload(slot);
    // A repeat of the workload that already is the current game frame stays
    // in it.
    const std::vector<uint32_t> &now = frames[cursor].workloads;
    if (!(workload.repeat && (now.empty() || now[0] == slot))) {
        previous = cursor;
        cursor = (cursor + 1) % FrameCount;
    }

    // The same layer of the run before.
    const uint32_t expected = std::max(run.lastRunLength, 1u);
    // Adding FrameCount first keeps the unsigned subtraction from going below zero: cursor 1 with
    // expected 2 gives the last frame. A run length of 0 counts as 1, and above 15 the earlier
    // choice stands.
    if (run.lastRunLength <= 15) previous = (cursor + FrameCount - expected % FrameCount) % FrameCount;

    const uint32_t n = uint32_t(workload.drawData.worldTransforms.size());
    if (n >= BigFrameTransforms) {
        // A big frame matches the last big frame of a present or two ago
        // when their transform counts are within a quarter of each other.
        if (bigFrame.gameFrame >= 0 && uint32_t(bigFrame.gameFrame) != cursor &&
            holdsOnly(uint32_t(bigFrame.gameFrame), bigFrame.slot) && interpActive &&
            workload.presentId > bigFrame.presentId && workload.presentId - bigFrame.presentId < 3) {
            const uint64_t m = queue.workload(bigFrame.slot).drawData.worldTransforms.size();
            // For n = 1000 this accepts m from 800 to 1250; the 64-bit products cannot overflow.
            if (4 * m <= 5 * uint64_t(n) && 4 * uint64_t(n) <= 5 * m) previous = uint32_t(bigFrame.gameFrame);
        }
    } else if (n > 0 && run.runSerial != 0 && interpActive) {
        // A small frame matches the most alike kept copy of the run before.
        int64_t bestScore = -1;
        for (uint32_t k = RingSlots; k < WorkloadSlots::Count; k++) {
            const CopyRecord &record = copyRecords[k - RingSlots];
            if (record.runSerial != run.runSerial - 1 || record.gameFrame < 0 ||
                uint32_t(record.gameFrame) >= FrameCount || uint32_t(record.gameFrame) == cursor) {
                continue;
            }
            // Copy slots are reused in rotation, so both the frame and the stored workload must
            // still belong to the record.
            if (!holdsOnly(uint32_t(record.gameFrame), k) || queue.workload(k).runSerial != record.runSerial) continue;
            const int64_t m = std::max<int64_t>(record.worldTransforms, 1);
            // For n = 100 this accepts m from 77 to 130.
            if (!(13 * m >= 10 * int64_t(n) && 10 * m <= 13 * int64_t(n))) continue;
            // One transform of difference weighs as much as four layers; on a tie the lower slot
            // stays.
            const int64_t score = std::llabs(int64_t(record.layer) - int64_t(run.layer)) + 4 * std::llabs(m - int64_t(n));
            if (bestScore < 0 || score < bestScore) {
                bestScore = score;
                previous = uint32_t(record.gameFrame);
            }
        }
    }
    frames[cursor].set(queue, &slot, 1);
}

void GameFrameRing::keepCopy(WorkloadSlots &queue, uint32_t slot, const RunStep &run, bool interpActive) {
    Workload &workload = queue.workload(slot);
    const uint32_t n = uint32_t(workload.drawData.worldTransforms.size());
    if (slot >= RingSlots || !holdsOnly(cursor, slot) || n == 0 || !interpActive) return;
    const uint32_t k = RingSlots + copyCounter % (WorkloadSlots::Count - RingSlots);
    copyCounter++;
    queue.workload(k).copyForKeeping(workload);

    GameFrame &frame = frames[cursor];
    frame.workloads[0] = k;
    if (frame.workloadMaps.size() > k) frame.workloadMaps[k] = frame.workloadMaps[slot];
    for (GameSceneList *list : {&frame.perspectiveScenes, &frame.orthographicScenes}) {
        for (size_t i = 0; i < list->size(); i++) {
            for (GameIndices::Projection &p : (*list)[i]) {
                // Without this the projections would still name the ring slot instead of the copy.
                if (p.workloadIndex == slot) p.workloadIndex = k;
            }
        }
    }
    copyRecords[k - RingSlots] = {int32_t(cursor), run.runSerial, run.layer, n};
    if (n >= BigFrameTransforms) bigFrame = {int32_t(cursor), k, workload.presentId};
}

} // namespace Lumir
