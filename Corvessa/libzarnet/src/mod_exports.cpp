// Runtime functions mods import by name: their configuration values, version,
// save file and paths, whether a dependency is there; and the end of a call
// into an absent optional dependency.
//
// Every guest address comes from mod code: strings are read only inside the
// guest window and up to a length cap, words are written only at aligned
// addresses inside it, and only blocks these exports handed out are freed.
// None of them throws.
#include <cmath>
#include <exception>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <unordered_set>

#include "velmoor/error_handling.hpp"
#include "zarnet/heap.hpp"
#include "zarnet/mod_code.hpp"
#include "zarnet/mod_facade.hpp"
#include "zarnet/saves.hpp"

namespace zarnet::mods {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t window_start = 0x80000000u;
constexpr std::uint64_t window_end = window_start + ZARNET_GUEST_RW_SIZE;
// Longest string read from mod code (option ids, file names).
constexpr std::size_t max_guest_string = 4096;

// The console address in the low 32 bits of a register.
std::uint64_t guest_address(gpr reg) { return std::uint32_t(reg); }

// The zero-terminated string at the address in `reg`; none when it starts
// outside the guest window or has no terminator within the cap or the window.
std::optional<std::string> read_guest_string(const std::uint8_t* rdram, gpr reg) {
    const std::uint64_t start = guest_address(reg);
    if (start < window_start || start >= window_end) return std::nullopt;
    std::string text;
    for (std::uint64_t a = start; a < window_end && text.size() <= max_guest_string; ++a) {
        const char c = char(zarnet_mem::read_u8(rdram, zarnet_sext32(std::uint32_t(a))));
        if (c == '\0') return text;
        text.push_back(c);
    }
    std::fprintf(stderr, "[mods] Ignored a string from mod code at 0x%08X: not terminated within the guest memory\n",
                 std::uint32_t(start));
    return std::nullopt;
}

bool word_writable(gpr reg) {
    const std::uint64_t a = guest_address(reg);
    return a % 4 == 0 && a >= window_start && a + 4 <= window_end;
}

// Blocks handed out as string results; only these may be freed through
// "zarnet_free_config_string".
std::mutex strings_mutex;
std::unordered_set<std::uint32_t> handed_out_strings;

// A new guest string holding `text` (a block of length rounded down to 16,
// plus 16); 0 when the heap has no room.
gpr new_guest_string(std::uint8_t* rdram, const std::string& text) {
    const std::size_t size = (text.size() / 16) * 16 + 16;
    auto* block = static_cast<std::uint8_t*>(zarnet::alloc(rdram, size));
    if (block == nullptr) {
        std::fprintf(stderr, "[mods] No guest memory for a string of %zu bytes\n", text.size());
        return 0;
    }
    const std::uint32_t address = std::uint32_t(window_start + std::uint64_t(block - rdram));
    for (std::size_t i = 0; i <= text.size(); ++i) {
        zarnet_mem::write_u8(rdram, zarnet_sext32(address + std::uint32_t(i)), i < text.size() ? std::uint8_t(text[i]) : 0);
    }
    {
        std::lock_guard lock(strings_mutex);
        handed_out_strings.insert(address);
    }
    return zarnet_sext32(address);
}

config::ConfigValueVariant option_value(std::uint8_t* rdram, zarnet_context* ctx, std::uint64_t mod_index) {
    const std::optional<std::string> option_id = read_guest_string(rdram, ctx->r4);
    if (!option_id) return {};
    return get_mod_config_value(std::size_t(mod_index), *option_id);
}

// Truncated toward zero into the signed 32-bit range (NaN: 0).
std::int32_t double_to_s32(double v) {
    if (std::isnan(v)) return 0;
    if (v <= double(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    if (v >= double(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(v);
}

void get_config_u32(std::uint8_t* rdram, zarnet_context* ctx, std::uint64_t mod_index) {
    const config::ConfigValueVariant value = option_value(rdram, ctx, mod_index);
    std::int32_t result = 0;
    if (const auto* u = std::get_if<std::uint32_t>(&value)) result = std::int32_t(*u);
    else if (const auto* d = std::get_if<double>(&value)) result = double_to_s32(*d);
    else if (const auto* b = std::get_if<bool>(&value)) result = *b ? 1 : 0;
    ctx->r2 = gpr(std::int64_t(result));
}

void get_config_double(std::uint8_t* rdram, zarnet_context* ctx, std::uint64_t mod_index) {
    const config::ConfigValueVariant value = option_value(rdram, ctx, mod_index);
    double result = 0.0;
    if (const auto* u = std::get_if<std::uint32_t>(&value)) result = double(*u);
    else if (const auto* d = std::get_if<double>(&value)) result = *d;
    else if (const auto* b = std::get_if<bool>(&value)) result = *b ? 1.0 : 0.0;
    ctx->f0.d = result;
}

void get_config_string(std::uint8_t* rdram, zarnet_context* ctx, std::uint64_t mod_index) {
    const config::ConfigValueVariant value = option_value(rdram, ctx, mod_index);
    const auto* text = std::get_if<std::string>(&value);
    ctx->r2 = text != nullptr ? new_guest_string(rdram, *text) : 0;
}

void free_config_string(std::uint8_t* rdram, zarnet_context* ctx) {
    const std::uint32_t address = std::uint32_t(ctx->r4);
    {
        std::lock_guard lock(strings_mutex);
        if (handed_out_strings.erase(address) == 0) {
            if (address != 0) {
                std::fprintf(stderr, "[mods] Ignored freeing 0x%08X: no configuration string starts there\n", address);
            }
            return;
        }
    }
    zarnet::free(rdram, rdram + (std::uint64_t(address) - window_start));
}

void get_mod_version(std::uint8_t* rdram, zarnet_context* ctx, std::uint64_t mod_index) {
    if (!word_writable(ctx->r4) || !word_writable(ctx->r5) || !word_writable(ctx->r6)) {
        std::fprintf(stderr, "[mods] Ignored zarnet_get_mod_version: an output address is not a word of guest memory\n");
        return;
    }
    const Version version = mods::get_mod_version(std::size_t(mod_index));
    zarnet_mem::write_u32(rdram, zarnet_sext32(std::uint32_t(ctx->r4)), std::uint32_t(version.major));
    zarnet_mem::write_u32(rdram, zarnet_sext32(std::uint32_t(ctx->r5)), std::uint32_t(version.minor));
    zarnet_mem::write_u32(rdram, zarnet_sext32(std::uint32_t(ctx->r6)), std::uint32_t(version.patch));
}

std::u8string as_u8(const std::string& text) { return std::u8string(text.begin(), text.end()); }

void change_save_file(std::uint8_t* rdram, zarnet_context* ctx, std::uint64_t mod_index) {
    const std::optional<std::string> name = read_guest_string(rdram, ctx->r4);
    if (!name) return;
    const std::string mod_id = get_mod_id(std::size_t(mod_index));
    if (!velmoor::change_save_file(as_u8(mod_id), as_u8(*name))) {
        std::fprintf(stderr, "[mods] Refused the save file \"%s\" of mod %s: not a plain file name\n", name->c_str(),
                     mod_id.c_str());
    }
}

// The absolute form of `path`; the working folder for an empty one.
std::string absolute_text(const fs::path& path) {
    std::error_code ec;
    const fs::path result = path.empty() ? fs::current_path(ec) : fs::absolute(path, ec);
    if (ec) return path.string();
    const std::u8string text = result.u8string();
    return std::string(text.begin(), text.end());
}

void get_save_file_path(std::uint8_t* rdram, zarnet_context* ctx) {
    ctx->r2 = new_guest_string(rdram, absolute_text(velmoor::get_save_file_path()));
}

void get_mod_folder_path(std::uint8_t* rdram, zarnet_context* ctx) {
    ctx->r2 = new_guest_string(rdram, absolute_text(get_mods_directory()));
}

void get_mod_file_path(std::uint8_t* rdram, zarnet_context* ctx, std::uint64_t mod_index) {
    ctx->r2 = new_guest_string(rdram, absolute_text(get_mod_path(std::size_t(mod_index))));
}

void is_dependency_met_export(std::uint8_t* rdram, zarnet_context* ctx, std::uint64_t mod_index) {
    const std::optional<std::string> id = read_guest_string(rdram, ctx->r4);
    const DependencyStatus status =
        id ? is_dependency_met(std::size_t(mod_index), *id) : DependencyStatus::NotDeclared;
    ctx->r2 = gpr(std::int64_t(status));
}

// Mod code calls these from translated frames that no exception may cross:
// a failure is reported and the result registers stay as the export left them.
template <void (*F)(std::uint8_t*, zarnet_context*)> void guarded(std::uint8_t* rdram, zarnet_context* ctx) {
    try {
        F(rdram, ctx);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[mods] A runtime export failed: %s\n", e.what());
    }
}
template <void (*F)(std::uint8_t*, zarnet_context*, std::uint64_t)>
void guarded_ext(std::uint8_t* rdram, zarnet_context* ctx, std::uint64_t mod_index) {
    try {
        F(rdram, ctx, mod_index);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "[mods] A runtime export failed: %s\n", e.what());
    }
}

} // namespace

void register_config_exports() {
    using overlays::register_base_export;
    using overlays::register_ext_base_export;
    register_ext_base_export("zarnet_get_config_u32", &guarded_ext<&get_config_u32>);
    register_ext_base_export("zarnet_get_config_double", &guarded_ext<&get_config_double>);
    register_ext_base_export("zarnet_get_config_string", &guarded_ext<&get_config_string>);
    register_base_export("zarnet_free_config_string", &guarded<&free_config_string>);
    register_ext_base_export("zarnet_get_mod_version", &guarded_ext<&get_mod_version>);
    register_ext_base_export("zarnet_change_save_file", &guarded_ext<&change_save_file>);
    register_base_export("zarnet_get_save_file_path", &guarded<&get_save_file_path>);
    register_base_export("zarnet_get_mod_folder_path", &guarded<&get_mod_folder_path>);
    register_ext_base_export("zarnet_get_mod_file_path", &guarded_ext<&get_mod_file_path>);
    register_ext_base_export("zarnet_is_dependency_met", &guarded_ext<&is_dependency_met_export>);
}

void unmet_dependency_handler(std::uint8_t*, zarnet_context*, std::uint64_t value) {
    const std::size_t mod_index = std::size_t(value & 0xFFFFFFFFu);
    const std::size_t import_index = std::size_t(value >> 32);
    const std::string mod_name = get_mod_display_name(mod_index);
    const auto [dependency_id, symbol] = get_mod_import_info(mod_index, import_index);
    const std::string message = "Fatal error in mod \"" + mod_name + "\": Called function \"" + symbol +
                                "\" in unmet optional dependency \"" + dependency_id + "\".\n";
    velmoor::error_handling::message_box(message.c_str());
    velmoor::error_handling::quick_exit(__FILE__, __LINE__, "unmet_dependency_handler", 1);
}

} // namespace zarnet::mods
