// The ribbon effect's routines entered at every branch target: each entry,
// started with only the registers it is documented to take (every other
// register holds a value that faults when used) and the memory of a full
// run at that point, ends the routine exactly as the full run does.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game_code/ribbon.hpp"
#include "game_code/section_table.hpp"
#include "game_test_kit.hpp"

#define ENTRY_DECLS(X)                                                                                        \
    X(801BB3F8) X(801BB400) X(801BB414) X(801BB420) X(801BB424) X(801BB44C) X(801BB478) X(801BB488)           \
    X(801BB4D8) X(801BB4E0) X(801BB500) X(801BB510) X(801BB53C) X(801BB54C) X(801BB554) X(801BB564)           \
    X(801BB56C) X(801BB588) X(801BB58C) X(801BB5B0) X(801BB5B4) X(801BB5E0) X(801BB640) X(801BB644)           \
    X(801BB654) X(801BB6D0) X(801BB708) X(801BB70C) X(801BB71C) X(801BB728) X(801BB73C) X(801BB750)           \
    X(801BB754) X(801BB774) X(801BB778) X(801BB7FC) X(801BB808) X(801BB920) X(801BB928) X(801BB9A8)           \
    X(801BB9AC) X(801BB9B8) X(801BB9F4) X(801BB9FC) X(801BBA2C) X(801BBA5C) X(801BBAAC) X(801BBAB4)           \
    X(801BBAB8) X(801BBAC4) X(801BBACC) X(801BBAD0) X(801BBADC) X(801BBAE0) X(801BBAE8) X(801BBB64)           \
    X(801BBBE8) X(801BBC08) X(801BBC50) X(801BBC98) X(801BBCC0) X(801BBCC8) X(801BBCE0) X(801BBCE8)           \
    X(801BBCF0) X(801BBCF4) X(801BC314) X(801BC31C) X(801BC32C) X(801BC330) X(801BC338) X(801BC33C)           \
    X(801BC344) X(801BC360) X(801BC368) X(801BC36C) X(801BC37C) X(801BC384) X(801BC390) X(801BC3A0)           \
    X(801BC3A8) X(801BC3C8) X(801BC3DC) X(801BC3E8) X(801BC3F4) X(801BC418) X(801BBDC4) X(801BBDE8)           \
    X(801BBE0C) X(801BBE48) X(801BBE58) X(801BBE7C) X(801BBE80) X(801BBEA0) X(801BBEF0) X(801BBEF4)           \
    X(801BBF78) X(801BC034) X(801BC038) X(801BC044) X(801BC048) X(801BC05C) X(801BC060) X(801BC06C)           \
    X(801BC078) X(801BC0A4) X(801BC0A8) X(801BC0CC) X(801BC0D0) X(801BC0DC) X(801BC0E0) X(801BC0EC)           \
    X(801BC0F4) X(801BC0F8) X(801BC104) X(801BC118) X(801BC124) X(801BC180) X(801BC198) X(801BC19C)           \
    X(801BC1B0) X(801BC1D0) X(801BC264) X(801BC280)
#define DECLARE(addr) GAME_DECL(addr);
ENTRY_DECLS(DECLARE)
GAME_DECL(801BB3A0);
GAME_DECL(801BBB48);
GAME_DECL(801BBB9C);
GAME_DECL(801BBCFC);
GAME_DECL(801BC2E0);
GAME_DECL(801BC34C);
GAME_DECL(801BC3D0);

namespace {

using namespace game_test;
namespace rb = game_code::ribbon;

// The values are MIPS register numbers and serve as indexes into the register array, so the order
// counts: t0 follows a3 as 8, s0 follows t7 as 16, and t8 and t9 come after s7 as 24 and 25.
enum Reg : int {
    V0 = 2, V1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7,
    s0, s1, s2, s3, s4, s5, s6, s7, t8, t9, s8 = 30, ra = 31
};
using Regs = std::vector<int>;

struct Entry {
    uint32_t vram;
    TranslatedFunc* func;
    Regs live;
};
// The address digits are pasted into both the number and the function name, so the two cannot
// drift apart. The register list may be empty, as for 801BBA2C.
#define E(addr, ...) Entry{0x##addr##u, func_##addr, Regs{__VA_ARGS__}}

constexpr uint32_t kO = 0x80500000, kA = 0x80540000, kParticipantsAt = 0x80580000, kObject = 0x80590000;
constexpr uint32_t kTable = 0x80600000, kRange = 0x80700000;
constexpr uint32_t kLaunch = 0x801BBCFC;
uint32_t table_entry(uint32_t k) { return kTable + 20 * k; }

struct Scenario {
    const char* name;
    std::function<void()> prepare;
};

class RibbonEntries : public GameCodeTest {
protected:
    using Memory = std::vector<std::vector<uint8_t>>;
    // The memory that is compared, and put back between the two runs. A write outside these ranges
    // is neither seen nor undone, so a routine that starts writing elsewhere needs its range
    // added. The stack part matters as well: a routine entered halfway reloads saved registers
    // from the frame that the full run had built.
    const std::vector<std::pair<uint32_t, uint32_t>> ranges_ = {
        {kO, rb::kBlockEnd},      {kA, rb::kBufferSize},   {kRange, rb::kBufferSize}, {rb::kNodeTable, 0x964},
        {kTable, 384 * 20},       {0x8008DF20, 0x18},      {kObject, rb::kObjectSize}, {kStackTop - 0x400, 0x400},
    };
    uint32_t armed_ = 0;
    bool captured_ = false;
    Registers at_entry_;
    Memory memory_at_entry_;
    size_t launches_at_entry_ = 0;

    // The launch routine is replaced so that the frame step's launches are counted rather than
    // carried out. The Launch test hands the routine itself to the runner, which goes past this
    // replacement.
    void SetUp() override {
        GameCodeTest::SetUp();
        load_section(game_code::Section::hack_match);
        fake(kLaunch);
    }
    Memory snapshot() const {
        Memory m;
        for (auto [start, size] : ranges_) {
            const uint8_t* from = rdram + zarnet_guest_offset(guest(start));
            m.emplace_back(from, from + size);
        }
        return m;
    }
    void restore(const Memory& m) {
        for (size_t r = 0; r < ranges_.size(); ++r)
            std::memcpy(rdram + zarnet_guest_offset(guest(ranges_[r].first)), m[r].data(), m[r].size());
    }
    // Gives the address of the first differing word, or an empty string for equal snapshots.
    // Masking the low two bits turns byte offset 6 into 4, so the message names a whole word.
    std::string first_difference(const Memory& got, const Memory& want) const {
        for (size_t r = 0; r < ranges_.size(); ++r)
            for (uint32_t i = 0; i < ranges_[r].second; ++i)
                if (got[r][i] != want[r][i]) {
                    char text[64];
                    std::snprintf(text, sizeof text, "first difference in the word at %08X",
                                  ranges_[r].first + (i & ~3u));
                    return text;
                }
        return "";
    }
    size_t launches() const { return calls_to(kLaunch).size(); }

    // Each entry's probe notes the registers and memory of the first visit
    // while it is armed, then runs the entry.
    void probe(const std::vector<Entry>& entries) {
        for (const Entry& e : entries) {
            fake(e.vram, [this, e](uint8_t* rd, zarnet_context* c) {
                // A target inside a loop can be passed many times in one run; keeping the first
                // visit means that the replay has to do all the remaining rounds as well.
                if (armed_ == e.vram && !captured_) {
                    captured_ = true;
                    at_entry_ = Registers::of(*c);
                    memory_at_entry_ = snapshot();
                    launches_at_entry_ = launches();
                }
                e.func(rd, c);
            });
        }
    }

    // Every entry against every scenario that passes it: the full run of
    // `parent`, then the entry from its state there. `results` are the
    // registers the routine leaves that must match.
    void check(const std::vector<Entry>& entries, const std::vector<Scenario>& scenarios, TranslatedFunc* parent,
               const Regs& results) {
        probe(entries);
        for (const Entry& e : entries) {
            bool reached = false;
            for (const Scenario& s : scenarios) {
                SCOPED_TRACE(::testing::Message() << std::hex << "entry " << e.vram << ", " << s.name);
                reset_context();
                s.prepare();
                armed_ = e.vram, captured_ = false;
                ASSERT_TRUE(run(parent));
                armed_ = 0;
                if (!captured_) continue;
                reached = true;
                const Memory full = snapshot();
                const Registers full_regs = Registers::of(ctx);
                // Counts from the entry on: if the run makes two launches and one of them comes
                // before the entry, the replay has to make one.
                const size_t full_launches = launches() - launches_at_entry_;

                // Puts memory back to the moment of capture. Without this the replay would start
                // from the full run's results and could match them without doing any work.
                restore(memory_at_entry_);
                const size_t before = launches();
                gpr* g = &ctx.r0;
                // The filler carries the register's number, so a stray use points at its source:
                // register 8 holds 0xDEAD0800. Register 0 is left out, as it has to stay zero, and
                // the sign extension matches how 32-bit values sit in wider registers.
                for (int n = 1; n < 32; ++n) g[n] = zarnet_sext32(0xDEAD0000u | uint32_t(n) << 8);
                // The stack pointer has to be the captured one, because the routine finds its
                // saved registers through it.
                g[29] = at_entry_.r[29];
                for (int n : e.live) g[n] = at_entry_.r[n];
                ASSERT_TRUE(run(e.func));
                EXPECT_EQ(first_difference(snapshot(), full), "");
                for (int n : results) EXPECT_EQ(U32(g[n]), U32(full_regs.r[n])) << "r" << n;
                EXPECT_EQ(U32(ctx.r29), U32(full_regs.r[29])) << "sp";
                EXPECT_EQ(launches() - before, full_launches);
            }
            // Without this check, an entry that no scenario reaches would count as passed although
            // it was never replayed.
            EXPECT_TRUE(reached) << std::hex << "no scenario passes " << e.vram;
        }
    }

    // ---- frame step set-ups ----

    void claimable_table() {
        // Entry 7's link is left at zero by clear(), which has to run first; the chain 3, 7 then
        // ends below entry 96.
        w32(0x8008DF28, kTable);
        w32(0x8008DF34, 384);
        w32(table_entry(96) + 0x10, kRange);
        w32(table_entry(255) + 0x10, kRange + rb::kBufferSize);
        w32(table_entry(95) + 4, table_entry(96));
        w32(0x8008DF20, table_entry(3));
        w32(table_entry(3) + 4, table_entry(7));
    }
    // Zeroes the compared ranges, stack included, then sets the matrix, the frame and mode words
    // and the templates. Participants are not covered, so a scenario that uses them writes their
    // fields itself.
    void clear() {
        for (auto [start, size] : ranges_) std::memset(rdram + zarnet_guest_offset(guest(start)), 0, size);
        for (uint32_t i = 0; i < 64; i += 4) w32(rb::kMatrix + i, 0);
        // Differs from the frame word stored in the zeroed block, so the step runs; an equal word
        // would make it return at once.
        w32(rb::kFrameWord, 1);
        w32(rb::kModeWord, 0);
        for (uint32_t i = 0; i < 12; ++i) w32(kO + rb::kSetUpTemplate + 4 * i, 0xD9000000 + i);
        for (uint32_t i = 0; i < 8; ++i) w32(kO + rb::kPartTemplate + 4 * i, 0xE7000000 + i);
        arg(0, kO);
        // The frame step takes the block as its argument, while set-up and registration expect it
        // in s7; writing both suits either.
        reg(s7, kO);
    }
    void ready(uint32_t count, uint32_t toggle, uint32_t combined) {
        // This has to come first, as it would wipe the values written below. The marker then keeps
        // the step from running set-up, which would replace the buffer address kA.
        clear();
        w32(kO + rb::kMarker, rb::kMarkerWord);
        w32(kO + rb::kBuffer, kA);
        w32(kO + rb::kCount, count);
        w32(kO + rb::kToggle, toggle);
        w32(kO + rb::kCombined, combined);
        w32(kO + rb::kTargetX, 300);
        w32(kO + rb::kTargetZ, uint32_t(-200));
    }
    // Writes the 16 words of a ribbon in sequence: start, end, arc 256, flight, delay, counter and
    // the rest. Both lists need exactly three values; one fewer would shift every later field by a
    // word.
    void ribbon(uint32_t i, std::initializer_list<int32_t> start, std::initializer_list<int32_t> end,
                int32_t flight, int32_t delay, int32_t counter, int32_t far = 0, int32_t near = 0) {
        const uint32_t r = kO + rb::kRibbons + rb::kRibbonSize * i;
        uint32_t w = 0;
        for (int32_t v : start) w32(r + 4 * w++, uint32_t(v));
        for (int32_t v : end) w32(r + 4 * w++, uint32_t(v));
        const int32_t rest[10] = {256, flight, delay, counter, 0, 5, 0x11223344, 0x55667788, far, near};
        for (int32_t v : rest) w32(r + 4 * w++, uint32_t(v));
    }
    void matrix(uint32_t row, uint32_t column, float v) { f32(rb::kMatrix + 16 * row + 4 * column, v); }
};

TEST_F(RibbonEntries, TheListedFunctionsTileTheSection) {
    std::vector<game_code::ListedFunction> listed;
    for (const auto& f : game_code::listed_functions())
        if (f.section == game_code::Section::hack_match) listed.push_back(f);
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed.front().vram, 0x801BB3A0u);
    // From 0x801BB3A0 to 0x801BC424 is 0x1084 bytes, which is also the block offset at which
    // ribbon_effect_test.cpp writes the first template words.
    EXPECT_EQ(listed.back().vram + listed.back().mips_size, 0x801BC424u) << "the templates follow the code";
    for (size_t i = 0; i + 1 < listed.size(); ++i) {
        SCOPED_TRACE(listed[i].name);
        // The end of a function has to be the start of the next: a gap would leave code without a
        // function, and an overlap would cover it twice.
        EXPECT_EQ(listed[i].vram + listed[i].mips_size, listed[i + 1].vram);
    }
    for (const auto& f : listed) {
        char name[16];
        std::snprintf(name, sizeof name, "func_%08X", f.vram);
        EXPECT_STREQ(f.name, name);
        if (f.vram == kLaunch) continue; // the fixture puts a fake there
        EXPECT_EQ(zarnet::overlays::find_function(int32_t(f.vram)), f.func) << f.name;
    }
}

TEST_F(RibbonEntries, FrameStep) {
    const Regs kS = {s0, s1, s2, s3, s4, s5, s6, s7};
    // Takes the base list by value, so appending leaves the shared list as it is.
    auto with = [](Regs base, std::initializer_list<int> more) {
        base.insert(base.end(), more);
        return base;
    };
    // These lists follow the routine's progress: from 801BB654 on, t4, t5 and t7 to t9 hold values
    // that are needed later, and from 801BB6D0 to 801BB778 a1 to a3 do as well.
    const Regs kPoint = with(kS, {t4, t5, t7, t8, t9});
    const Regs kPlaced = with(kPoint, {a1, a2, a3});
    const Regs kView = {s0, s1, s2, s4, s7, s8};
    // List a register only if the code from that entry on needs it. One too few shows as a
    // mismatch or a fault; one too many shows nothing, because the entry is then handed a valid
    // value that it never needed.
    const std::vector<Entry> entries = {
        E(801BB3F8, s7), E(801BB400, s7), E(801BB414, s7), E(801BB420, s7), E(801BB424, s7, s0),
        E(801BB44C, s7, s0, s1), E(801BB478, s7, s0), E(801BB488, s7), E(801BB4D8, s4, s5, s6, s7),
        E(801BB4E0, s4, s5, s6, s7), E(801BB500, s0, s3, s4, s5, s6, s7), E(801BB510, s0, s3, s4, s5, s6, s7),
        Entry{0x801BB53C, func_801BB53C, kS}, Entry{0x801BB54C, func_801BB54C, with(kS, {V0})},
        Entry{0x801BB554, func_801BB554, with(kS, {V0})}, Entry{0x801BB564, func_801BB564, kS},
        Entry{0x801BB56C, func_801BB56C, with(kS, {t3})}, Entry{0x801BB588, func_801BB588, with(kS, {t3})},
        Entry{0x801BB58C, func_801BB58C, with(kS, {t3, t4})}, Entry{0x801BB5B0, func_801BB5B0, with(kS, {t4})},
        Entry{0x801BB5B4, func_801BB5B4, with(kS, {t4, V1})}, Entry{0x801BB5E0, func_801BB5E0, with(kS, {t4, t7})},
        Entry{0x801BB640, func_801BB640, with(kS, {t4, t7})},
        Entry{0x801BB644, func_801BB644, with(kS, {t4, t7, V0})}, Entry{0x801BB654, func_801BB654, kPoint},
        Entry{0x801BB6D0, func_801BB6D0, with(kPlaced, {t6})}, Entry{0x801BB708, func_801BB708, kPlaced},
        Entry{0x801BB70C, func_801BB70C, with(kPlaced, {V0})}, Entry{0x801BB71C, func_801BB71C, with(kPlaced, {V0})},
        Entry{0x801BB728, func_801BB728, with(kPlaced, {V0})}, Entry{0x801BB73C, func_801BB73C, with(kPlaced, {V0})},
        Entry{0x801BB750, func_801BB750, kPlaced}, Entry{0x801BB754, func_801BB754, with(kPlaced, {V1})},
        Entry{0x801BB774, func_801BB774, with(kPlaced, {V1})}, Entry{0x801BB778, func_801BB778, kPlaced},
        Entry{0x801BB7FC, func_801BB7FC, kS}, Entry{0x801BB808, func_801BB808, with(kS, {t8})},
        Entry{0x801BB920, func_801BB920, kS}, Entry{0x801BB928, func_801BB928, with(kS, {t8})},
        Entry{0x801BB9A8, func_801BB9A8, kS}, Entry{0x801BB9AC, func_801BB9AC, kS},
        E(801BB9B8, s3, s4, s6, s7), E(801BB9F4, s0, s1, s2, s4, s7, V0), E(801BB9FC, s0, s1, s2, s4, s7),
        E(801BBA2C), Entry{0x801BBA5C, func_801BBA5C, with(kView, {ra})},
        Entry{0x801BBAAC, func_801BBAAC, with(kView, {V0})}, Entry{0x801BBAB4, func_801BBAB4, with(kView, {t3, V0})},
        Entry{0x801BBAB8, func_801BBAB8, with(kView, {t3, t4})},
        Entry{0x801BBAC4, func_801BBAC4, with(kView, {t3, t4, V0})},
        Entry{0x801BBACC, func_801BBACC, with(kView, {t3, t4, t5})},
        Entry{0x801BBAD0, func_801BBAD0, with(kView, {t4, t5, V1})},
        Entry{0x801BBADC, func_801BBADC, with(kView, {t5, V1})}, Entry{0x801BBAE0, func_801BBAE0, with(kView, {V0})},
        Entry{0x801BBAE8, func_801BBAE8, with(kView, {a2, ra})},
    };
    // With x and z at 0 for the centre, row 3 alone gives its x and w after the transform. x 0
    // against w 200 is in view and x 300 against w 200 is beside it, while w 100 counts as too
    // near. Counter 45 is past the flight of 40 frames.
    auto combined = [this](float w_column, float x_from_w) {
        ready(2, 0, 1);
        w8(kO + rb::kHidden + 1, 1);
        ribbon(0, {0, 100, 0}, {256, 102, 0}, 40, 0, 45);
        ribbon(1, {0, 100, 0}, {256, 102, 0}, 40, 0, 45);
        matrix(0, 0, 1.0f);
        matrix(1, 1, 1.0f);
        matrix(3, 3, w_column);
        matrix(3, 0, x_from_w);
    };
    // Between them the scenarios have to pass all the entries above. In the first, participant 0
    // drops out by its id 0xFFFF and participant 2 by its state 5 instead of 226, which leaves 1
    // and 3. In the second, ribbon 1 still has its delay of 10 ahead, ribbon 3 is at 38 of 40
    // frames, and ribbon 4 is 9 frames past landing.
    const std::vector<Scenario> scenarios = {
        {"a fresh block launching at two of four participants",
         [this] {
             clear();
             claimable_table();
             w32(rb::kModeWord, uint32_t(-11));
             w32(rb::kParticipants, kParticipantsAt);
             const uint16_t ids[4] = {0xFFFF, 3, 4, 5};
             const uint16_t states[4] = {226, 226, 5, 226};
             for (uint32_t i = 0; i < 4; ++i) {
                 w16(kParticipantsAt + 788 * i + 0x264, ids[i]);
                 w16(kParticipantsAt + 788 * i + 0x2FC, states[i]);
             }
         }},
        {"separate lists: hidden, waiting, landed long ago, in flight, settling",
         [this] {
             ready(5, 1, 0);
             matrix(0, 3, 1.0f);
             w8(kO + rb::kHidden, 1);
             ribbon(1, {0, 100, 0}, {256, 102, 0}, 40, 10, 0);
             ribbon(2, {-400, 300, 0}, {0, 102, 0}, 40, 0, 30000);
             ribbon(3, {100, -50, 0}, {200, 102, 0}, 40, 0, 38);
             ribbon(4, {0, 100, 0}, {256, 102, 0}, 40, 0, 49);
         }},
        {"combined, the centre in view", [combined] { combined(200.0f, 0.0f); }},
        {"combined, too near", [combined] { combined(100.0f, 0.0f); }},
        {"combined, beside the view", [combined] { combined(200.0f, 300.0f); }},
    };
    // The saved registers and ra are compared because a caller relies on getting them back. At the
    // entry they hold filler or the routine's own working values, so they come out right only if
    // they are reloaded from the stack.
    check(entries, scenarios, func_801BB3A0, {s0, s1, s2, s3, s4, s5, s6, s7, s8, ra});
    // The scenarios themselves: launches at participants 1 and 3, the
    // combined object placed at the centre or at the last target.
    for (size_t k : {0u, 2u, 3u}) {
        reset_context();
        scenarios[k].prepare();
        // Counted as a difference, since the earlier runs in this test have recorded launches too.
        const size_t before = launches();
        ASSERT_TRUE(run(func_801BB3A0));
        if (k == 0) {
            EXPECT_EQ(launches() - before, 2u);
            EXPECT_EQ(calls_to(kLaunch).back().a0, kParticipantsAt + 788 * 3);
        } else {
            // Scenario 2 has the centre in view and puts the object there; scenario 3 falls back
            // to the target that ready() wrote, x 300 and z -200.
            EXPECT_EQ(f32(kA + rb::kCombinedObject + 0x0C), k == 2 ? 0.0f : 300.0f);
            EXPECT_EQ(f32(kA + rb::kCombinedObject + 0x10), 102.0f);
            EXPECT_EQ(f32(kA + rb::kCombinedObject + 0x14), k == 2 ? 0.0f : -200.0f);
            EXPECT_EQ(w32(kA + rb::kCombinedObject + 0x34), kA + rb::kFrameListB);
        }
    }
}

TEST_F(RibbonEntries, SetUpAndClaim) {
    const std::vector<Entry> entries = {
        E(801BBBE8, s7, t0), E(801BBC08, s7),     E(801BBC50, s7),         E(801BBC98, s7, V1),
        E(801BBCC0, s7, t0), E(801BBCC8, s7, t0), E(801BBCE0, s7, t0, t1, t2), E(801BBCE8, s7, t0),
        E(801BBCF0, s7, t0), E(801BBCF4),
    };
    auto base = [this] {
        clear();
        claimable_table();
        w32(kO + rb::kHidden, 0xFFFFFFFF);
    };
    // The two refusals stop at different depths: without a table there is nothing to walk, while
    // the chain 3, 7, 95, 96 is found out only by following it. The second scenario keeps the link
    // from 95 to 96, unlike the case of the same name in ribbon_effect_test.cpp.
    const std::vector<Scenario> scenarios = {
        {"free", base},
        {"claimed before",
         [this, base] {
             base();
             w32(table_entry(96) + 0xC, rb::kMarkerWord);
         }},
        {"no table",
         [this, base] {
             base();
             w32(0x8008DF28, 0);
         }},
        {"chain reaches entry 96",
         [this, base] {
             base();
             w32(table_entry(7) + 4, table_entry(95));
         }},
    };
    // The empty list means that no register counts as a result: the outcome is in memory, and the
    // stack pointer is compared in any case.
    check(entries, scenarios, func_801BBB9C, {});
}

TEST_F(RibbonEntries, Registration) {
    // With a count of 5 the object goes to slot 5 and V0 returns 6, so the replay has to end with
    // the same slot filled and the same count.
    check({E(801BBB64, a0, s7)}, {{"an object", [this] {
                                       clear();
                                       w16(rb::kNodeCount, 5);
                                       arg(0, kObject);
                                   }}},
          func_801BBB48, {V0});
}

TEST_F(RibbonEntries, Arithmetic) {
    auto with_args = [this](uint32_t x, uint32_t y = 0) {
        return [this, x, y] {
            arg(0, x);
            arg(1, y);
        };
    };
    auto bits = [](float f) { return game_code::float_to_bits(f); };
    // The inputs need different scaling. -1.5 with 8 fraction bits gives -384, so the 24-bit
    // significand is scaled down; 1e6 with 10 gives 1,024,000,000, so it is scaled up; 1e-30 and
    // -0 end as 0.
    check({E(801BC314, a0, t0, t1), E(801BC31C, a0, t0, t1), E(801BC32C, a0, t0, t1), E(801BC330, a0, V0),
           E(801BC338, V0), E(801BC33C, V0), E(801BC344)},
          {{"-1.5, 8", with_args(bits(-1.5f), 8)},
           {"1e6, 10", with_args(bits(1e6f), 10)},
           {"1e-30, 10", with_args(bits(1e-30f), 10)},
           {"-0", with_args(0x80000000u, 5)}},
          func_801BC2E0, {V0});
    // 3 and -384 have fewer than 24 significant bits and are scaled up to fill the significand,
    // whereas 2^24 + 1 has 25 bits and loses its last one.
    check({E(801BC360, a0, t0), E(801BC368, a0, t0), E(801BC36C, t0, t1), E(801BC37C, t0, t1, t2),
           E(801BC384, t0, t1, t2), E(801BC390, t0, t1, t2), E(801BC3A0, V0, t1, t2), E(801BC3A8, V0, t1),
           E(801BC3C8, V0)},
          {{"3", with_args(3)}, {"-384", with_args(uint32_t(-384))}, {"2^24 + 1", with_args(16777217)},
           {"most negative", with_args(0x80000000u)}, {"0", with_args(0)}},
          func_801BC34C, {V0});
    check({E(801BC3DC, a0, V0, V1), E(801BC3E8, a0, V0, V1), E(801BC3F4, a0, V0, V1), E(801BC418, V0)},
          {{"0", with_args(0)}, {"999999", with_args(999999)}, {"0x7FFFFFFF", with_args(0x7FFFFFFF)},
           {"0xFFFFFFFF", with_args(0xFFFFFFFF)}},
          func_801BC3D0, {V0});
}

TEST_F(RibbonEntries, Launch) {
    // The lists grow as the routine goes on: s3 and s4 join at 801BBE0C, s5 at 801BBE7C and s8 at
    // 801BC034.
    const Regs kStarted = {s0, s1, s2, s6, s7};
    const Regs kAimed = {s0, s1, s2, s3, s4, s6, s7};
    const Regs kL = {s0, s1, s2, s3, s4, s5, s6, s7};
    auto with = [](Regs base, std::initializer_list<int> more) {
        base.insert(base.end(), more);
        return base;
    };
    const Regs kR = with(kL, {s8});
    const std::vector<Entry> entries = {
        Entry{0x801BBDC4, func_801BBDC4, kStarted},         Entry{0x801BBDE8, func_801BBDE8, kStarted},
        Entry{0x801BBE0C, func_801BBE0C, kAimed},           Entry{0x801BBE48, func_801BBE48, with(kAimed, {V0})},
        Entry{0x801BBE58, func_801BBE58, kAimed},           Entry{0x801BBE7C, func_801BBE7C, kL},
        Entry{0x801BBE80, func_801BBE80, kL},               Entry{0x801BBEA0, func_801BBEA0, with(kL, {t0})},
        Entry{0x801BBEF0, func_801BBEF0, kL},               Entry{0x801BBEF4, func_801BBEF4, with(kL, {t0})},
        Entry{0x801BBF78, func_801BBF78, kL},               Entry{0x801BC034, func_801BC034, with(kR, {V0})},
        Entry{0x801BC038, func_801BC038, with(kR, {V0})},   Entry{0x801BC044, func_801BC044, with(kR, {V1})},
        Entry{0x801BC048, func_801BC048, with(kR, {V1})},   Entry{0x801BC05C, func_801BC05C, kR},
        Entry{0x801BC060, func_801BC060, kR},               Entry{0x801BC06C, func_801BC06C, with(kR, {t3})},
        Entry{0x801BC078, func_801BC078, with(kR, {t3, t4})}, Entry{0x801BC0A4, func_801BC0A4, with(kR, {t3})},
        Entry{0x801BC0A8, func_801BC0A8, with(kR, {t5})},   Entry{0x801BC0CC, func_801BC0CC, with(kR, {t6})},
        Entry{0x801BC0D0, func_801BC0D0, with(kR, {t6, V1})}, Entry{0x801BC0DC, func_801BC0DC, with(kR, {t6, V0})},
        Entry{0x801BC0E0, func_801BC0E0, with(kR, {t6, V0})}, Entry{0x801BC0EC, func_801BC0EC, with(kR, {V0})},
        Entry{0x801BC0F4, func_801BC0F4, kR},               Entry{0x801BC0F8, func_801BC0F8, with(kR, {V0})},
        Entry{0x801BC104, func_801BC104, with(kR, {t7})},   Entry{0x801BC118, func_801BC118, with(kR, {t6, t7, t8, t9})},
        Entry{0x801BC124, func_801BC124, with(kR, {t6, t7, t8, t9})}, Entry{0x801BC180, func_801BC180, with(kR, {t7, t9})},
        Entry{0x801BC198, func_801BC198, kR},               Entry{0x801BC19C, func_801BC19C, kR},
        Entry{0x801BC1B0, func_801BC1B0, kR},               Entry{0x801BC1D0, func_801BC1D0, kR},
        Entry{0x801BC264, func_801BC264, kR},               E(801BC280),
    };
    // A block with buffer kA, seed 7, colours 0x80C0FF00 | i, `launches`
    // launches and `count` ribbons before, and a participant at (x, y, z).
    auto launch = [this](float x, float y, float z, uint32_t launches, uint32_t count, uint32_t combined) {
        return [=, this] {
            clear();
            w32(kO + rb::kMarker, rb::kMarkerWord);
            // A fixed seed makes the random draws the same each time the scenario is prepared.
            w32(kO + rb::kSeed, 7);
            w32(kO + rb::kBuffer, kA);
            w32(kO + rb::kLaunches, launches);
            w32(kO + rb::kCount, count);
            w32(kO + rb::kCombined, combined);
            for (uint32_t i = 0; i < 8; ++i) w32(kO + rb::kColours + 4 * i, 0x80C0FF00 | i);
            f32(kParticipantsAt + 0x254, x);
            f32(kParticipantsAt + 0x258, y);
            f32(kParticipantsAt + 0x25C, z);
            // Both words are written for each launch scenario, because the last one sets the
            // second to 0, and that could otherwise carry over into the runs for the next entry.
            f32(0x80056F80, 0.0f);
            f32(0x80056FA0, -2.0f);
            w16(rb::kNodeCount, 7);
            // Replaces the block address that clear() put into a0. In s7 it stays, and the launch
            // entries take it from there.
            arg(0, kParticipantsAt);
        };
    };
    // The number of earlier launches decides how the ribbons are drawn: with 2 behind it, the call
    // is the third and switches to combined drawing, and with 3 and the flag set the switch has
    // already happened.
    const std::vector<Scenario> scenarios = {
        {"a first launch", launch(-300.0f, 50.0f, 0.0f, 0, 0, 0)},
        {"a participant far below the path", launch(-300.0f, -2000.0f, 0.0f, 0, 0, 0)},
        {"a participant far above the path", launch(-300.0f, 2000.0f, 100.0f, 1, 3, 0)},
        {"the third launch switches to combined drawing", launch(0.0f, 50.0f, 300.0f, 2, 5, 0)},
        {"a later combined launch", launch(200.0f, 50.0f, 200.0f, 3, 15, 1)},
        {"at the centre", launch(-10.0f, 0.0f, 5.0f, 0, 0, 0)},
        {"at the centre without a fallback", [launch, this] {
             launch(-20.0f, 0.0f, 0.0f, 0, 0, 0)();
             // Has to follow the call above, which writes -2.0 to the same word; in the reverse
             // order the scenario would have its fallback again.
             f32(0x80056FA0, 0.0f);
         }},
    };
    // s7 is not compared here, unlike in the frame step's check.
    check(entries, scenarios, func_801BBCFC, {s0, s1, s2, s3, s4, s5, s6, s8, ra});
}

} // namespace
