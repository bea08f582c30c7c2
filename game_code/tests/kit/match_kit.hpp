// Test kit of the match overlay (ovl_d), on top of game_test_kit.hpp.
//
// - MatchTest: ovl_d loaded as the game's cartridge read would, the boot
//   segment's float math running on stand-in constants, the overlay's angle
//   factors set to 4096/2pi and 2pi/4096, and every record out of use.
// - Wrestler: a view of record k (0x8016C450 + 788 k) with typed fields;
//   enter() builds a record in use with its links, joint buffer and
//   parameter row; the builders place it, pose its body points and set its
//   state and flags.
// - build_block(k): the current-wrestler block 0x8015D970 as the state step
//   fills it (a link of -1 gives the address 0x8016C13C).
// - Input rows: one 56-byte row per wrestler from 0x8016C058, the current
//   input at +0x28.
// - seed_pool(word, skip): the real pool, seeded through func_80140808 from
//   the main generator word 0x80048670; fill_pool(v) makes the next draw v
//   (a scripted chance outcome); count_draws() counts the draws.
// - Moves of a wrestler by an offset (0x80142BE0, 0x80142C74) are recorded
//   (`moves`) on their way to the real routines; the display cues' empty
//   routine, not translated yet, is a recorder.
// - call()/call_float(): a routine run with a0-a3 and stack words;
//   capture(vram, n) keeps the register and n stack arguments of the calls
//   that a routine makes.
#pragma once

#include <cmath>
#include <initializer_list>
#include <vector>

#include "float_math_constants.hpp"
#include "game_code/match.hpp"
#include "game_test_kit.hpp"

GAME_DECL(80140808); // seeds the match pool
GAME_DECL(800F9320); // distance and heading between two wrestlers
GAME_DECL(80142BE0); // moves a wrestler by an x/z offset
GAME_DECL(80142C74); // moves a wrestler by an x/y/z offset

namespace match_test {

using namespace game_test;
namespace M = game_code::match;
namespace W = game_code::match::W;
using game_code::bits_to_float;
using game_code::float_to_bits;

// The overlay's conversion factors as the fixtures set them.
inline const double kToAngle = 4096.0 / (2.0 * M_PI);
inline const double kToRadians = 2.0 * M_PI / 4096.0;

// Joint buffers of the built records (the game keeps them in its heap):
// 20 entries of 16 bytes per record.
constexpr uint32_t kJointBuffers = 0x80300000;
constexpr uint32_t kJointBufferSize = 20 * 16;

inline gpr at(uint32_t a) { return zarnet_sext32(a); }

// A view of wrestler record k.
class Wrestler {
public:
    Wrestler(uint8_t* rdram, int k) : rdram_(rdram), k_(k), at_(M::record_of(k)) {}

    int index() const { return k_; }
    uint32_t addr() const { return at_; }
    uint32_t addr(uint32_t offset) const { return at_ + offset; }

    int8_t s8(uint32_t o) const { return zarnet_mem::read_s8(rdram_, at(at_ + o)); }
    uint8_t u8(uint32_t o) const { return zarnet_mem::read_u8(rdram_, at(at_ + o)); }
    int16_t s16(uint32_t o) const { return zarnet_mem::read_s16(rdram_, at(at_ + o)); }
    uint16_t u16(uint32_t o) const { return zarnet_mem::read_u16(rdram_, at(at_ + o)); }
    int32_t s32(uint32_t o) const { return zarnet_mem::read_s32(rdram_, at(at_ + o)); }
    uint32_t u32(uint32_t o) const { return zarnet_mem::read_u32(rdram_, at(at_ + o)); }
    float f32(uint32_t o) const { return zarnet_mem::read_f32(rdram_, at(at_ + o)); }

    Wrestler& set8(uint32_t o, uint8_t v) { return zarnet_mem::write_u8(rdram_, at(at_ + o), v), *this; }
    Wrestler& set16(uint32_t o, uint16_t v) { return zarnet_mem::write_u16(rdram_, at(at_ + o), v), *this; }
    Wrestler& set32(uint32_t o, uint32_t v) { return zarnet_mem::write_u32(rdram_, at(at_ + o), v), *this; }
    Wrestler& setf(uint32_t o, float v) { return zarnet_mem::write_f32(rdram_, at(at_ + o), v), *this; }

    // Builders.
    Wrestler& state(int16_t s, int16_t sub = 0) { return set16(W::kState, uint16_t(s)).set16(W::kSubState, uint16_t(sub)); }
    Wrestler& facing(int32_t a) { return set32(W::kFacing, uint32_t(a)); }
    Wrestler& place(float x, float z, float y = 0.0f) { return setf(W::kPosX, x).setf(W::kPosY, y).setf(W::kPosZ, z); }
    Wrestler& joint(int j, float x, float y, float z) {
        return setf(W::joint(j), x).setf(W::joint(j) + 4, y).setf(W::joint(j) + 8, z);
    }
    // The point whose x is at record offset `o` (y and z follow).
    Wrestler& point_at(uint32_t o, float x, float y, float z) { return setf(o, x).setf(o + 4, y).setf(o + 8, z); }
    // The body point (joint 1).
    Wrestler& body(float x, float z, float y = 0.0f) { return joint(1, x, y, z); }
    // Every joint 1-19 and every joint-buffer entry 1-19 at one point.
    Wrestler& pose_at(float x, float z, float y = 0.0f) {
        for (int j = 1; j <= 19; ++j) joint(j, x, y, z);
        const uint32_t buffer = u32(W::kJointBuffer);
        for (uint32_t j = 1; j <= 19; ++j) {
            zarnet_mem::write_f32(rdram_, at(buffer + 16 * j), x);
            zarnet_mem::write_f32(rdram_, at(buffer + 16 * j + 4), y);
            zarnet_mem::write_f32(rdram_, at(buffer + 16 * j + 8), z);
        }
        return *this;
    }
    Wrestler& set_bits16(uint32_t o, uint16_t bits) { return set16(o, uint16_t(u16(o) | bits)); }
    Wrestler& set_bits8(uint32_t o, uint8_t bits) { return set8(o, uint8_t(u8(o) | bits)); }

    // Readers.
    float x() const { return f32(W::kPosX); }
    float y() const { return f32(W::kPosY); }
    float z() const { return f32(W::kPosZ); }
    float body_x() const { return f32(W::kBody); }
    float body_z() const { return f32(W::kBody + 8); }
    int32_t facing() const { return s32(W::kFacing); }
    int16_t state() const { return s16(W::kState); }
    int16_t sub_state() const { return s16(W::kSubState); }

private:
    uint8_t* rdram_;
    int k_;
    uint32_t at_;
};

// A call seen by capture(): a0-a3, then the stack words from sp+16 on.
struct CapturedCall {
    uint32_t vram;
    std::vector<uint32_t> words;
};

// A move of a wrestler by an offset, as the model of the move routines saw it.
struct Move {
    uint32_t routine; // 0x80142BE0 (x/z) or 0x80142C74 (x/y/z)
    uint32_t record;
    float x, y, z;
};

class MatchTest : public GameCodeTest {
protected:
    std::vector<Move> moves;

    void SetUp() override {
        GameCodeTest::SetUp();
        load_section(game_code::Section::ovl_d);
        seed_float_math_constants(rdram);
        seed_angle_factors();
        record_moves();
        for (int k = 0; k < M::kWrestlers; ++k) leave(k);
    }

    // The overlay's radian/angle factors (4096/2pi after an arc tangent,
    // 2pi/4096 before a sine or cosine) and the rim routine's 1.0.
    void seed_angle_factors() {
        for (uint32_t a : {M::Data::kFloatToInt, M::Data::kAtanAngle, M::Data::kPolarAngle, M::Data::kOffsetXZ,
                           M::Data::kHeadingXZ, M::Data::kOffsetXY, M::Data::kOffsetYZ, M::Data::kLimitXZ,
                           M::Data::kLimitXY, M::Data::kFacingCode, M::Data::kEllipseHeading}) {
            f64(a, kToAngle);
        }
        for (uint32_t a : {M::Data::kAngleToFloat, M::Data::kPolarTrig, M::Data::kRotate, M::Data::kRimTrig,
                           M::Data::kEllipseTrig}) {
            f64(a, kToRadians);
        }
        f64(M::Data::kRimOne, 1.0);
    }

    Wrestler wrestler(int k) { return Wrestler(rdram, k); }

    // Record k in use at (x, z), every point of its body there, facing 0:
    // own index and slot k, opponent k ^ 1, no partner (its own index),
    // other links -1, both held slots empty, its joint buffer and its
    // parameter row (0x8009C3B0 + 60 k) set.
    Wrestler enter(int k, float x = 0.0f, float z = 0.0f) {
        Wrestler w(rdram, k);
        for (uint32_t o = 0; o < M::kRecordSize; o += 4) w.set32(o, 0);
        w.set16(W::kIndex, uint16_t(k)).set16(W::kSlot, uint16_t(k));
        w.set32(W::kHolder, 0xFFFFFFFFu).set32(W::kRelated, 0xFFFFFFFFu).set32(W::kActsOn, 0xFFFFFFFFu);
        w.set32(W::kOpponent, uint32_t(k ^ 1)).set32(W::kPartner, uint32_t(k));
        w.set32(W::kHeld1, 0xFFFFFFFFu).set32(W::kHeld2, 0xFFFFFFFFu);
        w.set32(W::kJointBuffer, kJointBuffers + kJointBufferSize * uint32_t(k));
        w.set32(W::kParamRow, M::kParamRows + 60 * uint32_t(k));
        w.place(x, z).pose_at(x, z);
        return w;
    }
    // Record k out of use (slot -1).
    void leave(int k) { Wrestler(rdram, k).set16(W::kSlot, 0xFFFF); }

    // The current-wrestler block for wrestler k, as the state step fills it
    // (input fields from the wrestler's input row; distance and heading to
    // the opponent through the real func_800F9320).
    uint32_t build_block(int k) {
        const Wrestler w(rdram, k);
        const uint32_t b = M::kBlock;
        auto link = [](int32_t index) { return index == -1 ? M::kNoRecord : M::record_of(index); };
        w32(b + M::Block::kIndex, uint32_t(k));
        w32(b + M::Block::kOpponentIndex, w.u32(W::kOpponent));
        w32(b + M::Block::kPartnerIndex, w.u32(W::kPartner));
        w32(b + M::Block::kHolderIndex, w.u32(W::kHolder));
        w32(b + M::Block::kRelatedIndex, w.u32(W::kRelated));
        const uint32_t row = input_row(k);
        w32(b + M::Block::kInput, uint32_t(int32_t(zarnet_mem::read_s8(rdram, at(row + M::Row::kInput)))));
        w32(b + M::Block::kStickX, uint32_t(int32_t(int16_t(w16(row + M::Row::kStickX)))));
        w32(b + M::Block::kStickY, uint32_t(int32_t(int16_t(w16(row + M::Row::kStickY)))));
        w16(b + M::Block::kHeld, w16(row + M::Row::kHeld));
        w16(b + M::Block::kPressed, w16(row + M::Row::kPressed));
        w16(b + M::Block::kRow0A, w16(row + M::Row::kHeldOrPrevious));
        w16(b + M::Block::kRow0C, w16(row + M::Row::kPressedOrPrevious));
        w16(b + M::Block::kRow0E, w16(row + M::Row::kPreviousHeld));
        w32(b + M::Block::kRecord, w.addr());
        w32(b + M::Block::kOpponent, link(w.s32(W::kOpponent)));
        w32(b + M::Block::kPartner, link(w.s32(W::kPartner)));
        w32(b + M::Block::kHolder, link(w.s32(W::kHolder)));
        w32(b + M::Block::kRelated, link(w.s32(W::kRelated)));
        call(func_800F9320, {w.addr(), link(w.s32(W::kOpponent)), b + M::Block::kHeading, b + M::Block::kDistance});
        return b;
    }

    // Wrestler k's input row (its histories, then the current input at +0x28).
    static uint32_t input_row(int k) { return M::kInputRows + M::kInputRowSize * uint32_t(k); }
    void set_input(int k, uint16_t held, uint16_t pressed = 0, int16_t stick_x = 0, int16_t stick_y = 0) {
        const uint32_t row = input_row(k);
        w16(row + M::Row::kHeld, held);
        w16(row + M::Row::kPressed, pressed);
        w16(row + M::Row::kStickX, uint16_t(stick_x));
        w16(row + M::Row::kStickY, uint16_t(stick_y));
    }

    // The pool seeded as the match set-up does it: main generator word
    // `seed`, `skip` of its values left out.
    void seed_pool(uint32_t seed, int32_t skip) {
        w32(M::kMainSeed, seed);
        const Registers saved = Registers::of(ctx);
        arg(0, uint32_t(skip));
        run(func_80140808);
        restore(saved);
    }
    // Every slot holds v: the next draw returns v whichever slot it takes.
    void fill_pool(int16_t v) {
        for (uint32_t k = 0; k < M::kPoolSlots; ++k) w16(M::kPool + 2 * k, uint16_t(v));
    }
    std::vector<int16_t> pool() const {
        std::vector<int16_t> out;
        for (int k = 0; k < M::kPoolSlots; ++k) out.push_back(int16_t(w16(M::kPool + 2 * uint32_t(k))));
        return out;
    }

    // Runs `f` with a0-a3 and the stack words from sp+16 on; returns v0.
    uint32_t call(TranslatedFunc* f, std::initializer_list<uint32_t> args, std::initializer_list<uint32_t> stack = {}) {
        int i = 0;
        for (uint32_t a : args) arg(i++, a);
        int offset = 16;
        for (uint32_t s : stack) stack_word(offset, s), offset += 4;
        const uint32_t sp_before = U32(ctx.r29);
        run(f);
        EXPECT_EQ(U32(ctx.r29), sp_before) << "the routine left sp moved";
        return v0();
    }
    float call_float(TranslatedFunc* f, std::initializer_list<uint32_t> args) {
        call(f, args);
        return ctx.f0.fl;
    }

    // The bytes of a guest range, to show that a call left it alone.
    std::vector<uint8_t> snapshot(uint32_t start, uint32_t size) const {
        std::vector<uint8_t> out(size);
        for (uint32_t i = 0; i < size; ++i) out[i] = w8(start + i);
        return out;
    }

    // The moves recorded in front of the real move routines, and the display
    // cues' empty routine.
    void record_moves() {
        for (uint32_t routine : {0x80142BE0u, 0x80142C74u}) {
            TranslatedFunc* real = routine == 0x80142BE0u ? func_80142BE0 : func_80142C74;
            fake(routine, [this, routine, real](uint8_t* r, zarnet_context* c) {
                const uint32_t v = U32(c->r5);
                const float y = routine == 0x80142C74u ? f32(v + 4) : 0.0f;
                moves.push_back({routine, U32(c->r4), f32(v), y, f32(v + 8)});
                real(r, c);
            });
        }
        fake(0x800EF3B4);
    }

    // Replaces the routine at `vram` with a fake that keeps a0-a3 and
    // `stack_words` stack arguments of each call, then runs `body` (if any).
    void capture(uint32_t vram, int stack_words, FakeBody body = nullptr) {
        fake(vram, [this, vram, stack_words, body](uint8_t* r, zarnet_context* c) {
            CapturedCall call{vram, {U32(c->r4), U32(c->r5), U32(c->r6), U32(c->r7)}};
            for (int i = 0; i < stack_words; ++i) call.words.push_back(w32(U32(c->r29) + 16 + 4 * uint32_t(i)));
            captured.push_back(std::move(call));
            if (body) body(r, c);
        });
    }
    std::vector<CapturedCall> captured;

    std::vector<Move> moves_of(uint32_t record) const {
        std::vector<Move> out;
        for (const Move& m : moves) {
            if (m.record == record) out.push_back(m);
        }
        return out;
    }

private:
    void restore(const Registers& saved) {
        gpr* g = &ctx.r0;
        for (int i = 0; i < 32; ++i) g[i] = saved.r[i];
    }
};

} // namespace match_test
