// Guest stack frames of match overlay routines that are also entered in the
// middle: by a fan-edition hook, or at registered addresses that nothing
// calls but that must run as their parent would from there. Offsets are from
// sp at the entry (the parent's frame already open); the entry restores the
// saved registers and releases the frame as the parent's return does.
#pragma once

#include <cstdint>

namespace game_code::ovl_d_frames {

// The replay playback step func_8014261C; func_80142684_ovl_d continues it
// after the slow-motion hook (which jumps there instead of returning).
// Nothing is carried in registers: the rest of the step reads globals.
namespace playback {
constexpr uint32_t kSize = 88;
constexpr uint32_t kPlacement = 0x18; // x, y, z, facing handed to the pose builder
constexpr uint32_t kEffect = 0x28;    // x, y, z and four words handed to the effect table
constexpr uint32_t kS0 = 0x44;        // s0-s3 at 0x44, 0x48, 0x4C, 0x50
constexpr int kSaved = 4;
constexpr uint32_t kRa = 0x54;
} // namespace playback

// The look-at step func_80140ED8 and its entries func_80141020_ovl_d (the
// yaw store, yaw in f0, and the rest of the step) and func_80141220_ovl_d
// (word +0x08 of the look-at record zeroed, v0 = 0). Registers: s0 = the
// wrestler's record, s1 = its look-at record, s2 = the opponent's record.
namespace look_at {
constexpr uint32_t kSize = 72;
constexpr uint32_t kOffset = 0x18; // planar offset to the opponent; its length at +0x1C
constexpr uint32_t kPoint = 0x28;  // the point whose elevation is taken
constexpr uint32_t kS0 = 0x38;     // s0-s2 at 0x38, 0x3C, 0x40
constexpr int kSaved = 3;
constexpr uint32_t kRa = 0x44;
} // namespace look_at

// The square-boundary exit func_80143B00, its general case func_80143BD0
// and its ending static_10_80143CE8. Registers: s0 = the point, s1 = the
// heading, s2 = the result address (0: none).
namespace boundary {
constexpr uint32_t kSize = 56;
constexpr uint32_t kExit = 0x18; // the exit point: x at +0x18, z at +0x20
constexpr uint32_t kS0 = 0x28;   // s0-s2 at 0x28, 0x2C, 0x30
constexpr int kSaved = 3;
constexpr uint32_t kRa = 0x34;
} // namespace boundary

// The counter update func_800FBC98; func_800FBCD0_ovl_d is its body after
// the flag-word test. Registers: s0 = the record, s1 = the kind.
namespace counter {
constexpr uint32_t kSize = 32;
constexpr uint32_t kS0 = 0x10; // s0, s1 at 0x10, 0x14
constexpr int kSaved = 2;
constexpr uint32_t kRa = 0x18;
} // namespace counter

// The participant set-up func_801275C0. func_801275DC_ovl_d opens this frame
// itself; func_80127644_ovl_d runs on it (v0 = the time-limit byte, a1 = the
// rating, v1 = the last rating's address, a0 = ratings - 1). The ROM file
// loader writes each file's description into it.
namespace setup {
constexpr uint32_t kSize = 152;
constexpr uint32_t kDescription = 0x18; // 16 bytes
constexpr uint32_t kS0 = 0x90;
constexpr int kSaved = 1;
constexpr uint32_t kRa = 0x94;
} // namespace setup

// The match start line-up func_80129F5C and its closing loop entries
// func_8012A798, func_8012A7C0_ovl_d, func_8012A818_ovl_d (registers: a0 =
// 788 x slot, v1 = the slot's tally row, a1 = 1, s0 = the slot) and
// func_8012A840_ovl_d (s0-s8 back; ra was restored before it).
namespace lineup {
constexpr uint32_t kSize = 72;
constexpr uint32_t kVector = 0x10; // planar vector of the heading step
constexpr uint32_t kS0 = 0x20;     // s0-s7 at 0x20..0x3C
constexpr int kSaved = 8;
constexpr uint32_t kS8 = 0x40;
constexpr uint32_t kRa = 0x44;
} // namespace lineup

// The result recorder func_8012B1F8; func_8012B278_ovl_d continues it from
// the store of the round halfword (v0) with s0 = winning list, s1 = losing
// list, s2 = result code.
namespace result {
constexpr uint32_t kSize = 48;
constexpr uint32_t kS0 = 0x18; // s0-s3 at 0x18..0x24
constexpr int kSaved = 4;
constexpr uint32_t kRa = 0x28;
} // namespace result

// The bucket pick func_8012CB50, whose return func_8012CC14 hands back a1.
namespace bucket_pick {
constexpr uint32_t kSize = 32;
constexpr uint32_t kS0 = 0x10; // s0, s1
constexpr int kSaved = 2;
constexpr uint32_t kRa = 0x18;
} // namespace bucket_pick

// The hit routine func_801256C4; func_80125880_ovl_d is its tail after the
// change of the receiver's value. Registers: s0 = the move owner, s1 = the
// giver, s2 = the receiver, s3 = the mode, s4 = the damage total, s5 = the
// move's power, s6 = the receiving part, s7 = the move entry.
namespace hit {
constexpr uint32_t kSize = 80;
constexpr uint32_t kF20 = 0x18; // f20 (a double)
constexpr uint32_t kS0 = 0x20;  // s0-s7 at 0x20..0x3C
constexpr int kSaved = 8;
constexpr uint32_t kRa = 0x40;
} // namespace hit

// The short handler func_80121070; func_801210B0_ovl_d is its motion start
// (a0 = the record, a1 bit 0 picks the second motion, s0 = the block) and
// runs the rest of the handler on this frame.
namespace short_handler {
constexpr uint32_t kSize = 24;
constexpr uint32_t kS0 = 0x10;
constexpr int kSaved = 1;
constexpr uint32_t kRa = 0x14;
} // namespace short_handler

// The sent wrestler's handler func_8012E694; func_8012E768_ovl_d is the end
// of its first paired motion (a0 = the record, s0 = the block) and leaves
// through the parent's return.
namespace sent {
constexpr uint32_t kSize = 32;
constexpr uint32_t kS0 = 0x18;
constexpr int kSaved = 1;
constexpr uint32_t kRa = 0x1C;
} // namespace sent

// The match camera update: func_800F0528 opens the frame, the fan edition's
// hook fills the single-port flag and saves s5 (then s5 = the screen code),
// and func_800F053C_ovl_d, func_800F0774_ovl_d, func_800F07B4_ovl_d and
// func_800F07C8_ovl_d run on it and close it.
namespace camera_update {
constexpr uint32_t kSize = 72;
constexpr uint32_t kList = 0x10;  // four halfword wrestler indexes
constexpr uint32_t kCount = 0x18; // s32 entries of the list
constexpr uint32_t kFlag = 0x1C;  // single-port flag
constexpr uint32_t kS5 = 0x34;
constexpr uint32_t kRa = 0x44;
} // namespace camera_update

// The group camera func_800F08E8; its output entries func_800F10FC_ovl_d,
// func_800F1160_ovl_d and func_800F1170_ovl_d take the current camera in
// f0, f2, f4, f6, f8, f10 and close this frame.
namespace group_camera {
constexpr uint32_t kSize = 80;
constexpr uint32_t kRa = 0x4C;
} // namespace group_camera

// The pair camera func_800F11A4 and its pieces static_10_800F2034 (f2 the
// current angle, f4 its period; func_800F2030 narrows f0 into f2) and
// static_10_800F20BC (f12 the shot's direction, f2 its period;
// func_800F20B8 narrows f0 into f12), which closes the frame.
namespace pair_camera {
constexpr uint32_t kSize = 112;
constexpr uint32_t kRequest = 0x16; // u16
constexpr uint32_t kCentre = 0x20;  // cx, cy, cz, then the eye ex, ey, ez
constexpr uint32_t kHeading = 0x38; // the current angle, wrapped
constexpr uint32_t kRa = 0x6C;
} // namespace pair_camera

// The focus camera func_800F270C and its piece static_10_800F2978 (f12 the
// current angle, f2 its period; func_800F2974 narrows f0 into f12); its
// entries func_800F3594_ovl_d (easing toward the desired camera) and
// func_800F37D0 (the cut) close the frame.
namespace focus_camera {
constexpr uint32_t kSize = 96;
constexpr uint32_t kRequest = 0x16; // u16
constexpr uint32_t kList = 0x18;    // address of the selection list
constexpr uint32_t kFocus = 0x20;   // x, y, z
constexpr uint32_t kRa = 0x5C;
} // namespace focus_camera
// The edge test func_80123004; func_801230A4_ovl_d runs its quarter-3 test
// onward (s0 = the record, a0 non-zero when an earlier quarter test held)
// and func_80123134_ovl_d is its return (v0 as it stands).
namespace edge {
constexpr uint32_t kSize = 24;
constexpr uint32_t kS0 = 0x10;
constexpr int kSaved = 1;
constexpr uint32_t kRa = 0x14;
} // namespace edge

// The button dispatcher func_80123174 (s0 = the record, s1 = the block, s2
// = the partner) with its entries and the return static_10_80123724, which
// also reloads f20.
namespace buttons {
constexpr uint32_t kSize = 96;
constexpr uint32_t kPoint = 0x18;   // boundary exit point, x at +0, z at +8
constexpr uint32_t kVector = 0x28;  // offset record of the reach test
constexpr uint32_t kHeading = 0x38; // heading to the partner from the contact test
constexpr uint32_t kF20 = 0x40;     // f20 (a double)
constexpr uint32_t kS0 = 0x48;      // s0-s3 at 0x48..0x54
constexpr int kSaved = 4;
constexpr uint32_t kRa = 0x58;
} // namespace buttons

// The request bits func_80123744 and its entries (s0 = the record, s1 = the
// partner, s2 = the buttons; f2 = the distance at func_80123824_ovl_d).
namespace requests {
constexpr uint32_t kSize = 48;
constexpr uint32_t kPoint = 0x10; // the quarter's target point
constexpr uint32_t kS0 = 0x20;    // s0-s2 at 0x20..0x28
constexpr int kSaved = 3;
constexpr uint32_t kRa = 0x2C;
} // namespace requests

// The reach test func_801238A8 and func_801238F8_ovl_d (a0 = the record, s0
// = the block).
namespace reach {
constexpr uint32_t kSize = 40;
constexpr uint32_t kHeading = 0x18; // heading to the partner from the contact test
constexpr uint32_t kS0 = 0x20;
constexpr int kSaved = 1;
constexpr uint32_t kRa = 0x24;
} // namespace reach

// The C-button checks func_8012396C and their branch-A entries (s0 = the
// partner, s1 = the record, s2 = the block, s3 = the direction).
namespace c_buttons {
constexpr uint32_t kSize = 64;
constexpr uint32_t kPoint = 0x18; // boundary exit point
constexpr uint32_t kS0 = 0x28;    // s0-s3 at 0x28..0x34
constexpr int kSaved = 4;
constexpr uint32_t kRa = 0x38;
} // namespace c_buttons

// The movement step func_801242A4 (s0 = the record, s1 = the block) and
// func_80124A3C_ovl_d (a0 = the record: state 23).
namespace step {
constexpr uint32_t kSize = 72;
constexpr uint32_t kPoint = 0x18; // the reference point being tried
constexpr uint32_t kS0 = 0x28;    // s0-s3 at 0x28..0x34
constexpr int kSaved = 4;
constexpr uint32_t kRa = 0x40;
} // namespace step

// The run handler func_80122328; func_801224C4_ovl_d ends its sub-state 1
// (s0 = the record, v0 = its quarter).
namespace run {
constexpr uint32_t kSize = 32;
constexpr uint32_t kS0 = 0x18;
constexpr int kSaved = 1;
constexpr uint32_t kRa = 0x1C;
} // namespace run

// The chance test func_80126050; func_80126590_ovl_d is its end (s0 = the
// per-mille value).
namespace chance {
constexpr uint32_t kSize = 40;
constexpr uint32_t kS0 = 0x18; // s0, s1
constexpr int kSaved = 2;
constexpr uint32_t kRa = 0x20;
} // namespace chance

// The held wrestler func_8012705C; func_80127580_ovl_d is its wait for the
// holder (v0 = the sub-state waited for, s0 = the record, s1 = the holder).
namespace struggle {
constexpr uint32_t kSize = 40;
constexpr uint32_t kS0 = 0x18; // s0, s1
constexpr int kSaved = 2;
constexpr uint32_t kRa = 0x20;
} // namespace struggle

// The planner entry func_800FC1D4; func_800FC3C4_ovl_d continues it before
// the self record's classification (v0 = the current action context, a0 =
// the self record) and leaves through its return.
namespace planner_entry {
constexpr uint32_t kSize = 0x50;
constexpr uint32_t kPoint = 0x10; // a reference point: x at +0x10, z at +0x18
constexpr uint32_t kBody = 0x20;  // the opponent's body ellipse
constexpr uint32_t kS0 = 0x40;    // s0, s1 at 0x40, 0x44
constexpr int kSaved = 2;
constexpr uint32_t kRa = 0x48;
} // namespace planner_entry

// The wrestler-state history count func_800FCC98 lowers sp by this much for
// a count over 16 entries; func_800FCCC0_ovl_d is its loop (t0 = the count
// so far, t1 = the next position) on that lowered sp, and raises it again.
namespace history_count {
constexpr uint32_t kSize = 8;
} // namespace history_count

// The flagged-entry state choice func_800FE854; func_800FE884_ovl_d
// continues it at the self record's test (v1 = the self record, the mode in
// the caller's a0 slot).
namespace flagged_choice {
constexpr uint32_t kSize = 24;
constexpr uint32_t kRa = 0x14;
constexpr uint32_t kMode = 0x18; // a0, in the caller's frame
} // namespace flagged_choice

// The partner pre-check func_80104B3C; func_80104D00_ovl_d and
// func_80104D40_ovl_d switch the state and return 1 through this frame
// (v1 = the self record's flag halfword +0x5C for the second).
namespace partner_check {
constexpr uint32_t kSize = 24;
constexpr uint32_t kRa = 0x10;
constexpr uint32_t kSwitchReturn = 0x80104E5C; // ra of its shared switch call
} // namespace partner_check

// The closing chooser func_800FDB50; func_800FDC40_ovl_d (the switch to state
// 12) and func_800FE188_ovl_d (the closing list choice, v0 = the self
// record's meter flags) return through its frame.
namespace closing_chooser {
constexpr uint32_t kSize = 0x18;
constexpr uint32_t kRa = 0x10;
} // namespace closing_chooser

// The first routine's shared tail func_800FE1DC (112, 36/37 or 51/55).
// Its entries run the rest of it on this frame: func_800FE224_ovl_d from
// the distance test (a0 = the current action context), func_800FE2C4_ovl_d
// (a3 = 43) and func_800FE2CC from the control-bit test, and
// func_800FE33C_ovl_d from the test for state 43 in the history (42 already
// not found).
namespace first_tail {
constexpr uint32_t kSize = 0x18;
constexpr uint32_t kRa = 0x10;
} // namespace first_tail

// The close-range choice func_800FE418; func_800FE424_ovl_d continues it
// after the frame is made (v0 = the match option word) and
// func_800FE490_ovl_d at the first double scaling (f0 = the single product
// of the table factor and the skill, at = 0x80150000).
namespace close_range {
constexpr uint32_t kSize = 0x20;
constexpr uint32_t kS0 = 0x10; // s0, s1
constexpr int kSaved = 2;
constexpr uint32_t kRa = 0x18;
} // namespace close_range

// The entrance handler func_80131048. func_8013108C_ovl_d runs it from the
// branch on the entry-bit test (v0 = the masked bits, a0 = the wrestler's own
// bits, v1 = the request bits, s0 = the block); func_801314BC_ovl_d from the
// placing at the start row (v0 = the record's +0x5C, v1 = the record, s0 =
// the block).
namespace entrance {
constexpr uint32_t kSize = 56;
constexpr uint32_t kPoint = 0x18; // the target point of the start row: x, y, z
constexpr uint32_t kS0 = 0x30;
constexpr int kSaved = 1;
constexpr uint32_t kRa = 0x34;
} // namespace entrance

// The hit-delivery handler func_80131840 (s0 = the block). Its entries run
// the rest of the motion step: func_80131BCC_ovl_d from the contact motions'
// case, func_80131C78_ovl_d from the near motions' confinement (v0 = the
// record's +0x5C, v1 = the record, a2 = the side mask).
namespace delivery {
constexpr uint32_t kSize = 24;
constexpr uint32_t kS0 = 0x10;
constexpr int kSaved = 1;
constexpr uint32_t kRa = 0x14;
} // namespace delivery

// The hit application func_80134BB0; func_80134F18_ovl_d is a second way
// into its reaction store and restart (a0 = the target, a1 = the state, v0
// and a2 the reaction bits).
namespace hit_application {
constexpr uint32_t kSize = 32;
constexpr uint32_t kS0 = 0x10; // s0, s1
constexpr int kSaved = 2;
constexpr uint32_t kRa = 0x18;
} // namespace hit_application

// The approach-and-contact handler func_80131E54 (s1 = the block). Its
// entries: func_80131E74_ovl_d runs the whole handler (v1 = the record),
// func_80131E88_ovl_d its sub-state dispatch (v1 = the sub-state),
// func_801321C8_ovl_d the contact confinement of sub-state 2 (v0 = bit 0 of
// the direction code) and func_801321DC_ovl_d its call (v0 = the new +0x5C,
// s0 = the side mask, s2 = the +0x5C saved before it).
namespace approach {
constexpr uint32_t kSize = 40;
constexpr uint32_t kS0 = 0x10; // s0-s2 at 0x10, 0x14, 0x18
constexpr int kSaved = 3;
constexpr uint32_t kRa = 0x1C;
constexpr uint32_t kF20 = 0x20;
} // namespace approach

// The contact-keeping handler func_80132428 (s1 = the block);
// func_801324AC_ovl_d runs its motion choice by class bits (v0 = the
// record's parameter row, a0 = the record).
namespace keeping {
constexpr uint32_t kSize = 32;
constexpr uint32_t kS0 = 0x10; // s0, s1
constexpr int kSaved = 2;
constexpr uint32_t kRa = 0x18;
} // namespace keeping

// The hold handler func_800F7950 (motions by variant bits);
// func_800F7A14_ovl_d runs its sub-state 1 with a0 = the record, a1 = the
// opponent's variant word, s1 = the block.
namespace variant_hold {
constexpr uint32_t kSize = 32;
constexpr uint32_t kS0 = 0x10; // s0, s1
constexpr int kSaved = 2;
constexpr uint32_t kRa = 0x18;
} // namespace variant_hold

// The exchange handler func_800F7B2C and the approach handler func_800F80E8,
// whose inner entries (func_800F7B88_ovl_d, func_800F7C50_ovl_d,
// func_800F7CF0_ovl_d, func_800F8164_ovl_d) run on it with s0 = the block.
namespace pair_step {
constexpr uint32_t kSize = 24;
constexpr uint32_t kS0 = 0x10;
constexpr int kSaved = 1;
constexpr uint32_t kRa = 0x14;
} // namespace pair_step

} // namespace game_code::ovl_d_frames
