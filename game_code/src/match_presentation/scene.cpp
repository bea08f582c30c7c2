// Match scene loading and release (camera, wrestler objects, the cover, the
// on-screen resources, panels and element slots), image record preparation,
// the per-frame on-screen driver, and the caption overlay with its bar.
#include <cmath>

#include "game_code/slot_layout.hpp"
#include "presentation.hpp"

using namespace game_code::presentation;
namespace slots = game_code::slots;

namespace {

// Two 8-byte records, one per display buffer. The sixteen bytes end exactly where kPlacements
// begins, so a third record would overwrite the first placement.
constexpr uint32_t kFrameRecords = 0x8015D7A0;
constexpr uint32_t kCameraRecord = 0x8015D948;
constexpr uint32_t kViewCamera = 0x8015D8E4;
constexpr uint32_t kLight = 0x8015D8FC;
constexpr uint32_t kControls = 0x8015D90C;
// Four records of 20 bytes: x at 0, height at 4, z at 8 and heading at 12. Scene loading clears
// them and 800F03E4 fills in the height.
constexpr uint32_t kPlacements = 0x8015D7B0;
constexpr uint32_t kSceneTrack = 0x8015D960;
constexpr uint32_t kCover = 0x8015D808;
constexpr uint32_t kFadeLevel = 0x8015D802;
constexpr uint32_t kSlotStates = 0x8009D5C8;
constexpr uint32_t kVariants = 0x800A35B8, kVariantsUsed = 0x800A44D0;

// Address of element i in a table of size-byte elements. The index is not checked, so callers keep
// it inside the table; a negative i wraps to a far address.
uint32_t per(uint32_t base, uint32_t size, int32_t i) { return base + size * uint32_t(i); }


// Runs 800E90F0, which resets the whole record, so this has to come before a texture or picture is
// put into the image.
void prepare(uint8_t* rdram, zarnet_context* ctx, uint32_t image, int32_t mode) {
    args(ctx, image, uint32_t(mode));
    GAME_CALL(800E90F0);
}

// A picture node at x: an empty picture, registered, hidden, behind the 2D
// nodes.
void picture_node(uint8_t* rdram, zarnet_context* ctx, uint32_t node, float x) {
    // The node is initialised before a picture is attached to it, and the hide call comes after
    // the registering call, so the node stays out of sight until later code shows it.
    init_node(rdram, ctx, node);
    draw_picture(rdram, ctx, node, 0, x, 0.0f);
    args(ctx, node);
    GAME_CALL(80002568);
    hide(rdram, node);
    slot_float(rdram, node, 0x24, -3000.0f);
}

void load_entry(uint8_t* rdram, zarnet_context* ctx, uint32_t entry, int32_t picture, int32_t palette) {
    args(ctx, entry, uint32_t(picture), uint32_t(palette));
    GAME_CALL(8000F7C0);
}

// An element texture whose palette is reduced to its dominant channel.
void reduced(uint8_t* rdram, zarnet_context* ctx, uint32_t image, int32_t texels, int32_t palette) {
    // Mode 2 makes the quad read its palette as intensity and alpha. The palette address at image
    // + 0x24 is fetched after load_texture, so the channel is chosen from the palette just loaded
    // and then handed to reduce_palette.
    prepare(rdram, ctx, image, 2);
    load_texture(rdram, ctx, image, uint32_t(texels), uint32_t(palette));
    reduce_palette(rdram, ctx, image, dominant_channel(rdram, u32(rdram, image + 0x24)));
}

void place_at(uint8_t* rdram, zarnet_context* ctx, uint32_t node, uint32_t image, int32_t x, int32_t y, float ax,
              float ay, float sx, float sy) {
    // Positions are narrowed to 16 bits. Element members that are not assigned here keep the
    // defaults of the type.
    Element e;
    e.x = int16_t(x), e.y = int16_t(y), e.ax = ax, e.ay = ay, e.sx = sx, e.sy = sy;
    place(rdram, ctx, node, image, e);
}

} // namespace

// ---- scene loading and release -------------------------------------------------------

// a0 image record, a1 filter mode (0, 1 point sampling, 2 intensity palette):
// the record cleared, its buffers, the drawing list of its quad and the main
// list that branches to it.
GAME_FUNC(ovl_d, 800E90F0, 0x22C) {
    // Two lists are built. The drawing list holds the textured quad; the main list sets opaque,
    // one-cycle, shade-coloured drawing and then branches to it. Each mode-dependent state set
    // before the quad is put back after it, so the next thing drawn finds bilinear filtering and
    // RGBA16 palettes again.
    const uint32_t image = U32(ctx->r4);
    const int32_t mode = int32_t(U32(ctx->r5));
    args(ctx, image);
    GAME_CALL(8000C0D8);
    put8(rdram, image + 0, 1);
    put8(rdram, image + 1, 2);
    put8(rdram, image + 2, 4);
    args(ctx, image, 4, 24, 24);
    GAME_CALL(8000BEB8);
    const uint32_t drawing = u32(rdram, image + 0x1C);
    // Either list pointer may be zero after the buffer call. Without a drawing list its commands
    // are skipped, and without a main list the function returns early.
    if (drawing != 0) {
        Writer out{rdram, drawing};
        if (mode == 1) out.put(0xE3001201, 0);
        if (mode == 2) out.put(0xE3001001, 0x0000C000);
        // Smooth shading is switched off for the quad and on again after it. The four vertices
        // come from image + 0x14 and form the triangles 0-1-2 and 2-1-3; the indices in the
        // command are doubled, which is why 4 and 6 stand for vertices 2 and 3.
        out.put(0xD9DFFFFF, 0);
        out.put(0x01004008, physical(u32(rdram, image + 0x14)));
        out.put(0x06000204, 0x00040206);
        out.put(0xE7000000, 0);
        out.put(0xD9FFFFFF, 0x00200000);
        if (mode == 1) out.put(0xE3001201, 0x00002000);
        if (mode == 2) out.put(0xE3001001, 0x00008000);
        out.put(0xDF000000, 0);
    }
    put16(rdram, image + 0x08, 1);
    put16(rdram, image + 0x0A, 1);
    const uint32_t main = u32(rdram, image + 0x18);
    if (main == 0) return;
    Writer out{rdram, main};
    out.put(0xE200001C, 0x0F0A4000);
    out.put(0xFCFFFFFF, 0xFFFE793C);
    out.put(0xE3000A01, 0);
    // The display list command with the 01 flag is a branch that does not return, so the main list
    // needs no end command after it. The other case must write an end command itself, or the
    // graphics processor would run on past the list.
    if (drawing != 0) {
        out.put(0xDE010000, physical(drawing));
    } else {
        out.put(0xDF000000, 0);
    }
}

// a0 camera record: the camera in use, both z components negated.
GAME_FUNC(ovl_d, 800F045C, 0x54) {
    // Six floats are copied: eye x, y, z and then target x, y, z. Indices 2 and 5 are the z
    // values. The scene's starting camera (0, 400, 500) looking at (0, 150, 0) is stored as eye z
    // -500 with the target z still zero.
    const uint32_t from = U32(ctx->r4);
    for (uint32_t k = 0; k < 6; ++k) {
        const float v = f32(rdram, from + 4 * k);
        putf(rdram, kViewCamera + 4 * k, (k == 2 || k == 5) ? -v : v);
    }
}

// a0 wrestler object, a1 placement record: the height by the square limit and
// the object's matrix from heading and position.
GAME_FUNC(ovl_d, 800F03E4, 0x78) {
    // The height is derived, not taken from the record: a result of exactly 1 from 80014C70 for x
    // and z gives 90, anything else 0. It is written back to the placement, so the record and the
    // matrix at object + 0x1C agree. The heading call comes first, then the position call, both on
    // that same matrix.
    const uint32_t object = U32(ctx->r4), placement = U32(ctx->r5);
    const float x = f32(rdram, placement), z = f32(rdram, placement + 8);
    ctx->f12.fl = x;
    ctx->f14.fl = z;
    GAME_CALL(80014C70);
    const float y = U32(ctx->r2) == 1 ? 90.0f : 0.0f;
    putf(rdram, placement + 4, y);
    args(ctx, object + 0x1C, u32(rdram, placement + 0x0C));
    GAME_CALL(80010CE4);
    args(ctx, object + 0x1C, float_to_bits(x), float_to_bits(y), float_to_bits(z));
    GAME_CALL(80010CD4);
}

// The whole match scene, once per run of the main routine.
GAME_FUNC(ovl_d, 800EFC10, 0x444) {
    // The flag is normalised to 0 or 1: a source byte of 2, for example, counts as 0. It is set
    // before the resources load because 800EAA28 reads it to decide on the cue pictures.
    put16(rdram, kColourFlag, u8(rdram, 0x800A4055) == 1 ? 1 : 0);
    args(ctx, 480);
    GAME_CALL(800014D0);
    GAME_CALL(800032E0);
    GAME_CALL(800118F4);
    int16_t present = 0;
    // Zero counts as present here; negative values mean an empty slot. Values 5, 0, -1, -1 give a
    // count of 2.
    for (uint32_t i = 0; i < 4; ++i) present = int16_t(present + (s16(rdram, kPresent + 2 * i) >= 0 ? 1 : 0));
    put16(rdram, kPresentCount, uint16_t(present));

    const float camera[6] = {0.0f, 400.0f, 500.0f, 0.0f, 150.0f, 0.0f};
    for (uint32_t k = 0; k < 6; ++k) putf(rdram, kCameraRecord + 4 * k, camera[k]);
    // Has to run before the loop below, which reads the converted camera from kViewCamera.
    args(ctx, kCameraRecord);
    GAME_CALL(800F045C);
    // Both buffers' records get the same starting camera, since the frame driver alternates
    // between them. The eye travels in registers and the target on the stack from offset 16, where
    // the calling convention puts the fifth argument onward.
    for (uint32_t r = 0; r < 2; ++r) {
        Frame frame(ctx, 0x20);
        for (uint32_t k = 0; k < 3; ++k) put32(rdram, frame.at(16 + 4 * k), u32(rdram, kViewCamera + 12 + 4 * k));
        args(ctx, kFrameRecords + 8 * r, u32(rdram, kViewCamera), u32(rdram, kViewCamera + 4), u32(rdram, kViewCamera + 8));
        GAME_CALL(8000DF88);
    }
    args(ctx, kLight, float_to_bits(0.0f), float_to_bits(400.0f), float_to_bits(0.0f));
    GAME_CALL(8000E5B0);
    GAME_CALL(8000E5FC);
    // Element 0 is the value the frame driver scales into its roll argument, so the scene starts
    // without roll.
    const float controls[14] = {0, 16.0f, 0, 400.0f, 400.0f, 0, 0, 0, 0, 400.0f, 400.0f, 0, 0, 0};
    for (uint32_t k = 0; k < 14; ++k) putf(rdram, kControls + 4 * k, controls[k]);
    put16(rdram, kCameraRequest, 0);
    put16(rdram, kSceneTrack, 0xFFFF);

    GAME_CALL(8001FFCC);
    args(ctx, uint32_t(present), u8(rdram, kSetupByte));
    GAME_CALL(8001CAD0);
    GAME_CALL(8002122C);
    GAME_CALL(800205CC);

    // An object is built for each of the four slots, present or not. A value of 0 or below falls
    // back to id 1, variant 0. For a positive value the stored variant is recorded unchanged, but
    // a negative one is loaded as 0: value 7 with stored variant -1 records -1 and loads id 7,
    // variant 0.
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t v = s16(rdram, kPresent + 2 * uint32_t(i));
        int32_t id = 1, variant = 0;
        if (v <= 0) {
            put16(rdram, kVariantsUsed + 2 * uint32_t(i), 0);
        } else {
            const int16_t stored = s16(rdram, kVariants + 2 * uint32_t(i));
            put16(rdram, kVariantsUsed + 2 * uint32_t(i), uint16_t(stored));
            id = v, variant = stored < 0 ? 0 : stored;
        }
        const uint32_t placement = per(kPlacements, 20, i);
        // Clearing the record puts the slot at x 0, z 0 with heading 0 before 800F03E4 reads it.
        for (uint32_t k = 0; k < 20; k += 4) put32(rdram, placement + k, 0);
        args(ctx, uint32_t(i), uint32_t(id), uint32_t(variant));
        GAME_CALL(80014730);
        const uint32_t object = slots::kPartNodes.at(uint32_t(i));
        args(ctx, object, placement);
        GAME_CALL(800F03E4);
        args(ctx, object);
    GAME_CALL(80002568);
        args(ctx, uint32_t(i), float_to_bits(90.0f), 0);
        GAME_CALL(80014A40);
        put8(rdram, kSlotStates + uint32_t(i), 0);
        if (v < 0) {
            args(ctx, uint32_t(i), 0);
            GAME_CALL(800159A8);
        }
    }

    put16(rdram, kFadeLevel, 255);
    init_node(rdram, ctx, kCover);
    {
        // The fourth 255 is the fifth argument and so goes on the stack. The braces end the
        // temporary stack frame before the next call.
        Frame frame(ctx, 0x20);
        put32(rdram, frame.at(16), 255);
        args(ctx, kCover, 255, 255, 255);
        GAME_CALL(8000FCC8);
    }
    args(ctx, kCover);
    GAME_CALL(80002568);
    GAME_CALL(800171DC);
    GAME_CALL(800EAA28);
    GAME_CALL(800E8AAC);
    GAME_CALL(80016B54);
    GAME_CALL(80016DC4);
}

// Releases what the scene loading built.
GAME_FUNC(ovl_d, 800F032C, 0xB0) {
    GAME_CALL(80003374);
    // Runs over all four slots without looking at kPresent, because loading built an object for
    // empty slots too.
    for (uint32_t i = 0; i < 4; ++i) {
        args(ctx, i);
    GAME_CALL(80014AAC);
        put8(rdram, kSlotStates + i, 0);
    }
    GAME_CALL(800218AC);
    args(ctx, kCover);
    GAME_CALL(8000FE60);
    GAME_CALL(80017244);
    GAME_CALL(8001D408);
    GAME_CALL(800204FC);
    GAME_CALL(80011AA8);
    GAME_CALL(800EC85C);
    GAME_CALL(800E8CAC);
    GAME_CALL(80016C2C);
    GAME_CALL(80016FCC);
    put16(rdram, kColourFlag, 0);
}

// The on-screen resources: clock, cue box, banners, count digits, state
// pictures, panel pictures, the blinking element, the panels and the slots.
// No palette loaded here is recoloured.
GAME_FUNC(ovl_d, 800EAA28, 0x1230) {
    // The flag is saved, held at 0 through the whole load including the two calls at the end, and
    // restored on the last line. An early return added in between would leave it cleared.
    const uint16_t colour = u16(rdram, kColourFlag);
    put16(rdram, kColourFlag, 0);
    put16(rdram, kDisplayLock, 0);
    put16(rdram, kOpening, 1);
    put16(rdram, kPanelsOn, 0);
    put16(rdram, kTopPicture, 0);
    put16(rdram, kCountValue, 0);
    const uint32_t count = u8(rdram, 0x80152028) + u32(rdram, 0x800A3140);
    put16(rdram, kParticipantCount, uint16_t(count));

    for (int32_t k = 0; k < 5; ++k) picture_node(rdram, ctx, per(kClockNodes, kNodeSize, k), float(f64(rdram, 0x80154838)));
    // Eleven pictures, 864 to 874, share the one palette 863.
    for (int32_t k = 0; k < 11; ++k) load_entry(rdram, ctx, per(kClockPictures, 8, k), 864 + k, 863);

    const uint8_t slow = u8(rdram, 0x800A4053);
    // The switch needs both fewer than three participants and a nonzero setting byte. The same
    // byte also picks the cue picture set further down.
    put16(rdram, kLayoutSwitch, (count < 3 && slow != 0) ? 1 : 0);

    put32(rdram, kCueTimer, 0);
    put16(rdram, kCueY, 111);
    put8(rdram, kCueRunning, 0);
    put8(rdram, kCueSelector, 0);
    picture_node(rdram, ctx, kCueNode, 192.0f);
    // The buffer attached by picture_node is returned to the heap and the pointer cleared, so the
    // node never refers to freed memory. Three separate 2560-byte buffers are allocated for the
    // cue instead.
    heap_free(rdram, ctx, u32(rdram, kCueNode + 0x10));
    put32(rdram, kCueNode + 0x10, 0);
    put16(rdram, kCueIdle, 128);
    for (uint32_t k = 0; k < 3; ++k) put32(rdram, kCueBuffers + 4 * k, heap_alloc(rdram, ctx, 2560));
    put16(rdram, kCueFrame, 0);
    const int32_t d = u8(rdram, 0x8015202C + slow);
    // Pictures and palettes alternate in numbering, each palette just before its picture, and d
    // shifts the whole run. With d = 0 the last pair, k = 17, is picture 1227 with palette 1226.
    for (int32_t k = 0; k < 18; ++k) {
        const uint32_t entry = per(kCuePictures, 8, k);
        load_entry(rdram, ctx, entry, 1193 + 2 * k + d, 1192 + 2 * k + d);
        // Tests the saved flag, since the global one is 0 at this point. The palette pointer is
        // checked because it can be zero after a load; 16 is the number of entries in a four-bit
        // palette.
        if (colour == 1 && u32(rdram, entry + 4) != 0) {
            args(ctx, u32(rdram, entry + 4), 16);
            GAME_CALL(8000C294);
        }
    }

    for (int32_t k = 0; k < 3; ++k) {
        reduced(rdram, ctx, per(0x8015A308, kImageSize, k), 880 + k, 879);
        reduced(rdram, ctx, per(0x8015A3A8, kImageSize, k), 876 + k, 875);
    }
    make_2d_node(rdram, ctx, kTopNodeB);
    make_2d_node(rdram, ctx, kTopNodeA);

    // The same ten digits are loaded twice, once per digit place, in two styles. The stride of 520
    // must hold ten image records, so a kImageSize above 52 would make the two places overlap. For
    // j = 9 the pairs are 922 with 921 and 902 with 901.
    for (int32_t dp = 0; dp < 2; ++dp) {
        for (int32_t j = 0; j < 10; ++j) {
            reduced(rdram, ctx, per(0x8015A7C0, 520, dp) + kImageSize * uint32_t(j), 904 + 2 * j, 903 + 2 * j);
            reduced(rdram, ctx, per(0x8015ABD0, 520, dp) + kImageSize * uint32_t(j), 884 + 2 * j, 883 + 2 * j);
        }
        make_2d_node(rdram, ctx, per(kTensNodeB, kNodeSize, dp));
        make_2d_node(rdram, ctx, per(kTensNodeA, kNodeSize, dp));
    }

    // 0xFFFF reads back as -1 in a signed 16-bit value. This replaces the 0 given to kCountValue
    // at the top of the function.
    put16(rdram, kCountFrame, 0xFFFF);
    put16(rdram, kCountValue, 0xFFFF);
    put16(rdram, kCountRequest, 0xFFFF);
    put16(rdram, kRequestTimer, 0);
    for (int32_t k = 0; k < 15; ++k) {
        const int32_t p = s16(rdram, 0x80151C08 + 2 * uint32_t(k));
        // An entry below 1 skips both images of that index, so the second table is read just where
        // the first has a picture. Images skipped this way are not prepared at all.
        if (p < 1) continue;
        const int32_t q = s16(rdram, 0x80151C28 + 2 * uint32_t(k));
        reduced(rdram, ctx, per(0x8015B1B0, kImageSize, k), p + 1, p);
        reduced(rdram, ctx, per(0x8015B4C0, kImageSize, k), q + 1, q);
    }
    make_2d_node(rdram, ctx, kBottomNodeB);
    make_2d_node(rdram, ctx, kBottomNodeA);
    for (uint32_t a : {kBottomPicture, kOpeningCounter, kLastCue9, kCue9Script}) put16(rdram, a, 0xFFFF);

    for (int32_t k = 0; k < 20; ++k) load_entry(rdram, ctx, per(0x8015D138, 8, k), 923 + k, 943);
    for (int32_t k = 0; k < 4; ++k) {
        prepare(rdram, ctx, per(0x8015D1D8, kImageSize, k), 1);
        make_2d_node(rdram, ctx, per(kStateNodes, kNodeSize, k));
        put8(rdram, kStateShown + uint32_t(k), 0xFF);
    }

    const uint32_t option = u32(rdram, kOptionWord);
    const bool portraits = (u32(rdram, kRuleWord) & 0x10000) != 0;
    // Clears the four 8-byte panel entries, which are filled slot by slot in the last loop.
    for (uint32_t k = 0; k < 32; k += 4) put32(rdram, 0x8015BB78 + k, 0);
    load_entry(rdram, ctx, 0x8015BB98, 970, 960);
    load_entry(rdram, ctx, 0x8015BBA0, 971, 960);
    // Picture number 0 with a varying palette: these twenty entries differ by palette alone, taken
    // from a table of signed halfwords.
    for (int32_t k = 0; k < 20; ++k) load_entry(rdram, ctx, per(0x8015BBA8, 8, k), 0, s16(rdram, 0x80151E78 + 2 * uint32_t(k)));
    load_entry(rdram, ctx, 0x8015C090, 973, 972);
    load_entry(rdram, ctx, 0x8015C098, 975, 974);
    load_entry(rdram, ctx, 0x8015C0A0, 977, 976);
    for (int32_t k = 0; k < 2; ++k) {
        // Option bit 0x8000 chooses between two neighbouring pairs of palette numbers; the picture
        // is the number after its palette.
        const int32_t p = s16(rdram, ((option & 0x8000) ? 0x80151E60 : 0x80151E5C) + 2 * uint32_t(k));
        load_entry(rdram, ctx, per(0x8015C318, 8, k), p + 1, p);
    }
    if (portraits) {
        for (int32_t k = 0; k < 16; ++k) {
            load_entry(rdram, ctx, per(0x8015C768, 8, k), 1048 + k, 1047);
            load_entry(rdram, ctx, per(0x8015C7E8, 8, k), 1048 + k, 1046);
        }
    }

    prepare(rdram, ctx, 0x8015C950, 1);
    // Uses the second entry of the pair loaded just above, so that loop has to run first.
    build_from_entry(rdram, ctx, 0x8015C950, 0x8015C320);
    make_2d_node(rdram, ctx, kBlinkNode);
    place_at(rdram, ctx, kBlinkNode, 0x8015C950, 64, 24, 0.0f, 0.0f, 2.0f, 1.0f);

    // Each slot gets prepared images and nodes even when its value w is 0 or below; such a slot
    // shows the fixed picture 970 with palette 961 and gets no portrait picture.
    for (int32_t s = 0; s < 4; ++s) {
        const int32_t w = s32(rdram, per(0x800A0730, 4, s)), v = s32(rdram, per(0x800A24B0, 4, s));
        const uint32_t base = per(0x8015BC48, kImageSize, s), entry = per(0x8015BB78, 8, s);
        prepare(rdram, ctx, base, 1);
        if (w <= 0) {
            load_entry(rdram, ctx, entry, 970, 961);
        } else {
            int32_t palette;
            uint32_t table = s < 2 ? 0x80151EA0 : 0x80151EA8;
            // Bit 0x100 is tested first and wins over 0x400. It sets slot 0 against the other
            // three; otherwise slots 0 and 1 stand against 2 and 3. Slot 1 therefore uses table
            // 0x80151EA8 and palette 948 with the bit, but 0x80151EA0 and 945 with neither bit.
            if (option & 0x100) {
                table = s == 0 ? 0x80151EA0 : 0x80151EA8;
                palette = s == 0 ? 944 : 948;
            } else if (option & 0x400) {
                // The step of 4 bytes takes every second halfword of the twenty-entry palette
                // table, so v = 3 reads entry 6 and v must stay between 0 and 9.
                palette = s16(rdram, 0x80151E78 + 4 * uint32_t(v));
            } else {
                palette = s < 2 ? 945 : 949;
            }
            load_entry(rdram, ctx, entry, 964 + u8(rdram, table + uint32_t(v)), palette);
        }
        build_from_entry(rdram, ctx, base, entry);
        make_2d_node(rdram, ctx, per(kPanelBaseNodes, kNodeSize, s));
        prepare(rdram, ctx, per(0x8015CCF8, kImageSize, s), 1);
        make_2d_node(rdram, ctx, per(kBarNodes, kNodeSize, s));
        make_2d_node(rdram, ctx, per(kIndicatorNodes, kNodeSize, s));
        const uint32_t indicators[3][2] = {{0x8015C0A8, 0x8015C090}, {0x8015C178, 0x8015C098}, {0x8015C248, 0x8015C0A0}};
        for (const auto& ind : indicators) {
            prepare(rdram, ctx, per(ind[0], kImageSize, s), 1);
            build_from_entry(rdram, ctx, per(ind[0], kImageSize, s), ind[1]);
        }
        const uint32_t portrait = per(0x8015C698, kImageSize, s);
        prepare(rdram, ctx, portrait, 1);
        make_2d_node(rdram, ctx, per(kPortraitNodes, kNodeSize, s));
        // Starts from the first portrait entry or the first entry of the palette pair; both were
        // loaded earlier in this function.
        if (w > 0) build_from_entry(rdram, ctx, portrait, portraits ? 0x8015C768u : 0x8015C318u);
    }
    // Both calls place or build on nodes and images, the first on the panel ones made in the loop
    // above, so they stay after it.
    GAME_CALL(800ECD08);
    GAME_CALL(800E97CC);
    put16(rdram, kColourFlag, colour);
}

// The panels' layouts and first placement.
GAME_FUNC(ovl_d, 800ECD08, 0x2D4) {
    const int32_t n = u16(rdram, kParticipantCount);
    // With fewer than three participants the panels 0 and 1 take layouts 1 and 3; otherwise panel
    // i takes layout i. The layout number indexes the position tables below.
    if (n < 3) {
        put8(rdram, kPanels, 1);
        put8(rdram, kPanels + 12, 3);
    } else {
        for (int32_t i = 0; i < 4; ++i) put8(rdram, per(kPanels, 12, i), uint8_t(i));
    }
    const bool portraits = (u32(rdram, kRuleWord) & 0x10000) != 0;
    // The count comes from a sum of two stored values, so the second condition keeps the loop
    // inside the four panel records.
    for (int32_t i = 0; i < n && i < 4; ++i) {
        const uint32_t panel = per(kPanels, 12, i);
        const uint32_t layout = u8(rdram, panel);
        for (uint32_t k = 1; k < 4; ++k) put8(rdram, panel + k, 0);
        // The position is copied into the panel record as raw halfwords and read back signed, so
        // negative coordinates survive.
        put16(rdram, panel + 8, u16(rdram, 0x80151EB0 + 2 * layout));
        put16(rdram, panel + 10, u16(rdram, 0x80151EB8 + 2 * layout));
        const int32_t x = s16(rdram, panel + 8), y = s16(rdram, panel + 10);
        place_at(rdram, ctx, per(kPanelBaseNodes, kNodeSize, i), per(0x8015BC48, kImageSize, i), x, y, 0, 0, 1, 1);
        put8(rdram, 0x8015BD18 + uint32_t(i), 20);
        const uint32_t node = per(kPortraitNodes, kNodeSize, i), image = per(0x8015C698, kImageSize, i);
        if (!portraits) {
            place_at(rdram, ctx, node, image, s16(rdram, 0x80151E64 + 2 * layout), y, 0, 0, 2, 1);
        } else {
            // In this mode the portrait is anchored at its middle, at the fixed height 32, and
            // starts hidden. The other mode anchors at the corner and follows the panel's own y.
            place_at(rdram, ctx, node, image, s16(rdram, 0x80151E6C + 2 * layout), 32, 0.5f, 0.5f, 2, 1);
            put8(rdram, 0x8015C86C + uint32_t(i), 0);
            put8(rdram, 0x8015C868 + uint32_t(i), 0xFF);
            hide(rdram, node);
        }
    }
    put16(rdram, 0x8015D786, 0);
}

// The four element slots at rest in the middle, transparent, with their
// records and nodes.
GAME_FUNC(ovl_d, 800E97CC, 0x14C) {
    for (int32_t k = 0; k < 4; ++k) {
        // The position is kept twice, as integers at 0x08 and 0x0A and as floats at 0x10 and 0x14.
        // Both start at (240, 120), and code that moves a slot has to mind both forms.
        const uint32_t s = per(kSlots, 36, k);
        put32(rdram, s, 0);
        put16(rdram, s + 0x04, 0);
        put8(rdram, s + 0x06, 0);
        put8(rdram, s + 0x07, 0);
        put16(rdram, s + 0x08, 240);
        put16(rdram, s + 0x0A, 120);
        putf(rdram, s + 0x0C, 0.0f);
        putf(rdram, s + 0x10, 240.0f);
        putf(rdram, s + 0x14, 120.0f);
        putf(rdram, s + 0x18, 2.4f);
        putf(rdram, s + 0x1C, 1.8f);
        for (uint32_t c = 0; c < 3; ++c) put8(rdram, s + 0x20 + c, 255);
        prepare(rdram, ctx, per(kSlotImages, kImageSize, k), 2);
        make_2d_node(rdram, ctx, per(kSlotNodes, kNodeSize, k));
    }
}

// ---- the on-screen driver ----------------------------------------------------------

namespace {

constexpr uint32_t kBufferIndex = 0x801520F4;
constexpr uint32_t kFrameCounter = 0x801520F8;
constexpr uint32_t kLightBytes = 0x801520F0;
constexpr uint32_t kSuppression = 0x800A44A0;

} // namespace

// a0 screen code: one displayed frame, handed to the frame thread.
GAME_FUNC(ovl_d, 800F0054, 0x2D8) {
    // Code 0 is the case in which the extra per-frame updates below run. The flag from
    // replay_showing is stored first because the later test reads it from memory.
    const int32_t code = int16_t(U32(ctx->r4));
    put8(rdram, kSuppression, replay_showing(rdram, ctx) ? 1 : 0);
    args(ctx, uint32_t(code));
    GAME_CALL(800F0528);
    // The lowest bit selects one of the two frame records. The same record goes to the camera call
    // here and to 800032EC at the end, so the index is flipped after both.
    const int32_t index = s32(rdram, kBufferIndex) & 1;
    const uint32_t record = kFrameRecords + 8 * uint32_t(index);
    {
        Frame frame(ctx, 0x28);
        // Four of the eight arguments after the record and roll travel on the stack: eye z, then
        // the target's x, y and z. Eye x and y take the last two argument registers.
        for (uint32_t k = 0; k < 4; ++k) put32(rdram, frame.at(16 + 4 * k), u32(rdram, kViewCamera + 8 + 4 * k));
        const int32_t roll = to_int(double(f32(rdram, kControls)) * f64(rdram, 0x801548E0));
        args(ctx, record, uint32_t(roll), u32(rdram, kViewCamera), u32(rdram, kViewCamera + 4));
        GAME_CALL(8000E3AC);
    }
    GAME_CALL(800205CC);
    if (code == 0) {
        ctx->f12.fl = -1.0f;
        GAME_CALL(8001D2F0);
    }
    const int32_t present = s16(rdram, kPresentCount);
    const int32_t counter = s32(rdram, kFrameCounter);
    int32_t p = 0;
    for (int32_t i = 0; i < 4; ++i) {
        if (s16(rdram, kPresent + 2 * uint32_t(i)) < 0) continue;
        args(ctx, uint32_t(i));
    GAME_CALL(8001504C);
        // The root joint's translation: y is passed on while |z| is past the limit.
        const uint32_t translation = slots::joint(uint32_t(i), 0) + slots::joint_record::kTranslation;
        const uint32_t value =
            std::fabs(f32(rdram, translation + 8)) > f64(rdram, 0x801548E8) ? u32(rdram, translation + 4) : 0;
        args(ctx, uint32_t(i), float_to_bits(90.0f), value);
        // The height offset is passed as raw float bits, so the 0 used inside the limit is also
        // the float 0.0.
        GAME_CALL(80014A40);
        // No light refresh while no slot counts as present.
        if (present > 0 && p == zarnet_arith::rem_s32(counter, present)) {
            args(ctx, slots::kPartNodes.at(uint32_t(i)), kLight, u8(rdram, kLightBytes), u8(rdram, kLightBytes + 1));
            GAME_CALL(80001DA4);
        }
        // Counts present slots, not slot numbers, because empty ones leave the loop body early.
        ++p;
    }
    if (code == 0) {
        bool run = true;
        // While the flag is set, 80142BCC decides whether the three updates run; with the flag
        // clear they run without asking it.
        if (u8(rdram, kSuppression) != 0) {
            GAME_CALL(80142BCC);
            run = U32(ctx->r2) != 0;
        }
        if (run) {
            GAME_CALL(80020104);
            GAME_CALL(80022754);
            GAME_CALL(8001E93C);
        }
    }
    // The argument is zero just when the display lock and the screen code both are.
    args(ctx, uint32_t(int32_t(s16(rdram, kDisplayLock)) | code));
    GAME_CALL(800172BC);
    GAME_CALL(800025D8);
    args(ctx, 1);
    GAME_CALL(80002700);
    args(ctx, uint32_t(code));
    GAME_CALL(800EC684);
    GAME_CALL(800E8CFC);
    GAME_CALL(800182F0);
    GAME_CALL(80015B60);
    args(ctx, record);
    GAME_CALL(800032EC);
    // The buffer index is read again here, while the counter is written from the value taken
    // before the slot loop, so a change made to the counter by a call in between is overwritten.
    put32(rdram, kBufferIndex, uint32_t(s32(rdram, kBufferIndex) ^ 1));
    put32(rdram, kFrameCounter, uint32_t(counter + 1));
}

// ---- caption -----------------------------------------------------------------------

namespace {

constexpr uint32_t kCaptionNode = 0x801588F0;
// Two lists, so one can be written while the other may still be in use for the previous frame.
// Each has room for 256 eight-byte commands, the end command included.
constexpr uint32_t kCaptionLists = 0x801589D0; // two of 2048 bytes
constexpr uint32_t kListSelector = 0x8015179A;
constexpr uint32_t kBarWidth = 0x80151798;
constexpr uint32_t kCaptionState = 0x801599E0;
constexpr uint32_t kHold = 0x801599E2;
constexpr uint32_t kName = 0x801599D4;

// A translucent black rectangle, symmetrical about the middle: left edge 239 - w, right edge 240 +
// w, top 178. For w = 24 it spans 215 to 264. w must not pass 239, or the left edge turns negative
// and wraps in the 12-bit field. Coordinates are multiplied by 4 for the two fraction bits.
void bar(CellWriter& out, int32_t w, int32_t lower) {
    out.put(0xFA000000, 0x00000080);
    out.put(0xE200001C, 0x00504240);
    out.put(0xFCFFFFFF, 0xFFFDF6FB);
    out.put(0xE3000A01, 0);
    out.put(0xF6000000 | (uint32_t((240 + w) * 4) & 0xFFF) << 12 | (uint32_t(lower * 4) & 0xFFF),
            (uint32_t((239 - w) * 4) & 0xFFF) << 12 | (uint32_t(178 * 4) & 0xFFF));
    out.put(0xE7000000, 0);
}

} // namespace

GAME_FUNC(ovl_d, 800E8AAC, 0x1F8) {
    args(ctx, 1);
    GAME_CALL(800096E0);
    make_2d_node(rdram, ctx, kCaptionNode);
    // Both lists start out as a lone end command, so either is valid to run before the first frame
    // is written.
    Writer{rdram, kCaptionLists}.put(0xDF000000, 0);
    Writer{rdram, kCaptionLists + 2048}.put(0xDF000000, 0);
    // The name record: palette selector (-1 draws nothing), scale factor 1, centre x 240, y 180
    // and the text pointer. Its twelve bytes end where kCaptionState begins.
    put16(rdram, kName, 0xFFFF);
    put16(rdram, kName + 2, 1);
    put16(rdram, kName + 4, 240);
    put16(rdram, kName + 6, 180);
    put32(rdram, kName + 8, 0);
    put16(rdram, kCaptionState, 0xFFFF);
}

// The caption list of this frame; the node shows only when it draws.
GAME_FUNC(ovl_d, 800E8CFC, 0x150) {
    const uint32_t list = kCaptionLists + 2048 * (u8(rdram, kListSelector) & 1);
    Frame frame(ctx, 0x20);
    const uint32_t cell = frame.at(0x18);
    // The cell on the stack holds the write pointer. The drawing functions advance it through its
    // address, so comparing it with the list start tells whether anything was written.
    put32(rdram, cell, list);
    args(ctx, cell);
    GAME_CALL(800E8690);
    const bool drew = u32(rdram, cell) != list;
    CellWriter{rdram, cell}.put(0xDF000000, 0);
    set_hidden(rdram, kCaptionNode, !drew);
    put32(rdram, kCaptionNode + 0x10, list);
    put8(rdram, kListSelector, uint8_t(u8(rdram, kListSelector) ^ 1));
    put32(rdram, 0x8003EFB0, 0);
    ctx->r2 = 0;
}

// a0 write pointer's address: the bar opening or closing and the name.
GAME_FUNC(ovl_d, 800E8690, 0x2B8) {
    const uint32_t cell = U32(ctx->r4);
    CellWriter out{rdram, cell};
    int32_t w = s16(rdram, kBarWidth);
    const int32_t state = s16(rdram, kCaptionState);
    const int32_t hold = s16(rdram, kHold);
    // A negative state closes the bar. It is drawn at its present width before shrinking by 24, so
    // from 239 it is drawn ten times, the last at 23, and then stays at 0.
    if (state < 0) {
        if (w >= 1) {
            bar(out, w, 206);
            w = w - 24 < 0 ? 0 : w - 24;
        }
        put16(rdram, kBarWidth, uint16_t(w));
        return;
    }
    // State 5 shows the text near the top without a bar; its selector becomes 0 once hold is above
    // 0. Other states from 0 up open the bar and put the text at 180.
    if (state == 5) {
        put16(rdram, kName + 6, 16);
        if (hold > 0) put16(rdram, kName, 0);
    } else {
        // The first frame starts at 24 and each later one adds 24. The tenth would reach 240 and
        // is clamped to 239; on that frame the text is enabled and the sound played. At 239
        // neither branch applies, so the sound is not repeated.
        if (hold == 0) {
            w = 24;
        } else if (w < 239) {
            w += 24;
            if (w >= 240) {
                w = 239;
                put16(rdram, kName, 0);
                play_sound(rdram, ctx, 1037, -1);
            }
        }
        put16(rdram, kName + 6, 180);
        bar(out, w, 198);
    }
    put16(rdram, kBarWidth, uint16_t(w));
    if (s16(rdram, kName) != -1) {
        args(ctx, cell, kName);
        GAME_CALL(800E8E4C);
    }
    // Hold rises each frame and a repeated request sets it back to 1. After the last request,
    // frames see 1, 2 and 3, the third sets the state to -1, and the fourth begins closing.
    if (hold < 3) {
        put16(rdram, kHold, uint16_t(hold + 1));
    } else {
        put16(rdram, kCaptionState, 0xFFFF);
    }
}

// a0 write pointer's address, a1 name record: the text image, centred.
GAME_FUNC(ovl_d, 800E8E4C, 0x234) {
    const uint32_t cell = U32(ctx->r4), name = U32(ctx->r5);
    const int32_t selector = s16(rdram, name);
    const uint32_t text = u32(rdram, name + 8);
    // The selector indexes the palette address table, so -1 has to be stopped here. A missing text
    // is stopped as well, before its fields are read.
    if (selector == -1 || text == 0) return;
    CellWriter out{rdram, cell};
    out.put(0xFC5196A3, 0x112CFE7F);
    out.put(0xE200001C, 0x0F0A7008);
    out.put(0xE3000A01, 0);
    // Loads the sixteen-colour palette picked by the selector. The syncs before and after the load
    // keep it from disturbing drawing still in progress.
    out.put(0xFD100000, physical(u32(rdram, 0x80151780 + 4 * uint32_t(selector))));
    out.put(0xE8000000, 0);
    out.put(0xF5000100, 0x07000000);
    out.put(0xE6000000, 0);
    out.put(0xF0000000, 0x0703C000);
    out.put(0xE7000000, 0);
    out.put(0xFA000000, 0x000000FF);
    out.put(0xFB000000, 0xFFFFFFFF);
    // Point sampling and no perspective correction suit a flat text image. Both settings are put
    // back after the tiles, as later drawing expects them.
    out.put(0xE3001201, 0);
    out.put(0xE3000C00, 0);
    const double scale = double(s16(rdram, name + 2)) * f64(rdram, 0x80154800);
    const float x = float(double(s16(rdram, name + 4)) - double(s16(rdram, text + 0x10)) * scale);
    tiled_ci4(rdram, ctx, cell, u32(rdram, text + 4), s16(rdram, text + 0x0C), s16(rdram, text + 0x0E), x,
              float(s16(rdram, name + 6)));
    out.put(0xE7000000, 0);
    out.put(0xE3000C00, 0x00080000);
    out.put(0xE3001201, 0x00002000);
}

// a0 slot, a1 text property: asks for that slot's caption this frame.
GAME_FUNC(ovl_d, 800E8948, 0xC0) {
    const int32_t slot = int16_t(U32(ctx->r4));
    const uint32_t property = U32(ctx->r5);
    const int32_t state = s16(rdram, kCaptionState);
    // A request for the slot already shown just renews the hold, without loading the text again. A
    // matching negative slot changes nothing.
    if (slot == state) {
        if (state >= 0) put16(rdram, kHold, 1);
        return;
    }
    put16(rdram, kName, 0xFFFF);
    put16(rdram, kHold, 0);
    const uint32_t text = u32(rdram, kName + 8);
    // Changing the text takes two calls. If one is held, this call gives it up and sets state 4;
    // the next request finds the pointer zero and loads the new text. Hold is 0 after either step,
    // so the bar starts again from 24.
    if (text == 0) {
        put16(rdram, kCaptionState, uint16_t(slot));
        args(ctx, uint32_t(slot));
        GAME_CALL(800140CC);
        args(ctx, U32(ctx->r2), property);
        GAME_CALL(80009A7C);
        args(ctx, U32(ctx->r2), 0x30);
        GAME_CALL(80008EBC);
        put32(rdram, kName + 8, U32(ctx->r2));
    } else {
        put16(rdram, kCaptionState, 4);
        args(ctx, text);
        GAME_CALL(80009278);
        put32(rdram, kName + 8, 0);
    }
}

GAME_FUNC(ovl_d, 800E8CAC, 0x50) {
    // The list pointer refers to fixed memory in kCaptionLists, so it is cleared and not returned
    // to the heap. The text is given up if held, and its pointer zeroed so a second release does
    // nothing to it.
    put32(rdram, kCaptionNode + 0x10, 0);
    const uint32_t text = u32(rdram, kName + 8);
    if (text != 0) {
        args(ctx, text);
        GAME_CALL(80009278);
        put32(rdram, kName + 8, 0);
    }
    GAME_CALL(800097F4);
}

// Called by the match flow once its frame counter reaches 90; does nothing.
GAME_FUNC(ovl_d, 800E8AA4, 0x8) {}
