// Sweeps the opcode groups of the decoder against an independent disassembler
// (capstone, 64-bit big-endian MIPS). Capstone knows later ISAs as well, so a
// word that MIPS III reserves may decode there; those words must be invalid
// for us and either reserved primary opcodes of MIPS III or later-ISA
// mnemonics listed below.
#include "N64Zarnet/mips_decoder.hpp"

#include <capstone/capstone.h>
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pseudo_config.hpp"

namespace {

using N64Zarnet::mips::Instruction;
using N64Zarnet::mips::OperandKind;

struct Reference {
    std::string mnemonic;
    std::vector<int> regs;  // register operands by number, display order
    bool has_cc = false;    // a MIPS IV condition-code operand ($fccN / $ccN)
};

class Capstone {
public:
    Capstone() {
        const auto mode = static_cast<cs_mode>(CS_MODE_MIPS64 | CS_MODE_MIPS3 | CS_MODE_BIG_ENDIAN);
        ok_ = cs_open(CS_ARCH_MIPS, mode, &handle_) == CS_ERR_OK;
        if (ok_) cs_option(handle_, CS_OPT_DETAIL, CS_OPT_ON);
    }
    ~Capstone() {
        if (ok_) cs_close(&handle_);
    }
    bool ok() const { return ok_; }

    std::optional<Reference> decode(uint32_t word, uint32_t vram) {
        const uint8_t bytes[4] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
        cs_insn* insn = nullptr;
        const size_t n = cs_disasm(handle_, bytes, 4, vram, 1, &insn);
        if (n == 0) return std::nullopt;
        Reference ref;
        ref.mnemonic = insn->mnemonic;
        const cs_mips& mips = insn->detail->mips;
        for (int i = 0; i < mips.op_count; ++i) {
            const cs_mips_op& op = mips.operands[i];
            unsigned reg = 0;
            if (op.type == MIPS_OP_REG)
                reg = op.reg;
            else if (op.type == MIPS_OP_MEM)
                reg = op.mem.base;
            else
                continue;
            const std::string name = cs_reg_name(handle_, reg);
            if (name.rfind("fcc", 0) == 0 || name.rfind("cc", 0) == 0) {
                ref.has_cc = true;
                continue;
            }
            ref.regs.push_back(register_number(name));
        }
        cs_free(insn, n);
        return ref;
    }

private:
    static int register_number(const std::string& name) {
        static const std::map<std::string, int> gpr = {
            {"zero", 0}, {"at", 1},  {"v0", 2},  {"v1", 3},  {"a0", 4},  {"a1", 5},  {"a2", 6},  {"a3", 7},
            {"t0", 8},   {"t1", 9},  {"t2", 10}, {"t3", 11}, {"t4", 12}, {"t5", 13}, {"t6", 14}, {"t7", 15},
            {"s0", 16},  {"s1", 17}, {"s2", 18}, {"s3", 19}, {"s4", 20}, {"s5", 21}, {"s6", 22}, {"s7", 23},
            {"t8", 24},  {"t9", 25}, {"k0", 26}, {"k1", 27}, {"gp", 28}, {"sp", 29}, {"fp", 30}, {"ra", 31}};
        if (auto it = gpr.find(name); it != gpr.end()) return it->second;
        if (name.size() > 1 && name[0] == 'f' && std::isdigit(static_cast<unsigned char>(name[1])))
            return std::stoi(name.substr(1));
        if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0]))) return std::stoi(name);
        return -1;
    }

    csh handle_ = 0;
    bool ok_ = false;
};

// Capstone spellings of MIPS III instructions that we name by the base form.
// `insert_zero`: capstone drops a $zero operand at that position.
struct Alias {
    const char* base;
    int insert_zero;
    bool compare_regs;
};
const std::map<std::string, Alias> kAliases = {
    {"neg", {"sub", 1, true}},
    {"dneg", {"dsub", 1, true}},
    {"dnegu", {"dsubu", 1, true}},
    // jalr with rd = $zero
    {"jr", {"jalr", 0, true}},
    // later-ISA readings of hint or reserved fields of MIPS III encodings
    {"ssnop", {"sll", -1, false}},
    {"ehb", {"sll", -1, false}},
    {"pause", {"sll", -1, false}},
    {"rotr", {"srl", -1, true}},
    {"rotrv", {"srlv", -1, true}},
    {"drotr", {"dsrl", -1, true}},
    {"drotr32", {"dsrl32", -1, true}},
    {"drotrv", {"dsrlv", -1, true}},
    // the operation tables name these two double compares c.df.d and c.deq.d
    {"c.sf.d", {"c.df.d", -1, true}},
    {"c.seq.d", {"c.deq.d", -1, true}},
    {"bbit0", {"lwc2", -1, false}},
    {"bbit032", {"ldc2", -1, false}},
    {"bbit1", {"swc2", -1, false}},
    {"bbit132", {"sdc2", -1, false}},
};

// MIPS III instructions the reference does not decode.
const std::set<std::string> kMissingInReference = {"cfc0", "ctc0", "cfc2", "ctc2"};

// Primary opcodes MIPS III reserves (COP3, SPECIAL2, JALX, MDMX, SPECIAL3, SWC3).
const std::set<uint32_t> kReservedPrimary = {19, 28, 29, 30, 31, 59};

// Later-ISA mnemonics capstone finds inside MIPS III's own opcode groups.
const std::set<std::string> kLaterIsa = {
    "jr.hb", "jalr.hb", "synci", "bposge32", "bz.b", "bz.h", "bz.w", "bz.d", "bz.v", "bnz.b", "bnz.h",
    "bnz.w", "bnz.d", "bnz.v",
    "movf",  "movt",  "lsa",   "dlsa",   "movf.s", "movt.s", "movf.d", "movt.d", "movz.s", "movn.s",
    "movz.d", "movn.d", "mfhc1", "mthc1", "bc1eqz", "bc1nez", "di",    "ei",     "rdpgpr", "wrpgpr",
    "wait",  "deret", "mfhc0", "mthc0",  "recip.s", "recip.d", "rsqrt.s", "rsqrt.d", "cvt.ps.s",
    "sdbbp", "mfhc2", "mthc2", "bc2eqz", "bc2nez", "tlbinv", "tlbinvf", "sel.s", "sel.d",
};

std::vector<int> our_regs(const Instruction& instr) {
    std::vector<int> regs;
    for (const auto& op : instr.operands()) {
        if (op.kind == OperandKind::Gpr || op.kind == OperandKind::Fpr || op.kind == OperandKind::CopReg ||
            op.kind == OperandKind::MemBase)
            regs.push_back(static_cast<int>(op.value));
    }
    return regs;
}

// Compares one word; returns a description of the disagreement, or nothing.
std::optional<std::string> compare(Capstone& cs, uint32_t word) {
    constexpr uint32_t vram = 0x80100000;
    const Instruction ours(word, vram);
    const std::optional<Reference> ref = cs.decode(word, vram);
    const std::string our_name{ours.getOpcodeName()};
    auto describe = [&](const char* what) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%08X: %s (ours %s, reference %s)", word, what, our_name.c_str(),
                      ref ? ref->mnemonic.c_str() : "invalid");
        return std::string(buf);
    };

    if (!ours.isValid()) {
        if (!ref) return std::nullopt;
        if (kReservedPrimary.count(word >> 26)) return std::nullopt;
        if (kLaterIsa.count(ref->mnemonic) || ref->has_cc) return std::nullopt;
        // The reference ignores rd of these four; MIPS III reserves it.
        static const std::set<std::string> kIgnoresRd = {"mult", "multu", "mthi", "mtlo"};
        if (kIgnoresRd.count(ref->mnemonic) && (word & 0xF800) != 0) return std::nullopt;
        // MIPS32 select field of coprocessor 0/2 moves (bits 2..0).
        const uint32_t op = word >> 26;
        if ((op == 16 || op == 18) && (word & 0x7F8) == 0 && (word & 7) != 0) return std::nullopt;
        // Paired-single formats are MIPS IV/V.
        if (ref->mnemonic.find(".ps") != std::string::npos) return std::nullopt;
        return describe("invalid for us only");
    }
    if (!ref) {
        if (kMissingInReference.count(our_name)) return std::nullopt;
        return describe("invalid for the reference only");
    }

    std::string name = ref->mnemonic;
    std::vector<int> regs = ref->regs;
    bool compare_regs = true;
    if (auto alias = kAliases.find(name); alias != kAliases.end() && our_name != name) {
        name = alias->second.base;
        compare_regs = alias->second.compare_regs;
        if (alias->second.insert_zero >= 0) regs.insert(regs.begin() + alias->second.insert_zero, 0);
    }
    if (name != our_name) return describe("mnemonic differs");
    if (compare_regs && regs != our_regs(ours)) return describe("register operands differ");
    return std::nullopt;
}

// Deterministic field fillers: all zero, all one, and mixed values, each also
// with the fields cleared that MIPS III reserves in some layouts (shift amount,
// low coprocessor bits, rs, rt), so that every layout meets valid words.
std::vector<uint32_t> fillers() {
    std::vector<uint32_t> out = {0x00000000, 0xFFFFFFFF};
    uint32_t x = 0x12345678;
    for (int i = 0; i < 6; ++i) {
        x = x * 1664525u + 1013904223u;
        for (uint32_t clear : {0x00000000u, 0x000007FFu, 0x03E007C0u, 0x001F07C0u, 0x03FF07C0u, 0x001F0000u})
            out.push_back(x & ~clear);
    }
    return out;
}

std::vector<uint32_t> sweep_words() {
    std::vector<uint32_t> words;
    for (uint32_t fill : fillers()) {
        for (uint32_t op = 0; op < 64; ++op) words.push_back((op << 26) | (fill & 0x03FFFFFF));
        for (uint32_t funct = 0; funct < 64; ++funct) words.push_back((fill & 0x03FFFFC0) | funct);
        for (uint32_t rt = 0; rt < 32; ++rt) words.push_back(0x04000000 | (fill & 0x03E0FFFF) | (rt << 16));
        for (uint32_t rs = 0; rs < 32; ++rs) {
            words.push_back(0x40000000 | (rs << 21) | (fill & 0x001FFFFF));
            words.push_back(0x44000000 | (rs << 21) | (fill & 0x001FFFFF));
            words.push_back(0x48000000 | (rs << 21) | (fill & 0x001FFFFF));
        }
        for (uint32_t rt = 0; rt < 32; ++rt) {
            words.push_back(0x41000000 | (rt << 16) | (fill & 0xFFFF));  // bc0
            words.push_back(0x45000000 | (rt << 16) | (fill & 0xFFFF));  // bc1
            words.push_back(0x49000000 | (rt << 16) | (fill & 0xFFFF));  // bc2
        }
        for (uint32_t funct = 0; funct < 64; ++funct) {
            words.push_back(0x42000000 | funct);  // COP0 CO functions take no fields
            for (uint32_t fmt : {16u, 17u, 20u, 21u})
                words.push_back(0x44000000 | (fmt << 21) | (fill & 0x001FFFC0) | funct);
        }
    }
    return words;
}

TEST(MipsDecoderSweep, AgreesWithIndependentDisassembler) {
    n64zarnet_test::PseudoConfig config(false);  // the reference prints pseudo forms
    Capstone cs;
    ASSERT_TRUE(cs.ok());
    std::vector<std::string> failures;
    size_t valid = 0;
    const std::vector<uint32_t> words = sweep_words();
    for (uint32_t word : words) {
        if (auto failure = compare(cs, word)) failures.push_back(*failure);
        valid += Instruction(word, 0).isValid();
    }
    for (size_t i = 0; i < failures.size() && i < 40; ++i) ADD_FAILURE() << failures[i];
    EXPECT_EQ(failures.size(), 0u) << "of " << words.size() << " words";
    // The sweep must actually reach the instruction set, not only reserved slots.
    EXPECT_GT(valid, words.size() / 5) << valid;
}

TEST(MipsDecoderSweep, EveryIdentifierIsReachedByTheSweep) {
    n64zarnet_test::PseudoConfig config(false);
    std::set<N64Zarnet::mips::InstrId> seen;
    for (uint32_t word : sweep_words()) seen.insert(Instruction(word, 0).getUniqueId());
    // Pseudo forms need particular register fields; the rest must all appear.
    std::vector<std::string_view> missing;
    for (size_t i = 0; i < N64Zarnet::mips::kInstrIdCount; ++i) {
        const auto id = N64Zarnet::mips::InstrId(i);
        if (!seen.count(id)) missing.push_back(N64Zarnet::mips::instr_name(id));
    }
    const std::vector<std::string_view> pseudo = {"negu", "beqz", "bnez", "move", "not", "bal"};
    for (std::string_view name : missing)
        EXPECT_NE(std::find(pseudo.begin(), pseudo.end(), name), pseudo.end()) << name << " never decoded";
}

}  // namespace
