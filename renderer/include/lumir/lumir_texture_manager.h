// Texture identity: the 64-bit hash of what a tile reads from TMEM, and the
// hash-once front of the texture cache that queues each new hash's TMEM for
// upload and, while a dump folder is set, writes each texture's source bytes.
//
// Hash versions 1-4 exist only to match texture packs made with them, so the
// rules of every version are kept exactly; new hashes are version 5.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "lumir/lumir_draw_call.h"
#include "lumir/lumir_workload.h"

namespace Lumir {

struct State;
class TextureCache;

// Palette mode as the dump files name it.
enum class LoadTLUT : uint32_t { None = 0, RGBA16 = 1, IA16 = 2 };

struct TMEMHasher {
    static constexpr uint32_t CurrentHashVersion = 5;
    // `tmem` is the whole 4096-byte TMEM; `tlut` the other-mode palette bits
    // (only zero against non-zero matters). Reads nothing but its arguments.
    static uint64_t hash(const uint8_t *tmem, const LoadTile &loadTile, uint16_t width, uint16_t height, uint32_t tlut,
                         uint32_t version);
};

// Where uploads go; the texture cache implements it (a seam for tests).
struct TextureUploadQueue {
    virtual ~TextureUploadQueue() = default;
    virtual void queueGPUUploadTMEM(uint64_t hash, uint64_t creationFrame, const uint8_t *bytes, uint32_t byteCount,
                                    int32_t width, int32_t height, uint32_t tlut, const LoadTile &loadTile,
                                    bool decodeTMEM) = 0;
};

// One per frame state; graphics thread only, no lock.
class TextureManager {
public:
    std::set<uint64_t> uploadedHashes;
    std::set<uint64_t> dumpedHashes;
    // Dumping is on while this is non-empty.
    std::filesystem::path dumpFolder;

    uint64_t uploadTexture(const State *state, const LoadTile &loadTile, TextureUploadQueue *textureCache,
                           uint64_t creationFrame, uint16_t width, uint16_t height, uint32_t tlut);
    // The caller keeps byteOffset + byteCount within TMEM.
    uint64_t uploadTMEM(const State *state, const LoadTile &loadTile, TextureUploadQueue *textureCache,
                        uint64_t creationFrame, uint32_t byteOffset, uint32_t byteCount, uint16_t width,
                        uint16_t height, uint32_t tlut);
    void uploadEmpty(const State *state, TextureUploadQueue *textureCache, uint64_t creationFrame, uint16_t width,
                     uint16_t height, uint64_t hash);
    void removeHashes(const std::vector<uint64_t> &hashes);
    // Starts dumping into `folder`, made when missing (forgetting what was
    // dumped before); an empty path stops.
    void setDumpFolder(const std::filesystem::path &folder);
    void dumpTexture(uint64_t hash, const State *state, const LoadTile &loadTile, uint16_t width, uint16_t height,
                     uint32_t tlut);
};

void to_json(nlohmann::json &j, const LoadTile &tile);
void from_json(const nlohmann::json &j, LoadTile &tile);
void to_json(nlohmann::json &j, const LoadTexture &texture);
void from_json(const nlohmann::json &j, LoadTexture &texture);
void to_json(nlohmann::json &j, const LoadOperation::Type &type);
void to_json(nlohmann::json &j, const LoadTLUT &tlut);

} // namespace Lumir
