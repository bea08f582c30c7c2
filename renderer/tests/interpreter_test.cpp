/*
 * Runs the interpreter over small command lists assembled by hand in a guest image, then checks
 * which commands reached their handlers, what was printed and what state was left. Walker provides
 * an interpreter with a known microcode loaded, and the recorders replace entries of its handler
 * table to log the commands dispatched. Both recorders keep their log in static pointers, so a
 * test has to point them at a live vector before it runs a list. Tests that compare printed text
 * or change the environment run in a child process, which reports failures through its exit
 * status.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "lumir/lumir_interpreter.h"
#include "lumir_guest_image.h"
#include "lumir_test_renderer.h"

using namespace Lumir;
using lumir_test::DisplayListAssembler;
using lumir_test::GuestImage;

namespace {
constexpr uint32_t TextAddress = lumir_test::TestTextAddress;
constexpr uint32_t DataAddress = lumir_test::TestDataAddress;
constexpr const char *MatchedLine = lumir_test::TestMatchedLine;
using lumir_test::TestF3DEX2;

GBIManager managerFor(GuestImage &image, const GBIInstance &instance, bool unmeasuredRow = false) {
    return lumir_test::microcodeTables(image, instance, unmeasuredRow);
}

// Records the guest offset of every command the table dispatches, then runs
// the original handler.
struct Recorder {
    // Static because the table holds plain function pointers, which cannot carry an object. Only
    // the latest call of wrap is in effect, and its vector and guest memory must outlive the walk.
    static inline std::vector<uint32_t> *log = nullptr;
    static inline const uint8_t *base = nullptr;
    static inline GBIFunction originals[256] = {};

    static void record(State *state, DisplayList **cursor) {
        // The offset is taken before the original handler runs, because that handler receives the
        // cursor itself and can move it to another list.
        log->push_back(uint32_t(reinterpret_cast<const uint8_t *>(*cursor) - base));
        // An opcode added through alsoEmpty has no original handler, so it is logged and nothing
        // more.
        if (const GBIFunction original = originals[(*cursor)->opcode()]) original(state, cursor);
    }
    // Wraps every entry of `gbi`, including the given empty opcodes.
    static void wrap(GBI *gbi, const uint8_t *rdram, std::vector<uint32_t> &sink,
                     std::initializer_list<uint8_t> alsoEmpty = {}) {
        log = &sink;
        base = rdram;
        // Wrap a table once only: a second pass would save record as its own original, and the
        // first command would then recurse without end.
        for (uint32_t op = 0; op < 256; op++) {
            originals[op] = gbi->map[op];
            // Empty entries stay empty, so the interpreter's own treatment of opcodes without a
            // handler can still be tested.
            if (gbi->map[op] != nullptr) gbi->map[op] = record;
        }
        for (uint8_t op : alsoEmpty) gbi->map[op] = record;
    }
};

// Member order matters: state takes the image's memory and the interpreter's tables are built from
// the image, so the image must be constructed first. It is 0x100000 bytes long, which makes that
// the first offset outside guest memory.
struct Walker {
    GuestImage image{1 << 20};
    State state{image.data(), image.size()};
    Interpreter interpreter;
    std::vector<uint32_t> log;

    explicit Walker(const GBIInstance &instance = TestF3DEX2, bool unmeasuredRow = false)
        : interpreter(managerFor(image, instance, unmeasuredRow)) {
        interpreter.setup(&state);
        // This load counts as the first microcode task, which the forced-miss test relies on.
        interpreter.loadUCodeGBI(TextAddress, DataAddress, true);
    }
};
} // namespace

TEST(Interpreter, WalksCallsReturnsBranchesAndMarkers) {
    Walker w;
    ASSERT_NE(w.interpreter.currentGBI(), nullptr);
    // The table has no handler for 0x64, so a recorder is put there to tell the two uses apart:
    // the command at 0x1030 reaches the table and is logged, while the one at 0x1018 is taken by
    // the extension and is not.
    Recorder::wrap(w.interpreter.currentGBI(), w.image.data(), w.log, {0x64});

    DisplayListAssembler main(w.image, 0x1000);
    main(0xE7000000)                        // 0x1000 pipe sync
        (0xDE000000, 0x2000)                // 0x1008 call A
        (0xE04B5A71, 0x10000064)            // 0x1010 marker: extended opcode 0x64 on
        (0x64000000)                        // 0x1018 extended no-op, not the table
        (0x50000000, 0xFFFFFFFF)            // 0x1020 no handler: skipped
        (0xE04B5A71, 0x20000000)            // 0x1028 marker: extension off
        (0x64000000)                        // 0x1030 back to the table
        (0xDE010000, 0x3000)                // 0x1038 branch without push to B
        (0xE8000000);                       // 0x1040 never reached
    DisplayListAssembler a(w.image, 0x2000);
    a(0xDE000000, 0x2800)(0xDF000000);      // call C, return
    DisplayListAssembler c(w.image, 0x2800);
    c(0xE7000000)(0xDF000000);
    DisplayListAssembler b(w.image, 0x3000);
    b(0xE8000000)(0xDF000000);              // empty stack: the walk ends

    w.interpreter.processDisplayLists(0x1000);
    // The nested calls unwind in order: the end at 0x2808 returns to 0x2008, whose end returns to
    // 0x1010. Missing are 0x1018 (extended), 0x1020 (no handler) and 0x1040 (after a branch that
    // saved no return address).
    const std::vector<uint32_t> expected = {0x1000, 0x1008, 0x2000, 0x2800, 0x2808, 0x2008, 0x1010,
                                            0x1028, 0x1030, 0x1038, 0x3000, 0x3008};
    EXPECT_EQ(w.log, expected);
    EXPECT_TRUE(w.state.returnAddressStack.empty());
    EXPECT_EQ(w.state.displayListAddress, 0x1000u);
    EXPECT_EQ(w.state.displayListCounter, 1u);
    EXPECT_EQ(w.interpreter.extendedOpcode, 0u);
}

TEST(Interpreter, MarkerSubCommandsProbeCallAndSegments) {
    Walker w;
    Recorder::wrap(w.interpreter.currentGBI(), w.image.data(), w.log);
    // The top digit of a marker's second word picks the sub-command. In 0x36000010 it is 3, the
    // call, followed by segment 6 and offset 0x10, so the target is 0x40000 + 0x10 = 0x40010.
    w.state.rsp->setSegment(6, 0x40000);
    DisplayListAssembler main(w.image, 0x1000);
    main(0xE04B5A71, 0x00000100)            // probe: guest word 0x100 = 1
        (0xE04B5A71, 0x36000010)            // call segment 6 + 0x10
        (0xE04B5A71, 0x50000000)            // sub-command 5: nothing
        (0xE0000000, 0x40000000)            // no marker: plain no-op
        (0xDF000000);
    DisplayListAssembler sub(w.image, 0x40010);
    sub(0xDF000000);
    w.interpreter.processDisplayLists(0x1000);
    EXPECT_EQ(w.image.read32(0x100), 1u);
    // The sub-list's end returns to 0x1010, the command after the call. Markers are logged too,
    // since they share opcode 0xE0 with the plain no-op and go through the table.
    EXPECT_EQ(w.log, (std::vector<uint32_t>{0x1000, 0x1008, 0x40010, 0x1010, 0x1018, 0x1020}));
}

TEST(Interpreter, RunawayListsAreStopped) {
    // Each case meets a different limit. A branch saves no return address, so only the command
    // count stops it, while a call to itself reaches the nesting limit long before that. The last
    // case starts in the final eight-byte slot, 0xFFFF8, and the next command would be at
    // 0x100000, just outside.
    struct Case {
        const char *name;
        void (*build)(GuestImage &);
        const char *message;
    } cases[] = {
        {"branch to itself", [](GuestImage &m) { DisplayListAssembler(m, 0x1000)(0xDE010000, 0x1000); },
         "[qrv][gbi] display list at 0x1000 ran past 4194304 commands; ending it\n"},
        {"call itself", [](GuestImage &m) { DisplayListAssembler(m, 0x1000)(0xDE000000, 0x1000); },
         "[qrv][gbi] display list at 0x1000 nests calls deeper than 256; ending it\n"},
        {"branch outside guest memory",
         [](GuestImage &m) { DisplayListAssembler(m, 0x1000)(0xDE010000, 0x00FFFFF8); },
         "[qrv][gbi] display list at 0x1000 left guest memory (offset 0xFFFFF8); ending it\n"},
        {"runs off the end", [](GuestImage &m) { DisplayListAssembler(m, 0x1000)(0xDE010000, 0xFFFF8); },
         "[qrv][gbi] display list at 0x1000 left guest memory (offset 0x100000); ending it\n"},
    };
    for (const Case &c : cases) {
        const auto child = zarnet_test::run_in_child([&] {
            Walker w;
            c.build(w.image);
            w.interpreter.processDisplayLists(0x1000);
            w.interpreter.processDisplayLists(0x1000); // reported once
            // A list cut short inside nested calls must not leave return addresses behind for the
            // next one.
            if (!w.state.returnAddressStack.empty()) _exit(3);
        });
        EXPECT_TRUE(child.exited) << c.name;
        EXPECT_EQ(child.exit_status, 0) << c.name;
        // Comparing the whole output also proves that the second walk printed nothing.
        EXPECT_EQ(child.err, std::string(MatchedLine) + c.message) << c.name;
    }
}

TEST(Interpreter, MicrocodeCacheAndUnknownMicrocode) {
    // Masked addresses that differ only above bit 23 or in the low three bits
    // reuse the current table: one lookup (one printed hash of the
    // unmeasured row) for three tasks.
    const auto cached = zarnet_test::run_in_child([] {
        Walker w(TestF3DEX2, true);
        // 0x7000000 sets only bits 24 to 26, and 5 and 3 only the low three bits, so both
        // addresses mask to those already loaded.
        w.interpreter.loadUCodeGBI(TextAddress | 0x7000000 | 5, DataAddress | 3, true);
        w.interpreter.loadUCodeGBI(TextAddress, DataAddress, false);
    });
    EXPECT_EQ(cached.err, MatchedLine);
    char hashLine[64];
    snprintf(hashLine, sizeof hashLine, "HASH: 0x%016llXULL SIZE: 0x80\n", 0ULL);
    // Only the length of hashLine is used. The hash is padded to 16 digits, so one printed line
    // has this length whatever its value, and a second lookup would double it.
    ASSERT_EQ(cached.out.size(), std::string(hashLine).size());
    EXPECT_EQ(cached.out.substr(cached.out.size() - 11), "SIZE: 0x80\n");

    const auto unknown = zarnet_test::run_in_child([] {
        GuestImage image(1 << 20);
        // Set up by hand because Walker would load a known microcode at once, and this case needs
        // a start without any.
        State state(image.data(), image.size());
        Interpreter interpreter(managerFor(image, TestF3DEX2));
        interpreter.setup(&state);
        DisplayListAssembler(image, 0x1000)(0xDF000000);
        interpreter.loadUCodeGBI(0x2000, 0x3000, true);
        interpreter.processDisplayLists(0x1000);
        interpreter.loadUCodeGBI(0x2000, 0x3000, true);
        interpreter.processDisplayLists(0x1000);
        interpreter.loadUCodeGBI(0x2008, 0x3000, true);
        // A known microcode afterwards: lists run again.
        interpreter.loadUCodeGBI(TextAddress, DataAddress, true);
        interpreter.processDisplayLists(0x1000);
        // The two lists skipped earlier were not counted, so the first one that really runs brings
        // the counter to 1.
        if (state.displayListCounter != 1) _exit(2);
        fprintf(stderr, "--\n");
        interpreter.loadUCodeGBI(0x2000, 0x3000, true);
    });
    const std::string err = unknown.err;
    const auto count = [&](const std::string &needle) {
        size_t n = 0;
        for (size_t at = err.find(needle); at != std::string::npos; at = err.find(needle, at + 1)) n++;
        return n;
    };
    EXPECT_EQ(unknown.exit_status, 0);
    EXPECT_EQ(count("[qrv][gbi] display list skipped: no microcode known yet\n"), 1u);
    // 0x2000 is loaded twice before a known microcode is found but reported once. The load after
    // the known one gets the other wording, because there is now a table to keep.
    EXPECT_EQ(count("[qrv][gbi] unknown microcode (text=0x2000 data=0x3000); skipping display lists until one is found\n"),
              1u);
    EXPECT_EQ(count("[qrv][gbi] unknown microcode (text=0x2008 data=0x3000); skipping"), 1u);
    EXPECT_EQ(count("(text=0x2000 data=0x3000); keeping the previous one\n"), 1u);
    // Every failed lookup prints this line, repeats included: 0x2000 twice, 0x2008 once, and
    // 0x2000 again at the end.
    EXPECT_EQ(count("Unable to find a matching GBI in the current database. This game is not supported in HLE.\n"), 4u);
}

TEST(Interpreter, ALoopLoadingUnknownMicrocodePrintsABoundedAmount) {
    // A list that loads two unknown microcodes in turn and branches back to
    // itself runs its loads until the command limit: its messages are those
    // of the first few lookups, not one set per pass.
    const auto child = zarnet_test::run_in_child([] {
        // Runs in a child so that all its error output can be counted.
        Walker w;
        DisplayListAssembler(w.image, 0x1000)(0xE1000000, 0x3000) // data address of the load
            (0xDD000000, 0x2000)                                   // load microcode: unknown
            (0xE1000000, 0x5000)(0xDD000000, 0x4000)               // another unknown one
            (0xDE010000, 0x1000);                                  // branch back
        w.interpreter.processDisplayLists(0x1000);
        // The table in use is kept.
        if (w.interpreter.currentGBI() == nullptr || w.interpreter.currentGBI()->ucode != GBIUCode::F3DEX2) _exit(2);
    });
    const std::string &err = child.err;
    const auto count = [&](const std::string &needle) {
        size_t n = 0;
        for (size_t at = err.find(needle); at != std::string::npos; at = err.find(needle, at + 1)) n++;
        return n;
    };
    EXPECT_EQ(child.exit_status, 0);
    EXPECT_EQ(count("Unable to find a matching GBI"), GBIManager::MaxDescribedLookups);
    EXPECT_EQ(count("[qrv][gbi] 8 microcode lookups described; further ones are not\n"), 1u);
    // The two microcodes alternate, so the eight reports split evenly, four for each.
    EXPECT_EQ(count("[qrv][gbi] unknown microcode (text=0x2000 data=0x3000); keeping the previous one\n"), 4u);
    EXPECT_EQ(count("[qrv][gbi] unknown microcode (text=0x4000 data=0x5000); keeping the previous one\n"), 4u);
    EXPECT_EQ(count("[qrv][gbi] 8 unknown microcodes reported; further ones are not\n"), 1u);
    EXPECT_EQ(count("ran past 4194304 commands"), 1u);
    // A pass is five commands, two of them loads, so the command limit allows over 1.6 million
    // loads. Any message printed on each of them would far exceed this size.
    EXPECT_LT(err.size(), 8192u);
}

TEST(Interpreter, ForcedMissSkipsExactlyOneTask) {
    const auto child = zarnet_test::run_in_child([] {
        // Must be set before the Walker exists, since its constructor already performs task 1.
        // Being in a child keeps the variable out of the other tests.
        setenv("GORM_TEST_GBI_MISS", "3", 1);
        Walker w; // task 1
        DisplayListAssembler(w.image, 0x1000)(0xDF000000);
        // Indexed by task number, so entry 0 stays unused.
        uint64_t ran[5] = {};
        w.interpreter.processDisplayLists(0x1000);
        ran[1] = w.state.displayListCounter;
        for (int task = 2; task <= 4; task++) {
            w.interpreter.loadUCodeGBI(TextAddress, DataAddress, true);
            w.interpreter.processDisplayLists(0x1000);
            ran[task] = w.state.displayListCounter;
        }
        // The counter stands still only on task 3, giving 1, 2, 2, 3. The miss happens although
        // the addresses are those of the table in use, and task 4 recovers with the same load.
        if (ran[1] != 1 || ran[2] != 2 || ran[3] != 2 || ran[4] != 3) _exit(1);
    });
    EXPECT_EQ(child.exit_status, 0);
    EXPECT_NE(child.err.find("[qrv][gbi] test: forcing a failed microcode lookup on task 3\n"), std::string::npos);
}

namespace {
struct RawRecorder {
    static inline std::vector<std::vector<uint32_t>> *log = nullptr;
    static void record(State *state, DisplayList **cursor) {
        // Lengths are in 64-bit words and the opcode is the low six bits, so a 4-word triangle is
        // copied as eight 32-bit values. Copying keeps the log valid whatever happens to the
        // memory behind the cursor.
        const uint32_t words = state->rdp->commandWordLengths[(*cursor)->opcode() & 0x3F];
        const uint32_t *w = reinterpret_cast<const uint32_t *>(*cursor);
        log->emplace_back(w, w + 2 * words);
    }
};
} // namespace

TEST(Interpreter, RawListsCarrySplitCommandsOver) {
    GuestImage image(1 << 16);
    State state(image.data(), image.size());
    Interpreter interpreter;
    interpreter.setup(&state);
    GBI *rdp = interpreter.manager().getGBIForRDP();
    state.rdp->setGBI(rdp);
    std::vector<std::vector<uint32_t>> log;
    RawRecorder::log = &log;
    // The original handlers are not kept, so commands are only logged and never executed.
    for (GBIFunction &entry : rdp->map) {
        if (entry != nullptr) entry = RawRecorder::record;
    }

    DisplayListAssembler raw(image, 0x6000);
    raw(0x27000000, 0x11)                                      // pipe sync
        (0x08000001, 0x2)(0x3, 0x4)(0x5, 0x6)(0x7, 0x8)         // 4-word triangle
        (0x28000000, 0x22);                                    // tile sync
    // These 24 bytes hold the 8-byte sync and the first 16 of the triangle's 32, leaving 16 filled
    // and 16 missing.
    interpreter.processRDPLists(0x6000, 0x6018);
    EXPECT_EQ(state.rdp->pendingCommand.filled, 16u);
    EXPECT_EQ(state.rdp->pendingCommand.missing, 16u);
    interpreter.processRDPLists(0x6018, 0x6020);
    EXPECT_EQ(state.rdp->pendingCommand.filled, 24u);
    EXPECT_EQ(state.rdp->pendingCommand.missing, 8u);
    // Still only the sync: a split command is not dispatched until its last byte has arrived.
    ASSERT_EQ(log.size(), 1u);
    // The first 8 bytes complete the triangle and the other 8 are the tile sync, so one call
    // dispatches two commands.
    interpreter.processRDPLists(0x6020, 0x6030);
    EXPECT_EQ(state.rdp->pendingCommand.missing, 0u);
    const std::vector<std::vector<uint32_t>> expected = {
        {0x27000000, 0x11},
        {0x08000001, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8},
        {0x28000000, 0x22},
    };
    EXPECT_EQ(log, expected);

    // Start equal to end: bookkeeping only. An end past guest memory is cut.
    const uint64_t counter = state.displayListCounter;
    interpreter.processRDPLists(0x6000, 0x6000);
    EXPECT_EQ(state.displayListCounter, counter + 1);
    EXPECT_EQ(log.size(), 3u);
    DisplayListAssembler(image, 0xFFF8)(0x29000000);
    // The image ends at 0x10000, so cutting the range leaves 8 bytes, exactly one command.
    interpreter.processRDPLists(0xFFF8, 0xFFFFFFFF);
    EXPECT_EQ(log.size(), 4u);

    // Command lengths: triangles by their coefficient blocks, texture rectangles 2.
    const std::pair<uint8_t, uint8_t> lengths[] = {{0x08, 4}, {0x09, 6}, {0x0A, 12}, {0x0C, 12},
                                                   {0x0F, 22}, {0x24, 2}, {0x25, 2}, {0x36, 1}};
    // For triangles, bit 0 of the opcode adds 2 words to the base of 4, and bits 1 and 2 add 8
    // each: 0x0F takes 4 + 2 + 8 + 8 = 22.
    for (auto [op, words] : lengths) EXPECT_EQ(state.rdp->commandWordLengths[op], words) << int(op);
}
