/*
 * Looks a program up by a linear scan, so the first of equal names wins.
 */
#include "lumir_shaders/embedded_programs.h"

namespace lumir_shaders {

const EmbeddedProgram *findEmbeddedProgram(std::string_view name) {
    for (const EmbeddedProgram &program : embeddedPrograms()) {
        if (name == program.name) return &program;
    }
    return nullptr;
}

} // namespace lumir_shaders
