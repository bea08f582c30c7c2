// The display-list walker.
//
// For a graphics task the interpreter selects the command table of the
// task's microcode (identified by hashing its text and data, cached by
// address) and runs the display list command by command, each through the
// handler its table holds for the opcode. Branches, calls and the end of a
// list are the handlers' business; the loop only advances the cursor by one
// command after each handler.
//
// Guest faults stay in the guest: a list whose cursor leaves guest memory, or
// that runs for more than MaxCommandsPerList commands (a list that loops
// forever; each strip a background command walks counts as one), is stopped
// with a message instead of hanging the graphics thread or reading host
// memory it does not own.
//
// Raw rasteriser lists have commands of several words; a command that
// straddles the end of one list is buffered in the RDP and completed by the
// next call. Graphics thread only.
#pragma once

#include <cstdint>

#include "lumir/lumir_gbi.h"
#include "lumir/lumir_state.h"

namespace Lumir {

class Interpreter {
public:
    // Far more commands than any real frame's lists hold.
    static constexpr uint64_t MaxCommandsPerList = 1u << 22;

    Interpreter();
    explicit Interpreter(GBIManager &&manager);

    void setup(State *state);
    // Selects the microcode's table. `taskStart` is true when a task starts,
    // false when a display list loads microcode itself.
    void loadUCodeGBI(uint32_t textAddress, uint32_t dataAddress, bool taskStart);
    // Selects a family's command table without identifying microcode (tools
    // and tests that know the family), as a task start would.
    void selectFamily(GBIUCode ucode);
    // Runs the display list at guest offset `startAddress`.
    void processDisplayLists(uint32_t startAddress);
    // Runs raw rasteriser commands in [startAddress, endAddress) of guest
    // memory.
    void processRDPLists(uint32_t startAddress, uint32_t endAddress);

    // Lowers the command limit of a list (the fuzz target, whose looping
    // inputs would otherwise spend most of its time at the full limit).
    void setCommandLimit(uint64_t limit) { commandLimit = limit; }

    GBI *currentGBI() const { return current; }
    GBIManager &manager() { return gbiManager; }
    uint8_t extendedOpcode = 0; // 0: extended commands off

private:
    void runDisplayList(DisplayList *list);

    State *state = nullptr;
    GBIManager gbiManager;
    // Test switch "GORM_TEST_GBI_MISS": the task number whose lookup fails.
    int forcedMissTask = 0;
    int taskCounter = 0;
    uint32_t lastReportedText = 0xFFFFFFFFu;
    // A list that loads microcode in a loop runs its load for every pass:
    // a pair that failed is not hashed again before the next task, and the
    // unknown ones reported are bounded.
    static constexpr uint32_t MaxUnknownReports = 8;
    uint32_t unknownReports = 0;
    bool failedLookup = false;
    uint32_t failedText = 0;
    uint32_t failedData = 0;
    bool skipReported = false;
    bool outsideReported = false;
    bool runawayReported = false;
    uint64_t commandLimit = MaxCommandsPerList;
    GBI *current = nullptr;
    GBIFunction extendedFunction = nullptr;
    uint32_t textAddress = 0;
    uint32_t dataAddress = 0;
};

} // namespace Lumir
