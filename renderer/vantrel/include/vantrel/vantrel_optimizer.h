// Writes specialised copies of a parsed module.
//
// `Optimizer::run` turns the chosen OpSpecConstant instructions into
// OpConstant instructions with the given values and drops their SpecId
// decorations. With dead-code removal on it then evaluates every result that
// only depends on 32-bit integer and boolean constants, reduces conditional
// branches and switches on such results to their taken target, deletes the
// blocks that lose their last predecessor and the results that lose their
// last user, drops phi entries of deleted blocks, and strips OpSource, OpName
// and OpMemberName. Ids are never renumbered: the header, id bound included,
// is copied unchanged.
//
// Any number of threads may run it at once on one Shader: the Shader is only
// read and every working list lives in storage of the calling thread, kept
// between runs, so a thread that has run once allocates nothing further
// unless a larger module comes along (or `optimizedData` must grow).
#pragma once

#include <cstdint>
#include <vector>

#include "vantrel/vantrel_shader.h"

namespace vantrel {

struct SpecConstant {
    uint32_t specId = 0;
    std::vector<uint32_t> values; // the literal words of the new value
};

struct Options {
    bool removeDeadCode = true;
};

enum class ResolutionType : uint32_t { Unsolved = 0, Constant = 1, Variable = 2 };

struct Resolution {
    ResolutionType type = ResolutionType::Unsolved;
    uint32_t value = 0; // when Constant; booleans are 0 or 1
};

struct OptimizerContext {
    const Shader *shader = nullptr;
    std::vector<uint32_t> *instructionInDegrees = nullptr;
    std::vector<uint32_t> *instructionOutDegrees = nullptr;
    std::vector<Resolution> *resolutions = nullptr;
    uint32_t *optimizedData = nullptr; // the output, edited in place as words
    Options options;
};

struct Optimizer {
    // Writes the specialised module into `optimizedData` (whole words) and
    // returns true. On failure prints one line on standard error and returns
    // false; `optimizedData` is then unusable. `shader` must come from a
    // successful parse and its words must still be alive. SpecIds the module
    // does not declare are ignored.
    static bool run(const Shader &shader, const SpecConstant *specConstants, uint32_t specConstantCount,
                    std::vector<uint8_t> &optimizedData, Options options);
};

} // namespace vantrel
