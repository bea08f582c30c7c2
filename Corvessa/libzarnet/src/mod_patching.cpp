// Replacing native game functions with a jump into mod code.
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "zarnet/mod_code.hpp"

// Bounds of the game's function section, set by the program's link script
// (game_text.ld); null in a program linked without it.
extern "C" char zarnet_game_text_start[] __attribute__((weak));
extern "C" char zarnet_game_text_end[] __attribute__((weak));

namespace zarnet::mods {

namespace {

// Null stands for the real mprotect; a call stored here takes its place in both directions of a
// protection change.
std::atomic<detail::ProtectCall> protect_call{nullptr};

int change_protection(void* address, std::size_t length, int protection) {
    // Loaded once, so the test and the call below use the same pointer even when set_protect_call
    // runs between them.
    detail::ProtectCall call = protect_call.load();
    return call ? call(address, length, protection) : mprotect(address, length, protection);
}

constexpr std::size_t patched_span = 16;

// The whole pages spanned by a function's first 16 bytes.
void page_range(const void* target, std::uintptr_t& first, std::size_t& length) {
    const std::uintptr_t page = std::uintptr_t(getpagesize());
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(target);
    first = start & ~(page - 1);
    // Rounded up to a page boundary, so a function near a page end gets two pages. With 4096-byte
    // pages and start 0x1FF8, first is 0x1000, end is 0x3000 and length 0x2000.
    const std::uintptr_t end = (start + patched_span + page - 1) & ~(page - 1);
    length = end - first;
}

bool set_protection(void* target, int protection, const char* what) {
    std::uintptr_t first;
    std::size_t length;
    page_range(target, first, length);
    if (change_protection(reinterpret_cast<void*>(first), length, protection) != 0) {
        std::fprintf(stderr, "[mods] Could not make the code at %p %s\n", target, what);
        return false;
    }
    return true;
}

// The pages lose their execute permission until make_executable runs, so no thread may be running
// code on them in between.
bool make_writable(void* target) { return set_protection(target, PROT_READ | PROT_WRITE, "writable"); }
bool make_executable(void* target) { return set_protection(target, PROT_READ | PROT_EXEC, "executable again"); }

// Writes `bytes` over the start of `target` between the two protection changes.
bool write_code(void* target, const std::uint8_t* bytes, std::size_t size) {
    // Checked before the protection changes, so a refused target keeps its pages as they were.
    if (!is_patchable(target)) {
        std::fprintf(stderr, "[mods] Refused to patch %p: not a translated game function\n", target);
        return false;
    }
    if (!make_writable(target)) {
        return false;
    }
    std::memcpy(target, bytes, size);
    return make_executable(target);
}

} // namespace

void detail::set_protect_call(ProtectCall call) { protect_call.store(call); }

bool is_patchable(const void* target) {
    if (zarnet_game_text_start == nullptr || zarnet_game_text_end == nullptr || target == nullptr) {
        return false;
    }
    std::uintptr_t first;
    std::size_t length;
    page_range(target, first, length);
    // The whole pages have to lie inside the section, not just the function, because the
    // protection change affects everything on them.
    return first >= reinterpret_cast<std::uintptr_t>(zarnet_game_text_start) &&
           first + length <= reinterpret_cast<std::uintptr_t>(zarnet_game_text_end);
}

bool patch_func(TranslatedFunc* target, GuestFunction replacement) {
    const std::uint64_t address = reinterpret_cast<std::uint64_t>(std::get<TranslatedFunc*>(replacement));
    // The address fills bytes 2 to 9: 2 opcode bytes, 8 address bytes and 2 bytes of jump make 12,
    // which fits in patched_span.
    std::uint8_t code[12] = {0x48, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xE0}; // mov rax, imm64; jmp rax
    std::memcpy(code + 2, &address, sizeof address);
    return write_code(reinterpret_cast<void*>(target), code, sizeof code);
}

// Takes the same checked path as patch_func; `data` must hold the bytes copied from the target
// before it was patched.
bool unpatch_func(void* target, const PatchData& data) {
    return write_code(target, data.saved_bytes.data(), data.saved_bytes.size());
}

// Pairs with protect. The flags handed out are 0 because protect ignores them and sets read and
// execute whatever was there before.
bool unprotect(void* function_start, std::uint64_t* old_flags) {
    *old_flags = 0;
    return is_patchable(function_start) && make_writable(function_start);
}

bool protect(void* function_start, std::uint64_t) { return make_executable(function_start); }

} // namespace zarnet::mods
