#include "N64Zarnet/mips_decoder.hpp"

#include <array>
#include <atomic>

#include <fmt/format.h>

namespace N64Zarnet::mips {
namespace {

struct Row {
    InstrId id;
    std::string_view name;
    Slot slot;
    uint8_t index;
    Layout layout;
    uint8_t flags;
};

constexpr Row kRows[] = {
#define N64ZARNET_MIPS_ROW(id, name, slot, index, layout, flags) \
    {InstrId::id, name, Slot::slot, index, Layout::layout, static_cast<uint8_t>(flags)},
    N64ZARNET_MIPS_INSTRUCTIONS(N64ZARNET_MIPS_ROW)
#undef N64ZARNET_MIPS_ROW
};
static_assert(std::size(kRows) == kInstrIdCount);

constexpr bool rows_in_enum_order() {
    for (size_t i = 0; i < std::size(kRows); ++i) {
        if (static_cast<size_t>(kRows[i].id) != i) return false;
    }
    return true;
}
static_assert(rows_in_enum_order());

constexpr size_t kSlotCount = static_cast<size_t>(Slot::Pseudo);
using SlotTable = std::array<std::array<InstrId, 64>, kSlotCount>;

// Per-slot arrays from field value to identifier; InstrId::invalid marks the
// reserved encodings.
constexpr SlotTable build_slot_table() {
    SlotTable table{};
    for (auto& slot : table) slot.fill(InstrId::invalid);
    for (const Row& row : kRows) {
        if (row.slot == Slot::Pseudo) continue;
        table[static_cast<size_t>(row.slot)][row.index] = row.id;
    }
    return table;
}
constexpr SlotTable kSlots = build_slot_table();

constexpr bool slots_unique() {
    for (size_t i = 0; i < std::size(kRows); ++i) {
        for (size_t k = i + 1; k < std::size(kRows); ++k) {
            if (kRows[i].slot != Slot::Pseudo && kRows[i].slot == kRows[k].slot &&
                kRows[i].index == kRows[k].index)
                return false;
        }
    }
    return true;
}
static_assert(slots_unique(), "two instructions share an encoding");

// Every form enabled at start, as a freshly configured decoder reports them.
std::atomic<bool> g_pseudo[static_cast<size_t>(Pseudo::count)] = {true, true, true, true,
                                                                   true, true, true, true};

InstrId slot_id(Slot slot, uint32_t index) { return kSlots[static_cast<size_t>(slot)][index]; }

InstrId decode_base(uint32_t w) {
    const uint32_t op = w >> 26;
    const uint32_t rs = (w >> 21) & 31;
    const uint32_t rt = (w >> 16) & 31;
    const uint32_t funct = w & 63;
    switch (op) {
        case 0: return slot_id(Slot::Special, funct);
        case 1: return slot_id(Slot::Regimm, rt);
        case 16:
            if (rs == 8) return slot_id(Slot::Cop0Bc, rt);
            if (rs >= 16) return slot_id(Slot::Cop0Co, funct);
            return slot_id(Slot::Cop0Rs, rs);
        case 17:
            switch (rs) {
                case 8: return slot_id(Slot::Cop1Bc, rt);
                case 16: return slot_id(Slot::Cop1S, funct);
                case 17: return slot_id(Slot::Cop1D, funct);
                case 20: return slot_id(Slot::Cop1W, funct);
                case 21: return slot_id(Slot::Cop1L, funct);
                default: return slot_id(Slot::Cop1Rs, rs);
            }
        case 18:
            if (rs == 8) return slot_id(Slot::Cop2Bc, rt);
            return slot_id(Slot::Cop2Rs, rs);
        default: return slot_id(Slot::Primary, op);
    }
}

// Bits an instruction requires to be zero, from its layout and slot.
uint32_t reserved_mask(const Row& row) {
    switch (row.layout) {
        case Layout::None:
            if (row.slot == Slot::Cop0Co) return 0x01FFFFC0;
            return 0;
        case Layout::RdRsRt:
        case Layout::RdRtRs: return 0x000007C0;
        case Layout::RdRtSa: return 0x03E00000;
        case Layout::RsRt: return 0x0000FFC0;
        case Layout::Rs: return 0x001FFFC0;
        case Layout::Rd: return 0x03FF07C0;
        case Layout::Jalr: return 0x001F07C0;
        case Layout::RtUimm: return 0x03E00000;
        case Layout::RsBranch: return row.slot == Slot::Primary ? 0x001F0000 : 0;
        case Layout::RtCop0:
        case Layout::RtFs:
        case Layout::RtCop1Cs:
        case Layout::RtCop2: return 0x000007FF;
        case Layout::FdFs: return 0x001F0000;
        case Layout::FsFt: return 0x000007C0;
        default: return 0;
    }
}

bool on(Pseudo form) { return g_pseudo[static_cast<size_t>(form)].load(std::memory_order_relaxed); }

InstrId apply_pseudo(InstrId id, uint32_t w) {
    const uint32_t rs = (w >> 21) & 31;
    const uint32_t rt = (w >> 16) & 31;
    switch (id) {
        case InstrId::sll:
            return (w == 0 && on(Pseudo::nop)) ? InstrId::nop : id;
        case InstrId::beq:
            if (rs == 0 && rt == 0 && on(Pseudo::b)) return InstrId::b;
            if (rt == 0 && on(Pseudo::beqz)) return InstrId::beqz;
            return id;
        case InstrId::bne:
            return (rt == 0 && on(Pseudo::bnez)) ? InstrId::bnez : id;
        case InstrId::subu:
            return (rs == 0 && on(Pseudo::negu)) ? InstrId::negu : id;
        case InstrId::or_:
        case InstrId::addu:
        case InstrId::daddu:
            return (rt == 0 && on(Pseudo::move)) ? InstrId::move : id;
        case InstrId::nor:
            return (rt == 0 && on(Pseudo::not_)) ? InstrId::not_ : id;
        case InstrId::bgezal:
            return (rs == 0 && on(Pseudo::bal)) ? InstrId::bal : id;
        default:
            return id;
    }
}

constexpr std::string_view kGprNames[32] = {
    "zero", "at", "v0", "v1", "a0", "a1", "a2", "a3", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7",
    "s0",   "s1", "s2", "s3", "s4", "s5", "s6", "s7", "t8", "t9", "k0", "k1", "gp", "sp", "fp", "ra"};

std::string immediate_text(int64_t v) {
    if (v < 0) return fmt::format("-0x{:X}", -v);
    return fmt::format("0x{:X}", v);
}

}  // namespace

std::string_view instr_name(InstrId id) {
    const auto i = static_cast<size_t>(id);
    return i < kInstrIdCount ? kRows[i].name : kRows[0].name;
}

void set_pseudo_enabled(Pseudo form, bool enabled) {
    g_pseudo[static_cast<size_t>(form)].store(enabled, std::memory_order_relaxed);
}

bool pseudo_enabled(Pseudo form) { return on(form); }

Instruction::Instruction(uint32_t word, uint32_t vram) : word_(word), vram_(vram) {
    const InstrId base = decode_base(word);
    id_ = (word & reserved_mask(kRows[static_cast<size_t>(base)])) ? InstrId::invalid : apply_pseudo(base, word);

    const int rs = GetO32_rs(), rt = GetO32_rt(), rd = GetO32_rd(), sa = Get_sa();
    const int64_t simm = static_cast<int16_t>(Get_immediate());
    const int64_t uimm = Get_immediate();
    auto add = [this](OperandKind kind, int64_t value) { operands_[operand_count_++] = {kind, value}; };
    auto gpr = [&](int r) { add(OperandKind::Gpr, r); };
    auto fpr = [&](int r) { add(OperandKind::Fpr, r); };
    auto mem = [&]() {
        add(OperandKind::Imm, simm);
        add(OperandKind::MemBase, rs);
    };
    auto target = [&]() { add(OperandKind::Target, getBranchVramGeneric()); };

    switch (layout()) {
        case Layout::None: break;
        case Layout::RdRsRt: gpr(rd); gpr(rs); gpr(rt); break;
        case Layout::RdRtRs: gpr(rd); gpr(rt); gpr(rs); break;
        case Layout::RdRtSa: gpr(rd); gpr(rt); add(OperandKind::Imm, sa); break;
        case Layout::RsRt:
        case Layout::Trap: gpr(rs); gpr(rt); break;
        case Layout::Rs: gpr(rs); break;
        case Layout::Rd: gpr(rd); break;
        case Layout::RdRs: gpr(rd); gpr(rs); break;
        case Layout::RdRt: gpr(rd); gpr(rt); break;
        case Layout::Jalr:
            if (rd != 31) gpr(rd);
            gpr(rs);
            break;
        case Layout::Code: {
            const uint32_t code = (word_ >> 6) & 0xFFFFF;
            if (code != 0) add(OperandKind::Imm, code);
            break;
        }
        case Layout::RtRsImm: gpr(rt); gpr(rs); add(OperandKind::Imm, simm); break;
        case Layout::RtRsUimm: gpr(rt); gpr(rs); add(OperandKind::Imm, uimm); break;
        case Layout::RtUimm: gpr(rt); add(OperandKind::Imm, uimm); break;
        case Layout::RsImm: gpr(rs); add(OperandKind::Imm, simm); break;
        case Layout::RtMem: gpr(rt); mem(); break;
        case Layout::FtMem: fpr(rt); mem(); break;
        case Layout::CopRtMem: add(OperandKind::CopReg, rt); mem(); break;
        case Layout::OpMem: add(OperandKind::Imm, rt); mem(); break;
        case Layout::RsRtBranch: gpr(rs); gpr(rt); target(); break;
        case Layout::RsBranch: gpr(rs); target(); break;
        case Layout::Branch: target(); break;
        case Layout::Jump: target(); break;
        case Layout::RtCop0:
        case Layout::RtCop1Cs:
        case Layout::RtCop2: gpr(rt); add(OperandKind::CopReg, rd); break;
        case Layout::RtFs: gpr(rt); fpr(rd); break;
        case Layout::FdFsFt: fpr(GetO32_fd()); fpr(GetO32_fs()); fpr(GetO32_ft()); break;
        case Layout::FdFs: fpr(GetO32_fd()); fpr(GetO32_fs()); break;
        case Layout::FsFt: fpr(GetO32_fs()); fpr(GetO32_ft()); break;
    }
}

Layout Instruction::layout() const { return kRows[static_cast<size_t>(id_)].layout; }

bool Instruction::isBranch() const { return (kRows[static_cast<size_t>(id_)].flags & kBranch) != 0; }

bool Instruction::isJump() const { return (kRows[static_cast<size_t>(id_)].flags & kJump) != 0; }

bool Instruction::modifiesRd() const { return (kRows[static_cast<size_t>(id_)].flags & kModRd) != 0; }

bool Instruction::modifiesRt() const { return (kRows[static_cast<size_t>(id_)].flags & kModRt) != 0; }

uint32_t Instruction::getBranchVramGeneric() const {
    if (isBranch()) {
        const int32_t offset = static_cast<int16_t>(Get_immediate());
        return vram_ + 4 + static_cast<uint32_t>(offset * 4);
    }
    if (isJump()) return ((vram_ + 4) & 0xF0000000u) | (Get_instr_index() << 2);
    return 0;
}

std::string Instruction::disassemble(int extra_ljust) const { return disassemble(extra_ljust, {}); }

std::string Instruction::disassemble(int extra_ljust, std::string_view immediate_override) const {
    std::string text{getOpcodeName()};
    if (id_ == InstrId::invalid) return fmt::format(".word 0x{:08X}", word_);
    if (operand_count_ == 0) return text;
    const size_t width = 11 + static_cast<size_t>(extra_ljust > 0 ? extra_ljust : 0);
    if (text.size() < width) text.resize(width, ' ');
    text += ' ';

    for (size_t i = 0; i < operand_count_; ++i) {
        const Operand& op = operands_[i];
        const bool next_is_base = i + 1 < operand_count_ && operands_[i + 1].kind == OperandKind::MemBase;
        if (i > 0 && op.kind != OperandKind::MemBase) text += ", ";
        switch (op.kind) {
            case OperandKind::Gpr: text += fmt::format("${}", kGprNames[op.value]); break;
            case OperandKind::Fpr: text += fmt::format("$f{}", op.value); break;
            case OperandKind::CopReg: text += fmt::format("${}", op.value); break;
            case OperandKind::Imm:
                // Shift amounts, codes and cache operations read better in decimal.
                if (next_is_base || layout() == Layout::RtRsImm || layout() == Layout::RsImm ||
                    layout() == Layout::RtRsUimm || layout() == Layout::RtUimm)
                    text += immediate_text(op.value);
                else
                    text += fmt::format("{}", op.value);
                break;
            case OperandKind::MemBase: text += fmt::format("(${})", kGprNames[op.value]); break;
            case OperandKind::Target:
                if (!immediate_override.empty())
                    text += immediate_override;
                else
                    text += fmt::format("0x{:08X}", static_cast<uint32_t>(op.value));
                break;
        }
    }
    return text;
}

}  // namespace N64Zarnet::mips
