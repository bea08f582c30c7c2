/*
 * Builds MIPS machine code in memory, one 32-bit word per call. The instruction methods pack their
 * operands through a few shared encoders and append to a single word list, so call order is
 * program order. A branch or jump to a label is appended with an empty target field and a fixup
 * record, which lets code refer to labels that are defined later. Asking for the finished words
 * patches those records and returns a copy, either in host order or byte-swapped. Delay slots are
 * not filled in: the caller emits the instruction that follows each branch or jump.
 */
#pragma once
// A small MIPS assembler for test functions: one method per instruction used
// by the tests, labels with branch and jump fix-ups, and the result as the
// big-endian words a Context's functions hold.
#include <cstdint>
#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace n64zarnet_test {

namespace reg {
// The order matters, since each enumerator's value is the register number put into the
// instruction: a0 is 4, t8 is 24, sp is 29 and ra is 31.
enum : int { zero, at, v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, t4, t5, t6, t7,
             s0, s1, s2, s3, s4, s5, s6, s7, t8, t9, k0, k1, gp, sp, fp, ra };
}

class Asm {
public:
    explicit Asm(uint32_t vram) : vram_(vram) {}

    uint32_t vram() const { return vram_; }
    // Marks the end of the code; what follows is data (such as a jump table).
    void end_code() { code_end_ = words_.size(); }
    // Counted in words, not bytes. Until end_code() is called the marker stays at SIZE_MAX and
    // everything emitted so far counts as code.
    size_t code_end() const { return code_end_ == SIZE_MAX ? words_.size() : code_end_; }
    size_t size() const { return words_.size(); }
    // Address of the next word to be emitted: with a vram of 0x80000400 and three words present it
    // is 0x8000040C.
    uint32_t here() const { return vram_ + uint32_t(words_.size() * 4); }
    // Binds the name to the next word, so call it just before the instruction it marks. Reusing a
    // name replaces the earlier address, also for pending fixups that refer to it.
    void label(const std::string& name) { labels_[name] = here(); }
    void word(uint32_t w) { words_.push_back(w); }

    // R-type, I-type and J-type encodings.
    void r(int funct, int rd, int rs, int rt, int sa = 0) {
        // Fields are not masked, so registers and sa must be 0 to 31 or they spill into the
        // neighbouring field. For example, addu(v0, a0, a1) gives 0x00851021.
        word(uint32_t(rs) << 21 | uint32_t(rt) << 16 | uint32_t(rd) << 11 | uint32_t(sa) << 6 | uint32_t(funct));
    }
    void i(int op, int rt, int rs, int imm) {
        // The mask keeps the sign bits of a negative immediate out of the register and opcode
        // fields: addiu(sp, sp, -32) ends in 0xFFE0 and gives 0x27BDFFE0.
        word(uint32_t(op) << 26 | uint32_t(rs) << 21 | uint32_t(rt) << 16 | (uint32_t(imm) & 0xFFFF));
    }

    void nop() { word(0); }
    void addu(int rd, int rs, int rt) { r(0x21, rd, rs, rt); }
    void subu(int rd, int rs, int rt) { r(0x23, rd, rs, rt); }
    void and_(int rd, int rs, int rt) { r(0x24, rd, rs, rt); }
    void or_(int rd, int rs, int rt) { r(0x25, rd, rs, rt); }
    void xor_(int rd, int rs, int rt) { r(0x26, rd, rs, rt); }
    void nor(int rd, int rs, int rt) { r(0x27, rd, rs, rt); }
    void slt(int rd, int rs, int rt) { r(0x2A, rd, rs, rt); }
    void sltu(int rd, int rs, int rt) { r(0x2B, rd, rs, rt); }
    void daddu(int rd, int rs, int rt) { r(0x2D, rd, rs, rt); }
    void dsubu(int rd, int rs, int rt) { r(0x2F, rd, rs, rt); }
    void sll(int rd, int rt, int sa) { r(0x00, rd, 0, rt, sa); }
    void srl(int rd, int rt, int sa) { r(0x02, rd, 0, rt, sa); }
    void sra(int rd, int rt, int sa) { r(0x03, rd, 0, rt, sa); }
    // The variable shifts take the shift-amount register last, as assembly does, while r() wants
    // rs before rt, hence the swap.
    void sllv(int rd, int rt, int rs) { r(0x04, rd, rs, rt); }
    void srlv(int rd, int rt, int rs) { r(0x06, rd, rs, rt); }
    void srav(int rd, int rt, int rs) { r(0x07, rd, rs, rt); }
    // The 32 forms encode the shift amount minus 32, so an sa of 0 shifts by 32 and an sa of 31 by
    // 63.
    void dsll32(int rd, int rt, int sa) { r(0x3C, rd, 0, rt, sa); }
    void dsra32(int rd, int rt, int sa) { r(0x3F, rd, 0, rt, sa); }
    void dsrl(int rd, int rt, int sa) { r(0x3A, rd, 0, rt, sa); }
    void dsrl32(int rd, int rt, int sa) { r(0x3E, rd, 0, rt, sa); }
    // Multiplies and divides leave their result in HI and LO, so rd is 0 and mfhi() or mflo()
    // fetches it.
    void mult(int rs, int rt) { r(0x18, 0, rs, rt); }
    void multu(int rs, int rt) { r(0x19, 0, rs, rt); }
    void div(int rs, int rt) { r(0x1A, 0, rs, rt); }
    void divu(int rs, int rt) { r(0x1B, 0, rs, rt); }
    void dmultu(int rs, int rt) { r(0x1D, 0, rs, rt); }
    void ddiv(int rs, int rt) { r(0x1E, 0, rs, rt); }
    void mfhi(int rd) { r(0x10, rd, 0, 0); }
    void mflo(int rd) { r(0x12, rd, 0, 0); }
    void jr(int rs) { r(0x08, 0, rs, 0); }
    void jalr(int rs, int rd = reg::ra) { r(0x09, rd, rs, 0); }
    void syscall() { r(0x0C, 0, 0, 0); }
    void break_() { r(0x0D, 0, 0, 0); }

    void addiu(int rt, int rs, int imm) { i(0x09, rt, rs, imm); }
    void daddiu(int rt, int rs, int imm) { i(0x19, rt, rs, imm); }
    void slti(int rt, int rs, int imm) { i(0x0A, rt, rs, imm); }
    void sltiu(int rt, int rs, int imm) { i(0x0B, rt, rs, imm); }
    // The processor zero-extends the immediate of andi, ori and xori but sign-extends that of
    // addiu, slti and sltiu. A lui and ori pair therefore needs no carry correction in the upper
    // half.
    void andi(int rt, int rs, int imm) { i(0x0C, rt, rs, imm); }
    void ori(int rt, int rs, int imm) { i(0x0D, rt, rs, imm); }
    void xori(int rt, int rs, int imm) { i(0x0E, rt, rs, imm); }
    void lui(int rt, int imm) { i(0x0F, rt, 0, imm); }
    // Loads and stores take their operands in assembly order, rt, off(base), and the offset is a
    // signed 16-bit value.
    void lb(int rt, int off, int base) { i(0x20, rt, base, off); }
    void lh(int rt, int off, int base) { i(0x21, rt, base, off); }
    void lwl(int rt, int off, int base) { i(0x22, rt, base, off); }
    void lw(int rt, int off, int base) { i(0x23, rt, base, off); }
    void lbu(int rt, int off, int base) { i(0x24, rt, base, off); }
    void lhu(int rt, int off, int base) { i(0x25, rt, base, off); }
    void lwr(int rt, int off, int base) { i(0x26, rt, base, off); }
    void lwu(int rt, int off, int base) { i(0x27, rt, base, off); }
    void sb(int rt, int off, int base) { i(0x28, rt, base, off); }
    void sh(int rt, int off, int base) { i(0x29, rt, base, off); }
    void swl(int rt, int off, int base) { i(0x2A, rt, base, off); }
    void sw(int rt, int off, int base) { i(0x2B, rt, base, off); }
    void swr(int rt, int off, int base) { i(0x2E, rt, base, off); }
    void ld(int rt, int off, int base) { i(0x37, rt, base, off); }
    void sd(int rt, int off, int base) { i(0x3F, rt, base, off); }
    void lwc1(int ft, int off, int base) { i(0x31, ft, base, off); }
    void swc1(int ft, int off, int base) { i(0x39, ft, base, off); }
    void ldc1(int ft, int off, int base) { i(0x35, ft, base, off); }
    void sdc1(int ft, int off, int base) { i(0x3D, ft, base, off); }

    // COP0 / COP1
    void mtc0(int rt, int rd) { word(0x40800000 | uint32_t(rt) << 16 | uint32_t(rd) << 11); }
    void mfc0(int rt, int rd) { word(0x40000000 | uint32_t(rt) << 16 | uint32_t(rd) << 11); }
    void mtc1(int rt, int fs) { word(0x44800000 | uint32_t(rt) << 16 | uint32_t(fs) << 11); }
    void mfc1(int rt, int fs) { word(0x44000000 | uint32_t(rt) << 16 | uint32_t(fs) << 11); }
    void cfc1(int rt, int cs) { word(0x44400000 | uint32_t(rt) << 16 | uint32_t(cs) << 11); }
    void ctc1(int rt, int cs) { word(0x44C00000 | uint32_t(rt) << 16 | uint32_t(cs) << 11); }
    // fmt 16 single, 17 double, 20 word
    void fop(int fmt, int funct, int fd, int fs, int ft = 0) {
        // Packs fmt, ft, fs, fd and funct from high bits to low: add_s(2, 4, 6) gives 0x46062080.
        word(0x44000000 | uint32_t(fmt) << 21 | uint32_t(ft) << 16 | uint32_t(fs) << 11 | uint32_t(fd) << 6 |
             uint32_t(funct));
    }
    void add_s(int fd, int fs, int ft) { fop(16, 0, fd, fs, ft); }
    void mul_s(int fd, int fs, int ft) { fop(16, 2, fd, fs, ft); }
    void add_d(int fd, int fs, int ft) { fop(17, 0, fd, fs, ft); }
    void mul_d(int fd, int fs, int ft) { fop(17, 2, fd, fs, ft); }
    void div_s(int fd, int fs, int ft) { fop(16, 3, fd, fs, ft); }
    void sqrt_d(int fd, int fs) { fop(17, 4, fd, fs); }
    void neg_s(int fd, int fs) { fop(16, 7, fd, fs); }
    // In conversions fmt names the source format and funct the destination, so this one reads a
    // word and writes a single.
    void cvt_s_w(int fd, int fs) { fop(20, 32, fd, fs); }
    void cvt_d_s(int fd, int fs) { fop(16, 33, fd, fs); }
    void trunc_w_s(int fd, int fs) { fop(16, 13, fd, fs); }
    // Funct 60 is 48 plus condition 12, the same as c_cond(16, 12, fs, ft). The result goes to the
    // FPU condition flag, which the bc1 branches test, so fd is 0.
    void c_lt_s(int fs, int ft) { fop(16, 60, 0, fs, ft); }
    void sub_d(int fd, int fs, int ft) { fop(17, 1, fd, fs, ft); }
    void abs_s(int fd, int fs) { fop(16, 5, fd, fs); }
    void mov_s(int fd, int fs) { fop(16, 6, fd, fs); }
    void mov_d(int fd, int fs) { fop(17, 6, fd, fs); }
    void neg_d(int fd, int fs) { fop(17, 7, fd, fs); }
    void cvt_d_w(int fd, int fs) { fop(20, 33, fd, fs); }
    // c.cond.fmt with condition 0..15 (f, un, eq, ueq, olt, ult, ole, ule, sf, ngle, seq, ngl, lt, nge, le, ngt)
    void c_cond(int fmt, int cond, int fs, int ft) { fop(fmt, 48 + cond, 0, fs, ft); }
    void dmtc1(int rt, int fs) { word(0x44A00000 | uint32_t(rt) << 16 | uint32_t(fs) << 11); }
    void dmfc1(int rt, int fs) { word(0x44200000 | uint32_t(rt) << 16 | uint32_t(fs) << 11); }

    // Branches and jumps to labels (resolved by finish()).
    void beq(int rs, int rt, const std::string& l) { branch(0x04 << 26, rs, rt, l); }
    void bne(int rs, int rt, const std::string& l) { branch(0x05 << 26, rs, rt, l); }
    void blez(int rs, const std::string& l) { branch(0x06 << 26, rs, 0, l); }
    void bgtz(int rs, const std::string& l) { branch(0x07 << 26, rs, 0, l); }
    // The likely forms, whose names end in l, skip the delay slot instruction when the branch is
    // not taken.
    void beql(int rs, int rt, const std::string& l) { branch(0x14u << 26, rs, rt, l); }
    void bnel(int rs, int rt, const std::string& l) { branch(0x15u << 26, rs, rt, l); }
    // Opcode 1 is shared by several branches, and the rt field selects which: 0 bltz, 1 bgez, 2
    // bltzl, 17 bgezal.
    void bltz(int rs, const std::string& l) { branch(0x01 << 26, rs, 0, l); }
    void bgez(int rs, const std::string& l) { branch(0x01 << 26, rs, 1, l); }
    void bltzl(int rs, const std::string& l) { branch(0x01 << 26, rs, 2, l); }
    void bgezal(int rs, const std::string& l) { branch(0x01 << 26, rs, 17, l); }
    // Bit 16 of the base selects branch on true and bit 17 the likely form. The register arguments
    // are 0 so that they leave these bits alone.
    void bc1t(const std::string& l) { branch(0x45010000u, 0, 0, l); }
    void bc1f(const std::string& l) { branch(0x45000000u, 0, 0, l); }
    void bc1fl(const std::string& l) { branch(0x45020000u, 0, 0, l); }
    void bc1tl(const std::string& l) { branch(0x45030000u, 0, 0, l); }
    void b(const std::string& l) { beq(0, 0, l); }
    // The fixup is recorded before the word is appended, while words_.size() is still the index of
    // that word.
    void j(const std::string& l) { fixups_.push_back({words_.size(), l, true}); word(0x08000000); }
    // A data word holding a label's address (jump-table entries).
    void word_label(const std::string& l) { fixups_.push_back({words_.size(), l, false, true}); word(0); }
    // Only address bits 2 to 27 fit; the processor takes the top four from the delay slot's
    // address, so the target must lie in the same 256 MB region. For example, jal(0x80001000)
    // gives 0x0C000400.
    void j_addr(uint32_t target) { word(0x08000000 | ((target >> 2) & 0x03FFFFFF)); }
    void jal(uint32_t target) { word(0x0C000000 | ((target >> 2) & 0x03FFFFFF)); }

    // Host-order words.
    std::vector<uint32_t> host_words() {
        for (const Fixup& f : fixups_) {
            auto it = labels_.find(f.label);
            if (it == labels_.end()) throw std::runtime_error("undefined label " + f.label);
            // Branch offsets count words from the delay slot, hence the at + 4. A branch at word 0
            // to a label at word 3 stores 2; one at word 2 back to word 0 stores -3, or 0xFFFD,
            // which is why the shift is done on a signed value.
            const uint32_t at = vram_ + uint32_t(f.index * 4);
            // An absolute entry replaces the whole placeholder, while jumps and branches OR their
            // target into the opcode bits already there.
            if (f.absolute)
                words_[f.index] = it->second;
            else if (f.jump)
                words_[f.index] |= (it->second >> 2) & 0x03FFFFFF;
            else
                words_[f.index] |= (uint32_t(int32_t(it->second - (at + 4)) >> 2)) & 0xFFFF;
        }
        // Patched words must not be patched again, as the OR would mix two targets. With the list
        // empty, a repeated call returns the same words, and more code can still be added in
        // between.
        fixups_.clear();
        return words_;
    }
    // The words as a Context's function holds them (big-endian in memory).
    std::vector<uint32_t> be_words() {
        std::vector<uint32_t> out = host_words();
        // Swaps the copy only, so words_ stays in host order for later calls. On a little-endian
        // host 0x27BDFFE0 then lies in memory as 27 BD FF E0.
        for (uint32_t& w : out) w = __builtin_bswap32(w);
        return out;
    }

private:
    // A word waiting for its label's address. With both flags false it is a branch and gets a
    // 16-bit relative offset.
    struct Fixup {
        size_t index;
        std::string label;
        bool jump;
        bool absolute = false;
    };
    // Emits the word with its low 16 bits clear, because host_words() ORs the offset into them.
    void branch(uint32_t base, int rs, int rt, const std::string& l) {
        fixups_.push_back({words_.size(), l, false});
        word(base | uint32_t(rs) << 21 | uint32_t(rt) << 16);
    }

    uint32_t vram_;
    std::vector<uint32_t> words_;
    std::map<std::string, uint32_t> labels_;
    std::vector<Fixup> fixups_;
    size_t code_end_ = SIZE_MAX;
};

}  // namespace n64zarnet_test
