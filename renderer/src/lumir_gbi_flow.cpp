// Handlers that steer the walk: calls, branches, the end of a list, the
// half-word commands that branch and load commands read, and the marked
// no-op that switches the extended command set.
#include <cstring>

#include "lumir/lumir_gbi.h"
#include "lumir/lumir_interpreter.h"
#include "lumir/lumir_state.h"

namespace Lumir {

namespace {
// Jumps so that the walker's advance lands on the target command.
void branchTo(State *state, DisplayList **cursor, uint32_t segmentedAddress) {
    *cursor = reinterpret_cast<DisplayList *>(state->fromRDRAM(state->rsp->fromSegmentedMasked(segmentedAddress))) - 1;
}

// Pushes the current command as the return address; a chain of calls too
// deep to be real ends the list.
bool pushOrEnd(State *state, DisplayList **cursor) {
    if (!state->pushReturnAddress(*cursor)) {
        *cursor = nullptr;
        return false;
    }
    return true;
}
} // namespace

void GBI_RDP::noOp(State *, DisplayList **) {}

void GBI_F3D::runDl(State *state, DisplayList **cursor) {
    const DisplayList &command = **cursor;
    // G_DL_PUSH (0) calls; G_DL_NOPUSH (1) branches.
    if (command.p0(16, 1) == 0 && !pushOrEnd(state, cursor)) {
        return;
    }
    branchTo(state, cursor, command.w1);
}

void GBI_F3D::endDl(State *state, DisplayList **cursor) { *cursor = state->popReturnAddress(); }

void GBI_F3D::rdpHalf1(State *state, DisplayList **cursor) { state->rdpHalf1 = (*cursor)->w1; }

void GBI_F3D::rdpHalf2(State *state, DisplayList **cursor) { state->rdpHalf2 = (*cursor)->w1; }

void GBI_EXTENDED::noOpHook(State *state, DisplayList **cursor) {
    const DisplayList &command = **cursor;
    if (command.p0(0, 24) != Marker) {
        return;
    }
    const uint32_t a = command.p1(0, 28);
    switch (command.p1(28, 4)) {
    case 0: { // probe: tells the game layer the extension is present
        const uint32_t address = state->rsp->fromSegmentedMasked(a);
        if (state->rdramRangeValid(address, 4)) {
            const uint32_t one = 1;
            std::memcpy(state->fromRDRAM(address), &one, sizeof(one));
        }
        break;
    }
    case 1:
        state->enableExtendedGBI(uint8_t(command.p1(0, 8)));
        break;
    case 2:
        state->disableExtendedGBI();
        break;
    case 3:
        if (pushOrEnd(state, cursor)) {
            branchTo(state, cursor, a);
        }
        break;
    case 4:
        branchTo(state, cursor, a);
        break;
    default:
        break;
    }
}

} // namespace Lumir
