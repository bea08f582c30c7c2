// Fixture of the figure builder's tests: the cartridge tables at their
// console addresses, every pointer chain ending in an all-zero id list
// unless a test points an entry elsewhere; a descriptor and a record; the
// builder's 648-byte frame as its start leaves it for the re-entry points;
// and recorders at the points where the builder leaves for the fan
// edition's code.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "fan_edition_kit.hpp"
#include "game_code/figure_builder.hpp"

namespace game_test {

namespace fb = game_code::figure_builder;

// Where the builder leaves for the fan edition's code.
constexpr uint32_t kAfterStageA = 0x80031AC0, kAfterStageB = 0x80031B28, kAfterS6Slots = 0x80041098;
constexpr uint32_t kAfterFileLoad = 0x800317DC, kAfterStageD = 0x8003B0D8, kAfterStageE = 0x80031608;

// Cartridge tables (console addresses) and the number of entries the
// fixture fills.
namespace figure_tables {
constexpr uint32_t kBaseLists = 0x80042CD0, kAltBaseLists = 0x80042CF4, kColourBaseLists = 0x80042D18;
constexpr uint32_t kRows = 0x80042CC4;
constexpr uint32_t kS4Colours = 0x80043E40, kS4Arrays = 0x80043F7C, kS4Parts = 0x80044160;
constexpr uint32_t kS5Arrays = 0x8004438C, kS5Parts = 0x80044BAC, kS5Colours = 0x80044C7C;
constexpr uint32_t kS6Arrays = 0x80045140, kS6Parts = 0x800451C0, kS6Held = 0x80045240, kS6Colours = 0x80045260;
constexpr uint32_t kStep30Arrays = 0x80045384, kStep30Parts = 0x800453A4, kStep33Parts = 0x800453D0;
constexpr uint32_t kStep42Parts = 0x80045414, kColours42 = 0x8004544C, kStep45Parts = 0x800454A4;
constexpr uint32_t kColours45 = 0x800454E4, kStep51Lists = 0x800456C4, kStep51Parts = 0x80045794;
constexpr uint32_t kColours51 = 0x80045864, kStep39Parts = 0x80046384, kStep39Colours = 0x800463C4;
constexpr uint32_t kTriples = 0x80045D70, kTripleColumns = 0x80046048;
constexpr uint32_t kShadeIds = 0x80045D94; // +0 A4, +8 2C, +16 24 (by kept colour)
constexpr uint32_t kShadesA = 0x80045DB8, kShadesB = 0x80045E28;
constexpr uint32_t kByColour22E = 0x80045EC8, kByColour226 = 0x80045F08, kByColour22A = 0x80045F48;
constexpr uint32_t kByColour232 = 0x80045F78, kD15Parts = 0x80046008, kD21Shades = 0x80046058;
constexpr uint32_t kBorrowed = 0x800460A8, kShades = 0x800460D8, kShadeKinds = 0x80046118;
constexpr uint32_t kBorrowByD15 = 0x80046158;
constexpr uint32_t kScheme1A = 0x80046764, kScheme1Q = 0x800468CC, kScheme1Y = 0x80046828;
constexpr uint32_t kScheme1Ids244 = 0x80046880, kScheme1X = 0x80046AC8, kColourSets = 0x80046AD4;
constexpr uint32_t kBaseMap = 0x80046B5C, kMap30 = 0x80046B70, kMap33 = 0x80046B78, kMap36 = 0x80046B7C;
constexpr uint32_t kMap42 = 0x80046B80, kMap45 = 0x80046B88, kMap48 = 0x80046B8C, kMap51 = 0x80046B90;
} // namespace figure_tables

class FigureBuilderTest : public FanEditionTest {
protected:
    static constexpr uint32_t kDescriptor = 0x80300000, kRecord = 0x80310000;
    static constexpr uint32_t kFile = 0x80380000; // heap block of the part file
    static constexpr uint32_t kCallerRa = 0x80018898;

    uint32_t empty = 0;  // all-zero id list / part record
    uint32_t array1 = 0; // pointers to `empty`
    uint32_t array2 = 0; // pointers to array1
    uint32_t array3 = 0; // pointers to array2

    struct Leave {
        uint32_t at;
        Registers regs;
    };
    std::vector<Leave> leaves;
    std::vector<std::string> file_log;
    uint8_t file_first_byte = 0;

    void SetUp() override {
        FanEditionTest::SetUp();
        using namespace figure_tables;
        empty = block(0x40);
        array1 = pointers(empty);
        array2 = pointers(array1);
        array3 = pointers(array2);
        for (auto [table, count] : {std::pair{kBaseLists, 9u}, {kAltBaseLists, 9u}, {kColourBaseLists, 9u}})
            words(table, count, empty);
        words(kS4Arrays, 121, array1);
        words(kS4Parts, 121, empty);
        words(kS5Arrays, 52, array1);
        words(kS5Parts, 52, empty);
        words(kStep30Arrays, 8, array1);
        for (auto [table, count] : {std::pair{kStep30Parts, 8u}, {kStep33Parts, 4u}, {kStep42Parts, 14u},
                                    {kStep45Parts, 16u}, {kStep51Lists, 52u}, {kStep51Parts, 52u},
                                    {kStep39Parts, 16u}})
            words(table, count, empty);
        words(kTriples, 9, array2);
        words(kScheme1A, 5, array3);
        words(kScheme1Q, 4, empty);
        words(kScheme1X, 3, array2);
        words(kScheme1Y, 22, empty);
        for (uint32_t table : {kByColour22E, kByColour226, kByColour22A, kByColour232}) words(table, 4, empty);
        words(kD15Parts, 16, empty);
        words(kBorrowed, 12, empty);
    }

    // ---- data the tests make ----

    uint32_t block(uint32_t bytes) {
        const uint32_t a = next_;
        next_ += (bytes + 15) & ~15u;
        return a;
    }
    uint32_t pointers(uint32_t to, uint32_t count = 64) {
        const uint32_t a = block(4 * count);
        words(a, count, to);
        return a;
    }
    void words(uint32_t table, uint32_t count, uint32_t value) {
        for (uint32_t i = 0; i < count; ++i) w32(table + 4 * i, value);
    }
    // An id list, or a part record: halfwords from +0, and the halfword +0x22
    // (its low byte is the part's kind byte).
    uint32_t list(std::initializer_list<uint16_t> ids, uint16_t h22 = 0) {
        const uint32_t a = block(0x40);
        uint32_t k = 0;
        for (uint16_t id : ids) w16(a + 2 * k++, id);
        w16(a + 0x22, h22);
        return a;
    }
    // An array of `count` pointers to `to`, entry `at` pointing to `special`.
    uint32_t array_with(uint32_t at, uint32_t special, uint32_t to) {
        const uint32_t a = pointers(to);
        w32(a + 4 * at, special);
        return a;
    }
    void bytes_at(uint32_t at, std::initializer_list<int> values) {
        for (int v : values) w8(at++, uint8_t(v));
    }
    void desc(uint32_t n, int value) { w8(kDescriptor + n, uint8_t(value)); }
    uint16_t rec16(uint32_t at) const { return w16(kRecord + at); }
    uint8_t rec8(uint32_t at) const { return w8(kRecord + at); }
    uint32_t flags() const { return w32(kRecord + fb::kFlags); }
    std::vector<uint8_t> record_bytes() const {
        std::vector<uint8_t> out(fb::kRecordSize);
        for (uint32_t i = 0; i < fb::kRecordSize; ++i) out[i] = w8(kRecord + i);
        return out;
    }
    void clear_record() {
        for (uint32_t i = 0; i < fb::kRecordSize; i += 4) w32(kRecord + i, 0);
    }

    // ---- the frame ----

    // Registers of the builder's caller; the epilogue gives them back.
    static uint32_t caller_value(int r) { return 0x80120000u + 0x100u * uint32_t(r); }
    void caller_registers() {
        reset_context();
        for (int r = 16; r <= 23; ++r) reg(r, caller_value(r));
        reg(30, caller_value(30));
        reg(31, kCallerRa);
    }

    struct Selectors {
        int s3 = 0, s4 = 0, s5 = 0, s6 = 0, s7 = 0, s8 = 0;
        int held = 0; // the halfword at sp + 0x76
    };
    // The frame at a re-entry point: sp lowered by 648 with the caller's
    // s0-s8 and ra saved, the descriptor copied to sp + 32, s1 the record,
    // s2 the copy and s3-s8 from `s`. Returns sp.
    uint32_t enter_frame(const Selectors& s) {
        caller_registers();
        const uint32_t frame = push_frame(fb::kFrameSize);
        for (int r = 16; r <= 23; ++r) frame_word(int(fb::kSavedS0) + 4 * (r - 16), caller_value(r));
        frame_word(fb::kSavedS8, caller_value(30));
        frame_word(fb::kSavedRa, kCallerRa);
        for (uint32_t i = 0; i < fb::kDescriptorSize; ++i) w8(frame + fb::kDescriptor + i, w8(kDescriptor + i));
        w16(frame + fb::kHeldPart, uint16_t(s.held));
        reg(regs::S1, kRecord);
        reg(regs::S2, frame + fb::kDescriptor);
        reg(regs::S3, uint32_t(s.s3));
        reg(regs::S4, uint32_t(s.s4));
        reg(regs::S5, uint32_t(s.s5));
        reg(regs::S6, uint32_t(s.s6));
        reg(regs::S7, uint32_t(s.s7));
        reg(30, uint32_t(s.s8));
        return frame;
    }
    // Descriptor byte n of the frame's copy.
    uint8_t copy8(uint32_t n) const { return w8(U32(ctx.r29) + fb::kDescriptor + n); }

    // ---- leaves and the part file ----

    // The builder stops where it leaves for `at`; the registers are kept.
    void stop_at(std::initializer_list<uint32_t> points) {
        for (uint32_t at : points) {
            fake(at, [this, at](uint8_t*, zarnet_context* c) { leaves.push_back({at, Registers::of(*c)}); });
        }
    }
    std::vector<uint32_t> leave_points() const {
        std::vector<uint32_t> out;
        for (const auto& l : leaves) out.push_back(l.at);
        return out;
    }
    uint32_t left_reg(int r) const { return leaves.empty() ? 0xDEADBEEF : U32(leaves.back().regs.r[r]); }

    // The heap's answers from now on, in turn (then 0).
    void script_blocks(std::vector<uint32_t> blocks) {
        heap_blocks_ = std::move(blocks);
        heap_used_ = 0;
    }

    // Part files: the lookup gives every file 0x20 bytes, the heap hands out
    // the scripted blocks (kFile at first), the load writes `file_first_byte`.
    void part_files() {
        fake(0x80003DC4, [this](uint8_t* r, zarnet_context* c) {
            file_log.push_back("lookup " + std::to_string(U32(c->r5)));
            zarnet_mem::write_u32(r, c->r4 + 8, 0x20);
        });
        fake(0x80000898, [this](uint8_t*, zarnet_context* c) {
            file_log.push_back("allocate " + std::to_string(U32(c->r4)));
            c->r2 = guest(heap_used_ < heap_blocks_.size() ? heap_blocks_[heap_used_++] : 0);
        });
        fake(0x80003E88, [this](uint8_t* r, zarnet_context* c) {
            file_log.push_back("load " + std::to_string(U32(c->r5)));
            zarnet_mem::write_u8(r, c->r6, file_first_byte);
        });
        fake(0x80000A00, [this](uint8_t*, zarnet_context* c) {
            file_log.push_back(U32(c->r4) == kFile ? "free block" : "free " + std::to_string(U32(c->r4)));
        });
    }

private:
    uint32_t next_ = 0x80200000;
    std::vector<uint32_t> heap_blocks_{kFile};
    size_t heap_used_ = 0;
};

} // namespace game_test
