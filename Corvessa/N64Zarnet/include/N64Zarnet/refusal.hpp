#pragma once
// Why the recompiler did not translate a function: what the translator, the
// jump-table analysis and the native backend report instead of printing, so
// that the caller can say in one line which unit, which function and why.

#include <cstddef>
#include <cstdint>
#include <string>

#include "N64Zarnet/context.hpp"

namespace N64Zarnet {

// The function (its index in the Context; SIZE_MAX for the unit as a whole),
// the reason and the console address it concerns (an instruction or a
// jump-table word; not shown for a whole unit).
struct Refusal {
    size_t function_index = SIZE_MAX;
    uint32_t address = 0;
    std::string reason;
};

// "function <name>: <reason> (at 0x<address>)", with the function's address
// for a function without a name; just the reason for a whole unit.
std::string describe_refusal(const Context& context, const Refusal& refusal);

}  // namespace N64Zarnet
