// The renderer's GPU programs, compiled at build time and carried in the
// executable as SPIR-V 1.0 modules. Each program's bytes are also reachable
// by name as `<Program>BlobSPIRV` and `<Program>BlobSPIRV_size`
// ("embedded_program_blobs.h"). Entry points: "VSMain" for vertex programs,
// "PSMain" for pixel programs, "CSMain" for compute programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace lumir_shaders {

enum class ProgramStage : uint32_t { Vertex, Pixel, Compute };

struct EmbeddedProgram {
    const char *name;
    ProgramStage stage;
    const char *entryPoint;
    const uint8_t *spirv; // 4-byte aligned, little-endian words
    uint64_t spirvSize;   // bytes
};

// Every program, in the order the build lists them.
std::span<const EmbeddedProgram> embeddedPrograms();
// The program called `name`, or null.
const EmbeddedProgram *findEmbeddedProgram(std::string_view name);

} // namespace lumir_shaders
