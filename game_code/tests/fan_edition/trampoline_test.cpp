// The 41 trampolines and their far copies: each sets its one register (or AT
// for the jump trampolines) and lands on its resume point with every other
// register as it was, AT the host stack depth it was entered AT. Resume points
// that several overlays share go through the function lookup; the others are
// direct jumps.
#include "fan_edition_kit.hpp"

namespace {

using namespace game_test;
using namespace game_code::fan;
using game_code::Section;

constexpr int kConstant = -1; // `source` of a row that adds a constant

struct RegisterRow {
    uint32_t trampoline;
    int dest;
    int source;       // register added to the base, or kConstant
    int32_t constant; // added to the base when source is kConstant
    uint32_t resume;
    bool shared; // the resume address is held by several overlays
};

using namespace regs;
// clang-format off
constexpr RegisterRow kRegisterRows[] = {
    {0x8009FDD0, V1, kConstant, -423, 0x800F7C50, true},
    {0x8009FDE4, V1, kConstant, -423, 0x800F7CF0, true},
    {0x8009FDF8, V0, kConstant, -560, 0x800FBC64, true},
    {0x8009FE0C, V0, kConstant, -560, 0x800FBCD0, true},
    {0x8009FE20, V0, kConstant, -560, 0x8011E62C, true},
    {0x8009FE34, V0, kConstant, -440, 0x80127580, true},
    {0x8009FE48, V0, kConstant, -440, 0x801275DC, true},
    {0x8009FE5C, V0, kConstant, -440, 0x80127644, true},
    {0x8009FE70, V1, kConstant, -560, 0x8013108C, true},
    {0x8009FE84, V1, kConstant, -560, 0x801314BC, true},
    {0x8009FE98, V0, S7, 0, 0x80131E74, true},
    {0x8009FEAC, V0, kConstant, -440, 0x80131E88, true},
    {0x8009FEC0, V0, A0, 0, 0x801321C8, true},
    {0x8009FED4, V0, kConstant, -440, 0x801321DC, true},
    {0x8009FEE8, V1, kConstant, -560, 0x801324AC, true},
    {0x8009FEFC, A1, V0, 0, 0x80141020, true},
    {0x8009FF10, V0, kConstant, -440, 0x80141220, true},
    {0x8009FF24, V1, kConstant, -560, 0x801593F4, false},
    {0x8009FF38, V0, S4, 0, 0x8015958C, false},
    {0x8009FF4C, A0, kConstant, -560, 0x801596B8, false},
    {0x8009FF60, V0, kConstant, -560, 0x80159820, false},
    {0x8009FF74, V0, V1, 0, 0x801599AC, false},
    {0x8009FF88, A1, A0, 0, 0x80159BE4, false},
    {0x8009FF9C, V0, kConstant, -560, 0x80159BF0, false},
    {0x8009FFB0, AT, V1, 0, 0x80159C20, false},
    {0x8009FFC4, AT, V1, 0, 0x80159EB4, false},
    {0x8009FFD8, AT, V1, 0, 0x80159EF4, false},
    {0x8009FFEC, AT, V0, 0, 0x80159F20, false},
    {0x800A0000, AT, A1, 0, 0x80159F74, false},
    {0x800A0014, V0, kConstant, -560, 0x8015AD54, false},
    {0x800A0028, A0, kConstant, -560, 0x8015AF30, false},
    {0x800A003C, A0, kConstant, -560, 0x8015B310, false},
    {0x800A0050, V0, kConstant, -440, 0x8015BEBC, false},
    {0x800A0064, V1, kConstant, -560, 0x8015CE8C, false},
    {0x800A0078, AT, V0, 0, 0x8015D19C, false},
    {0x800A008C, V0, kConstant, -560, 0x8015D290, false},
};
// clang-format on

struct JumpRow {
    uint32_t trampoline;
    uint32_t entry;
    uint32_t far_routine;
};

constexpr JumpRow kJumpRows[] = {
    {0x800A00A0, 48, 0x803874D0}, {0x800A00B0, 49, 0x80387510}, {0x800A00C0, 50, 0x80387550},
    {0x800A00D0, 52, 0x803876E0}, {0x800A00E0, 29, 0x80386A80},
};

// Both copies of each trampoline: the block's and the far image's.
constexpr uint32_t far_copy(uint32_t trampoline) { return trampoline - kTrampolines + kTrampolineSource; }

class Trampolines : public FanEditionTest {
protected:
    void SetUp() override {
        FanEditionTest::SetUp();
        load_section(Section::hack_tramp);
        load_section(Section::hack_far);
    }

    TranslatedFunc* entry_of(uint32_t vram) {
        TranslatedFunc* f = zarnet::overlays::find_function(int32_t(vram));
        EXPECT_NE(f, nullptr) << std::hex << vram;
        return f;
    }

    // Runs the trampoline AT `vram` with distinct registers; the probe AT the
    // resume point keeps the registers it saw and the host depth, compared
    // with a direct call of the probe.
    struct Landing {
        int reached = 0;
        Registers before, at_resume;
        uintptr_t depth = 0, direct_depth = 0;
    };
    Landing land(uint32_t vram, uint32_t resume, const std::function<void()>& set_registers) {
        Landing out;
        current_ = &out;
        TranslatedFunc* direct = probe_at(resume);
        distinct_registers();
        set_registers();
        out.before = Registers::of(ctx);
        depths.clear();
        if (TranslatedFunc* f = entry_of(vram)) EXPECT_TRUE(run(f));
        const Landing through = out;
        EXPECT_TRUE(run(direct));
        out.reached = through.reached;
        out.at_resume = through.at_resume;
        if (depths.size() == 2) {
            out.depth = depths[0];
            out.direct_depth = depths[1];
        }
        current_ = nullptr;
        return out;
    }

private:
    TranslatedFunc* probe_at(uint32_t resume) {
        auto it = probes_.find(resume);
        if (it != probes_.end()) return it->second;
        TranslatedFunc* direct = probe_depth(resume, [this](uint8_t*, zarnet_context* c) {
            if (current_ == nullptr) return;
            ++current_->reached;
            current_->at_resume = Registers::of(*c);
        });
        probes_[resume] = direct;
        return direct;
    }

    Landing* current_ = nullptr;
    std::map<uint32_t, TranslatedFunc*> probes_;
};

TEST_F(Trampolines, EachSetsOnlyItsRegisterAndLandsOnItsResumePoint) {
    struct Base {
        uint32_t base;
        uint32_t source_value;
    };
    // The game's base, and one where base + register wraps past 2^32.
    const Base bases[] = {{0x80388860, 5}, {0xFFFFFF00, 0x80000200}};
    for (const RegisterRow& row : kRegisterRows) {
        for (uint32_t vram : {row.trampoline, far_copy(row.trampoline)}) {
            for (const Base& b : bases) {
                SCOPED_TRACE(testing::Message() << std::hex << "trampoline 0x" << vram << " base 0x" << b.base);
                w32(kRelocatedBase, b.base);
                const Landing l = land(vram, row.resume, [&] {
                    if (row.source != kConstant) reg(row.source, b.source_value);
                });
                ASSERT_EQ(l.reached, 1);
                const uint32_t added = row.source == kConstant ? uint32_t(row.constant) : b.source_value;
                EXPECT_EQ(l.at_resume.r[row.dest], guest(b.base + added));
                EXPECT_EQ(only_changed(l.before, l.at_resume, {row.dest}), "");
                EXPECT_EQ(l.depth, l.direct_depth);
            }
        }
    }
}

TEST_F(Trampolines, SpecifiedValuesWithTheGamesBase) {
    w32(kRelocatedBase, 0x80388860);
    struct {
        uint32_t trampoline, resume;
        int dest;
        uint32_t expected;
        int source;
        uint32_t source_value;
    } rows[] = {
        {0x8009FDD0, 0x800F7C50, V1, 0x803886B9, kConstant, 0},
        {0x8009FDF8, 0x800FBC64, V0, 0x80388630, kConstant, 0},
        {0x8009FE34, 0x80127580, V0, 0x803886A8, kConstant, 0},
        {0x8009FE98, 0x80131E74, V0, 0x80388865, S7, 5},
    };
    for (const auto& row : rows) {
        const Landing l = land(row.trampoline, row.resume, [&] {
            if (row.source != kConstant) reg(row.source, row.source_value);
        });
        ASSERT_EQ(l.reached, 1);
        EXPECT_EQ(l.at_resume.r[row.dest], guest(row.expected)) << std::hex << row.trampoline;
    }
}

TEST_F(Trampolines, JumpTrampolinesEnterTheTableWordsRoutineWithOnlyAtSet) {
    for (const JumpRow& row : kJumpRows) {
        for (uint32_t vram : {row.trampoline, far_copy(row.trampoline)}) {
            SCOPED_TRACE(testing::Message() << std::hex << "trampoline 0x" << vram);
            for (const JumpRow& other : kJumpRows) w32(hook_entry(other.entry), other.far_routine + 0x100);
            w32(hook_entry(row.entry), row.far_routine);
            const Landing l = land(vram, row.far_routine, [] {});
            ASSERT_EQ(l.reached, 1);
            EXPECT_EQ(l.at_resume.r[AT], guest(row.far_routine));
            EXPECT_EQ(only_changed(l.before, l.at_resume, {AT}), "");
            EXPECT_EQ(l.depth, l.direct_depth);
        }
    }
}

// A shared resume point is asked of the function lookup AT the time of the
// jump, so whichever overlay is resident there answers; the others are direct
// jumps into the pre-match tail that need no lookup entry.
TEST_F(Trampolines, SharedResumesFollowTheResidentOverlayOthersJumpDirectly) {
    static char landed = 0;
    TranslatedFunc* resident_a = [](uint8_t*, zarnet_context*) { landed = 'a'; };
    TranslatedFunc* resident_d = [](uint8_t*, zarnet_context*) { landed = 'd'; };
    w32(kRelocatedBase, 0x80388860);
    for (const RegisterRow& row : kRegisterRows) {
        SCOPED_TRACE(testing::Message() << std::hex << "trampoline 0x" << row.trampoline);
        TranslatedFunc* f = entry_of(row.trampoline);
        ASSERT_NE(f, nullptr);
        if (row.shared) {
            for (TranslatedFunc* resident : {resident_a, resident_d}) {
                landed = 0;
                zarnet::overlays::add_loaded_function(int32_t(row.resume), resident);
                EXPECT_TRUE(run(f));
                zarnet::overlays::remove_loaded_function(int32_t(row.resume), resident);
                EXPECT_EQ(landed, resident == resident_a ? 'a' : 'd');
            }
        } else {
            landed = 0;
            game_code::install_fake(row.resume, resident_a);
            EXPECT_TRUE(run(f));
            game_code::remove_all_fakes();
            EXPECT_EQ(landed, 'a');
        }
    }
}

} // namespace
