// The far image's node hooks and far node set-up (section hack_far, first
// code area).
//
// The main segment's per-frame node loop (s3 the cursor into the node table,
// s1 the node, s0 its object) and its drawing loop (s0 the node) jump into
// the far code at fixed points and are jumped back to: the pre-step keeps
// pad objects out of state 3 and hands the far node A its copied words, the
// scale step sets node A's depth from its object, and the draw test decides
// whether the far nodes are drawn. The set-up builds far nodes A and B from
// the object the main segment attaches at 0x80081AB0 and appends them to the
// node table. The chains that lie on the set-up's data only return.
#include "far_first_area.hpp"

GAME_DECL(80002628); // node loop: after the pre-step
GAME_DECL(80002690); // node loop: after the scale step
GAME_DECL(80002CDC); // drawing loop: draw the node
GAME_DECL(80002DE4); // drawing loop: next node
GAME_DECL(80003E88); // ROM file load
GAME_DECL(8000E674); // texture-load list of an image record

// Fragments entered before their definition.
GAME_DECL(80364C48); GAME_DECL(80364C94); GAME_DECL(80364CC0); GAME_DECL(80364D60);
GAME_DECL(80364FB8); GAME_DECL(80364FD4); GAME_DECL(80364FDC); GAME_DECL(80364FF4);
GAME_DECL(80365000); GAME_DECL(80365010); GAME_DECL(80365020); GAME_DECL(803652A0);
GAME_DECL(803652CC); GAME_DECL(80365330); GAME_DECL(80365348); GAME_DECL(8036536C);
GAME_DECL(80365374); GAME_DECL(80365450); GAME_DECL(80365478); GAME_DECL(80365480);
GAME_DECL(80365498); GAME_DECL(803654A8); GAME_DECL(803654B8); GAME_DECL(803654C8);
GAME_DECL(803654D8); GAME_DECL(803654E0); GAME_DECL(803654F0); GAME_DECL(803654F8);
GAME_DECL(80365548); GAME_DECL(80365550); GAME_DECL(8036555C); GAME_DECL(80365568);
GAME_DECL(8036557C); GAME_DECL(80365588); GAME_DECL(80365594); GAME_DECL(803655A8);
GAME_DECL(803655C4); GAME_DECL(803655DC); GAME_DECL(803655F4); GAME_DECL(80365600);
GAME_DECL(80365610); GAME_DECL(80365A30); GAME_DECL(80365A48); GAME_DECL(80365A68);
GAME_DECL(80365A74); GAME_DECL(80365A84); GAME_DECL(803664F0); GAME_DECL(80366514);
GAME_DECL(80366538); GAME_DECL(80366674); GAME_DECL(8036667C); GAME_DECL(80366694);
GAME_DECL(803666A0); GAME_DECL(803666AC); GAME_DECL(803666E8); GAME_DECL(80366720);
GAME_DECL(80366730); GAME_DECL(80366744);

using namespace game_code::far;
using namespace game_code::fan;
using namespace game_code::guest;

namespace {

constexpr uint32_t kCopySource = 0x8008134C; // 16 words for far node A's object
constexpr uint32_t kCopyEnd = kCopySource + 64;

// The set-up's source object and the overlay probe that allows node B's images.
constexpr uint32_t kSourceObject = 0x80081AB0;
constexpr uint32_t kOverlayProbe = 0x8011950C;
constexpr uint32_t kOverlayProbeValue = 0x080465B6;
constexpr uint32_t kImageArea = 0x8012BC00; // node B's images (s1)

// The set-up's 48-byte frame: the description of a loaded file at +0x10, s0,
// ra and s1 at +0x20, +0x24, +0x28; func_80010670's 24-byte frame lies above
// it (s0 and ra at +0x40 and +0x44 from here).
constexpr uint32_t kSetUpFrame = 48;
constexpr uint32_t kCallerS0 = 0x40, kCallerRa = 0x44;

uint32_t B() { return kFarBase; }

// A word copy of `words` words from `from` to `to`.
void copy_words(uint8_t* rdram, uint32_t from, uint32_t to, uint32_t words) {
    for (uint32_t i = 0; i < words; ++i) put32(rdram, to + 4 * i, u32(rdram, from + 4 * i));
}

// func_80003E88 of ROM file `file` into `to`, its description at sp + 0x10.
void load_file(uint8_t* rdram, zarnet_context* ctx, uint32_t file, uint32_t to) {
    args(ctx, sp(ctx) + 0x10, file, to);
    GAME_CALL(80003E88);
}

// The image record at `record`: its four words from +0x18 on, then its
// texture-load list.
void build_image(uint8_t* rdram, zarnet_context* ctx, uint32_t record, uint32_t w0, uint32_t w1, uint32_t w2,
                 uint32_t w3) {
    put32(rdram, record + 0x18, w0);
    put32(rdram, record + 0x1C, w1);
    put32(rdram, record + 0x20, w2);
    put32(rdram, record + 0x24, w3);
    args(ctx, record, 0);
    GAME_CALL(8000E674);
}

} // namespace

// ---- node pre-step (W - 0x36C0, from the node loop for every node) ------------------------

GAME_FUNC(hack_far, 80365430, 0x20) {
    set(ctx, S1, u32(rdram, r(ctx, S3)));
    set(ctx, S0, u32(rdram, r(ctx, S1) + 4));
    set(ctx, V0, w_address(rdram, -7680));
    if (r(ctx, S1) != r(ctx, V0)) {
        GAME_TAIL_CALL(80365480);
    }
    set(ctx, T0, kCopySource);
    set(ctx, T1, r(ctx, S0) + 0x5C);
    GAME_TAIL_CALL(80365450);
}

// Far node A: its object takes the 16 words at 0x8008134C (+0x5C ... +0x98).
GAME_FUNC(hack_far, 80365450, 0x28) {
    put32(rdram, r(ctx, T1), u32(rdram, r(ctx, T0)));
    set(ctx, T0, r(ctx, T0) + 4);
    set(ctx, T1, r(ctx, T1) + 4);
    if (r(ctx, T0) != kCopyEnd) {
        GAME_TAIL_CALL(80365450);
    }
    GAME_TAIL_CALL(80365478);
}

GAME_FUNC(hack_far, 80365478, 0x8) { GAME_TAIL_CALL(803654F8); }

// Other nodes: pad objects in state 3 go to state 4 while the scene index is
// below 5.
GAME_FUNC(hack_far, 80365480, 0x18) {
    set(ctx, T6, u16(rdram, kSceneIndex));
    if (r(ctx, T6) >= 5) {
        GAME_TAIL_CALL(803654F8);
    }
    GAME_TAIL_CALL(80365498);
}

GAME_FUNC(hack_far, 80365498, 0x10) {
    if (r(ctx, S0) == kPadObjects[0]) {
        GAME_TAIL_CALL(803654E0);
    }
    GAME_TAIL_CALL(803654A8);
}

GAME_FUNC(hack_far, 803654A8, 0x10) {
    if (r(ctx, S0) == kPadObjects[1]) {
        GAME_TAIL_CALL(803654E0);
    }
    GAME_TAIL_CALL(803654B8);
}

GAME_FUNC(hack_far, 803654B8, 0x10) {
    if (r(ctx, S0) == kPadObjects[2]) {
        GAME_TAIL_CALL(803654E0);
    }
    GAME_TAIL_CALL(803654C8);
}

GAME_FUNC(hack_far, 803654C8, 0x10) {
    if (r(ctx, S0) == kPadObjects[3]) {
        GAME_TAIL_CALL(803654E0);
    }
    GAME_TAIL_CALL(803654D8);
}

GAME_FUNC(hack_far, 803654D8, 0x8) { GAME_TAIL_CALL(803654F8); }

GAME_FUNC(hack_far, 803654E0, 0x10) {
    set(ctx, T7, u8(rdram, r(ctx, S0) + 0x18));
    if (r(ctx, T7) != 3) {
        GAME_TAIL_CALL(803654F8);
    }
    put8(rdram, r(ctx, S0) + 0x18, 4);
    GAME_TAIL_CALL(803654F0);
}

GAME_FUNC(hack_far, 803654F0, 0x8) { GAME_TAIL_CALL(803654F8); }

// Back into the node loop with v0 = the object's flag bits 0x80FF0000.
GAME_FUNC(hack_far, 803654F8, 0x38) {
    set(ctx, V1, 0x80FF0000);
    set(ctx, V0, u32(rdram, r(ctx, S0) + 0x18) & r(ctx, V1));
    GAME_TAIL_CALL(80002628);
}

// ---- node scale step (W - 0x37C0) -------------------------------------------------------

// Eight bytes of the object list read as if they were code: loads that go
// nowhere, then the scale step. Nothing enters it.
GAME_FUNC(hack_far, 803652F0, 0x40) {
    for (uint32_t pad : kPadObjects) set(ctx, T0, u8(rdram, pad + 3));
    for (uint32_t j = 0; j < 4; ++j) set(ctx, T0, u8(rdram, kPadRecords + kNodeSize * j + 3));
    GAME_TAIL_CALL(80365330);
}

GAME_FUNC(hack_far, 80365330, 0x18) {
    set(ctx, V0, w_address(rdram, -7680));
    if (r(ctx, S1) != r(ctx, V0)) {
        GAME_TAIL_CALL(80365374);
    }
    GAME_TAIL_CALL(80365348);
}

// Far node A: its float +0x24 is 256 times its object's float +0x28; the
// byte at object - 0x84 tells whether that word is negative (5) or not (0).
GAME_FUNC(hack_far, 80365348, 0x24) {
    const uint32_t object = r(ctx, S0);
    set_fs(ctx, 0, 256.0f);
    const float x = f32(rdram, object + 0x28) * fs(ctx, 0);
    set_fs(ctx, 2, f32(rdram, object + 0x28));
    putf(rdram, r(ctx, S1) + 0x24, x);
    set(ctx, V0, u32(rdram, object + 0x28));
    put8(rdram, object - 0x84, 0);
    if (rs(ctx, V0) < 0) {
        GAME_TAIL_CALL(8036536C);
    }
    GAME_TAIL_CALL(80365374);
}

GAME_FUNC(hack_far, 8036536C, 0x8) {
    put8(rdram, r(ctx, S0) - 0x84, 5);
    GAME_TAIL_CALL(80365374);
}

// What the node loop's displaced instructions computed: f0 = (double)(the
// node's floats +0x20 + +0x24), f2 = its float +0x20, f12 squared.
GAME_FUNC(hack_far, 80365374, 0x1C) {
    const uint32_t node = r(ctx, S1);
    ctx->f0.d = double(f32(rdram, node + 0x20) + f32(rdram, node + 0x24));
    set_fs(ctx, 2, f32(rdram, node + 0x20));
    set_fs(ctx, 12, fs(ctx, 12) * fs(ctx, 12));
    GAME_TAIL_CALL(80002690);
}

// ---- node draw test (W - 0x35C0, from the drawing loop with s0 = the node) ---------------

GAME_FUNC(hack_far, 80365530, 0x18) {
    set(ctx, T0, kFarNodeB);
    if (r(ctx, S0) == r(ctx, T0)) {
        GAME_TAIL_CALL(803652A0);
    }
    GAME_TAIL_CALL(80365548);
}

GAME_FUNC(hack_far, 80365548, 0x8) { GAME_TAIL_CALL(80365A30); }

// Nothing enters it; it falls into the marker test.
GAME_FUNC(hack_far, 80365224, 0x7C) { GAME_TAIL_CALL(803652A0); }

// Far node B is drawn only while the set-up's marker stands.
GAME_FUNC(hack_far, 803652A0, 0x2C) {
    set(ctx, T1, u32(rdram, kMarker));
    if (r(ctx, T1) != kMarkerWord0) {
        GAME_TAIL_CALL(80365610);
    }
    GAME_TAIL_CALL(803652CC);
}

GAME_FUNC(hack_far, 803652CC, 0x24) {
    set(ctx, T1, u32(rdram, kMarker + 4));
    if (r(ctx, T1) != kMarkerWord1) {
        GAME_TAIL_CALL(80365610);
    }
    GAME_TAIL_CALL(80365550);
}

// By the front-end mode word: -10 draws, -11 asks the selection word, any
// other mode clears the far draw flag and skips.
GAME_FUNC(hack_far, 80365550, 0xC) {
    set(ctx, T1, u32(rdram, kFrontEndMode));
    if (rs(ctx, T1) == -10) {
        GAME_TAIL_CALL(803655C4);
    }
    GAME_TAIL_CALL(8036555C);
}

GAME_FUNC(hack_far, 8036555C, 0xC) {
    if (rs(ctx, T1) == -11) {
        GAME_TAIL_CALL(80365568);
    }
    GAME_TAIL_CALL(803655DC);
}

GAME_FUNC(hack_far, 80365568, 0x14) {
    set(ctx, T2, u32(rdram, kSelection));
    if (r(ctx, T2) == 25) {
        GAME_TAIL_CALL(803655A8);
    }
    GAME_TAIL_CALL(8036557C);
}

GAME_FUNC(hack_far, 8036557C, 0xC) {
    if (r(ctx, T2) == 23) {
        GAME_TAIL_CALL(803655F4);
    }
    GAME_TAIL_CALL(80365588);
}

GAME_FUNC(hack_far, 80365588, 0xC) {
    if (r(ctx, T2) == 24) {
        GAME_TAIL_CALL(80365594);
    }
    GAME_TAIL_CALL(803655DC);
}

GAME_FUNC(hack_far, 80365594, 0x14) {
    set(ctx, T3, u32(rdram, 0x8009D5D0));
    if (r(ctx, T3) == 16) {
        GAME_TAIL_CALL(803655F4);
    }
    GAME_TAIL_CALL(803655DC);
}

// Selection 25 keeps the flag: drawn while it is 1.
GAME_FUNC(hack_far, 803655A8, 0x1C) {
    set(ctx, T3, u32(rdram, kFarDrawFlag));
    if (r(ctx, T3) == 1) {
        GAME_TAIL_CALL(80365600);
    }
    GAME_TAIL_CALL(80365610);
}

GAME_FUNC(hack_far, 803655C4, 0x18) {
    put32(rdram, kFarDrawFlag, 1);
    GAME_TAIL_CALL(80365600);
}

GAME_FUNC(hack_far, 803655DC, 0x18) {
    put32(rdram, kFarDrawFlag, 0);
    GAME_TAIL_CALL(80365610);
}

GAME_FUNC(hack_far, 803655F4, 0xC) {
    put32(rdram, kFarDrawFlag, 1);
    GAME_TAIL_CALL(80365600);
}

// A node whose object is drawn goes back to the loop with v0 = the colour
// index of its object's record.
GAME_FUNC(hack_far, 80365600, 0x10) {
    if (u32(rdram, r(ctx, S0) + 0x34) == 0) {
        GAME_TAIL_CALL(80365610);
    }
    set(ctx, V1, u32(rdram, r(ctx, S0) + 4));
    set(ctx, V0, u8(rdram, r(ctx, V1) + 25));
    GAME_TAIL_CALL(80002CDC);
}

GAME_FUNC(hack_far, 80365610, 0x4) { GAME_TAIL_CALL(80002DE4); }

// Far node A is drawn in front-end modes 0 and up, -10 and -11 only.
GAME_FUNC(hack_far, 80365A30, 0x18) {
    set(ctx, T0, kFarNodeA);
    if (r(ctx, S0) != r(ctx, T0)) {
        GAME_TAIL_CALL(80365A84);
    }
    GAME_TAIL_CALL(80365A48);
}

GAME_FUNC(hack_far, 80365A48, 0x20) {
    set(ctx, T1, u32(rdram, kFrontEndMode));
    if (rs(ctx, T1) >= 0) {
        GAME_TAIL_CALL(80365A84);
    }
    GAME_TAIL_CALL(80365A68);
}

GAME_FUNC(hack_far, 80365A68, 0xC) {
    if (rs(ctx, T1) == -10) {
        GAME_TAIL_CALL(80365A84);
    }
    GAME_TAIL_CALL(80365A74);
}

GAME_FUNC(hack_far, 80365A74, 0x10) {
    if (rs(ctx, T1) == -11) {
        GAME_TAIL_CALL(80365A84);
    }
    GAME_TAIL_CALL(80365610);
}

GAME_FUNC(hack_far, 80365A84, 0xC) { GAME_TAIL_CALL(80365600); }

// ---- far node set-up (W - 0x3EC0, from func_80010670 with s0 = the attached object) ---------

GAME_FUNC(hack_far, 80364C30, 0x18) {
    set(ctx, V0, u32(rdram, r(ctx, S0) + 0x14));
    put32(rdram, r(ctx, V0), 0);
    if (r(ctx, S0) != kSourceObject) {
        GAME_TAIL_CALL(80365020);
    }
    GAME_TAIL_CALL(80364C48);
}

// Another object: back to func_80010670's caller through its frame.
GAME_FUNC(hack_far, 80365020, 0x10) {
    set(ctx, RA, u32(rdram, sp(ctx) + 0x14));
    set(ctx, S0, u32(rdram, sp(ctx) + 0x10));
    pop_frame(ctx, 24);
}

// The common return, which nothing reaches: ra and s0 from func_80010670's
// frame above the set-up's, both released.
GAME_FUNC(hack_far, 8036501C, 0x4) {
    set(ctx, RA, u32(rdram, sp(ctx) + kCallerRa));
    set(ctx, S0, u32(rdram, sp(ctx) + kCallerS0));
    pop_frame(ctx, kSetUpFrame + 24);
}

// Far object and node B start as copies of the source object and its node.
GAME_FUNC(hack_far, 80364C48, 0x4C) {
    push_frame(ctx, kSetUpFrame);
    put32(rdram, sp(ctx) + 0x20, r(ctx, S0));
    put32(rdram, sp(ctx) + 0x24, r(ctx, RA));
    put32(rdram, sp(ctx) + 0x28, r(ctx, S1));
    set(ctx, S0, B());
    set(ctx, S1, kImageArea);
    copy_words(rdram, kSourceObject, kFarObjectB, 55);
    copy_words(rdram, u32(rdram, kSourceObject + 0x14), kFarNodeB, 46);
    GAME_TAIL_CALL(80364C94);
}

GAME_FUNC(hack_far, 80364C94, 0x2C) {
    const uint32_t b = r(ctx, S0);
    put32(rdram, b + 0x4F40, 0);
    put32(rdram, b + 0x4F44, 0);
    put32(rdram, b + 0x4F48, 0);
    put32(rdram, b + 0x5048, 0);
    put32(rdram, b + 0x5064, 0);
    put32(rdram, b + 0x4F4C, b + 0x5140);
    put32(rdram, b + 0x4F50, b + 0x5540);
    put32(rdram, b + 0x4F54, b + 0x5040);
    put32(rdram, b + 0x5044, b + 0x4F40);
    put32(rdram, b + 0x5070, b + 0x5140);
    put32(rdram, b + 0x5074, b + 0x5540);
    put8(rdram, b + 0x4F58, 4);
    put8(rdram, b + 0x4F5B, 24);
    put16(rdram, b + 0x506C, 24);
    put16(rdram, b + 0x506E, 0);
    put32(rdram, b + 0x5040, 1);
    put32(rdram, b + 0x504C, 0);
    put32(rdram, b + 0x5050, 0x43300000); // 176.0
    put32(rdram, b + 0x5054, 0x43480000); // 200.0
    GAME_TAIL_CALL(80364CC0);
}

// Node B's images only while the overlay that shows it is resident.
GAME_FUNC(hack_far, 80364CC0, 0xA0) {
    set(ctx, T0, u32(rdram, kOverlayProbe));
    if (r(ctx, T0) != kOverlayProbeValue) {
        GAME_TAIL_CALL(80364FB8);
    }
    GAME_TAIL_CALL(80364D60);
}

// Six image records from files 1976-1987 in the area at s1, their
// texture-load lists, the segment words and the marker.
GAME_FUNC(hack_far, 80364D60, 0x258) {
    load_file(rdram, ctx, 1976, r(ctx, S1) + 0x5700);
    for (uint32_t i = 0; i < 5; ++i) {
        load_file(rdram, ctx, 1977 + 2 * i, r(ctx, S1) + 0x2000 + 2304 * i);
        load_file(rdram, ctx, 1978 + 2 * i, r(ctx, S1) + 0x5720 + 32 * i);
    }
    load_file(rdram, ctx, 1987, r(ctx, S1) + 0x4D00);
    for (uint32_t i = 0; i < 6; ++i) {
        const uint32_t s1 = r(ctx, S1);
        build_image(rdram, ctx, r(ctx, S0) + 0x5340 + 64 * i, s1 + 0x1400 + 256 * i, r(ctx, S0) + 0x5640 + 64 * i,
                    s1 + 0x2000 + 2304 * i, s1 + 0x5700 + 32 * i);
    }
    const uint32_t b = r(ctx, S0), s1 = r(ctx, S1);
    for (uint32_t i = 0; i < 5; ++i) put32(rdram, b + 0x5544 + 8 * i, (s1 + 0x1400 + 256 * i) & 0x1FFFFFFF);
    put32(rdram, b + 0x556C, (s1 + 0x1900) & 0x1FFFFFFF);
    put32(rdram, s1 + 0x1A00, kMarkerWord0);
    put32(rdram, s1 + 0x1A04, kMarkerWord1);
    GAME_TAIL_CALL(80364FB8);
}

// Node B into the node table unless it is there or the table holds 600.
GAME_FUNC(hack_far, 80364FB8, 0x1C) {
    set(ctx, A0, kFarNodeB);
    set(ctx, T0, u16(rdram, kNodeCount));
    set(ctx, T1, kNodeTable);
    set(ctx, T2, 0);
    GAME_TAIL_CALL(80364FD4);
}

GAME_FUNC(hack_far, 80364FD4, 0x8) {
    if (r(ctx, T2) == r(ctx, T0)) {
        GAME_TAIL_CALL(80364FF4);
    }
    GAME_TAIL_CALL(80364FDC);
}

GAME_FUNC(hack_far, 80364FDC, 0x18) {
    if (u32(rdram, r(ctx, T1)) == r(ctx, A0)) {
        GAME_TAIL_CALL(80365010);
    }
    set(ctx, T1, r(ctx, T1) + 4);
    set(ctx, T2, r(ctx, T2) + 1);
    GAME_TAIL_CALL(80364FD4);
}

GAME_FUNC(hack_far, 80364FF4, 0xC) {
    if (r(ctx, T0) >= kMaxNodes) {
        GAME_TAIL_CALL(80365010);
    }
    GAME_TAIL_CALL(80365000);
}

GAME_FUNC(hack_far, 80365000, 0x10) {
    put32(rdram, kFarDrawFlag, 0);
    put32(rdram, kNodeTable + 4 * r(ctx, T0), r(ctx, A0));
    put16(rdram, kNodeCount, uint16_t(r(ctx, T0) + 1));
    GAME_TAIL_CALL(80365010);
}

GAME_FUNC(hack_far, 80365010, 0xC) { GAME_TAIL_CALL(803664F0); }

// Far object and node A start as copies of B's.
GAME_FUNC(hack_far, 803664F0, 0x24) {
    set(ctx, S1, u32(rdram, sp(ctx) + 0x28));
    copy_words(rdram, kFarObjectB, kFarObjectA, 55);
    copy_words(rdram, kFarNodeB, kFarNodeA, 46);
    GAME_TAIL_CALL(80366514);
}

GAME_FUNC(hack_far, 80366514, 0x24) {
    const uint32_t b = r(ctx, S0);
    put32(rdram, b + 0x600C, b + 0x6200);
    put32(rdram, b + 0x6010, b + 0x6580);
    put32(rdram, b + 0x6014, b + 0x6100);
    put32(rdram, b + 0x6104, b + 0x6000);
    put32(rdram, b + 0x6130, b + 0x6200);
    put32(rdram, b + 0x6134, b + 0x6580);
    put8(rdram, b + 0x601B, 8);
    put16(rdram, b + 0x612C, 8);
    put32(rdram, b + 0x610C, 0);
    put32(rdram, b + 0x6110, 0x42AF0000); // 87.5
    put32(rdram, b + 0x6114, 0x44070000); // 540.0
    GAME_TAIL_CALL(80366538);
}

// Node A's images: files 1988-1991 inside the far image, two image records.
GAME_FUNC(hack_far, 80366538, 0x13C) {
    load_file(rdram, ctx, 1988, r(ctx, S0) + 0x7780);
    load_file(rdram, ctx, 1989, r(ctx, S0) + 0x6600);
    load_file(rdram, ctx, 1990, r(ctx, S0) + 0x77A0);
    load_file(rdram, ctx, 1991, r(ctx, S0) + 0x6F00);
    const uint32_t b = r(ctx, S0);
    build_image(rdram, ctx, b + 0x6500, b + 0x6300, b + 0x65A0, b + 0x6600, b + 0x7780);
    build_image(rdram, ctx, b + 0x6540, b + 0x6400, b + 0x65C8, b + 0x6F00, b + 0x77A0);
    put32(rdram, r(ctx, S0) + 0x658C, (r(ctx, S0) + 0x6300) & 0x1FFFFFFF);
    put32(rdram, r(ctx, S0) + 0x6594, (r(ctx, S0) + 0x6400) & 0x1FFFFFFF);
    GAME_TAIL_CALL(80366674);
}

// Node A into the node table as node B was, the far draw flag left alone.
GAME_FUNC(hack_far, 80366674, 0x8) {
    set(ctx, A0, kFarNodeA);
    set(ctx, T0, u16(rdram, kNodeCount));
    set(ctx, T1, kNodeTable);
    set(ctx, T2, 0);
    GAME_TAIL_CALL(8036667C);
}

GAME_FUNC(hack_far, 8036667C, 0x18) {
    if (r(ctx, T2) == r(ctx, T0)) {
        GAME_TAIL_CALL(80366694);
    }
    if (u32(rdram, r(ctx, T1)) == r(ctx, A0)) {
        GAME_TAIL_CALL(803666AC);
    }
    set(ctx, T1, r(ctx, T1) + 4);
    set(ctx, T2, r(ctx, T2) + 1);
    GAME_TAIL_CALL(8036667C);
}

GAME_FUNC(hack_far, 80366694, 0xC) {
    if (r(ctx, T0) >= kMaxNodes) {
        GAME_TAIL_CALL(803666AC);
    }
    GAME_TAIL_CALL(803666A0);
}

GAME_FUNC(hack_far, 803666A0, 0xC) {
    put32(rdram, kNodeTable + 4 * r(ctx, T0), r(ctx, A0));
    put16(rdram, kNodeCount, uint16_t(r(ctx, T0) + 1));
    GAME_TAIL_CALL(803666AC);
}

// Object A's two matrices start as identities.
GAME_FUNC(hack_far, 803666AC, 0x3C) {
    const uint32_t b = r(ctx, S0);
    put8(rdram, b + 0x6018, 0);
    put32(rdram, b + 0x6100, 0);
    put32(rdram, b + 0x6584, (b + 0x6200) & 0x1FFFFFFF);
    put32(rdram, b + 0x6124, 0x43800000); // 256.0
    for (uint32_t i = 0; i < 32; ++i) put32(rdram, b + 0x601C + 4 * i, 0);
    for (uint32_t at : {0x601Cu, 0x6030u, 0x6044u, 0x6058u, 0x605Cu, 0x6070u, 0x6084u, 0x6098u}) {
        putf(rdram, b + at, 1.0f);
    }
    GAME_TAIL_CALL(803666E8);
}

// Scene 4 in a front-end mode of 0 or up mirrors them.
GAME_FUNC(hack_far, 803666E8, 0x38) {
    if (u16(rdram, kSceneIndex) != 4) {
        GAME_TAIL_CALL(80366744);
    }
    GAME_TAIL_CALL(80366720);
}

GAME_FUNC(hack_far, 80366720, 0x10) {
    if (s32(rdram, kFrontEndMode) < 0) {
        GAME_TAIL_CALL(80366744);
    }
    GAME_TAIL_CALL(80366730);
}

GAME_FUNC(hack_far, 80366730, 0x14) {
    for (uint32_t at : {0x601Cu, 0x6044u, 0x605Cu, 0x6084u}) putf(rdram, r(ctx, S0) + at, -1.0f);
    GAME_TAIL_CALL(80366744);
}

// Back to func_80010670's caller, both frames released.
GAME_FUNC(hack_far, 80366744, 0x14) {
    set(ctx, RA, u32(rdram, sp(ctx) + kCallerRa));
    set(ctx, S0, u32(rdram, sp(ctx) + kCallerS0));
    pop_frame(ctx, kSetUpFrame + 24);
}

// ---- chains on the set-up's data that nothing enters --------------------------------------
// Each falls into the next; the last one returns.

#define FAR_FALL_THROUGH(addr, size, next) \
    GAME_DECL(next);                       \
    GAME_FUNC(hack_far, addr, size) { GAME_TAIL_CALL(next); }

FAR_FALL_THROUGH(80366230, 0x8, 80366238)
FAR_NEVER_RUN(80366238, 0x10)

FAR_FALL_THROUGH(80366248, 0x8, 80366250)
FAR_FALL_THROUGH(80366250, 0x20, 80366270)
FAR_FALL_THROUGH(80366270, 0x8, 80366278)
FAR_FALL_THROUGH(80366278, 0x18, 80366290)
FAR_FALL_THROUGH(80366290, 0x20, 803662B0)
FAR_FALL_THROUGH(803662B0, 0x8, 803662B8)
FAR_NEVER_RUN(803662B8, 0x50)

FAR_FALL_THROUGH(80366308, 0x8, 80366310)
FAR_FALL_THROUGH(80366310, 0x20, 80366330)
FAR_FALL_THROUGH(80366330, 0x8, 80366338)
FAR_NEVER_RUN(80366338, 0x10)

FAR_FALL_THROUGH(80366348, 0x8, 80366350)
FAR_FALL_THROUGH(80366350, 0x20, 80366370)
FAR_FALL_THROUGH(80366370, 0x8, 80366378)
FAR_NEVER_RUN(80366378, 0x10)

FAR_FALL_THROUGH(80367178, 0x8, 80367180)
FAR_FALL_THROUGH(80367180, 0x8, 80367188)
FAR_FALL_THROUGH(80367188, 0x8, 80367190)
FAR_FALL_THROUGH(80367190, 0x8, 80367198)
FAR_NEVER_RUN(80367198, 0x10)

FAR_FALL_THROUGH(803671A8, 0x8, 803671B0)
FAR_FALL_THROUGH(803671B0, 0x8, 803671B8)
FAR_FALL_THROUGH(803671B8, 0x8, 803671C0)
FAR_NEVER_RUN(803671C0, 0x10)
