// Audio command lists for tests: the commands as word pairs for comparisons,
// and a decoder that prints each with its name and fields, so a failing
// comparison shows what was emitted.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "zarnet.h"

namespace game_test {

// Holds one command as its two raw words, with the opcode in the top byte of w0. read_audio_list()
// copies commands out of guest memory into a vector that tests compare word for word. The describe
// functions turn the same words into text, and PrintTo() hands that text to GoogleTest when a
// comparison fails.
struct AudioCommand {
    uint32_t w0 = 0, w1 = 0;
    bool operator==(const AudioCommand&) const = default;
    uint8_t opcode() const { return uint8_t(w0 >> 24); }
};

inline const char* audio_opcode_name(uint8_t op) {
    switch (op) {
    case 0x01: return "decode";
    case 0x02: return "clear";
    case 0x03: return "envmixer";
    case 0x04: return "load";
    case 0x05: return "resample";
    case 0x06: return "save";
    case 0x09: return "setvol";
    case 0x0A: return "move";
    case 0x0B: return "table";
    case 0x0C: return "mix";
    case 0x0D: return "interleave";
    case 0x0E: return "pole";
    case 0x0F: return "setloop";
    default: return "?";
    }
}

// "{0C007FFF 07C004E0 mix gain=7FFF in=7C0 out=4E0}".
inline std::string describe_audio_command(const AudioCommand& c) {
    // Starts empty so that an opcode without a case below, such as 0x0D or an unknown one, prints
    // its words and name alone.
    char f[96] = "";
    const uint32_t w0 = c.w0, w1 = c.w1;
    switch (c.opcode()) {
    case 0x01:
        // For w1 = 102054E0 this gives flags=1 bytes=32 align=5 out=4E0.
        std::snprintf(f, sizeof f, "state=%06X flags=%u bytes=%u align=%u out=%03X", w0 & 0xFFFFFF, w1 >> 28,
                      (w1 >> 16) & 0xFFF, (w1 >> 12) & 0xF, w1 & 0xFFF);
        break;
    case 0x02: std::snprintf(f, sizeof f, "dmem=%X bytes=%u", w0 & 0xFFFFFF, w1); break;
    case 0x03:
        // The cast keeps the low 16 bits and reads them as signed, so a low half of FFFF prints as
        // right=-1.
        std::snprintf(f, sizeof f, "flags=%02X right=%d state=%08X", (w0 >> 16) & 0xFF, int16_t(w0), w1);
        break;
    case 0x04:
    case 0x06:
        // Load and save share one layout: w0 = 041407C0 gives bytes=320 dmem=7C0.
        std::snprintf(f, sizeof f, "dmem=%03X bytes=%u ram=%08X", w0 & 0xFFF, (w0 >> 12) & 0xFFF, w1);
        break;
    case 0x05:
        // The fields of w1 are 2, 16, 12 and 2 bits wide from the top, so 60001F02 reads as
        // first=1 pitch=8000 in=7C0 sel=2.
        std::snprintf(f, sizeof f, "state=%06X first=%u pitch=%04X in=%03X sel=%u", w0 & 0xFFFFFF, w1 >> 30,
                      (w1 >> 14) & 0xFFFF, (w1 >> 2) & 0xFFF, w1 & 3);
        break;
    case 0x09:
        std::snprintf(f, sizeof f, "flags=%02X value=%d high=%d low=%04X", (w0 >> 16) & 0xFF, int16_t(w0),
                      int16_t(w1 >> 16), w1 & 0xFFFF);
        break;
    case 0x0A: std::snprintf(f, sizeof f, "from=%X to=%X bytes=%u", w0 & 0xFFFFFF, w1 >> 16, w1 & 0xFFFF); break;
    case 0x0B: std::snprintf(f, sizeof f, "bytes=%u ram=%08X", w0 & 0xFFFFFF, w1); break;
    case 0x0C: std::snprintf(f, sizeof f, "gain=%04X in=%X out=%X", w0 & 0xFFFF, w1 >> 16, w1 & 0xFFFF); break;
    case 0x0E:
        std::snprintf(f, sizeof f, "first=%u gain=%04X buffer=%u state=%06X", (w0 >> 16) & 0xFF, w0 & 0xFFFF,
                      w1 >> 24, w1 & 0xFFFFFF);
        break;
    case 0x0F: std::snprintf(f, sizeof f, "state=%08X", w1); break;
    default: break;
    }
    char line[160];
    // Both raw words are printed in full, so a difference in bits that no field shows, such as the
    // low 24 bits of w0 in 0x0F, still appears.
    std::snprintf(line, sizeof line, "{%08X %08X %s%s%s}", w0, w1, audio_opcode_name(c.opcode()), *f ? " " : "", f);
    return line;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AudioCommand.
inline void PrintTo(const AudioCommand& c, std::ostream* os) { *os << describe_audio_command(c); }

// The `count` commands from `start`.
inline std::vector<AudioCommand> read_audio_list(const uint8_t* rdram, uint32_t start, uint32_t count) {
    std::vector<AudioCommand> out;
    for (uint32_t i = 0; i < count; ++i) {
        // Each command takes 8 bytes, so command 2 of a list at 80200000 is read from 80200010 and
        // 80200014.
        const uint32_t a = start + 8 * i;
        out.push_back({zarnet_mem::read_u32(rdram, zarnet_sext32(a)), zarnet_mem::read_u32(rdram, zarnet_sext32(a + 4))});
    }
    return out;
}

// One line per command, for failure messages.
inline std::string describe_audio_list(const std::vector<AudioCommand>& list) {
    std::ostringstream out;
    // The leading number is the zero-based position in the list.
    for (size_t i = 0; i < list.size(); ++i) out << i << ": " << describe_audio_command(list[i]) << "\n";
    return out.str();
}

} // namespace game_test
