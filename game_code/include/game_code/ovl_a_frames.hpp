// Guest stack frames of front-end overlay routines that other code enters in
// the middle (the fan edition's far code, its hooks) or that tests rebuild.
// Offsets are from sp at the entry; registers not named are free.
#pragma once

#include <cstdint>

namespace game_code::ovl_a_frames {

// The resource-cache file loader func_800F10C8 and its continuations
// func_800F10FC (scan), func_800F1160 (resume after a good load) and
// func_800F1170 (common exit). Registers: s0 = the flags word of the entry
// being looked at (entry + 12; its data word is s0 - 8), s1 = the entry
// (its key's low halfword at s1 + 2), s2 = entries loaded so far,
// s3 = 0xFFFFFFFE (clears the pending bit), s4 = the end of the table.
// The far-code load is entered with v0 = the block just allocated.
namespace loader {
constexpr uint32_t kSize = 72;
constexpr uint32_t kDescription = 0x20; // 16-byte ROM file description; unpacked size at +0x28
constexpr uint32_t kS0 = 0x30;          // s0-s4 at 0x30, 0x34, 0x38, 0x3C, 0x40
constexpr uint32_t kRa = 0x44;
} // namespace loader

// func_800FC3C4, where the object-slot block set-up resumes after the fan
// edition's allocation: v0 = the 3,152-byte block, a2 = 0 (first record),
// and the 24-byte frame that the far routine opened, which it releases.
// The object slot asset build func_800FEC2C and its continuations
// func_800FED04 (class flag 0x1), func_800FED0C (flags of entry field 1),
// func_800FED8C (flag 0x8) and func_800FED94 (the rest and the return).
// Registers: s0 = the object slot record, s1 = the 344-byte work block,
// s2 = the 688-byte copy of the selection entry table, s3 = the flags word
// being built.
namespace slot_assets {
constexpr uint32_t kSize = 48;
constexpr uint32_t kClass = 0x10; // the entry's class (entry field 0)
constexpr uint32_t kEntry = 0x14; // its entry record
constexpr uint32_t kS0 = 0x18;    // s0-s3 at 0x18, 0x1C, 0x20, 0x24
constexpr uint32_t kRa = 0x28;
} // namespace slot_assets

// The slot owner body func_800FCCC0, entered from the fan edition's
// prologue (hook word 0x80089030) that opened this frame, saved the
// caller's s1 and s2 and set s1 = kind, s2 = owner.
namespace slot_owners {
constexpr uint32_t kSize = 64;
constexpr uint32_t kS0 = 0x18;
constexpr uint32_t kS1 = 0x1C;
constexpr uint32_t kS2 = 0x20;
constexpr uint32_t kRa = 0x24;
} // namespace slot_owners

namespace slot_init {
constexpr uint32_t kSize = 24;
constexpr uint32_t kRa = 0x10;
} // namespace slot_init

// The camera spline builder func_800F0710 and its loop entries
// func_800F0774 (head of the elimination loop), func_800F07B4 (after the
// pivot of row i is stored) and func_800F07C8 (after the row's right-hand
// side is stored). Registers: s0 = key list, s1 = key count (at most 32),
// s2 = spline buffer (holds the right-hand sides until the back
// substitution overwrites them), s3 = row i.
namespace spline {
constexpr uint32_t kSize = 440;
constexpr uint32_t kPivots = 0x10;    // 32 doubles: pivot of row i at +8i
constexpr uint32_t kIntervals = 0x110; // 32 words: interval i (key i to i + 1) at +4i
constexpr uint32_t kS0 = 0x190;        // s0-s3 at 0x190, 0x194, 0x198, 0x19C
constexpr uint32_t kRa = 0x1A0;
} // namespace spline

// The engine step func_800E6E60 and its depth loop func_800E6F24 (head)
// and func_800E6F2C (next-slot test, then the rest of the step).
// Registers: s0 = the slot's 5500-byte record, s1 = depth sum, s2 = slots
// counted, s3 = the end of the four records.
namespace engine_step {
constexpr uint32_t kSize = 40;
constexpr uint32_t kS0 = 0x10; // s0-s3 at 0x10, 0x14, 0x18, 0x1C
constexpr uint32_t kRa = 0x20;
} // namespace engine_step

// The per-record dispatch func_800FD3A4 and its continuations
// func_800FD518 (the pre-match handlers) and func_800FD588 (common end).
// Register s0 = the record number in the handler loop.
namespace dispatch {
constexpr uint32_t kSize = 24;
constexpr uint32_t kS0 = 0x10;
constexpr uint32_t kRa = 0x14;
} // namespace dispatch

// The animated text func_800E95C8, its mode-0 path func_800E96E4 and its
// common end func_800E984C. The caller's a0-a3 sit in their home slots
// (sp+0x30 on) and its stack words (level, style, flags) after them; the
// local cell receives the caller's write position.
namespace animated_text {
constexpr uint32_t kSize = 0x30;
constexpr uint32_t kCell = 0x28;
constexpr uint32_t kRa = 0x2C;
constexpr uint32_t kCallerCell = kSize;     // a0: the caller's cell
constexpr uint32_t kKey = kSize + 4;        // a1
constexpr uint32_t kX = kSize + 8;          // a2
constexpr uint32_t kY = kSize + 12;         // a3
constexpr uint32_t kLevel = kSize + 16;     // first stack word
constexpr uint32_t kStyle = kSize + 20;
constexpr uint32_t kFlags = kSize + 24;
} // namespace animated_text

// The image load func_800F1FD8 and its resume point func_800F2034 (after the
// cache lookup, s0 = the resource or 0); func_800F20BC is the last
// instruction of the routine before func_800F20C0 and releases the same
// 88 bytes. The caller's a0 (cell), a2 (cms), a3 (cmt) sit in their home
// slots, its stack words (masks, maskt) after them.
namespace image_load {
constexpr uint32_t kSize = 88;
constexpr uint32_t kCell = 0x30;           // local write position
constexpr uint32_t kS0 = 0x50;
constexpr uint32_t kRa = 0x54;
constexpr uint32_t kCallerCell = kSize;    // a0
constexpr uint32_t kCms = kSize + 8;       // a2
constexpr uint32_t kCmt = kSize + 12;      // a3
constexpr uint32_t kMasks = kSize + 16;    // first stack word
constexpr uint32_t kMaskt = kSize + 20;
} // namespace image_load

// The text image loads func_800F260C and func_800F282C, and the resume
// point func_800F2978 inside the latter: s0 = the text object record,
// t0 = the G_LOADBLOCK command whose first word is written, the local cell
// past it. The caller's cell (a0) sits in its home slot.
namespace text_load {
constexpr uint32_t kSize = 32;
constexpr uint32_t kCell = 0x10;           // local write position
constexpr uint32_t kS0 = 0x18;
constexpr uint32_t kRa = 0x1C;
constexpr uint32_t kCallerCell = kSize;
} // namespace text_load

// The text lookup's continuation func_800E9EF0: the fan edition's routine
// enters it with this frame already reserved (a1 = the id); it keeps ra at
// sp+0x14 while it calls the resource cache, and releases the frame.
namespace text_lookup {
constexpr uint32_t kSize = 24;
constexpr uint32_t kRa = 0x14;
} // namespace text_lookup

// The entry-record packer func_800F4210 and unpacker func_800F40F0. Their
// ends are the fan edition's extension routines (0x8003C350, 0x8003C380),
// which restore ra and s1 from this frame and continue in the epilogues
// func_800F432C / func_800F4204; those restore s0 and release the frame.
// Registers: s0 = the 7 packed bytes, s1 = the entry record.
namespace entry_pack {
constexpr uint32_t kSize = 40;
constexpr uint32_t kPosition = 0x10; // bit position word
constexpr uint32_t kS0 = 0x18;
constexpr uint32_t kS1 = 0x1C;
constexpr uint32_t kRa = 0x20;
} // namespace entry_pack

// The variant packer func_800F7648 and its field loop: func_800F76A0 writes
// the field of the pair at s0 and goes on at func_800F76B4, the loop test
// (and the end). Registers: s0 = the current pair of the field list,
// s1 = the source record, s2 = the 4-byte packed buffer, s3 = the address
// of the bit position word.
namespace variant_pack {
constexpr uint32_t kSize = 48;
constexpr uint32_t kPosition = 0x10;
constexpr uint32_t kS0 = 0x18; // s0-s3 at 0x18, 0x1C, 0x20, 0x24
constexpr uint32_t kRa = 0x28;
} // namespace variant_pack

// The fan edition's variant routines func_800F7BF0 (pack into a set record)
// and func_800F7CC8 (unpack from one). Both open this frame and continue
// through a trampoline (v1 = relocated table base - 423, v0 = 148 n) into
// func_800F7C50 / func_800F7CF0. The pack saves s0-s2 and ra before the
// trampoline, with s0 = the field list and s1 = the variant number; the
// unpack's continuation saves them itself.
namespace fan_variant {
constexpr uint32_t kSize = 40;
constexpr uint32_t kPosition = 0x10;
constexpr uint32_t kS0 = 0x18; // s0-s2 at 0x18, 0x1C, 0x20
constexpr uint32_t kRa = 0x24;
} // namespace fan_variant

// The single-format member-list packer func_800FAB5C and its variant field
// loop: func_800FAC04 writes the field of the pair at s0 and goes on at
// func_800FAC18, the loop test, which then packs the list tail and the
// members and ends the routine. Registers as in variant_pack (s0 pair,
// s1 the current variant record, s2 the packed buffer, s3 the position
// word).
namespace member_pack {
constexpr uint32_t kSize = 48;
constexpr uint32_t kPosition = 0x10;
constexpr uint32_t kS0 = 0x18; // s0-s3 at 0x18, 0x1C, 0x20, 0x24
constexpr uint32_t kRa = 0x28;
} // namespace member_pack

// The pak steps for set records func_800FBBE8 (load) and func_800FBC9C
// (save): both open this frame, keep the port in it and continue through a
// trampoline (v0 = relocated table base - 560, a0 = 1184 (port + 1),
// a1 = the pak block) into func_800FBC64 / func_800FBCD0, which end the
// routine.
namespace pak_set_records {
constexpr uint32_t kSize = 40;
constexpr uint32_t kPort = 0x20;
constexpr uint32_t kRa = 0x24;
} // namespace pak_set_records

// func_800F8164, where ovl_a's section-2 save goes on after the fan
// edition's replacement of func_800F8144 packed its data: that routine's
// frame, which func_800F8164 releases.
namespace section_write {
constexpr uint32_t kSize = 24;
constexpr uint32_t kRa = 0x10;
} // namespace section_write

// The backdrop model load func_800EE63C and its mesh-loop head
// func_800EE820. Registers: s0 = the mesh number m, s1 = the model header;
// the vertex and mesh-list cursors are the globals 0x80114F90 / 0x80114F88.
namespace model_load {
constexpr uint32_t kSize = 0x30;
constexpr uint32_t kDescription = 0x10; // 16-byte ROM file description
constexpr uint32_t kS0 = 0x20;          // s0, s1 at 0x20, 0x24
constexpr uint32_t kRa = 0x2C;
} // namespace model_load

// The backdrop colour fade func_800F04D8 and its last step func_800F053C,
// which releases the 56 bytes after ra has been restored. The three target
// words lie at sp+0x18.
namespace colour_fade {
constexpr uint32_t kSize = 56;
constexpr uint32_t kRa = 0x14;
constexpr uint32_t kTargets = 0x18;
} // namespace colour_fade

} // namespace game_code::ovl_a_frames
