// Reads the interface of a SPIR-V module: entry point, workgroup size,
// resource bindings, push-constant block size and specialisation ids. Written
// for tests from SPIR-V's published instruction layouts, apart from
// the code under test, so a program that drifts from the layouts its
// pipelines are built with is caught at its source.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace lumir_test {

// Turns a module's word stream into numbers and one line of text that a test can compare.
// reflectSpirv first walks the instructions once, filing types, constants, decorations and
// variables by id. It then resolves each variable through those tables: push constants become a
// byte size, variables with a descriptor set become entries in `bindings`. A failed structural
// check returns early with `valid` still false, although `version`, `opcodes` and others may
// already be filled, so read `valid` first.
struct SpirvInterface {
    bool valid = false;
    uint32_t executionModel = ~0u; // 0 vertex, 4 fragment, 5 compute
    std::string entryPoint;
    uint32_t workgroup[3] = {0, 0, 0};
    uint32_t pushConstantSize = 0; // bytes; 0 without a block
    std::string bindings;          // "s.b kind[; ...]" sorted by set and binding
    std::set<uint32_t> specIds;
    uint32_t version = 0;
    std::set<uint32_t> opcodes; // every opcode the module uses
};

inline SpirvInterface reflectSpirv(const uint8_t *bytes, size_t size) {
    SpirvInterface out;
    // The header alone is five words, hence 20 bytes. The magic is compared in host byte order, so
    // a byte-swapped module is rejected.
    if (size < 20 || size % 4 != 0) return out;
    std::vector<uint32_t> w(size / 4);
    std::memcpy(w.data(), bytes, size);
    if (w[0] != 0x07230203u) return out;
    out.version = w[1];

    struct Type {
        uint32_t op = 0;
        std::vector<uint32_t> operands;
    };
    std::map<uint32_t, Type> types;
    std::map<uint32_t, uint32_t> constants;
    std::map<uint32_t, uint32_t> setOf, bindingOf, arrayStride, specIdOf;
    std::set<uint32_t> blocks, bufferBlocks, nonWritable;
    std::map<uint32_t, std::map<uint32_t, uint32_t>> memberOffsets, matrixStrides;
    std::map<uint32_t, std::set<uint32_t>> memberNonWritable;
    struct Variable {
        uint32_t id, pointerType, storage;
    };
    std::vector<Variable> variables;
    uint32_t entryId = 0;

    for (size_t i = 5; i < w.size();) {
        const uint32_t op = w[i] & 0xFFFF, count = w[i] >> 16;
        // The count includes the instruction's own first word: zero would loop here forever, and
        // one past the end would read outside `w`.
        if (count == 0 || i + count > w.size()) return out;
        const uint32_t *a = &w[i + 1];
        out.opcodes.insert(op);
        switch (op) {
        case 15: // OpEntryPoint
            out.executionModel = a[0];
            entryId = a[1];
            out.entryPoint = reinterpret_cast<const char *>(&a[2]);
            break;
        case 16: // OpExecutionMode
            // Relies on OpEntryPoint coming before its execution modes, as SPIR-V orders them.
            // With several entry points the last one read wins.
            if (a[0] == entryId && a[1] == 17) std::copy(a + 2, a + 5, out.workgroup);
            break;
        case 71: // OpDecorate
            if (a[1] == 34) setOf[a[0]] = a[2];
            if (a[1] == 33) bindingOf[a[0]] = a[2];
            if (a[1] == 1) {
                out.specIds.insert(a[2]);
                specIdOf[a[0]] = a[2];
            }
            if (a[1] == 2) blocks.insert(a[0]);
            if (a[1] == 3) bufferBlocks.insert(a[0]);
            if (a[1] == 24) nonWritable.insert(a[0]);
            if (a[1] == 6) arrayStride[a[0]] = a[2];
            break;
        case 72: // OpMemberDecorate
            if (a[2] == 35) memberOffsets[a[0]][a[1]] = a[3];
            if (a[2] == 7) matrixStrides[a[0]][a[1]] = a[3];
            if (a[2] == 24) memberNonWritable[a[0]].insert(a[1]);
            break;
        case 43: // OpConstant
            constants[a[1]] = a[2];
            break;
        case 59: // OpVariable
            variables.push_back({a[1], a[0], a[2]});
            break;
        default:
            // Operands are kept without the result id, so a vec4 is stored as {component type, 4}.
            // Opaque types (31) are left out.
            if (op >= 19 && op <= 32 && op != 31) types[a[0]] = Type{op, std::vector<uint32_t>(a + 1, a + count - 1)};
            break;
        }
        i += count;
    }

    // Byte size of a type inside a block (offsets and strides as declared).
    std::function<uint32_t(uint32_t)> sizeOf = [&](uint32_t id) -> uint32_t {
        // The reference survives the recursive lookups below, because std::map inserts don't move
        // existing nodes. An unknown id inserts an empty type, whose size is 0.
        const Type &t = types[id];
        switch (t.op) {
        case 21: case 22: return t.operands[0] / 8;                         // int, float
        case 23: return t.operands[1] * sizeOf(t.operands[0]);              // vector
        case 24: return t.operands[1] * 16;                                 // matrix of 16-byte columns
        case 28: return constants[t.operands[1]] * arrayStride[id];          // array
        case 30: {                                                          // struct
            uint32_t end = 0;
            for (uint32_t m = 0; m < t.operands.size(); m++) {
                // Takes the furthest member end, so declaration order doesn't matter and no tail
                // padding is added: a four-column matrix at 0 and a float at 64 give 68.
                end = std::max(end, memberOffsets[id][m] + sizeOf(t.operands[m]));
            }
            return end;
        }
        default: return 0;
        }
    };

    std::vector<std::pair<uint64_t, std::string>> found;
    for (const Variable &v : variables) {
        // A pointer's operands are {storage class, pointee}.
        uint32_t pointee = types[v.pointerType].operands.size() > 1 ? types[v.pointerType].operands[1] : 0;
        if (v.storage == 9) { // PushConstant
            out.pushConstantSize = sizeOf(pointee);
            continue;
        }
        // Stage inputs, outputs and other variables without a descriptor set are not resources.
        if (!setOf.count(v.id)) continue;
        std::string count;
        if (types[pointee].op == 28) {
            // A length set at pipeline creation shows as its specialisation id.
            const uint32_t length = types[pointee].operands[1];
            // The specialisation id is tried first because `constants` holds plain OpConstant
            // values; such a length would otherwise print as [0].
            count = specIdOf.count(length) ? "[spec " + std::to_string(specIdOf[length]) + "]"
                                           : "[" + std::to_string(constants[length]) + "]";
            pointee = types[pointee].operands[0];
        } else if (types[pointee].op == 29) {
            count = "[]";
            pointee = types[pointee].operands[0];
        }
        if (types[pointee].op == 27) pointee = types[pointee].operands[0]; // sampled image: its image
        const Type &t = types[pointee];
        std::string kind;
        if (t.op == 26) {
            kind = "sampler";
        } else if (t.op == 25) { // image: sampled type, dim, depth, arrayed, ms, sampled, format
            const Type &component = types[t.operands[0]];
            // Float images get no suffix; integer ones show their signedness, so a storage texel
            // buffer of unsigned ints reads "rwfbuf u32".
            const std::string element = component.op == 21 ? (component.operands[1] ? " i32" : " u32") : "";
            const bool buffer = t.operands[1] == 5;
            const bool storage = t.operands[5] == 2;
            kind = std::string(storage ? "rw" : "") + (buffer ? "fbuf" : "tex");
            if (t.operands[1] == 0) kind += " 1d";
            if (t.operands[4] == 1) kind += " ms";
            kind += element;
        } else if (t.op == 30) {
            // Storage buffers come in two encodings: their own storage class (12), or the older
            // uniform class with a BufferBlock decoration.
            const bool storage = v.storage == 12 || bufferBlocks.count(pointee);
            if (!storage && blocks.count(pointee)) {
                kind = "cbuf";
            } else {
                bool readOnly = nonWritable.count(v.id) > 0;
                if (!readOnly) {
                    // Read-only may be declared member by member, and then counts if every member
                    // has it; one writable member makes the whole buffer "rwsbuf".
                    readOnly = memberNonWritable[pointee].size() == t.operands.size();
                }
                kind = readOnly ? "sbuf" : "rwsbuf";
            }
        } else {
            kind = "?";
        }
        const uint32_t set = setOf[v.id], binding = bindingOf[v.id];
        // The set fills the high half of the key, so sorting is numeric: 0.2 comes before 0.10,
        // which text order would reverse, and all of set 0 before 1.0.
        found.push_back({uint64_t(set) << 32 | binding,
                         std::to_string(set) + "." + std::to_string(binding) + " " + kind + count});
    }
    std::sort(found.begin(), found.end());
    for (size_t i = 0; i < found.size(); i++) out.bindings += (i ? "; " : "") + found[i].second;
    out.valid = true;
    return out;
}

} // namespace lumir_test
