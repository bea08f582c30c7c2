// Mod hooks: the mod functions run at hook points of game functions, and the
// exports through which a return hook reads the hooked function's result.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "velmoor/error_handling.hpp"
#include "zarnet/mod_code.hpp"

namespace zarnet::mods {

namespace {

// The position of an entry in the table is its hook slot index, and one slot may hold hooks of
// several mods.
struct HookTableEntry {
    std::vector<HookEntry> hooks;
    // In this code the flag changes only the order in which the slot's hooks are sorted, not how
    // run_hook calls them.
    bool is_return = false;
};

// Written only while mods load, before any game thread runs.
std::vector<HookTableEntry> hook_table;

// The register files at the hook points this thread is inside, innermost
// last, above one all-zero file that exports called outside a hook read.
struct HookContexts {
    std::vector<zarnet_context> stack;
    HookContexts() {
        // This bottom entry stays for the life of the thread, since run_hook pops only what it
        // pushed, so back() is valid at any time.
        stack.emplace_back();
        zarnet_init_context(&stack.back());
    }
};
thread_local HookContexts hook_contexts;

// The reference lasts only until the next push or pop, so the getters read from it at once.
const zarnet_context& saved_context() { return hook_contexts.stack.back(); }

// Keeps the low 32 bits and copies bit 31 upwards: 0x80000000 becomes 0xFFFFFFFF80000000.
gpr sext32(uint64_t v) { return gpr(int64_t(int32_t(uint32_t(v)))); }

// Reads the registers saved at the hook point, because the calling hook may have overwritten its
// own r2 since. The answer goes to that hook's r2.
void get_return_s32(uint8_t*, zarnet_context* ctx) { ctx->r2 = sext32(saved_context().r2); }
void get_return_s16(uint8_t*, zarnet_context* ctx) { ctx->r2 = gpr(int64_t(int16_t(saved_context().r2))); }
// Zero-extends where the s16 getter sign-extends: a low half of 0xFFFF gives 65535 here and -1
// there.
void get_return_u16(uint8_t*, zarnet_context* ctx) { ctx->r2 = uint16_t(saved_context().r2); }
void get_return_s8(uint8_t*, zarnet_context* ctx) { ctx->r2 = gpr(int64_t(int8_t(saved_context().r2))); }
void get_return_u8(uint8_t*, zarnet_context* ctx) { ctx->r2 = uint8_t(saved_context().r2); }
// A 64-bit result spans two registers, so each 32-bit half is extended on its own.
void get_return_s64(uint8_t*, zarnet_context* ctx) {
    ctx->r2 = sext32(saved_context().r2);
    ctx->r3 = sext32(saved_context().r3);
}
void get_return_float(uint8_t*, zarnet_context* ctx) { ctx->f0.u32l = saved_context().f0.u32l; }
// The raw bits of both halves are copied, with no floating-point conversion.
void get_return_double(uint8_t*, zarnet_context* ctx) {
    ctx->f0.u32l = saved_context().f0.u32l;
    ctx->f1.u32l = saved_context().f1.u32l;
}

} // namespace

void run_hook(uint8_t* rdram, zarnet_context* ctx, std::size_t hook_slot_index) {
    if (hook_slot_index >= hook_table.size()) {
        std::printf("Hook slot %zu triggered, but only %zu hook slots have been registered!\n", hook_slot_index,
                    hook_table.size());
        std::fflush(stdout);
        velmoor::error_handling::message_box("Encountered an error with loaded mods: hook slot out of bounds");
        velmoor::error_handling::quick_exit(__FILE__, __LINE__, "run_hook", 1);
    }
    std::vector<zarnet_context>& stack = hook_contexts.stack;
    // This copy is restored after each hook, so register changes never reach the next hook or the
    // game: if r2 is 5 here and a hook sets it to 9, the next still starts with 5. Changes to
    // rdram stay.
    stack.push_back(*ctx);
    // A hook may run hooked game code that pushes more: index, never hold a reference.
    const std::size_t top = stack.size() - 1;
    for (const HookEntry& hook : hook_table[hook_slot_index].hooks) {
        std::get<TranslatedFunc*>(hook.func)(rdram, ctx);
        *ctx = stack[top];
    }
    stack.pop_back();
}

// Must run before set_hook_type and register_hook, which index the table unchecked.
void setup_hooks(std::size_t num_hook_slots) { hook_table.resize(num_hook_slots); }

void set_hook_type(std::size_t hook_slot_index, bool is_return) { hook_table[hook_slot_index].is_return = is_return; }

void register_hook(std::size_t hook_slot_index, std::size_t mod_index, GuestFunction func) {
    hook_table[hook_slot_index].hooks.push_back({mod_index, func});
}

void finish_hook_setup(const ModContext& context) {
    for (HookTableEntry& slot : hook_table) {
        const bool reverse = slot.is_return;
        // Mods ordered 0, 1, 2 run as 2, 1, 0 in a return slot. Hooks of the same mod compare
        // equal and keep their registration order in both cases.
        std::stable_sort(slot.hooks.begin(), slot.hooks.end(), [&](const HookEntry& a, const HookEntry& b) {
            const std::size_t order_a = context.get_mod_order_index(a.mod_index);
            const std::size_t order_b = context.get_mod_order_index(b.mod_index);
            return reverse ? order_a > order_b : order_a < order_b;
        });
    }
}

// Until setup_hooks runs again, every slot index fails the bounds check in run_hook.
void reset_hooks() { hook_table.clear(); }

std::size_t num_hook_slots() { return hook_table.size(); }

void register_hook_exports() {
    using overlays::register_base_export;
    register_base_export("zarnethook_get_return_s32", &get_return_s32);
    // Unsigned and pointer results share the s32 getter, so they arrive sign-extended too.
    register_base_export("zarnethook_get_return_u32", &get_return_s32);
    register_base_export("zarnethook_get_return_ptr", &get_return_s32);
    register_base_export("zarnethook_get_return_s16", &get_return_s16);
    register_base_export("zarnethook_get_return_u16", &get_return_u16);
    register_base_export("zarnethook_get_return_s8", &get_return_s8);
    register_base_export("zarnethook_get_return_u8", &get_return_u8);
    register_base_export("zarnethook_get_return_s64", &get_return_s64);
    register_base_export("zarnethook_get_return_u64", &get_return_s64);
    register_base_export("zarnethook_get_return_float", &get_return_float);
    register_base_export("zarnethook_get_return_double", &get_return_double);
}

} // namespace zarnet::mods
