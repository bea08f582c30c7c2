/*
 * Counts matrix, forced-matrix and vertex loads and prints a selection of them to stderr.
 * fromEnvironment gives a record only when a switch is set, so its owner has to test the pointer
 * for null before a call. Each log method then checks its own switch, counts per physical address
 * and prints less often as the count grows.
 */
#include "lumir_rsp_diagnostics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Lumir {

std::unique_ptr<RSPDiagnostics> RSPDiagnostics::fromEnvironment() {
    // A switch is on when its variable exists, whatever its value.
    const bool matrix = std::getenv("QRV2K_MTXLOG") != nullptr;
    const bool vertex = std::getenv("QRV2K_VTXLOG") != nullptr;
    const bool world = std::getenv("QRV_RT_LOG") != nullptr;
    if (!matrix && !vertex && !world) {
        return nullptr;
    }
    auto diagnostics = std::make_unique<RSPDiagnostics>();
    diagnostics->matrixLog = matrix;
    diagnostics->vertexLog = vertex;
    diagnostics->worldLog = world;
    return diagnostics;
}

void RSPDiagnostics::matrixLoad(uint32_t physical, uint32_t parameters, const float4x4 &m) {
    if (!matrixLog) return;
    const uint32_t n = ++matrixLoads[physical];
    // One address prints on loads 1 to 16, then on 256, 512 and so on.
    if (n <= 16 || n % 256 == 0) {
        fprintf(stderr, "[qrv2k][mtx] addr=0x%08X p=%02X t=(%.1f,%.1f,%.1f) d=(%.2f,%.2f,%.2f) n=%u\n", physical,
                parameters, m[3][0], m[3][1], m[3][2], m[0][0], m[1][1], m[2][2], n);
    }
}

void RSPDiagnostics::forcedLoad(uint32_t physical, const float4x4 &m) {
    if (!matrixLog) return;
    const uint32_t n = ++forcedLoads[physical];
    if (n <= 16 || n % 256 == 0) {
        fprintf(stderr, "[qrv2k][fmtx] addr=0x%08X t=(%.1f,%.1f,%.1f) d=(%.3f,%.3f,%.3f) n=%u\n", physical, m[3][0],
                m[3][1], m[3][2], m[0][0], m[1][1], m[2][2], n);
    }
}

void RSPDiagnostics::vertexLoad(uint32_t physical, uint32_t count, uint32_t first, const uint8_t *record,
                                const float4x4 &mvp) {
    if (!vertexLog || count == 0) return;
    const auto half = [record](uint32_t offset) {
        int16_t value;
        // XOR 2 finds a guest halfword inside a host-order word.
        std::memcpy(&value, record + (offset ^ 2), 2);
        return value;
    };
    const int16_t x = half(0), y = half(2), z = half(4);
    // The first sight only stores the position. A line needs a later load from the same address
    // with another position, and its chg value counts these changes, not the loads.
    const auto [it, firstSight] = vertices.try_emplace(physical, SeenVertex{x, y, z, 0});
    SeenVertex &seen = it->second;
    if (firstSight || (seen.x == x && seen.y == y && seen.z == z)) {
        return;
    }
    seen.x = x;
    seen.y = y;
    seen.z = z;
    const uint32_t n = ++seen.changes;
    if (n <= 8 || n % 256 == 0) {
        fprintf(stderr,
                "[qrv2k][vtx] addr=0x%08X n=%u dst=%u xyz0=(%d,%d,%d) chg=%u mvpt=(%.1f,%.1f,%.1f) "
                "mvpd=(%.3f,%.3f,%.3f)\n",
                physical, count, first, x, y, z, n, mvp[3][0], mvp[3][1], mvp[3][2], mvp[0][0], mvp[1][1], mvp[2][2]);
    }
}

} // namespace Lumir
