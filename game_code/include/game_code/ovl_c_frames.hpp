// Guest stack frames of pre-match overlay routines that other code enters in
// the middle (the fan edition's trampolines and far code) or that the
// routines' own loop entries continue. Offsets are from sp at the entry;
// registers not named are free.
#pragma once

#include <cstdint>

namespace game_code::ovl_c_frames {

// The numbered label writer func_8012676C and its kind-switch entry
// func_80126800. Registers at the entry: v0 = the label kind (code & 15),
// s1 = the destination, s2 = the derived number n, s3 = the value v,
// s4 = the form bits below.
namespace numbered_label {
constexpr uint32_t kSize = 40;
constexpr uint32_t kS0 = 0x10; // s0-s4 at 0x10, 0x14, 0x18, 0x1C, 0x20
constexpr uint32_t kRa = 0x24;
constexpr uint32_t kHalving = 1;  // "n/2" form: the half digit follows
constexpr uint32_t kFraction = 2; // "m/d" form, no label word
constexpr uint32_t kNoNumber = 4; // a name label: no number
} // namespace numbered_label

// The record line writer func_80126C20, its loop test func_80126D58 and its
// loop body func_80126C64 (entered with v0 = 2). Registers: s0 = the
// record, s2 = the write position, s3 = the field index, s5 = the end index.
namespace record_line {
constexpr uint32_t kSize = 64;
constexpr uint32_t kNumber = 0x10; // 16-byte number buffer
constexpr uint32_t kS0 = 0x20;     // s0-s5 at 0x20 ... 0x34
constexpr uint32_t kRa = 0x38;
} // namespace record_line

// The code text writer func_801273C0 and the resume points
// func_80127580, func_801275DC and func_80127644 that the trampolines enter
// with a0 = the destination, a1 = 148 * record index, v0 = the names of the
// record table and s0 = the code.
namespace code_text {
constexpr uint32_t kSize = 24;
constexpr uint32_t kS0 = 0x10;
constexpr uint32_t kRa = 0x14;
} // namespace code_text

// The record reader func_8011DA18, whose second entry func_8011DA24_ovl_c
// the fan edition's far code enters with this frame made (a0 = the entry).
namespace record_reader {
constexpr uint32_t kSize = 24;
constexpr uint32_t kRa = 0x14;
} // namespace record_reader

// The frame of the scene logic's func_80125880 as its epilogue
// func_80126590 reads it.
namespace scene_step_epilogue {
constexpr uint32_t kSize = 0x50;
constexpr uint32_t kS0 = 0x38; // s0-s4 at 0x38 ... 0x48
constexpr uint32_t kRa = 0x4C;
} // namespace scene_step_epilogue

// The prompt line func_80123EC8 and its entry func_80123FA4_ovl_c after
// the 0x20 part (s2 = x, s3 = the option bits, v0 = the style word).
namespace prompt_line {
constexpr uint32_t kSize = 0x30;
constexpr uint32_t kS0 = 0x18; // s0-s4 at 0x18 ... 0x28
constexpr uint32_t kRa = 0x2C;
} // namespace prompt_line

// The frame object routine func_8012E500, which the fan edition's stage
// 0x80104D40 continues at func_8012E768. Registers: s0 = the object,
// s1 = the caller's display-list cell, v0 = the page's current object.
namespace frame_object {
constexpr uint32_t kSize = 0x40;
constexpr uint32_t kRect = 0x20; // four words: top, bottom, left, right
constexpr uint32_t kS0 = 0x30;   // s0, s1 at 0x30, 0x34
constexpr uint32_t kCell = 0x38; // the local cell
constexpr uint32_t kRa = 0x3C;
} // namespace frame_object

// The background routine func_8012B1E4, which the fan edition's stage
// 0x80030CA8 continues at func_8012B278_ovl_c for state 17 (v0 = 9).
namespace background {
constexpr uint32_t kSize = 0x28;
constexpr uint32_t kState = 0x18;  // the scene state n
constexpr uint32_t kCaller = 0x1C; // the caller's display-list cell
constexpr uint32_t kCell = 0x20;   // the local cell
constexpr uint32_t kRa = 0x24;
} // namespace background

// The item list drawer func_8012A734 and its entries func_8012A7C0 (next
// item), func_8012A818 (text id) and func_8012A840_ovl_c (special item),
// which the fan edition's far decision resumes. Registers: s0 = the item
// word with bit 28 cleared, s2 = the item + 8, s6 = the alpha, s7 = the
// item, s8 = the low half of the flags word.
namespace item_list {
constexpr uint32_t kSize = 0x80;
constexpr uint32_t kCell = 0x20;    // the local cell
constexpr uint32_t kCaller = 0x34;  // the caller's display-list cell
constexpr uint32_t kList = 0x3C;    // {first item, count}
constexpr uint32_t kFlags = 0x44;   // the flags word
constexpr uint32_t kCounter = 0x4C; // items done
constexpr uint32_t kS0 = 0x58;      // s0-s7 at 0x58 ... 0x74, s8 at 0x78
constexpr uint32_t kRa = 0x7C;
} // namespace item_list

// The record list of kind 0x7900, func_80131030, which the fan edition's
// trampoline 0x8009FE70 continues at func_8013108C with v0 = 148 * record,
// v1 = the record table, a0 = the list position, s5 = the object and s8 =
// the caller's cell.
namespace record_list {
constexpr uint32_t kSize = 0x50;
constexpr uint32_t kCell = 0x20; // the local cell
constexpr uint32_t kS0 = 0x24;   // s0-s7 at 0x24 ... 0x40, s8 at 0x44
constexpr uint32_t kRa = 0x48;
} // namespace record_list

// The image strip func_801311B8 and its body entries func_80131238 (v1 =
// the half width) and func_80131234 (half width 64). Registers: s3 = the
// image count, s4 = the x pair, s5 = the first strip entry, s8 = the y pair.
namespace strip {
constexpr uint32_t kSize = 0x60;
constexpr uint32_t kCell = 0x28;   // the local cell
constexpr uint32_t kCaller = 0x2C; // the caller's display-list cell
constexpr uint32_t kS0 = 0x30;     // s0-s7 at 0x30 ... 0x4C, s8 at 0x50
constexpr uint32_t kRa = 0x54;
} // namespace strip

// Kind 0x8300, func_8013242C, which the fan edition's trampoline 0x8009FEE8
// continues at func_801324AC with v1 = the record table, a1 = the record
// number, s1 = the local cell, s2 = the y pair, s3 = the caller's cell.
namespace record_strip {
constexpr uint32_t kSize = 0x40;
constexpr uint32_t kX = 0x18;   // the x pair
constexpr uint32_t kY = 0x20;   // the y pair
constexpr uint32_t kCell = 0x28; // the local cell
constexpr uint32_t kS1 = 0x2C;  // s1-s3 at 0x2C ... 0x34
constexpr uint32_t kRa = 0x38;
} // namespace record_strip

// The record header func_80131448 (kind 0x7800), which the fan edition's
// trampoline 0x8009FE84 continues at func_801314BC with v0 = 148 * record
// and v1 = the record table. Registers: s1 = the object, s3 = the layout
// record, s4 = the y offset, s6 = the caller's cell.
namespace record_header {
constexpr uint32_t kSize = 0x68;
constexpr uint32_t kX = 0x20;    // the x pair
constexpr uint32_t kY = 0x30;    // the y pair
constexpr uint32_t kCell = 0x38; // the local cell
constexpr uint32_t kS0 = 0x40;   // s0-s7 at 0x40 ... 0x5C
constexpr uint32_t kRa = 0x64;
} // namespace record_header

// The card routine func_80140E94 and its continuations func_80141020 (from
// the trampoline 0x8009FEFC, a1 = the record table + 560 + 148 * record)
// and func_80141220 (from 0x8009FF10, v0 = the record names, v1 = 148 *
// record). Registers: s0 = the local cell, s1 = the layout, s2 = the
// object, s3 = the card record, s4 = the y offset, s5 = the card number,
// s6 = the y pair, s7 = the caller's cell, s8 = 0xFA000000; the flags are
// the caller's stack word at sp + 0x70.
namespace card {
constexpr uint32_t kSize = 0x60;
constexpr uint32_t kX = 0x18;    // the x pair
constexpr uint32_t kY = 0x20;    // the y pair
constexpr uint32_t kCell = 0x28; // the local cell
constexpr uint32_t kS0 = 0x2C;   // s0-s7 at 0x2C ... 0x48, s8 at 0x4C
constexpr uint32_t kRa = 0x5C;
constexpr uint32_t kFlags = 0x70;
} // namespace card

// The paged record list of kind 0x7A00, func_801318FC, and its entries: the
// pass head func_80131BCC, the row head func_80131C78, and the resume
// points func_80131E74/func_80131E88 (a row's record name, after the
// trampolines 0x8009FE98/0x8009FEAC) and func_801321C8/func_801321DC (the
// cursor's, after 0x8009FEC0/0x8009FED4). Registers: s2 = the entry F, s3
// = the row i, s4 = the object, s5 = the layout, s6 = 14 (i + 1), s7 = 148
// times the entry whose name is read, s8 = the text width limit.
namespace record_pages {
constexpr uint32_t kSize = 0xB0;
constexpr uint32_t kX = 0x18;      // the row's x pair
constexpr uint32_t kY = 0x20;      // the row's y pair
constexpr uint32_t kCell = 0x28;   // the local cell
constexpr uint32_t kText = 0x30;   // cell copy for text calls
constexpr uint32_t kRect = 0x38;   // the cursor rectangle
constexpr uint32_t kCursor = 0x48; // cell copy for the cursor frame
constexpr uint32_t kCaller = 0x54; // the caller's display-list cell
constexpr uint32_t kPage = 0x5C;
constexpr uint32_t kPass = 0x64;
constexpr uint32_t kMark = 0x6C;
constexpr uint32_t kRows = 0x74;
constexpr uint32_t kBase = 0x7C;   // the rows' colour
constexpr uint32_t kS0 = 0x80;     // s0-s7 at 0x80 ... 0x9C, s8 at 0xA0
constexpr uint32_t kRa = 0xA4;
} // namespace record_pages

// func_8012BA7C, the paired motion sequence of figure mode -12, and its
// second half func_8012BC00, which the fan edition's far code enters: s0 =
// the figure number, s1 = its record, s2 = the sequence step, s3 = the
// motion kind so far.
namespace pair_sequence {
constexpr uint32_t kSize = 0x28;
constexpr uint32_t kS0 = 0x14; // the caller's s0-s3 at 0x14 ... 0x20
constexpr uint32_t kRa = 0x24;
} // namespace pair_sequence

// The slot content routine func_80139290 and its entries func_8013937C
// (the short value of the record in v1) and func_80139394 (the common
// return).
namespace slot_content {
constexpr uint32_t kSize = 24;
constexpr uint32_t kRa = 0x10;
} // namespace slot_content

// The pass set-up of the scrolling lists, func_8013CF54, and its tails:
// func_8013D054 (the primitive colour in v0, then the rest),
// func_8013D088 (the shade combiner, then the rest) and func_8013D0AC (the
// local cell into the caller's, the frame closed). s0 = the caller's cell.
namespace list_pass {
constexpr uint32_t kSize = 40;
constexpr uint32_t kCell = 0x18; // the local cell
constexpr uint32_t kS0 = 0x1C;
constexpr uint32_t kRa = 0x20;
} // namespace list_pass

// The attribute panel of kind 0x6B00, func_80142654, and its second entry
// func_80142684_ovl_c after the frame set-up: a0 = the local cell, a1 =
// the object, s2 = the local cell, s6 = the caller's cell.
namespace attribute_panel {
constexpr uint32_t kSize = 0x50;
constexpr uint32_t kY = 0x18;    // the y pair of the rows
constexpr uint32_t kCell = 0x20; // the local cell
constexpr uint32_t kS0 = 0x24;   // s0-s7 at 0x24 ... 0x40
constexpr uint32_t kRa = 0x44;
} // namespace attribute_panel

// The match rules set-up func_8014BE08 and its shared tail
// func_8014C3F0 / func_8014C3FC, entered with a1 = the mode and
// v1 = mode ^ 1; the tail releases the set-up's frame.
namespace match_rules {
constexpr uint32_t kSize = 24;
constexpr uint32_t kRa = 0x14;
} // namespace match_rules

// The panel-3 option list func_80143260 and its entries func_801432E4
// (the default list) and func_801432EC (v1 = the list, a0 = panel 3's first
// object); the entries release the frame and return 3.
namespace option_list {
constexpr uint32_t kSize = 24;
constexpr uint32_t kRa = 0x14;
} // namespace option_list

// The count objects' set-up func_80143B9C (s0 = panel 7's first object)
// and its second entry func_80143CE8, which finishes it on this frame.
namespace count_objects {
constexpr uint32_t kSize = 40;
constexpr uint32_t kS0 = 0x18;
constexpr uint32_t kRa = 0x24;
} // namespace count_objects

// The group roster panel's entry func_8014D5E8 and its tails func_8014D6EC
// (the extra item and label made unchoosable, then the rest) and
// func_8014D704 (the selection repair and the label, closing the frame):
// s0 = the panel record, a1 = its object array.
namespace group_roster {
constexpr uint32_t kSize = 24;
constexpr uint32_t kS0 = 0x10;
constexpr uint32_t kRa = 0x14;
} // namespace group_roster

// The panel message handler func_80120A84 and its resume points:
// func_80120F84_ovl_c and func_80120F90_ovl_c (the record reset loop from
// entry s1: s0 = 0x800A0000 at the second, s2 = the fill byte, s3 = the
// first byte) and func_801210B0_ovl_c (at + v0 = a slot header, a0 = the
// type byte). All three end through the handler's epilogue.
namespace message_handler {
constexpr uint32_t kSize = 0x110;
constexpr uint32_t kS0 = 0xF8; // s0-s4 at 0xF8 ... 0x108
constexpr uint32_t kRa = 0x10C;
} // namespace message_handler

// The return to the previous panel func_8011E354 and its resume points
// func_8011E62C_ovl_c (after the fan edition's trampoline 0x8009FE20: a0 =
// the work record, a1 = 148 * selection, a2 = 148, v0 = the record table)
// and func_8011EB80_ovl_c (inside the undo of a pick: a0 = the target
// panel, v0 = the group difference).
namespace previous_panel {
constexpr uint32_t kSize = 0x40;
constexpr uint32_t kS0 = 0x20; // s0-s5 at 0x20 ... 0x34
constexpr uint32_t kRa = 0x38;
} // namespace previous_panel

// The bracket sequencer func_801232E4 and the ladder sequencer
// func_80122E70, whose inner entries the fan edition's main-segment stub
// reaches by address. Ladder: func_801230A4 at the head of the final
// placement loop (s0 = the object, s1 = its index, s2 = the position map,
// s3 = the object array) and func_80123134_ovl_c at its loop test (s1 = the
// next index, v0 = the entrant count). Bracket: func_80123428_ovl_c at the
// store into the last pairing record (s0 = the marker object, s1 = the
// winner's slot, s2 = the loser's slot, s3 = the path record),
// func_80123660_ovl_c after ra and s6 are restored and func_80123674_ovl_c
// after s1-s5 are (v0 = the result at both).
namespace series_board {
constexpr uint32_t kSize = 0x48;
constexpr uint32_t kLocal = 0x10; // ladder: 16-byte position map; bracket: the path record (4 halfwords)
constexpr uint32_t kS0 = 0x24;    // s0-s6 at 0x24 ... 0x3C
constexpr uint32_t kRa = 0x40;
constexpr uint32_t kMapSize = 16;
} // namespace series_board

// The series step func_801238E8 and its entries func_801239D8_ovl_c,
// func_80123A60_ovl_c, func_80123C10_ovl_c and func_80123E80_ovl_c, which
// run the rest of it in this frame and close it.
namespace series_step {
constexpr uint32_t kSize = 0x30;
constexpr uint32_t kS0 = 0x1C; // s0-s2 at 0x1C ... 0x24
constexpr uint32_t kRa = 0x28;
} // namespace series_step

} // namespace game_code::ovl_c_frames
