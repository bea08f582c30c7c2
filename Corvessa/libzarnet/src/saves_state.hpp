// Process-wide state of the save images, shared by the seam and the saving
// thread. Internal to libzarnet.
#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "zarnet/saves.hpp"

namespace zarnet::saves {

static_assert(sram_size == pak_size, "one image type serves both");

struct SaveImage {
    std::array<std::uint8_t, sram_size> bytes{};
    std::uint64_t changes = 0; // bumped by every write that stored a byte
    std::uint64_t written = 0; // value of `changes` that the file holds
    std::uint64_t attempted = 0; // value of `changes` at the last write attempt
    bool blocked = false; // an unreadable file that could not be moved aside holds the path
    bool told = false;    // the user was told of a failed write, and none has succeeded since
    bool dirty() const { return changes != written; }
};

// The image of a file no longer in use that is not in that file yet: a
// switch of save file came while its write failed. The saving thread keeps
// trying it; a switch back to the file takes it as the current image.
struct UnwrittenImage {
    std::filesystem::path file;
    std::array<std::uint8_t, sram_size> bytes{};
    bool blocked = false; // as SaveImage::blocked: it is never written over its file
    bool told = false;
};

struct SaveState {
    std::mutex file_mutex;       // serialises file writes (saving thread, flushes, pre-exit hook)
    std::mutex mutex;            // guards everything below
    std::condition_variable wake; // a write or flush is pending, or the thread must stop
    std::condition_variable done; // a write attempt finished
    SaveImage sram;
    SaveImage pak;
    std::filesystem::path save_path; // empty: nothing is persisted
    std::filesystem::path start_path; // the file start_saving opened
    // Changed only while file_mutex is held too, so a writing pass finds
    // them as it took them.
    std::vector<UnwrittenImage> unwritten;
    std::uint64_t passes_started = 0;  // of write_pending_images
    std::uint64_t passes_finished = 0;
    bool flush_requested = false;
    bool stopping = false;
    std::thread thread;
};

SaveState& state();

} // namespace zarnet::saves
