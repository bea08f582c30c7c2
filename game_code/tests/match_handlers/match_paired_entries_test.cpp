// Registered entries inside the paired hold, exchange and approach handlers:
// listed under their own addresses, and run from their parent's frame they
// leave both records as the parent's own run from the same state does.
#include <functional>

#include "game_code/ovl_d_frames.hpp"
#include "game_code/section_table.hpp"
#include "paired_handler_fixture.hpp"

// Compares two runs from one prepared state: first a whole parent handler, then an entry point
// inside it, started on an imitation of the parent's stack frame with the registers it reads
// already loaded. The motions started, the entries selected and the bytes of both records have to
// agree. The state is prepared anew before the second run, because the first has already changed
// the records.
GAME_DECL(800F7950);
GAME_DECL(800F7B2C);
GAME_DECL(800F7CF4);
GAME_DECL(800F80E8);
GAME_DECL_IN(800F7A14, ovl_d);
GAME_DECL_IN(800F7B88, ovl_d);
GAME_DECL_IN(800F7C50, ovl_d);
GAME_DECL_IN(800F7CF0, ovl_d);
GAME_DECL_IN(800F8164, ovl_d);

namespace {

using namespace paired_handler_test;
namespace frames = game_code::ovl_d_frames;

const ParentFrame kVariantHold{frames::variant_hold::kSize, frames::variant_hold::kS0, frames::variant_hold::kSaved,
                               frames::variant_hold::kRa};
// Shared by the scenarios of func_800F7B2C, func_800F7CF4 and func_800F80E8.
const ParentFrame kPairStep{frames::pair_step::kSize, frames::pair_step::kS0, frames::pair_step::kSaved,
                            frames::pair_step::kRa};

class PairedEntries : public PairedTest {};

TEST_F(PairedEntries, ListedUnderTheirAddresses) {
    // The second value is a length in bytes. The three entries under 0x800F7B2C all end at
    // 0x800F7CF4: 0x800F7B88 + 0x16C, 0x800F7C50 + 0xA4 and 0x800F7CF0 + 0x4.
    const game_test::ListedEntry listed[] = {
        {0x800F7A14, 0x8C, 0x800F7950, "func_800F7A14_ovl_d"},
        {0x800F7B88, 0x16C, 0x800F7B2C, "func_800F7B88_ovl_d"},
        {0x800F7C50, 0xA4, 0x800F7B2C, "func_800F7C50_ovl_d"},
        {0x800F7CF0, 0x4, 0x800F7B2C, "func_800F7CF0_ovl_d"}, // its parent's last instruction, then on into 0x800F7CF4
        {0x800F8164, 0xDC, 0x800F80E8, "func_800F8164_ovl_d"},
    };
    for (const auto& l : listed) {
        SCOPED_TRACE(l.name);
        game_test::expect_listed_entry(game_code::Section::ovl_d, l);
    }
}

// A scenario: the records set up, the parent's run, and the entry's run from
// the parent's frame with its registers.
struct Scenario {
    const char* name;
    // Called once before each of the two runs, so it must give the same state both times.
    std::function<void()> setup;
    // For "answering side" this is func_800F7CF4 and not the listed 0x800F7B2C, since the entry
    // runs on into that function.
    TranslatedFunc* parent;
    const ParentFrame* frame;
    // Called after setup and build_block, so it can derive register values from the prepared
    // records.
    std::function<void(zarnet_context&, uint32_t block)> registers;
    TranslatedFunc* entry;
};

TEST_F(PairedEntries, EachRunsAsItsParentFromThere) {
    const Scenario scenarios[] = {
        {"variant wait", [this] { other.set32(W::kTag, 0x4000); me.state(141, 1).set16(W::kFramesLeft, 0); },
         func_800F7950, &kVariantHold,
         [this](zarnet_context& c, uint32_t block) {
             c.r4 = at(me.addr()), c.r5 = at(0x4000), c.r17 = at(block);
         },
         func_800F7A14_ovl_d},
        {"exchange motion", [this] { me.state(170, 0); }, func_800F7B2C, &kPairStep,
         [](zarnet_context& c, uint32_t block) { c.r16 = at(block); }, func_800F7B88_ovl_d},
        {"exchange choice", [this] { me.state(170, 2); set_input(0, 0, 0x4000); }, func_800F7B2C,
         &kPairStep,
         [this](zarnet_context& c, uint32_t block) {
             // r2 carries the progress word with bit 0x2 already added, as the entry takes over in
             // the middle of the choice.
             c.r4 = at(me.addr()), c.r2 = at(me.u16(W::kProgress) | 0x2), c.r16 = at(block);
         },
         func_800F7C50_ovl_d},
        {"answering side", [this] { me.state(171, 2); other.set16(W::kProgress, 0x4); }, func_800F7CF4,
         &kPairStep, [](zarnet_context& c, uint32_t block) { c.r4 = at(block); }, func_800F7CF0_ovl_d},
        {"approach choice", [this] { me.state(180, 0).set32(W::kFlags50, 0x4080).set16(W::kFlagsC, 0x2000); }, func_800F80E8,
         &kPairStep,
         [this](zarnet_context& c, uint32_t block) {
             c.r3 = at(me.u32(W::kFlags50)), c.r16 = at(block);
         },
         func_800F8164_ovl_d},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        // setup comes last so that a scenario can override the shared defaults.
        auto prepare = [&] {
            reset_pair();
            glide_done = true;
            motion_frames = 20;
            s.setup();
        };
        prepare();
        call(s.parent, {build_block(0)});
        // Copies, because the second run fills the same fixture lists again.
        const auto parent_started = started, parent_other = started_other;
        const auto parent_selected = selected(me);
        const auto records = snapshot(M::kRecords, 2 * M::kRecordSize);

        prepare();
        const uint32_t block = build_block(0);
        // The frame has to be in place before the entry runs, since the entry leaves through the
        // parent's return.
        open_parent(*s.frame);
        s.registers(ctx, block);
        run(s.entry);
        expect_parent_returned(*s.frame);
        EXPECT_EQ(started, parent_started);
        EXPECT_EQ(started_other, parent_other);
        EXPECT_EQ(selected(me), parent_selected);
        EXPECT_EQ(snapshot(M::kRecords, 2 * M::kRecordSize), records);
    }
}

} // namespace
