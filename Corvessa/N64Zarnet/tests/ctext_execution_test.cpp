// Translates hand-made MIPS functions to C text, compiles the text with the
// host compiler into a shared object and runs each function against the
// reference interpreter on the same inputs, comparing every register and the
// whole guest memory.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "N64Zarnet/recompiler.hpp"
#include "context_builder.hpp"
#include "mips_interpreter.hpp"
#include "pseudo_config.hpp"

namespace {

std::map<int32_t, TranslatedFunc*> g_functions;
// Links the runtime's hooks into the executable so the loaded text finds them.
void (*volatile g_keep_switch_error)(const char*, uint32_t, uint32_t) = &switch_error;

}  // namespace

// The runtime's function lookup, for LOOKUP_FUNC in the compiled text.
extern "C" TranslatedFunc* get_function(int32_t vram) {
    auto it = g_functions.find(vram);
    if (it == g_functions.end()) {
        std::fprintf(stderr, "Failed to find function at 0x%08X\n", uint32_t(vram));
        std::abort();
    }
    return it->second;
}

namespace {

using namespace n64zarnet_test;
using namespace n64zarnet_test::reg;

constexpr uint32_t kCode = 0x80100000;
constexpr uint32_t kStack = 0x80008000;
constexpr size_t kMemory = 2 << 20;

struct Program {
    ContextBuilder b;
    std::map<std::string, uint32_t> address;
    uint32_t next = kCode;
    uint16_t section = 0;

    Program() { section = b.section(kCode, 0x10000); }

    void add(const std::string& name, const std::function<void(Asm&)>& body) {
        Asm a(next);
        body(a);
        b.function(section, a, name, a.code_end());
        address[name] = next;
        next += uint32_t(a.size() * 4 + 0x40);
    }
};

Program build_program() {
    Program p;
    p.add("callee", [](Asm& a) {
        a.jr(ra);
        a.addu(v0, a0, a1);
    });
    constexpr uint32_t callee = kCode;
    p.add("f_arith", [](Asm& a) {
        a.addu(v0, a0, a1);
        a.subu(v1, a0, a1);
        a.and_(t0, a0, a1);
        a.or_(t1, a0, a2);
        a.xor_(t2, a1, a2);
        a.nor(t3, a0, a3);
        a.slt(t4, a0, a1);
        a.sltu(t5, a0, a1);
        a.sll(t6, a0, 7);
        a.srl(t7, a1, 5);
        a.sra(s0, a2, 3);
        a.sllv(s1, a0, a3);
        a.srlv(s2, a1, a3);
        a.srav(s3, a2, a3);
        a.dsll32(s4, a0, 3);
        a.dsra32(s5, a1, 1);
        a.dsrl(s6, a2, 4);
        a.daddu(s7, a0, a1);
        a.dsubu(t8, a0, a2);
        a.addiu(t9, a0, -1);
        a.slti(at, a1, -5);
        a.sltiu(k0, a2, -1);
        a.andi(k1, a3, 0xF0F0);
        a.ori(gp, a0, 0x8001);
        a.xori(fp, a1, 0xFFFF);
        a.lui(a0, 0x8765);
        a.jr(ra);
        a.addiu(a1, a1, 3);  // delay slot
    });
    p.add("f_muldiv", [](Asm& a) {
        a.mult(a0, a1);
        a.mflo(v0);
        a.mfhi(v1);
        a.multu(a0, a1);
        a.mflo(t0);
        a.mfhi(t1);
        a.div(a0, a1);
        a.mflo(t2);
        a.mfhi(t3);
        a.divu(a2, a1);
        a.mflo(t4);
        a.mfhi(t5);
        a.dmultu(a0, a2);
        a.mflo(t6);
        a.mfhi(t7);
        a.ddiv(a2, a1);
        a.mflo(s0);
        a.mfhi(s1);
        a.jr(ra);
        a.nop();
    });
    p.add("f_memory", [](Asm& a) {
        a.sw(a0, 0, a3);
        a.sh(a1, 6, a3);
        a.sb(a2, 9, a3);
        a.lw(v0, 4, a3);
        a.lh(v1, 6, a3);
        a.lhu(t0, 6, a3);
        a.lb(t1, 9, a3);
        a.lbu(t2, 9, a3);
        a.lwu(t3, 0, a3);
        a.sd(a1, 16, a3);
        a.ld(t4, 16, a3);
        a.lwl(t5, 1, a3);
        a.lwr(t5, 4, a3);
        a.lwl(t6, 18, a3);
        a.lwr(t6, 21, a3);
        a.lwr(t7, 27, a3);  // the full word
        a.swl(a0, 33, a3);
        a.swr(a0, 38, a3);
        a.swl(a1, 40, a3);  // the full word
        a.swr(a2, 47, a3);
        a.lw(s0, 32, a3);
        a.lw(s1, 36, a3);
        a.lw(s2, 44, a3);
        a.jr(ra);
        a.nop();
    });
    p.add("f_loops", [](Asm& a) {
        a.or_(v0, zero, zero);
        a.or_(v1, zero, zero);
        a.label("loop");
        a.addiu(a0, a0, -1);
        a.bgtz(a0, "loop");
        a.addu(v0, v0, a0);  // runs on every iteration
        a.beql(a1, zero, "l1");
        a.addiu(v1, v1, 100);  // only when taken
        a.addiu(v1, v1, 1);
        a.label("l1");
        a.bnel(a2, zero, "l2");
        a.addiu(v1, v1, 1000);
        a.addiu(v1, v1, 7);
        a.label("l2");
        a.bltzl(a3, "l3");
        a.addiu(t0, zero, 5);
        a.addiu(t0, t0, 9);
        a.label("l3");
        a.jr(ra);
        a.nop();
    });
    p.add("f_calls", [](Asm& a) {
        a.addiu(sp, sp, -24);
        a.jal(callee);
        a.addiu(a1, zero, 5);  // argument set in the delay slot
        a.or_(s0, v0, zero);
        a.lui(t9, callee >> 16);
        a.ori(t9, t9, callee & 0xFFFF);
        a.jalr(t9);
        a.addiu(a0, s0, 1);
        a.or_(s1, v0, zero);
        a.word(0x04D10000 | (uint32_t(int32_t(callee - (a.here() + 4)) >> 2) & 0xFFFF));  // bgezal $a2, callee
        a.addiu(a1, zero, 7);
        a.addiu(sp, sp, 24);
        a.jr(ra);
        a.nop();
    });
    const uint32_t switch_at = p.next;
    const uint32_t table = switch_at + 0x80;
    p.add(
        "f_jump_table",
        [table](Asm& a) {
            // The bounds check follows the table's addu: the C text declares the
            // addend there, and C++ forbids a goto over that declaration.
            a.sll(t6, a0, 2);
            a.lui(at, (table + 0x8000) >> 16);
            a.addu(at, at, t6);
            a.sltiu(t7, a0, 4);
            a.beq(t7, zero, "default");
            a.nop();
            a.lw(t6, int16_t(table & 0xFFFF), at);
            a.jr(t6);
            a.nop();
            a.label("case0");
            a.b("end");
            a.addiu(v0, zero, 10);
            a.label("case1");
            a.b("end");
            a.addiu(v0, zero, 11);
            a.label("case2");
            a.addiu(v0, zero, 12);
            a.label("case3");
            a.addiu(v0, v0, 13);
            a.b("end");
            a.nop();
            a.label("default");
            a.addiu(v0, zero, -1);
            a.label("end");
            a.or_(t6, zero, zero);  // the jump register holds a table address in translated code
            a.jr(ra);
            a.nop();
            a.end_code();
            while (a.here() < table) a.nop();
            for (int i = 0; i < 4; ++i) a.word_label("case" + std::to_string(i));
        });
    p.add("f_float", [](Asm& a) {
        a.mtc1(a0, 2);
        a.cvt_s_w(4, 2);
        a.mtc1(a1, 6);
        a.cvt_s_w(8, 6);
        a.add_s(10, 4, 8);
        a.div_s(12, 4, 8);
        a.c_lt_s(4, 8);
        a.bc1t("less");
        a.neg_s(14, 10);
        a.b("join");
        a.addiu(v0, zero, 1);
        a.label("less");
        a.addiu(v0, zero, 2);
        a.label("join");
        a.trunc_w_s(16, 12);
        a.mfc1(v1, 16);
        a.cvt_d_s(18, 10);
        a.mul_d(20, 18, 18);
        a.sqrt_d(22, 20);
        a.sdc1(22, 0, a3);
        a.ldc1(24, 0, a3);
        a.swc1(10, 8, a3);
        a.lwc1(26, 8, a3);
        a.jr(ra);
        a.nop();
    });
    return p;
}

class CTextExecution : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_NE(g_keep_switch_error, nullptr);
        program_ = new Program(build_program());
        PseudoConfig config(true);
        std::ostringstream text;
        text << "#include \"ctext_runtime.h\"\n";
        for (const auto& f : program_->b.ctx.functions) text << "ZARNET_FUNC void " << f.name << "(uint8_t*, zarnet_context*);\n";
        for (size_t i = 0; i < program_->b.ctx.functions.size(); ++i) {
            if (!N64Zarnet::recompile_function(program_->b.ctx, i, text, {}, false)) {
                error_ = "translation failed for " + program_->b.ctx.functions[i].name;
                return;
            }
        }
        text_ = text.str();

        char dir_template[] = "/tmp/n64zarnet_ctext_XXXXXX";
        if (!mkdtemp(dir_template)) {
            error_ = "no temporary folder";
            return;
        }
        dir_ = dir_template;
        const std::string source = dir_ + "/functions.cpp";
        const std::string library = dir_ + "/functions.so";
        std::ofstream(source) << text_;
        const std::string command = std::string(N64ZARNET_TEST_CXX) + " -std=c++20 -O1 -w -fPIC -shared -I" +
                                    N64ZARNET_VELMOOR_INCLUDE + " -I" + N64ZARNET_TEST_DIR + "/ctext " + source +
                                    " -o " + library + " 2> " + dir_ + "/compile.log";
        if (std::system(command.c_str()) != 0) {
            std::ifstream log(dir_ + "/compile.log");
            error_ = "compiling the C text failed:\n" + std::string(std::istreambuf_iterator<char>(log), {});
            return;
        }
        handle_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            error_ = dlerror();
            return;
        }
        for (const auto& [name, vram] : program_->address)
            g_functions[int32_t(vram)] = reinterpret_cast<TranslatedFunc*>(dlsym(handle_, name.c_str()));
    }
    static void TearDownTestSuite() {
        if (handle_) dlclose(handle_);
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
        g_functions.clear();
        delete program_;
    }

    // Runs `name` translated and interpreted from the same state; compares.
    void run(const std::string& name, std::array<uint64_t, 4> args) {
        ASSERT_TRUE(error_.empty()) << error_ << "\n" << text_;
        PseudoConfig config(true);
        SCOPED_TRACE(testing::Message() << name << " with a0..a3 = " << std::hex << args[0] << ", " << args[1]
                                        << ", " << args[2] << ", " << args[3]);
        std::vector<uint8_t> mem_native(kMemory), mem_reference(kMemory);
        for (size_t i = 0; i < kMemory; ++i) mem_native[i] = uint8_t(i * 7 + 3);
        // The code image sits at its address, as the mod loader places sections.
        const auto& image = program_->b.ctx.code_image;
        for (size_t i = 0; i < image.size(); i += 4) {
            uint32_t be;
            std::memcpy(&be, image.data() + i, 4);
            zarnet_mem::write_u32(mem_native.data(), zarnet_sext32(kCode + uint32_t(i)), __builtin_bswap32(be));
        }
        mem_reference = mem_native;

        zarnet_context native, reference;
        zarnet_init_context(&native);
        for (int r = 1; r < 32; ++r) zarnet_gpr_slots(&native)[r] = 0x1111111111111111ull * uint64_t(r % 15);
        for (int f = 0; f < 32; ++f) zarnet_fpr_slots(&native)[f].u64 = 0x3FF0000000000000ull + uint64_t(f);
        for (int i = 0; i < 4; ++i) zarnet_gpr_slots(&native)[4 + i] = args[i];
        native.r29 = zarnet_sext32(kStack);
        reference = native;
        zarnet_set_fr_mode(&reference, false);

        const uint32_t address = program_->address.at(name);
        g_functions.at(int32_t(address))(mem_native.data(), &native);
        Interpreter interpreter(program_->b.ctx, mem_reference.data());
        interpreter.call(address, reference);

        for (int r = 0; r < 32; ++r)
            EXPECT_EQ(zarnet_gpr_slots(&native)[r], zarnet_gpr_slots(&reference)[r]) << "r" << r;
        for (int f = 0; f < 32; ++f)
            EXPECT_EQ(zarnet_fpr_slots(&native)[f].u64, zarnet_fpr_slots(&reference)[f].u64) << "f" << f;
        size_t differences = 0;
        for (size_t i = 0; i < kMemory && differences < 8; ++i) {
            if (mem_native[i] != mem_reference[i]) {
                ADD_FAILURE() << "memory at 0x" << std::hex << (0x80000000 + i) << ": " << int(mem_native[i])
                              << " vs " << int(mem_reference[i]);
                ++differences;
            }
        }
    }

    static inline Program* program_ = nullptr;
    static inline std::string error_, text_, dir_;
    static inline void* handle_ = nullptr;
};

constexpr uint64_t kData64 = 0xFFFFFFFF80004000ull;
constexpr uint64_t kMin32 = 0xFFFFFFFF80000000ull;

TEST_F(CTextExecution, Arithmetic) {
    for (auto args : std::array<std::array<uint64_t, 4>, 4>{{
             {1, 2, 3, 4},
             {kMin32, 0xFFFFFFFFFFFFFFFFull, 0x7FFFFFFF, 31},
             {0x123456789ABCDEF0ull, 0x0FEDCBA987654321ull, 0x8000000000000000ull, 0x21},
             {0, 0, 0, 0},
         }})
        run("f_arith", args);
}

TEST_F(CTextExecution, MultiplyAndDivide) {
    for (auto args : std::array<std::array<uint64_t, 4>, 4>{{
             {7, 3, 100, 0},
             {kMin32, 0xFFFFFFFFFFFFFFFFull, 0x7FFFFFFF, 0},  // INT_MIN / -1
             {5, 0, 0xFFFFFFFFFFFFFFF0ull, 0},                 // zero divisors
             {0xFFFFFFFFFFFFFFF9ull, 2, 0x123456789ull, 0},
         }})
        run("f_muldiv", args);
}

TEST_F(CTextExecution, LoadsAndStoresIncludingUnaligned) {
    run("f_memory", {0x11223344, 0xA1B2C3D4E5F60718ull, 0x55, kData64});
    run("f_memory", {0xFFFFFFFF8899AABBull, 0x8001, 0xFFFFFFFFFFFFFF80ull, kData64 + 0x100});
}

TEST_F(CTextExecution, DelaySlotsAndLikelyBranches) {
    for (auto args : std::array<std::array<uint64_t, 4>, 4>{{
             {5, 0, 0, 0},
             {1, 1, 1, 0xFFFFFFFFFFFFFFFFull},
             {3, 0, 7, 0xFFFFFFFFFFFFFFFFull},
             {0, 9, 0, 1},
         }})
        run("f_loops", args);
}

TEST_F(CTextExecution, CallsByAddressRegisterAndLinkingBranch) {
    run("f_calls", {1, 2, 3, 4});
    run("f_calls", {10, 20, 0xFFFFFFFFFFFFFFFFull, 4});
}

TEST_F(CTextExecution, JumpTables) {
    for (uint64_t i : {0, 1, 2, 3, 4, 100}) run("f_jump_table", {i, 0, 0, 0});
}

TEST_F(CTextExecution, FloatingPoint) {
    run("f_float", {7, 2, 0, kData64});
    run("f_float", {-3ull, 5, 0, kData64});
    run("f_float", {1, 0, 0, kData64});  // division by zero, truncation of infinity
}

}  // namespace
