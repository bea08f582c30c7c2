// First front-end scene (ovl_b): the four figure slots of the screen
// sequence. A screen's slot word shows nothing, a fixed model with a
// display code, or plays a pose track: 20-byte keyframes that place a
// model, walk, run, hold or glide it and change its motion. Also the start
// of a figure's motion and the figures' per-frame update that the
// front-end overlay's figure driver calls during the sequence.
#include <cstdio>

#include "first_scene_access.hpp"

using namespace game_code::first_scene;

GAME_DECL(80011690);
GAME_DECL(800123FC);
GAME_DECL(80021D94);
GAME_DECL(80022450);
GAME_DECL(80031C90);
GAME_DECL(800345E0);
GAME_DECL(800FC478);
GAME_DECL(800FC72C);
GAME_DECL(800FC7EC);
GAME_DECL(800FCE68);
GAME_DECL(801194A4);
GAME_DECL(801197A8);
GAME_DECL(80123ED8);

namespace {

constexpr uint32_t kHeadingScale = 0x8012BA70; // double
constexpr uint32_t kStateBytes = 0x80108FD0;  // signed bytes
constexpr uint32_t kOne = 0x3F800000;
// Rounds of the record update within one frame before the frame goes on
// without the load.
constexpr int kLoadRounds = 4096;

// Figure record fields.
namespace rec {
constexpr uint32_t kPosition = 0x254; // x, y, z, heading
constexpr uint32_t kLoadedModel = 0x266;
constexpr uint32_t kWantedModel = 0x268;
constexpr uint32_t kFlags = 0x26A;
constexpr uint32_t kDisplay = 0x26E;
constexpr uint32_t kStateIndex = 0x2E7;
constexpr uint32_t kMotionKind = 0x2F0;
constexpr uint32_t kAsset = 0x2F2;
constexpr uint32_t kMotionFrame = 0x2F4;
constexpr uint32_t kRequestedFrame = 0x2F6;
constexpr uint32_t kLength = 0x2F8;
constexpr uint32_t kLoading = 0x2FA;
constexpr uint32_t kWantedKind = 0x2FC;
constexpr uint32_t kMotionMode = 0x2FE;
constexpr uint32_t kPreviousAsset = 0x300;
constexpr uint32_t kState = 0x304;
constexpr uint32_t kStarted = 0x308;
} // namespace rec

// Figure slot fields.
namespace slot {
constexpr uint32_t kWord = 0x00;
constexpr uint32_t kPlace = 0x04; // x, y, z floats, heading word
constexpr uint32_t kHeading = 0x10;
constexpr uint32_t kKey = 0x14;
constexpr uint32_t kKeyFrames = 0x16;
constexpr uint32_t kMotionCounter = 0x18;
} // namespace slot

// Keyframe fields.
namespace key {
constexpr uint32_t kModel = 0x00;
constexpr uint32_t kStart = 0x02;
constexpr uint32_t kKind = 0x04;
constexpr uint32_t kDuration = 0x06;
constexpr uint32_t kX = 0x08;
constexpr uint32_t kHeading = 0x0E;
constexpr uint32_t kFlags = 0x10;
constexpr uint32_t kDisplay = 0x12;
} // namespace key

uint32_t keyframe(const uint8_t* rdram, uint32_t s, int32_t i) {
    return u32(rdram, s + slot::kWord) + kKeyframeSize * uint32_t(i);
}

// The last address a track's keyframes may take: tracks in the section's
// data end with it; any other track is read for at most 1024 keyframes.
uint32_t track_end(uint32_t track) { return track < kDataEnd ? kDataEnd : track + kKeyframeSize * 1024; }

// The screen's music flag as the figure state word takes it.
uint32_t music_state(const uint8_t* rdram) { return (u32(rdram, u32(rdram, kSetting) + 4) & 0x8000) ? 4 : 0; }

void copy_place(uint8_t* rdram, uint32_t r, uint32_t s) {
    for (uint32_t i = 0; i < 16; i += 4) put32(rdram, r + rec::kPosition + i, u32(rdram, s + slot::kPlace + i));
}

void place_at_key(uint8_t* rdram, uint32_t s, uint32_t k) {
    for (uint32_t i = 0; i < 3; ++i) putf(rdram, s + slot::kPlace + 4 * i, float(s16(rdram, k + key::kX + 2 * i)));
    put32(rdram, s + slot::kHeading, uint32_t(int32_t(s16(rdram, k + key::kHeading))));
}

void move(uint8_t* rdram, zarnet_context* ctx, uint32_t r, uint32_t s) {
    args(ctx, r, s);
    GAME_CALL(801194A4);
    copy_place(rdram, r, s);
}

void start_motion(uint8_t* rdram, zarnet_context* ctx, uint32_t k, uint32_t r) {
    args(ctx, k);
    GAME_CALL(80123ED8);
    put16(rdram, r + rec::kStarted, 1);
}

// Duration of keyframe K; a negative one lasts until the motion's end.
int32_t duration(const uint8_t* rdram, uint32_t r, uint32_t k) {
    const int32_t d = s16(rdram, k + key::kDuration);
    return d < 0 ? s16(rdram, r + rec::kLength) - int32_t(u16(rdram, k + key::kStart)) : d;
}

// Moves slot s on to its next keyframe.
void advance(uint8_t* rdram, zarnet_context* ctx, uint32_t k, uint32_t r, uint32_t s) {
    const int32_t old = s16(rdram, s + slot::kKey);
    const uint32_t track = u32(rdram, s + slot::kWord);
    const uint32_t next = keyframe(rdram, s, old + 1);
    // A track without a hold keyframe stays on its last one.
    if (next + kKeyframeSize > track_end(track)) return;
    put16(rdram, s + slot::kKey, uint16_t(old + 1));
    put16(rdram, s + slot::kKeyFrames, 0);
    bool keep = true;
    if (old >= 0 && (u16(rdram, keyframe(rdram, s, old) + key::kFlags) & 0x8000) == 0) {
        args(ctx, k, s + slot::kPlace, 0);
        GAME_CALL(800FC72C);
        keep = false;
    }
    const uint32_t flags = u16(rdram, next + key::kFlags);
    if (flags & 0x2000) put16(rdram, r + rec::kMotionMode, 2);
    if (flags & 0x1000) put16(rdram, r + rec::kMotionMode, 0);
    bool moved = !keep;
    if (flags & 0x200) {
        put32(rdram, s + slot::kHeading, uint32_t(int32_t(s16(rdram, next + key::kHeading))));
        moved = true;
    } else if (flags & 0x4000) {
        place_at_key(rdram, s, next);
        moved = true;
    }
    if (moved) move(rdram, ctx, r, s);
    const int32_t m = int16_t(u16(rdram, next + key::kKind));
    put16(rdram, r + rec::kWantedKind, uint16_t(m));
    if (m != s16(rdram, r + rec::kMotionKind)) {
        const uint16_t start = u16(rdram, next + key::kStart);
        put16(rdram, r + rec::kMotionKind, uint16_t(m));
        put16(rdram, r + rec::kPreviousAsset, u16(rdram, r + rec::kAsset));
        put16(rdram, s + slot::kMotionCounter, start);
        put16(rdram, r + rec::kMotionFrame, start);
        put16(rdram, r + rec::kRequestedFrame, 0);
    }
}

void play_track(uint8_t* rdram, zarnet_context* ctx, uint32_t k) {
    const uint32_t s = figure_slot(k), r = figure_record(rdram, k);
    const int32_t i = s16(rdram, s + slot::kKey);
    if (i < 0) {
        put16(rdram, r + rec::kMotionMode, 0);
        put16(rdram, s + slot::kKeyFrames, 1);
        put16(rdram, r + rec::kRequestedFrame, 0xFFFF);
        put16(rdram, r + rec::kMotionKind, 0);
        advance(rdram, ctx, k, r, s);
    } else {
        const uint32_t key_at = keyframe(rdram, s, i);
        put16(rdram, r + rec::kMotionMode, 2);
        if (u32(rdram, r + rec::kState) & 0x80) {
            if (s16(rdram, r + rec::kLoading) == 0 &&
                s16(rdram, r + rec::kLoadedModel) == s16(rdram, r + rec::kWantedModel)) {
                put32(rdram, r + rec::kState, music_state(rdram));
                start_motion(rdram, ctx, k, r);
            } else {
                put16(rdram, r + rec::kRequestedFrame, 0);
            }
        }
        move(rdram, ctx, r, s);
        if ((u16(rdram, key_at + key::kFlags) & 0x100) == 0) {
            uint16_t n = uint16_t(u16(rdram, s + slot::kMotionCounter) + 1);
            if (int32_t(n) == s16(rdram, r + rec::kLength)) {
                n = 0;
                put16(rdram, r + rec::kRequestedFrame, 0);
            }
            put16(rdram, s + slot::kMotionCounter, n);
        }
        put16(rdram, r + rec::kMotionFrame, u16(rdram, s + slot::kMotionCounter));
        const int32_t d = duration(rdram, r, key_at);
        if (s16(rdram, key_at + key::kDuration) != 0 && s16(rdram, s + slot::kKeyFrames) >= d) {
            advance(rdram, ctx, k, r, s);
        }
    }
    put16(rdram, s + slot::kKeyFrames, uint16_t(u16(rdram, s + slot::kKeyFrames) + 1));
}

bool g_load_reported = false;

} // namespace

// a0 = screen number (not read): the four figure slots from the current
// screen row.
GAME_FUNC(ovl_b, 8011A5AC, 0x1E8) {
    const Frame fr = open_frame(rdram, ctx);
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t c = u32(rdram, current_row(rdram) + row::kSlots + 4 * k);
        const uint32_t s = figure_slot(k), r = figure_record(rdram, k);
        put32(rdram, s + slot::kWord, c);
        if (c == 0) {
            put32(rdram, r + rec::kState, 128);
        } else if (int32_t(c) > 0) {
            put16(rdram, r + rec::kWantedModel, uint16_t(c & 0xFFF));
            put16(rdram, r + rec::kDisplay, uint16_t((c >> 12) & 0xF));
            put16(rdram, r + rec::kWantedKind, uint16_t(-5));
            put16(rdram, r + rec::kMotionKind, uint16_t(-5));
            put16(rdram, r + rec::kMotionFrame, 0);
            put32(rdram, r + rec::kState, 128);
        } else {
            const uint32_t first = c;
            const uint16_t display = u16(rdram, first + key::kDisplay);
            put16(rdram, r + rec::kDisplay, uint16_t((u16(rdram, first + key::kFlags) & 0x70) | display | 0x8000));
            place_at_key(rdram, s, first);
            put32(rdram, r + rec::kState, music_state(rdram));
            if (s16(rdram, s + slot::kKey) >= 0) {
                args(ctx, r, s);
                GAME_CALL(801194A4);
            }
            copy_place(rdram, r, s);
            const uint16_t model = u16(rdram, first + key::kModel);
            if (u16(rdram, r + rec::kWantedModel) == model) {
                start_motion(rdram, ctx, k, r);
            } else {
                put16(rdram, r + rec::kWantedModel, model);
                put32(rdram, r + rec::kState, u32(rdram, r + rec::kState) | 0x80);
                put16(rdram, r + rec::kDisplay, uint16_t(display & 0xF));
            }
        }
    }
    close_frame(rdram, ctx, fr);
}

// The pose-track player of the four slots.
GAME_FUNC(ovl_b, 801197A8, 0x380) {
    const Frame fr = open_frame(rdram, ctx);
    for (uint32_t k = 0; k < 4; ++k) {
        if (s32(rdram, figure_slot(k) + slot::kWord) < 0) play_track(rdram, ctx, k);
    }
    close_frame(rdram, ctx, fr);
}

// a0 = figure record R, a1 = figure slot S: the current keyframe's movement
// (walk, run, glide), then the height from the floor while R's state word
// is 4.
GAME_FUNC(ovl_b, 801194A4, 0x304) {
    constexpr uint32_t kSize = 0x70, kMatrix = 0x20, kR = 0x60, kS = 0x64, kRa = 0x6C;
    const uint32_t at = push_frame(ctx, kSize);
    put32(rdram, at + kRa, U32(ctx->r31));
    put32(rdram, at + kR, U32(ctx->r4));
    put32(rdram, at + kS, U32(ctx->r5));
    const uint32_t r = U32(ctx->r4), s = U32(ctx->r5);
    const int32_t i = s16(rdram, s + slot::kKey);
    const uint32_t k = keyframe(rdram, s, i);
    const uint32_t type = u16(rdram, k + key::kFlags) & 7;
    bool height = true;
    if (type == 1 || type == 2) {
        const float angle = float(double(s32(rdram, s + slot::kHeading)) * f64(rdram, kHeadingScale));
        args(ctx, at + kMatrix, 0, game_code::float_to_bits(angle), 0);
        stack_words(rdram, ctx, {kOne, u32(rdram, s + 4), u32(rdram, s + 8), u32(rdram, s + 12)});
        GAME_CALL(80031C90);
        const uint32_t s1 = u32(rdram, at + kS);
        args(ctx, at + kMatrix, 0, 0, game_code::float_to_bits(type == 1 ? 4.0f : 12.0f));
        stack_words(rdram, ctx, {s1 + 4, s1 + 8, s1 + 12});
        GAME_CALL(800345E0);
    } else if (type == 3) {
        height = false;
    } else if (type == 4) {
        const int32_t d = duration(rdram, r, k);
        if (d > 0) {
            const int32_t t = s16(rdram, s + slot::kKeyFrames);
            const uint32_t n = k + kKeyframeSize;
            for (uint32_t c = 0; c < 3; ++c) {
                const int32_t a = s16(rdram, k + key::kX + 2 * c), b = s16(rdram, n + key::kX + 2 * c);
                putf(rdram, s + slot::kPlace + 4 * c, float(zarnet_arith::div_s32(int32_t(uint32_t(b - a) * uint32_t(t)), d) + a));
            }
            const int32_t h0 = s16(rdram, k + key::kHeading), h1 = s16(rdram, n + key::kHeading);
            put32(rdram, s + slot::kHeading, uint32_t(h0 + zarnet_arith::div_s32(int32_t(uint32_t(h1 - h0) * uint32_t(t)), d)));
            height = false;
        }
    }
    const uint32_t rr = u32(rdram, at + kR), ss = u32(rdram, at + kS);
    if (height && u32(rdram, rr + rec::kState) == 4) {
        args(ctx, ss + slot::kPlace, 0);
        GAME_CALL(800FC478);
    }
    ctx->r31 = S32(u32(rdram, at + kRa));
    pop_frame(ctx, kSize);
}

// a0 = k: starts figure k's motion state from its display class or its
// state byte.
GAME_FUNC(ovl_b, 80123ED8, 0xCC) {
    const uint32_t k = U32(ctx->r4);
    const uint32_t r = figure_record(rdram, k);
    const uint32_t cls = u16(rdram, r + rec::kDisplay) & 0xF0;
    int32_t state;
    if (cls == 0x30) state = 2;
    else if (cls == 0x40) state = 5;
    else if (u16(rdram, r + rec::kFlags) & 4) state = s8(rdram, kStateBytes + uint32_t(int32_t(s8(rdram, r + rec::kStateIndex))));
    else state = -1;
    const Frame fr = open_frame(rdram, ctx);
    put32(rdram, fr.scratch(0), k);
    put32(rdram, fr.scratch(1), uint32_t(state));
    args(ctx, k, k, uint32_t(-1), 0);
    GAME_CALL(80022450);
    args(ctx, u32(rdram, fr.scratch(0)), u32(rdram, fr.scratch(0)), u32(rdram, fr.scratch(1)), 0);
    GAME_CALL(80021D94);
    close_frame(rdram, ctx, fr);
}

// The four figures' per-frame update during the screen sequence: record
// updates, the pose tracks, and the motion requests.
GAME_FUNC(ovl_b, 80123FA4, 0x190) {
    const Frame fr = open_frame(rdram, ctx);
    for (uint32_t k = 0; k < 4; ++k) {
        int rounds = 0;
        do {
            put32(rdram, kRefreshLock, 0);
            args(ctx, k);
            GAME_CALL(800FCE68);
            ++rounds;
        } while (u32(rdram, kWaitForLoads) != 0 && s16(rdram, figure_record(rdram, k) + rec::kLoading) != 0 &&
                 rounds < kLoadRounds);
        if (rounds == kLoadRounds && !g_load_reported) {
            g_load_reported = true;
            std::fprintf(stderr, "[gorm64vx] Figure %u of the first front-end scene is still loading; the frame goes on\n",
                         k);
        }
    }
    GAME_CALL(801197A8);
    for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t r = figure_record(rdram, k);
        if (s16(rdram, r + rec::kLoadedModel) < 0 || s16(rdram, r + rec::kLoading) != 0) continue;
        args(ctx, r, uint32_t(int32_t(s16(rdram, r + rec::kMotionKind))));
        GAME_CALL(800FC7EC);
        const uint32_t a = v0(ctx) & 0xFFFF;
        const uint32_t frame = u16(rdram, r + rec::kMotionFrame);
        if ((a != u16(rdram, r + rec::kAsset) && frame != 0) || u16(rdram, r + rec::kRequestedFrame) != frame) {
            put16(rdram, r + rec::kAsset, uint16_t(a));
            args(ctx, a);
            GAME_CALL(80011690);
            put16(rdram, r + rec::kLength, uint16_t(v0(ctx)));
            put16(rdram, r + rec::kRequestedFrame, uint16_t(frame));
            args(ctx, k, a, uint32_t(int32_t(int16_t(frame))));
            GAME_CALL(800123FC);
        }
    }
    close_frame(rdram, ctx, fr);
}
