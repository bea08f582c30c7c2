/*
 * Walks guest command lists and passes each command to the handler that a table holds for its
 * opcode. loadUCodeGBI or selectFamily picks the table and runs its reset hook, and
 * processDisplayLists then follows a list until a handler nulls the cursor or a limit stops it.
 * processRDPLists runs raw rasteriser commands through the RDP's own table and carries a command
 * split between two calls. setup must come before these, as they use the state without checking
 * it.
 */
#include "lumir/lumir_interpreter.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Lumir {

namespace {
// Prints a walker fault once per process: a broken list tends to repeat
// every frame.
void reportOnce(bool &reported, const char *format, uint32_t address, uint64_t value) {
    // The flag belongs to the caller, so each kind of fault gets its own single report. The format
    // must consume a 32-bit and then a 64-bit value, in that order.
    if (!reported) {
        reported = true;
        fprintf(stderr, format, address, value);
    }
}
} // namespace

Interpreter::Interpreter() : Interpreter(GBIManager()) {}

Interpreter::Interpreter(GBIManager &&manager) : gbiManager(std::move(manager)) {
    extendedFunction = gbiManager.getExtendedFunction();
    // Read once: one interpreter serves the whole process.
    const char *miss = std::getenv("GORM_TEST_GBI_MISS");
    // Text that is not a number becomes 0, which turns the forced miss off.
    forcedMissTask = miss != nullptr ? std::atoi(miss) : 0;
}

void Interpreter::setup(State *s) {
    state = s;
    // The state keeps a pointer back, so this object must stay at its address for as long as the
    // state uses it.
    state->interpreter = this;
}

void Interpreter::loadUCodeGBI(uint32_t text, uint32_t data, bool taskStart) {
    if (!taskStart) {
        // A switch in the middle of a list flushes before the table or the reset hook can change
        // anything.
        state->flush();
    }

    if (forcedMissTask > 0 && taskStart) {
        taskCounter++;
        if (taskCounter == forcedMissTask) {
            fprintf(stderr, "[qrv][gbi] test: forcing a failed microcode lookup on task %d\n", taskCounter);
            // With GORM_TEST_GBI_MISS=3, the third task start ends here and its display lists are
            // skipped. The null table also makes the next load search again, even for the same
            // addresses.
            current = nullptr;
            return;
        }
    }

    // Keeps a 24-bit address aligned to 8 bytes, so 0x80123457 becomes 0x123450. Different
    // spellings of one address then match in the comparisons below.
    text &= 0xFFFFF8u;
    data &= 0xFFFFF8u;
    if (taskStart) {
        failedLookup = false; // the task may have brought the microcode into memory
    }
    // Remembers the last failed pair so that repeated loads within a task don't repeat the search.
    const bool knownFailure = failedLookup && text == failedText && data == failedData;
    if ((current == nullptr || text != textAddress || data != dataAddress) && !knownFailure) {
        GBI *found = gbiManager.getGBIForUCode(state->rdram, state->rdramSize, text, data);
        if (found != nullptr) {
            current = found;
            state->rsp->setGBI(found);
            // Recorded on success only. If A is loaded and B then fails, A stays current and
            // loading A again needs no search.
            textAddress = text;
            dataAddress = data;
        } else {
            failedLookup = true;
            failedText = text;
            failedData = data;
            // Suppresses a repeat of the text reported last. Two unknown texts that alternate
            // would pass this test each time, so the total is capped as well.
            if (text != lastReportedText && unknownReports < MaxUnknownReports) {
                lastReportedText = text;
                fprintf(stderr, "[qrv][gbi] unknown microcode (text=0x%X data=0x%X); %s\n", text, data,
                        current != nullptr ? "keeping the previous one"
                                           : "skipping display lists until one is found");
                if (++unknownReports == MaxUnknownReports) {
                    fprintf(stderr, "[qrv][gbi] %u unknown microcodes reported; further ones are not\n",
                            MaxUnknownReports);
                }
            }
        }
    }

    if (current != nullptr) {
        // The hook runs even if the table did not change, and after a failed lookup it is the
        // previous table's hook that runs.
        const GBIResetFunction hook = taskStart ? current->resetFromTask : current->resetFromLoad;
        if (hook != nullptr) {
            hook(state);
        }
    }
}

void Interpreter::selectFamily(GBIUCode ucode) {
    GBI &slot = gbiManager.slot(ucode);
    // Setup happens on the first selection only; later calls reuse the filled slot but still run
    // the task reset.
    if (slot.ucode == GBIUCode::None) {
        slot.ucode = ucode;
        GBIManager::setupFamily(&slot, ucode);
    }
    current = &slot;
    state->rsp->setGBI(current);
    if (current->resetFromTask != nullptr) {
        current->resetFromTask(state);
    }
}

void Interpreter::processDisplayLists(uint32_t startAddress) {
    if (current == nullptr) {
        // Returns before the counter and timer are touched, so a skipped list leaves no trace in
        // them.
        if (!skipReported) {
            skipReported = true;
            fprintf(stderr, "[qrv][gbi] display list skipped: no microcode known yet\n");
        }
        return;
    }

    state->reopenWorkload();
    state->displayListTimer.start();
    state->displayListAddress = startAddress;
    state->displayListCounter++;
    state->checkRDRAM();
    runDisplayList(reinterpret_cast<DisplayList *>(state->fromRDRAM(startAddress)));
    state->displayListTimer.end();
}

// Handlers get the cursor's address and may move it, but the loop still adds one afterwards. A
// handler that jumps must therefore leave the cursor one command before its target, and one that
// ends the list sets it to null.
void Interpreter::runDisplayList(DisplayList *list) {
    const uintptr_t low = reinterpret_cast<uintptr_t>(state->rdram);
    const uintptr_t high = low + state->rdramSize;
    const uint32_t listAddress = state->displayListAddress;

    state->commandListEnd = state->rdram + state->rdramSize;
    DisplayList *cursor = list;
    state->listSteps = 0;
    state->listStepLimit = commandLimit;
    while (cursor != nullptr) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(cursor);
        // Checked at each step because a handler can send the cursor anywhere. The whole command
        // must fit, and the last test catches an address so high that the sum wraps round.
        if (at < low || at + sizeof(DisplayList) > high || at + sizeof(DisplayList) < at) {
            reportOnce(outsideReported,
                       "[qrv][gbi] display list at 0x%X left guest memory (offset 0x%" PRIX64 "); ending it\n",
                       listAddress, uint64_t(at - low));
            break;
        }
        // Ends a list that branches back to itself, which the memory check would never stop.
        if (!state->takeListStep()) {
            reportOnce(runawayReported,
                       "[qrv][gbi] display list at 0x%X ran past %" PRIu64 " commands; ending it\n", listAddress,
                       commandLimit);
            break;
        }
        // The table is looked up through current for each command, since a microcode load may
        // replace it partway through. An opcode with no handler is stepped over.
        const uint8_t opcode = cursor->opcode();
        if (extendedOpcode != 0 && opcode == extendedOpcode) {
            state->reopenWorkload();
            extendedFunction(state, &cursor);
        } else if (const GBIFunction handler = current->map[opcode]; handler != nullptr) {
            // The end of a list records nothing: a frame closed just before
            // it stays readable after the list.
            if (handler != &GBI_F3D::endDl) state->reopenWorkload();
            handler(state, &cursor);
        }
        if (cursor == nullptr) {
            break;
        }
        cursor++;
    }
    // A list that was cut short must not leave its calls for the next one.
    state->returnAddressStack.clear();
    // Lifts the budget again, so it applies only during this walk.
    state->listStepLimit = UINT64_MAX;
    state->setExtendedRDRAM(false);
}

void Interpreter::processRDPLists(uint32_t startAddress, uint32_t endAddress) {
    state->reopenWorkload();
    state->displayListTimer.start();
    state->displayListAddress = startAddress;
    state->displayListCounter++;
    state->checkRDRAM();

    // Both ends are guest offsets from the rasteriser's registers: keep them
    // inside guest memory.
    const uint64_t size = state->rdramSize;
    // With 0x800000 bytes of memory, a start of 0x900000 is pulled back to 0x800000. The list is
    // then empty and the check below returns.
    const uint64_t endOffset = std::min<uint64_t>(endAddress, size);
    uint8_t *list = state->rdram + std::min<uint64_t>(startAddress, size);
    uint8_t *end = state->rdram + endOffset;
    if (list >= end) {
        state->displayListTimer.end();
        return;
    }

    RDP &rdp = *state->rdp;
    RDP::PendingCommand &pending = rdp.pendingCommand;
    // The handler moves only the local pointer, so its final position is discarded.
    const auto runBuffered = [&] {
        DisplayList *buffered = reinterpret_cast<DisplayList *>(pending.buffer);
        const GBIFunction handler = rdp.gbi->map[buffered->opcode() & 0x3F];
        if (handler != nullptr) {
            handler(state, &buffered);
        }
    };

    // Finishes a command cut off by the previous call. If 8 of 32 bytes had arrived, missing is
    // 24; a call bringing 16 raises filled to 24, leaves 8 missing and returns without running
    // anything.
    if (pending.missing > 0) {
        const uint32_t copy = uint32_t(std::min<uint64_t>(pending.missing, uint64_t(end - list)));
        std::memcpy(pending.buffer + pending.filled, list, copy);
        list += copy;
        if (copy < pending.missing) {
            pending.filled += copy;
            pending.missing -= copy;
            state->displayListTimer.end();
            return;
        }
        runBuffered();
        pending.filled = 0;
        pending.missing = 0;
    }

    state->commandListEnd = end;
    DisplayList *cursor = reinterpret_cast<DisplayList *>(list);
    while (cursor != nullptr && reinterpret_cast<uint8_t *>(cursor) < end) {
        state->reopenWorkload();
        const uint8_t opcode6 = cursor->opcode() & 0x3F;
        uint32_t words = 1;
        // words stays 1 here, so an extended command that is longer must advance the cursor over
        // the rest itself.
        if (extendedOpcode != 0 && opcode6 == extendedOpcode) {
            extendedFunction(state, &cursor);
        } else {
            words = rdp.commandWordLengths[opcode6];
            const uint64_t remaining = uint64_t(end - reinterpret_cast<uint8_t *>(cursor));
            // The command runs past the end, so its available bytes are saved for the next call
            // instead of being executed. Four words with 8 bytes left give 32 - 8 = 24 missing.
            if (uint64_t(words) * 8 > remaining) {
                std::memcpy(pending.buffer, cursor, remaining);
                pending.filled = uint32_t(remaining);
                pending.missing = words * 8 - pending.filled;
                break;
            }
            if (const GBIFunction handler = rdp.gbi->map[opcode6]; handler != nullptr) {
                // The handler works on a copy, so the word-length table alone decides the step,
                // even where no handler exists.
                DisplayList *copy = cursor;
                handler(state, &copy);
            }
        }
        if (cursor == nullptr) {
            break;
        }
        cursor += words;
    }
    state->commandListEnd = nullptr;
    state->displayListTimer.end();
}

} // namespace Lumir
