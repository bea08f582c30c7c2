#include "lumir/lumir_state.h"

#include <cstdio>

#include "lumir/lumir_interpreter.h"

namespace Lumir {

State::State(uint8_t *rdram, size_t rdramSize)
    : rdram(rdram), rdramSize(rdramSize), rsp(std::make_unique<RSP>(this)), rdp(std::make_unique<RDP>(this)) {
    returnAddressStack.reserve(MaxReturnDepth);
}

void State::reset() {
    displayListAddress = 0;
    displayListCounter = 0;
    rsp->reset();
}

bool State::pushReturnAddress(DisplayList *command) {
    if (returnAddressStack.size() >= MaxReturnDepth) {
        if (!returnDepthReported) {
            returnDepthReported = true;
            fprintf(stderr, "[qrv][gbi] display list at 0x%X nests calls deeper than %zu; ending it\n",
                    displayListAddress, MaxReturnDepth);
        }
        return false;
    }
    returnAddressStack.push_back(command);
    return true;
}

DisplayList *State::popReturnAddress() {
    if (returnAddressStack.empty()) {
        return nullptr;
    }
    DisplayList *top = returnAddressStack.back();
    returnAddressStack.pop_back();
    return top;
}

void State::enableExtendedGBI(uint8_t opcode) {
    if (interpreter != nullptr) interpreter->extendedOpcode = opcode;
}

void State::disableExtendedGBI() {
    if (interpreter != nullptr) interpreter->extendedOpcode = 0;
}

} // namespace Lumir
