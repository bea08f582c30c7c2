/*
 * Finds the jump tables of one function by tracking how addresses are built in registers and stack
 * slots, then reads each table's entries from the code image. analyze_function makes one pass over
 * the instructions in the order given, without following branches; analyze_instruction updates the
 * tracked states and appends a table at a jr whose register holds a word loaded through a tracked
 * address. The tables are then rebased if they came through the GOT, sorted by address and filled,
 * which needs that order because each table ends at the latest where the next begins. A failure
 * leaves the tables found so far in the stats.
 */
#include "N64Zarnet/analysis.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace N64Zarnet {
namespace {

using mips::InstrId;

constexpr int kSp = 29;
constexpr int kGp = 28;
constexpr int kRa = 31;

// What is known about the value in one register or stack slot. The prev_ fields describe an
// address still being built from lui, addiu and addu or a GOT load; the loaded_ fields describe a
// word fetched through such an address. A field means something only while its valid_ flag is set,
// so a default state stands for an unknown value.
struct RegState {
    uint32_t prev_lui = 0;
    int32_t prev_addiu_offset = 0;
    uint32_t prev_addu_vram = 0;
    // Number of the register that addu added to the tracked address, that is the table index in
    // bytes.
    uint8_t prev_addend_reg = 0;
    uint32_t prev_got_offset = 0;
    bool valid_lui = false;
    bool valid_addiu = false;
    bool valid_addend = false;
    bool valid_got_offset = false;
    uint32_t loaded_lw_vram = 0;
    uint32_t loaded_addu_vram = 0;
    uint32_t loaded_address = 0;
    uint8_t loaded_addend_reg = 0;
    // Set for a word loaded through a lui address; valid_got_loaded marks one loaded through a GOT
    // entry, whose table address is still incomplete.
    bool valid_loaded = false;
    bool valid_got_loaded = false;
};

// Checks a stack offset of sw/lw through sp and grows the stack list to cover it.
bool stack_slot(int16_t offset, const char* what, std::vector<RegState>& stack_states, size_t& slot,
                std::string& reason) {
    // The remainder keeps the sign in C++, so -6 gives -2 and is refused here, while -8 passes and
    // is refused by the next check.
    if (offset % 4 != 0) {
        reason = fmt::format("{} at stack offset {}, which is not a multiple of 4", what, offset);
        return false;
    }
    if (offset < 0) {
        reason = fmt::format("{} at the negative stack offset {}", what, offset);
        return false;
    }
    slot = static_cast<size_t>(offset) / 4;
    // New slots start as unknown values. Offset 24 is slot 6 and grows an empty list to 7 states.
    if (stack_states.size() <= slot) stack_states.resize(slot + 1);
    return true;
}

// Applies one instruction to the states. It returns false only for a refused stack offset, with
// the reason filled; the caller adds the address.
bool analyze_instruction(const mips::Instruction& instr, std::vector<JumpTable>& tables,
                         RegState (&regs)[32], std::vector<RegState>& stack_states, bool has_got,
                         std::string& reason) {
    const int rd = instr.GetO32_rd(), rs = instr.GetO32_rs(), rt = instr.GetO32_rt();
    const uint16_t imm = instr.Get_immediate();
    const int32_t simm = static_cast<int16_t>(imm);
    const uint32_t vram = instr.getVram();

    switch (instr.getUniqueId()) {
        case InstrId::lui:
            regs[rt] = {};
            regs[rt].prev_lui = uint32_t(imm) << 16;
            regs[rt].valid_lui = true;
            break;
        case InstrId::addiu:
            // The other fields of rs travel along. Only one offset can be kept, so a second addiu
            // makes the value unknown rather than wrong.
            regs[rt] = regs[rs];
            if (regs[rt].valid_addiu) {
                regs[rt] = {};
            } else {
                regs[rt].prev_addiu_offset = simm;
                regs[rt].valid_addiu = true;
            }
            break;
        case InstrId::addu: {
            // Copies, because rd may be the same register as rs or rt and is overwritten below.
            const RegState a = regs[rs], b = regs[rt];
            auto with_addend = [&](const RegState& src, int other) {
                regs[rd] = src;
                regs[rd].prev_addu_vram = vram;
                regs[rd].prev_addend_reg = static_cast<uint8_t>(other);
                regs[rd].valid_addend = true;
            };
            // Exactly one side may be the tracked address, as the other becomes the index. If both
            // or neither qualify, the next rules are tried and the result ends up unknown.
            if (a.valid_got_offset != b.valid_got_offset) {
                a.valid_got_offset ? with_addend(a, rt) : with_addend(b, rs);
            } else if ((rs == kGp || rt == kGp) && a.valid_got_loaded != b.valid_got_loaded) {
                // Position-independent code adds $gp to the loaded table entry before the jr. The
                // loaded state passes through unchanged so that the jr still finds it;
                // analyze_function adds the GOT address to the entries instead.
                regs[rd] = a.valid_got_loaded ? a : b;
            } else if (a.valid_lui != b.valid_lui) {
                a.valid_lui ? with_addend(a, rt) : with_addend(b, rs);
            } else {
                regs[rd] = {};
            }
            break;
        }
        case InstrId::or_:
        case InstrId::daddu:
            // With register 0 as one operand these are plain moves, so the state is copied.
            if (rs == 0)
                regs[rd] = regs[rt];
            else if (rt == 0)
                regs[rd] = regs[rs];
            else
                regs[rd] = {};
            break;
        case InstrId::lw:
            if (rs == kSp) {
                size_t slot = 0;
                if (!stack_slot(static_cast<int16_t>(imm), "lw from $sp", stack_states, slot, reason)) return false;
                // Brings back the state that an sw to the same offset saved, so a spilled table
                // address survives.
                regs[rt] = stack_states[slot];
            } else {
                // Copied before rt is cleared, since a load often overwrites its own base
                // register.
                const RegState base = regs[rs];
                regs[rt] = {};
                if (base.valid_lui && base.valid_addend) {
                    // The low half of the address comes either from an addiu or from the load's
                    // own offset; with both, the value stays unknown. For lui 0x800A, addiu
                    // -0x7F00 and a load at offset 0, the table is at 0x800A0000 - 0x7F00 =
                    // 0x80098100.
                    if (!(imm != 0 && base.valid_addiu)) {
                        regs[rt].loaded_lw_vram = vram;
                        regs[rt].loaded_addu_vram = base.prev_addu_vram;
                        regs[rt].loaded_address = imm == 0 ? base.prev_lui + uint32_t(base.prev_addiu_offset)
                                                           : base.prev_lui + uint32_t(simm);
                        regs[rt].loaded_addend_reg = base.prev_addend_reg;
                        regs[rt].valid_loaded = true;
                    }
                } else if (base.valid_got_offset && base.valid_addend) {
                    regs[rt].prev_got_offset = base.prev_got_offset;
                    regs[rt].loaded_lw_vram = vram;
                    regs[rt].loaded_addu_vram = base.prev_addu_vram;
                    // Only the low part of the table address; analyze_function adds the GOT word
                    // and the section address once the pass is done.
                    regs[rt].loaded_address = imm;
                    regs[rt].loaded_addend_reg = base.prev_addend_reg;
                    regs[rt].valid_got_loaded = true;
                } else if (rs == kGp && has_got) {
                    // Any load through $gp is a candidate here; it becomes a table only if an
                    // addu, a second load and a jr follow.
                    regs[rt].prev_got_offset = imm;
                    regs[rt].valid_got_offset = true;
                }
            }
            break;
        case InstrId::sw:
            if (rs == kSp) {
                size_t slot = 0;
                if (!stack_slot(static_cast<int16_t>(imm), "sw to $sp", stack_states, slot, reason)) return false;
                stack_states[slot] = regs[rt];
            }
            break;
        case InstrId::jr:
            // A jr through $ra is a return. A jr through any other register without a tracked load
            // adds no table and is not refused here.
            if (rs != kRa) {
                const RegState& s = regs[rs];
                if (s.valid_loaded || s.valid_got_loaded) {
                    JumpTable table;
                    table.vram = s.loaded_address;
                    table.addend_reg = s.loaded_addend_reg;
                    table.lw_vram = s.loaded_lw_vram;
                    table.addu_vram = s.loaded_addu_vram;
                    table.jr_vram = vram;
                    // The presence of got_offset tells analyze_function to rebase this table and
                    // its entries.
                    if (!s.valid_loaded) table.got_offset = s.prev_got_offset;
                    tables.push_back(std::move(table));
                }
            }
            break;
        default:
            // Any other instruction that writes a register ends the tracking of its old value.
            if (instr.modifiesRd()) regs[rd] = {};
            if (instr.modifiesRt()) regs[rt] = {};
            break;
    }
    // Register 0 never holds anything.
    regs[0] = {};
    return true;
}

// The big-endian word of the code image at `offset`, if it lies inside.
std::optional<uint32_t> image_word(const std::vector<uint8_t>& image, uint32_t offset) {
    // The sum is taken in 64 bits, so an offset such as 0xFFFFFFFE cannot wrap round and pass the
    // check.
    if (uint64_t(offset) + 4 > image.size()) return std::nullopt;
    const uint8_t* p = image.data() + offset;
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

}  // namespace

// Appends to stats.jump_tables. On failure it sets the reason and address of the refusal but not
// its function_index.
bool analyze_function(const Context& context, const Function& func,
                      const std::vector<mips::Instruction>& instructions, FunctionStats& stats, Refusal& refusal) {
    RegState regs[32]{};
    std::vector<RegState> stack_states;
    const Section* section = func.section_index < context.sections.size() ? &context.sections[func.section_index]
                                                                          : nullptr;
    const bool has_got = section && section->got_vram.has_value();

    for (const mips::Instruction& instr : instructions) {
        if (!analyze_instruction(instr, stats.jump_tables, regs, stack_states, has_got, refusal.reason)) {
            refusal.address = instr.getVram();
            return false;
        }
    }

    if (has_got) {
        for (JumpTable& table : stats.jump_tables) {
            if (!table.got_offset) continue;
            // Adding rom minus vram turns the address of the GOT entry into an offset in the code
            // image. With GOT at 0x1000, entry offset 0x20, rom 0x1400 and vram 0x400, the word is
            // read at 0x2020.
            const uint32_t offset = *table.got_offset + *section->got_vram + func.rom - func.vram;
            if (auto word = image_word(context.code_image, offset)) table.vram += *word + section->vram;
        }
    }

    // The fill loop below takes the start of the following table as the end of the current one.
    // Equal addresses keep the order in which their jr was met.
    std::stable_sort(stats.jump_tables.begin(), stats.jump_tables.end(),
                     [](const JumpTable& a, const JumpTable& b) { return a.vram < b.vram; });

    const uint64_t func_end = uint64_t(func.vram) + uint64_t(func.words.size()) * 4;
    for (size_t i = 0; i < stats.jump_tables.size(); ++i) {
        JumpTable& table = stats.jump_tables[i];
        table.rom = func.rom + table.vram - func.vram;
        table.section_index = func.section_index;
        // The last table has no successor and ends at the image's end or at the first entry
        // outside the function.
        const uint64_t end = i + 1 < stats.jump_tables.size() ? stats.jump_tables[i + 1].vram : 0xFFFFFFFFull;
        for (uint64_t address = table.vram; address < end; address += 4) {
            auto word = image_word(context.code_image, func.rom - func.vram + uint32_t(address));
            if (!word) break;
            uint32_t entry = *word;
            if (has_got && table.got_offset) entry += *section->got_vram;
            if (entry < func.vram || entry >= func_end) {
                // Once there are entries, a word outside the function just ends the table; as the
                // first word it refuses the function. For a function from 0x80001000 to
                // 0x80001100, the words 0x80001020, 0x80001048, 0 give two entries.
                if (!table.entries.empty()) break;
                refusal.reason = fmt::format("jump-table entry 0x{:08X} of the jr at 0x{:08X} lies outside the function",
                                             entry, table.jr_vram);
                refusal.address = uint32_t(address);
                return false;
            }
            // Its label would fall between two instructions.
            if (entry % 4 != 0) {
                refusal.reason = fmt::format("jump-table entry 0x{:08X} of the jr at 0x{:08X} is not a multiple of 4",
                                             entry, table.jr_vram);
                refusal.address = uint32_t(address);
                return false;
            }
            table.entries.push_back(entry);
        }
        if (table.entries.empty()) {
            // It starts at the end of the code image or where the next table starts.
            refusal.reason = fmt::format("jump table of the jr at 0x{:08X} has no entries", table.jr_vram);
            refusal.address = table.vram;
            return false;
        }
    }
    return true;
}

}  // namespace N64Zarnet
