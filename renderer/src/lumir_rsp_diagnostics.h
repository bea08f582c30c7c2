// Logs of the RSP's matrix and vertex paths. Their switches are read when
// the RSP is built (one renderer state per process); the record exists only
// while one of them is on.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "lumir/lumir_common.h"

namespace Lumir {

struct RSPDiagnostics {
    bool matrixLog = false; // "QRV2K_MTXLOG": matrix and forced-matrix loads
    bool vertexLog = false; // "QRV2K_VTXLOG": vertex loads whose first position moved
    bool worldLog = false;  // "QRV_RT_LOG": world matrices made in camera mode

    // Null when every switch is off.
    static std::unique_ptr<RSPDiagnostics> fromEnvironment();

    void matrixLoad(uint32_t physical, uint32_t parameters, const float4x4 &m);
    void forcedLoad(uint32_t physical, const float4x4 &m);
    // `record` is the first vertex's record (host-order guest words).
    void vertexLoad(uint32_t physical, uint32_t count, uint32_t first, const uint8_t *record, const float4x4 &mvp);
    // True for the first and every 997th world matrix of vertex path `path`.
    bool worldRecordDue(uint32_t path) { return worldLog && worldCounts[path < 3 ? path : 2]++ % 997 == 0; }

private:
    struct SeenVertex {
        int16_t x = 0, y = 0, z = 0;
        uint32_t changes = 0;
    };
    std::unordered_map<uint32_t, uint32_t> matrixLoads;
    std::unordered_map<uint32_t, uint32_t> forcedLoads;
    std::unordered_map<uint32_t, SeenVertex> vertices;
    uint32_t worldCounts[3] = {};
};

} // namespace Lumir
