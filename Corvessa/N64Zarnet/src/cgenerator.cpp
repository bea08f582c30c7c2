/*
 * Writes each translation step as a fragment of source text on output_, using ctx fields for
 * registers, rdram for memory and the locals hi, lo, result and c1cs. Operation records go through
 * base_text for the bare operand, operand_text for its conversion and binary_expr for the whole
 * expression, the last two drawing on tables indexed by enum value. No state is kept between the
 * calls shown here, so the caller must pair and order the fragments: function start, locals, body,
 * end; condition and close; switch, cases, default, close. A relocation type or reference symbol
 * that cannot be rendered throws std::runtime_error.
 */
#include "N64Zarnet/cgenerator.hpp"

#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

namespace N64Zarnet {
namespace {

// How binary_expr combines operands a and b: with both texts set it writes func(a op b), with only
// func it writes func(a, b), with only op it writes a op b. Nor thus becomes ~(a | b) and Sll32
// becomes S32(a << b).
struct BinaryOpFields {
    std::string_view func;
    std::string_view op;
};

// Function and operator text per BinaryOpType, in enumeration order.
constexpr BinaryOpFields kBinaryFields[] = {
    {"ADD32", ""}, {"SUB32", ""}, {"", "+"}, {"", "-"},          // Add32 Sub32 Add64 Sub64
    {"", "+"}, {"", "+"}, {"", "-"}, {"", "-"},                  // AddFloat AddDouble SubFloat SubDouble
    {"MUL_S", ""}, {"MUL_D", ""}, {"DIV_S", ""}, {"DIV_D", ""},  // MulFloat MulDouble DivFloat DivDouble
    {"", "&"}, {"", "|"}, {"~", "|"}, {"", "^"},                 // And Or Nor Xor
    {"S32", "<<"}, {"", "<<"}, {"S32", ">>"}, {"", ">>"},        // Sll32 Sll64 Srl32 Srl64
    {"S32", ">>"}, {"", ">>"},                                   // Sra32 Sra64
    {"", "=="}, {"", "!="}, {"", "<"}, {"", "<="}, {"", ">"}, {"", ">="},
    {"", "=="}, {"", "<"}, {"", "<="},                           // float compares
    {"", "=="}, {"", "<"}, {"", "<="},                           // double compares
    {"LD", ""}, {"MEM_W", ""}, {"MEM_WU", ""}, {"MEM_H", ""}, {"MEM_HU", ""}, {"MEM_B", ""}, {"MEM_BU", ""},
    {"do_ldl", ""}, {"do_ldr", ""}, {"do_lwl", ""}, {"do_lwr", ""},
    {"", ""}, {"", ""},                                          // True False
};
// Catches a missing or extra row when the enumeration changes, but not two rows in the wrong
// order; a new BinaryOpType needs its row at the same position.
static_assert(std::size(kBinaryFields) == static_cast<size_t>(BinaryOpType::False) + 1);

// Text placed around an operand. The suffix closes each parenthesis the prefix opens, so the
// result can stand inside a larger expression.
struct Wrap {
    std::string_view prefix;
    std::string_view suffix;
};

// Prefix and suffix per UnaryOpType, in enumeration order.
constexpr Wrap kWraps[] = {
    {"", ""}, {"S32(", ")"}, {"U32(", ")"}, {"SIGNED(", ")"}, {"", ""},  // None ToS32 ToU32 ToS64 ToU64
    {"S32(", " << 16)"}, {"(", " & 31)"}, {"(", " & 63)"}, {"(int32_t)", ""},
    {"-", ""}, {"-", ""}, {"fabsf(", ")"}, {"fabs(", ")"}, {"sqrtf(", ")"}, {"sqrt(", ")"},
    {"CVT_S_W(", ")"}, {"CVT_W_S(", ")"}, {"CVT_D_W(", ")"}, {"CVT_W_D(", ")"}, {"CVT_D_S(", ")"},
    {"CVT_S_D(", ")"}, {"CVT_D_L(", ")"}, {"CVT_L_D(", ")"}, {"CVT_S_L(", ")"}, {"CVT_L_S(", ")"},
    {"TRUNC_W_S(", ")"}, {"TRUNC_W_D(", ")"}, {"TRUNC_L_S(", ")"}, {"TRUNC_L_D(", ")"},
    {"lroundf(", ")"}, {"lround(", ")"}, {"llroundf(", ")"}, {"llround(", ")"},
    {"S32(ceilf(", "))"}, {"S32(ceil(", "))"}, {"S64(ceilf(", "))"}, {"S64(ceil(", "))"},
    {"S32(floorf(", "))"}, {"S32(floor(", "))"}, {"S64(floorf(", "))"}, {"S64(floor(", "))"},
};
// Relies on FloorLFromD being the last enumerator; one added after it has to be named here too.
static_assert(std::size(kWraps) == static_cast<size_t>(UnaryOpType::FloorLFromD) + 1);

// Register 0 reads as a constant zero. That text cannot be assigned to, so code that writes a
// general register must test for register 0 first.
std::string gpr_text(int reg) { return reg == 0 ? "(gpr)0" : fmt::format("ctx->r{}", reg); }

// Writes a relocated immediate as a macro over section and offset in place of the encoded half. An
// R_MIPS_LO16 to offset 0x1A40 of section 3 gives RELOC_LO16(3, 0X1A40), with REF_ in front when
// the context asks for it.
std::string reloc_text(const InstructionContext& ictx) {
    const char* prefix = ictx.reloc_tag_as_reference ? "REF_" : "";
    switch (ictx.reloc_type) {
        case R_MIPS_HI16:
            return fmt::format("{}RELOC_HI16({}, {:#X})", prefix, ictx.reloc_section_index,
                               ictx.reloc_target_section_offset);
        case R_MIPS_LO16:
            return fmt::format("{}RELOC_LO16({}, {:#X})", prefix, ictx.reloc_section_index,
                               ictx.reloc_target_section_offset);
        default:
            // Reached for type 0 as well, which is why callers test reloc_type before coming here.
            // R_MIPS_26 belongs to jumps and has no immediate half to render.
            throw std::runtime_error(fmt::format("Unexpected reloc type {}\n", int(ictx.reloc_type)));
    }
}

// Text of an operand without its conversion. It serves both as a value and as the target of an
// assignment, so general registers used as outputs must have passed writes_gpr_zero.
std::string base_text(Operand operand, const InstructionContext& ictx) {
    switch (operand) {
        case Operand::Rd: return gpr_text(ictx.rd);
        case Operand::Rs: return gpr_text(ictx.rs);
        case Operand::Rt: return gpr_text(ictx.rt);
        case Operand::Fd: return fmt::format("ctx->f{}.fl", ictx.fd);
        case Operand::Fs: return fmt::format("ctx->f{}.fl", ictx.fs);
        case Operand::Ft: return fmt::format("ctx->f{}.fl", ictx.ft);
        case Operand::FdDouble: return fmt::format("ctx->f{}.d", ictx.fd);
        case Operand::FsDouble: return fmt::format("ctx->f{}.d", ictx.fs);
        case Operand::FtDouble: return fmt::format("ctx->f{}.d", ictx.ft);
        case Operand::FdU32L:
        case Operand::FsU32L:
        case Operand::FtU32L: {
            const int reg = operand == Operand::FdU32L ? ictx.fd : operand == Operand::FsU32L ? ictx.fs : ictx.ft;
            // The index is left as an expression in the text: register 5 gives ctx->f_odd[(5 - 1)
            // * 2], which is element 8. Even registers use their own field.
            if (reg & 1) return fmt::format("ctx->f_odd[({} - 1) * 2]", reg);
            return fmt::format("ctx->f{}.u32l", reg);
        }
        case Operand::FdU32H:
        case Operand::FsU32H:
        case Operand::FtU32H: return "";
        case Operand::FdU64: return fmt::format("ctx->f{}.u64", ictx.fd);
        case Operand::FsU64: return fmt::format("ctx->f{}.u64", ictx.fs);
        case Operand::FtU64: return fmt::format("ctx->f{}.u64", ictx.ft);
        case Operand::ImmU16:
            if (ictx.reloc_type != 0) return reloc_text(ictx);
            return fmt::format("{:#X}", ictx.imm16);
        case Operand::ImmS16:
            // The cast gives the relocated half the same sign extension as the plain immediate
            // below.
            if (ictx.reloc_type != 0) return "(int16_t)" + reloc_text(ictx);
            // Printed as a signed number: an encoded 0xFFF8 comes out as -0X8, while ImmU16 prints
            // it as 0XFFF8.
            return fmt::format("{:#X}", static_cast<int16_t>(ictx.imm16));
        case Operand::Sa: return fmt::format("{}", ictx.sa);
        case Operand::Sa32: return fmt::format("({} + 32)", ictx.sa);
        case Operand::Cop1cs: return "c1cs";
        case Operand::Hi: return "hi";
        case Operand::Lo: return "lo";
        case Operand::Zero: return "0";
    }
    return "";
}

// Wraps the operand in its conversion: Rt as register 9 with ToU32 gives U32(ctx->r9), and ImmU16
// of 0x800A with Lui gives S32(0X800A << 16).
std::string operand_text(Operand operand, UnaryOpType conversion, const InstructionContext& ictx) {
    const Wrap& wrap = kWraps[static_cast<size_t>(conversion)];
    return fmt::format("{}{}{}", wrap.prefix, base_text(operand, ictx), wrap.suffix);
}

// True only for the literal Zero operand without a conversion. A register operand that happens to
// be register 0 does not count.
bool is_plain_zero(const BinaryOperands& operands, int i) {
    return operands.operands[i] == Operand::Zero && operands.operand_operations[i] == UnaryOpType::None;
}

// Builds the right-hand side or condition for a binary operation. The special cases must come
// before the general forms, since they share types with them. `output` is the destination's text
// and is used only by the four unaligned loads; a branch condition passes an empty string.
std::string binary_expr(BinaryOpType type, const BinaryOperands& operands, const InstructionContext& ictx,
                        const std::string& output) {
    const BinaryOpFields& fields = kBinaryFields[static_cast<size_t>(type)];
    const std::string a = operand_text(operands.operands[0], operands.operand_operations[0], ictx);
    const std::string b = operand_text(operands.operands[1], operands.operand_operations[1], ictx);
    // Comparisons with zero shrink to a truth test: Equal gives !c1cs and NotEqual gives c1cs for
    // the condition flag.
    if (type == BinaryOpType::Equal && is_plain_zero(operands, 1)) return "!" + a;
    if (type == BinaryOpType::NotEqual && is_plain_zero(operands, 1)) return a;
    // Spells the result out as 1 or 0, as in SIGNED(ctx->r4) < SIGNED(ctx->r5) ? 1 : 0. A Less
    // against the plain Zero operand skips this and takes the general form at the end.
    if (type == BinaryOpType::Less && !is_plain_zero(operands, 1) && operands.operands[0] != Operand::Fs &&
        operands.operands[0] != Operand::FsDouble)
        return fmt::format("{} {} {} ? 1 : 0", a, fields.op, b);
    // These loads replace only some bytes of the register, so the helper also needs its old
    // contents, passed as the output text.
    if (type == BinaryOpType::LDL || type == BinaryOpType::LDR || type == BinaryOpType::LWL ||
        type == BinaryOpType::LWR)
        return fmt::format("{}(rdram, {}, {}, {})", fields.func, output, a, b);
    if (!fields.func.empty() && !fields.op.empty()) return fmt::format("{}({} {} {})", fields.func, a, fields.op, b);
    if (!fields.func.empty()) return fmt::format("{}({}, {})", fields.func, a, b);
    if (fields.op.empty()) {
        // The constant conditions have neither function nor operator text and ignore their
        // operands.
        if (type == BinaryOpType::True) return "1";
        if (type == BinaryOpType::False) return "0";
        return "";
    }
    return fmt::format("{} {} {}", a, fields.op, b);
}

// Looks at general registers only: a floating-point register numbered 0 is an ordinary register
// and must still be written.
bool writes_gpr_zero(Operand output, const InstructionContext& ictx) {
    return (output == Operand::Rd && ictx.rd == 0) || (output == Operand::Rs && ictx.rs == 0) ||
           (output == Operand::Rt && ictx.rt == 0);
}

}  // namespace

// Writes to register 0 have no effect on MIPS, so the whole statement is dropped. The newline
// still ends the line, which may already hold the caller's indentation.
void CGenerator::process_binary_op(const BinaryOp& op, const InstructionContext& ctx) const {
    if (writes_gpr_zero(op.output, ctx)) {
        output_ << "\n";
        return;
    }
    const std::string output = base_text(op.output, ctx);
    // The destination is passed on as well, because an unaligned load reads it before the
    // assignment.
    output_ << fmt::format("{} = {};\n", output, binary_expr(op.type, op.operands, ctx, output));
}

void CGenerator::process_unary_op(const UnaryOp& op, const InstructionContext& ctx) const {
    if (writes_gpr_zero(op.output, ctx)) {
        output_ << "\n";
        return;
    }
    output_ << fmt::format("{} = {};\n", base_text(op.output, ctx), operand_text(op.input, op.operation, ctx));
}

// The argument order depends on the helper: SD takes value, offset, base; the MEM_ macros are
// assigned to and take offset, base; the do_ helpers take offset, base, value. Storing register 0
// is fine, as it is only read.
void CGenerator::process_store_op(const StoreOp& op, const InstructionContext& ctx) const {
    const std::string base = gpr_text(ctx.rs);
    const std::string offset = base_text(Operand::ImmS16, ctx);
    const std::string value = base_text(op.value_input, ctx);
    switch (op.type) {
        // Integer and floating-point stores share a form, since value_input already selects the
        // right register field.
        case StoreOpType::SD:
        case StoreOpType::SDC1: output_ << fmt::format("SD({}, {}, {});\n", value, offset, base); return;
        case StoreOpType::SW:
        case StoreOpType::SWC1: output_ << fmt::format("MEM_W({}, {}) = {};\n", offset, base, value); return;
        case StoreOpType::SH: output_ << fmt::format("MEM_H({}, {}) = {};\n", offset, base, value); return;
        case StoreOpType::SB: output_ << fmt::format("MEM_B({}, {}) = {};\n", offset, base, value); return;
        case StoreOpType::SDL:
        case StoreOpType::SDR:
        case StoreOpType::SWL:
        case StoreOpType::SWR: {
            // The order must match the index chosen just below.
            static constexpr std::string_view names[] = {"do_sdl", "do_sdr", "do_swl", "do_swr"};
            const size_t i = op.type == StoreOpType::SDL   ? 0
                             : op.type == StoreOpType::SDR ? 1
                             : op.type == StoreOpType::SWL ? 2
                                                           : 3;
            output_ << fmt::format("{}(rdram, {}, {}, {});\n", names[i], offset, base, value);
            return;
        }
    }
    // Each StoreOpType returns above, so only a value outside the enumeration gets here.
    throw std::runtime_error("Unhandled store op");
}

// Opens the body and declares the locals that later fragments use by name: base_text refers to hi,
// lo and c1cs, emit_muldiv to result. The doubled braces are fmt's escape for a single one.
void CGenerator::emit_function_start(const std::string& function_name, size_t) const {
    output_ << fmt::format(
        "ZARNET_FUNC void {}(uint8_t* rdram, zarnet_context* ctx) {{\n    uint64_t hi = 0, lo = 0, result = 0;\n"
        "    int c1cs = 0;\n",
        function_name);
}

// The leading semicolon is an empty statement, so that a label placed at the very end of the
// function still has a statement to attach to.
void CGenerator::emit_function_end() const { output_ << ";}\n"; }

// The target is looked up by address when the generated code runs, unlike emit_function_call,
// which writes the callee's name directly.
void CGenerator::emit_function_call_lookup(uint32_t addr) const {
    output_ << fmt::format("LOOKUP_FUNC(0x{:08X})(rdram, ctx);\n", addr);
}

void CGenerator::emit_function_call_by_register(int reg) const {
    output_ << fmt::format("LOOKUP_FUNC({})(rdram, ctx);\n", gpr_text(reg));
}

void CGenerator::emit_function_call_reference_symbol(const Context& context, uint16_t section_index,
                                                     size_t symbol_index, uint32_t) const {
    // Events and imports have their own symbol lists. For any other section, symbol_index counts
    // through the whole of ref_symbols and the section matters only in the error text. An index
    // past the end leaves the pointer null and throws instead of writing a call without a name.
    const std::string* name = nullptr;
    if (section_index == EVENT_SECTION) {
        if (symbol_index < context.event_symbols.size()) name = &context.event_symbols[symbol_index].name;
    } else if (section_index == IMPORT_SECTION) {
        if (symbol_index < context.import_symbols.size()) name = &context.import_symbols[symbol_index].name;
    } else if (symbol_index < context.ref_symbols.size()) {
        name = &context.ref_symbols[symbol_index].name;
    }
    if (!name) throw std::runtime_error(fmt::format("Reference symbol {} of section {} does not exist\n",
                                                    symbol_index, section_index));
    output_ << fmt::format("{}(rdram, ctx);\n", *name);
}

void CGenerator::emit_function_call(const Context& context, size_t function_index) const {
    // at() throws std::out_of_range for an index that is not in the Context.
    output_ << fmt::format("{}(rdram, ctx);\n", context.functions.at(function_index).name);
}

void CGenerator::emit_named_function_call(const std::string& function_name) const {
    output_ << fmt::format("{}(rdram, ctx);\n", function_name);
}

// Brings its own indentation, unlike most other fragments.
void CGenerator::emit_goto(const std::string& target) const { output_ << fmt::format("    goto {};\n", target); }

void CGenerator::emit_label(const std::string& label_name) const { output_ << fmt::format("{}:\n", label_name); }

// Only assigns the variable; emit_function_locals declares it. The index is saved because its
// register may be overwritten before the jr, and emit_switch reads the saved copy. The address of
// the jr in the name keeps several tables in one function apart.
void CGenerator::emit_jtbl_addend_declaration(const JumpTable& jtbl, int reg) const {
    output_ << fmt::format("jr_addend_{:08X} = {};\n", jtbl.jr_vram, gpr_text(reg));
}

// Belongs right after emit_function_start. The generated text is C++, where a goto may not jump
// forward past an initialised variable in the same scope, so these cannot be declared where the
// index is saved.
void CGenerator::emit_function_locals(const FunctionStats& stats) const {
    for (const JumpTable& jtbl : stats.jump_tables) output_ << fmt::format("    gpr jr_addend_{:08X} = 0;\n", jtbl.jr_vram);
}

// Leaves a block open that the caller must end with emit_branch_close. Comparing registers 4 and 5
// with Equal and no conversions gives if (ctx->r4 == ctx->r5) {.
void CGenerator::emit_branch_condition(const ConditionalBranchOp& op, const InstructionContext& ctx) const {
    output_ << fmt::format("if ({}) {{\n", binary_expr(op.comparison, op.operands, ctx, ""));
}

void CGenerator::emit_branch_close() const { output_ << "}\n"; }

void CGenerator::emit_switch(const Context&, const JumpTable& jtbl, int) const {
    // The saved index is a byte offset into a table of 4-byte words, so the shift gives the entry
    // number: 12 >> 2 selects case 3. The register parameter is ignored, as its value may have
    // changed by now.
    output_ << fmt::format("switch (jr_addend_{:08X} >> 2) {{\n", jtbl.jr_vram);
}

void CGenerator::emit_case(int case_index, const std::string& target_label) const {
    output_ << fmt::format("case {}: goto {}; break;\n", case_index, target_label);
}

void CGenerator::emit_switch_error(uint32_t instr_vram, uint32_t jtbl_vram) const {
    // Taken at run time when the entry number has no case; both addresses are passed along so the
    // jump can be found.
    output_ << fmt::format("default: switch_error(__func__, 0x{:08X}, 0x{:08X});\n", instr_vram, jtbl_vram);
}

void CGenerator::emit_switch_close() const { output_ << "}\n"; }

void CGenerator::emit_return(const Context& context, size_t) const {
    // The trace macro sits on a line of its own, so the indentation for the return is written
    // here.
    if (context.trace_entry) output_ << "TRACE_RETURN()\n    ";
    output_ << "return;\n";
}

// Ends with a newline and indentation so that the operation it guards can follow directly.
void CGenerator::emit_check_fr(int fpr) const { output_ << fmt::format("CHECK_FR(ctx, {});\n    ", fpr); }

void CGenerator::emit_check_nan(int fpr, bool is_double) const {
    // Ends with a space, so the next fragment continues on the same line. is_double selects which
    // view of the register is tested and must match the operation's operand.
    output_ << fmt::format("NAN_CHECK(ctx->f{}.{}); ", fpr, is_double ? "d" : "fl");
}

// A read into register 0 is dropped, as the other writes of register 0 are:
// the register is no lvalue in the text.
void CGenerator::emit_cop0_status_read(int reg) const {
    if (reg == 0) {
        output_ << "\n";
        return;
    }
    output_ << fmt::format("{} = cop0_status_read(ctx);\n", gpr_text(reg));
}

void CGenerator::emit_cop0_status_write(int reg) const {
    output_ << fmt::format("cop0_status_write(ctx, {});", gpr_text(reg));
}

void CGenerator::emit_cop1_cs_read(int reg) const {
    // Tested here because gpr_text(0) is not assignable; the write below needs no test, since it
    // only reads the register.
    if (reg == 0) {
        output_ << "\n";
        return;
    }
    output_ << fmt::format("{} = get_cop1_cs();\n", gpr_text(reg));
}

void CGenerator::emit_cop1_cs_write(int reg) const { output_ << fmt::format("set_cop1_cs({});\n", gpr_text(reg)); }

// Results go to the locals hi and lo, which later operations read through Operand::Hi and
// Operand::Lo. An id not listed here writes nothing.
void CGenerator::emit_muldiv(mips::InstrId instr_id, int reg1, int reg2) const {
    const std::string a = gpr_text(reg1), b = gpr_text(reg2);
    using mips::InstrId;
    switch (instr_id) {
        case InstrId::mult:
            // The operands are cut to 32 bits first, then the full 64-bit product is split. Each
            // half is stored sign-extended, as a 32-bit result is kept in a 64-bit register: -1
            // times 2 gives lo = -2 and hi = -1.
            output_ << fmt::format(
                "result = S64(S32({})) * S64(S32({})); lo = S32(result >> 0); hi = S32(result >> 32);\n", a, b);
            break;
        case InstrId::multu:
            // Only the multiplication is unsigned; the halves are still sign-extended. 0xFFFFFFFF
            // times 2 is 0x1FFFFFFFE, so lo becomes -2 and hi becomes 1.
            output_ << fmt::format(
                "result = U64(U32({})) * U64(U32({})); lo = S32(result >> 0); hi = S32(result >> 32);\n", a, b);
            break;
        // The product of two 64-bit values takes 128 bits and does not fit in result, so the
        // helper writes both halves through pointers.
        case InstrId::dmult: output_ << fmt::format("DMULT(S64({}), S64({}), &lo, &hi);\n", a, b); break;
        case InstrId::dmultu: output_ << fmt::format("DMULTU(U64({}), U64({}), &lo, &hi);\n", a, b); break;
        // A zero divisor gives the console's result instead of a host trap.
        case InstrId::div:
            // The numbered placeholders let each operand appear twice, once for the quotient in lo
            // and once for the remainder in hi.
            output_ << fmt::format(
                "lo = S32(zarnet_arith::div_s32(S32({0}), S32({1}))); "
                "hi = S32(zarnet_arith::rem_s32(S32({0}), S32({1})));\n",
                a, b);
            break;
        case InstrId::divu:
            // Quotient and remainder are computed unsigned but stored sign-extended, like the
            // other 32-bit results.
            output_ << fmt::format(
                "lo = S32(zarnet_arith::div_u32(U32({0}), U32({1}))); "
                "hi = S32(zarnet_arith::rem_u32(U32({0}), U32({1})));\n",
                a, b);
            break;
        case InstrId::ddiv: output_ << fmt::format("DDIV(S64({}), S64({}), &lo, &hi);\n", a, b); break;
        case InstrId::ddivu: output_ << fmt::format("DDIVU(U64({}), U64({}), &lo, &hi);\n", a, b); break;
        default: break;
    }
}

void CGenerator::emit_syscall(uint32_t instr_vram) const {
    output_ << fmt::format("zarnet_syscall_handler(rdram, ctx, 0x{:08X});\n", instr_vram);
}

// The address is written in decimal here: 0x80000400 becomes do_break(2147484672).
void CGenerator::emit_do_break(uint32_t instr_vram) const { output_ << fmt::format("do_break({});\n", instr_vram); }

void CGenerator::emit_pause_self() const { output_ << "pause_self(rdram);\n"; }

void CGenerator::emit_trigger_event(uint32_t event_index) const {
    // base_event_index is not among the locals this generator declares, so the surrounding text
    // has to provide the name.
    output_ << fmt::format("zarnet_trigger_event(rdram, ctx, base_event_index + {});\n", event_index);
}

// The text must be a single line; anything after a line break in it would land in the output as
// code.
void CGenerator::emit_comment(const std::string& comment) const { output_ << fmt::format("// {}\n", comment); }

}  // namespace N64Zarnet
