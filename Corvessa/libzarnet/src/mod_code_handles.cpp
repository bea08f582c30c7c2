// The two forms of a mod's code: a native library translated ahead of time,
// and MIPS code translated while mods load. Also a mod's own native libraries.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>
#include <sstream>
#include <system_error>

#include <fmt/format.h>

#include "N64Zarnet/live_generator.hpp"
#include "N64Zarnet/recompiler.hpp"
#include "zarnet/files.hpp"
#include "zarnet/mod_code.hpp"
#include "zarnet/paths.hpp"

namespace zarnet::mods {

namespace fs = std::filesystem;

namespace {

// Copies `from` to a file of a name never used before beside it (created
// exclusively, mode 0700, so nobody can swap it before it is opened): the
// library's own folder then decides whether it may run and where `$ORIGIN`
// finds its siblings, as for the library itself. Returns the copy's path, or
// empty with `reason` set.
fs::path private_copy(const fs::path& from, std::string& reason) {
    fs::path copy;
    const int out = create_unique_temporary(from, 0700, copy);
    if (out < 0) {
        reason = fmt::format("could not make a copy of it in {}: {}", from.parent_path().string(), std::strerror(errno));
        return {};
    }
    int error = 0;
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = in >= 0 && copy_descriptor(in, out);
    // Saved at once, since the close calls below may overwrite errno.
    if (!ok) error = errno;
    if (in >= 0) ::close(in);
    // Closing can report a write error that came late, so a failure here also spoils the copy; an
    // earlier error keeps its own text.
    if (::close(out) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        reason = std::string("could not copy it: ") + std::strerror(error);
        ::unlink(copy.c_str());
        return {};
    }
    return copy;
}

} // namespace

// Does not throw when opening fails: the reason is printed and handle stays null, so whoever
// creates one must test handle before relying on it.
DynamicLibrary::DynamicLibrary(const fs::path& path) {
    std::string reason;
    const fs::path copy = private_copy(path, reason);
    if (copy.empty()) {
        std::fprintf(stderr, "[mods] Could not open %s: %s\n", path.c_str(), reason.c_str());
        return;
    }
    // RTLD_NOW makes an unresolved symbol fail here and not at a first call in the middle of the
    // game. RTLD_LOCAL keeps the library's names out of the lookup of others, so several mods can
    // each define names such as imported_funcs. As dlopen returns the existing handle for a file
    // that is already loaded, opening a new copy also gives each load its own variables.
    handle = dlopen(copy.c_str(), RTLD_LOCAL | RTLD_NOW);
    const char* failure = handle == nullptr ? dlerror() : nullptr;
    // Copied into a string now, because the text dlerror returns may be overwritten by a later
    // call of the dl functions.
    reason = failure != nullptr ? failure : "unknown reason";
    // Its mapping stays; a crash before this leaves an orphan that start-up
    // removes an hour later (zarnet::remove_orphaned_temporary_files).
    ::unlink(copy.c_str());
    if (handle == nullptr) {
        std::fprintf(stderr, "[mods] Could not open %s: %s\n", path.c_str(), reason.c_str());
        return;
    }
    // The symbol is a variable, so dlsym gives its address and the version is read through it.
    // Without the symbol, api_version keeps the value it had.
    if (const void* version = lookup("zarnet_api_version")) {
        api_version = *static_cast<const std::int32_t*>(version);
    }
}

void* DynamicLibrary::lookup(const char* name) const { return handle ? dlsym(handle, name) : nullptr; }

// Collects the runtime functions and the section address table that a mod's code calls back into.
// Both kinds of code handle take this same set; only the base event index differs from call to
// call.
ModCodeHandleInputs runtime_code_handle_inputs(std::uint32_t base_event_index) {
    ModCodeHandleInputs inputs;
    inputs.base_event_index = base_event_index;
    inputs.trigger_event = &zarnet_trigger_event;
    inputs.get_function = &::get_function;
    inputs.cop0_status_write = &::cop0_status_write;
    inputs.cop0_status_read = &::cop0_status_read;
    inputs.switch_error = &::switch_error;
    inputs.do_break = &::do_break;
    inputs.reference_section_addresses = ::section_addresses;
    return inputs;
}

// Only version 1 is accepted. 0xFFFFFFFF is -1 read as unsigned and counts as no version given;
// error_param is filled only for an unsupported version.
CodeModLoadError validate_api_version(std::uint32_t api_version, std::string& error_param) {
    if (api_version == 1) return CodeModLoadError::Good;
    if (api_version == 0xFFFFFFFFu) return CodeModLoadError::NoSpecifiedApiVersion;
    error_param = std::to_string(api_version);
    return CodeModLoadError::UnsupportedApiVersion;
}

namespace {

// The game function a mod's reference call reaches, or the error text.
TranslatedFunc* find_reference_target(std::uint16_t section, std::uint32_t offset, std::string& error_param) {
    TranslatedFunc* func = overlays::get_func_by_section_index_function_offset(section, offset);
    if (func == nullptr) {
        error_param = fmt::format("section: {:x} func offset: 0x{:x}", section, offset);
    }
    return func;
}

// True for jump relocations into the game's own sections. Events and imports are left out because
// they are bound by other means. The library handle's constructor and populate_reference_symbols
// both use this test, so the count and the slot numbers agree.
bool is_reference_call(const N64Zarnet::Reloc& reloc) {
    return reloc.type == N64Zarnet::R_MIPS_26 && reloc.is_reference &&
           reloc.target_section != N64Zarnet::EVENT_SECTION && reloc.target_section != N64Zarnet::IMPORT_SECTION;
}

} // namespace

// ---- ahead-of-time library --------------------------------------------------------

DynamicLibraryCodeHandle::DynamicLibraryCodeHandle(const fs::path& dll_path, const N64Zarnet::Context& context,
                                                   const ModCodeHandleInputs& inputs) {
    is_good = true;
    dynamic_lib = std::make_unique<DynamicLibrary>(dll_path);
    if (dynamic_lib->handle == nullptr) {
        is_good = false;
        return;
    }
    // The arrays inside the library carry no length, so these counts, taken from the context, are
    // the bounds that later writes are checked against.
    num_imports = context.import_symbols.size();
    num_sections = context.sections.size();
    for (const N64Zarnet::Section& section : context.sections) {
        for (const N64Zarnet::Reloc& reloc : section.relocs) {
            if (is_reference_call(reloc)) ++num_reference_calls;
        }
    }
    functions.resize(context.functions.size());
    for (std::size_t i = 0; i < context.functions.size(); ++i) {
        const std::string& name = context.functions[i].name;
        // A function without a name is looked up by its index: number 7 must be exported as
        // mod_func_7.
        const std::string symbol = name.empty() ? "mod_func_" + std::to_string(i) : name;
        functions[i] = reinterpret_cast<TranslatedFunc*>(dynamic_lib->lookup(symbol.c_str()));
        if (functions[i] == nullptr) {
            std::fprintf(stderr, "[mods] %s lacks the function %s\n", dll_path.c_str(), symbol.c_str());
            is_good = false;
            return;
        }
    }
    // Unlike the function loop above, this does not stop at the first failure, so one run prints
    // every variable the library lacks. The is_good test after the lookups must come before any of
    // these pointers is written through.
    const auto find = [&](const char* name) {
        void* address = dynamic_lib->lookup(name);
        if (address == nullptr) {
            std::fprintf(stderr, "[mods] %s lacks the variable %s\n", dll_path.c_str(), name);
            is_good = false;
        }
        return address;
    };
    imported_funcs = static_cast<TranslatedFunc**>(find("imported_funcs"));
    reference_symbol_funcs = static_cast<TranslatedFunc**>(find("reference_symbol_funcs"));
    base_event_index = static_cast<std::uint32_t*>(find("base_event_index"));
    // For these function-pointer variables dlsym returns the address of the variable itself. It is
    // kept untyped and cast to a pointer to the matching inputs member when the value is stored.
    trigger_event = find("zarnet_trigger_event");
    get_function = find("get_function");
    cop0_status_write = find("cop0_status_write");
    cop0_status_read = find("cop0_status_read");
    switch_error = find("switch_error");
    do_break = find("do_break");
    // This one is a pointer variable in the library, which is set to the runtime's table, hence
    // the double pointer. The section_addresses symbol is the mod's own array, filled entry by
    // entry in set_local_section_address.
    reference_section_addresses = static_cast<int32_t**>(find("reference_section_addresses"));
    section_addresses = static_cast<int32_t*>(find("section_addresses"));
    if (!is_good) return;

    *base_event_index = inputs.base_event_index;
    *static_cast<decltype(inputs.trigger_event)*>(trigger_event) = inputs.trigger_event;
    *static_cast<decltype(inputs.get_function)*>(get_function) = inputs.get_function;
    *static_cast<decltype(inputs.cop0_status_write)*>(cop0_status_write) = inputs.cop0_status_write;
    *static_cast<decltype(inputs.cop0_status_read)*>(cop0_status_read) = inputs.cop0_status_read;
    *static_cast<decltype(inputs.switch_error)*>(switch_error) = inputs.switch_error;
    *static_cast<decltype(inputs.do_break)*>(do_break) = inputs.do_break;
    *reference_section_addresses = inputs.reference_section_addresses;
}

// The pointer is tested as well because set_bad drops the library.
bool DynamicLibraryCodeHandle::good() { return is_good && dynamic_lib && dynamic_lib->handle != nullptr; }

std::uint32_t DynamicLibraryCodeHandle::get_api_version() {
    // With no library this is the value validate_api_version reports as no version specified.
    return dynamic_lib ? static_cast<std::uint32_t>(dynamic_lib->api_version) : 0xFFFFFFFFu;
}

void DynamicLibraryCodeHandle::set_imported_function(std::size_t import_index, GuestFunction function) {
    // Only a native function pointer is accepted; std::get throws std::bad_variant_access if the
    // variant holds anything else.
    TranslatedFunc* func = std::get<TranslatedFunc*>(function);
    if (imported_funcs != nullptr && import_index < num_imports) imported_funcs[import_index] = func;
}

// Fills the library's table of game functions. Slot k belongs to the k-th reference call in
// section and relocation order: if section 0 has two such calls and section 1 has one, they take
// slots 0, 1 and 2. Calls to the same target still take a slot each, so this walk must skip the
// same relocations as the count in the constructor. On an unknown target it stops, and slots
// already filled stay filled.
CodeModLoadError DynamicLibraryCodeHandle::populate_reference_symbols(const N64Zarnet::Context& context,
                                                                      std::string& error_param) {
    std::size_t k = 0;
    for (const N64Zarnet::Section& section : context.sections) {
        for (const N64Zarnet::Reloc& reloc : section.relocs) {
            if (!is_reference_call(reloc)) continue;
            TranslatedFunc* func = find_reference_target(reloc.target_section, reloc.target_offset, error_param);
            if (func == nullptr) return CodeModLoadError::InvalidReferenceSymbol;
            if (reference_symbol_funcs != nullptr && k < num_reference_calls) reference_symbol_funcs[k] = func;
            ++k;
        }
    }
    return CodeModLoadError::Good;
}

std::uint32_t DynamicLibraryCodeHandle::get_base_event_index() {
    // Reads back the library's own variable, which the constructor set from the inputs.
    return base_event_index != nullptr ? *base_event_index : 0;
}

void DynamicLibraryCodeHandle::set_local_section_address(std::size_t section_index, std::int32_t address) {
    if (section_addresses != nullptr && section_index < num_sections) section_addresses[section_index] = address;
}

GuestFunction DynamicLibraryCodeHandle::get_function_handle(std::size_t function_index) {
    // An index out of range gives a null function, which the caller has to test for.
    return function_index < functions.size() ? functions[function_index] : nullptr;
}

// Gives up the library; from then on good() is false and get_api_version() reports no version.
void DynamicLibraryCodeHandle::set_bad() {
    dynamic_lib.reset();
    is_good = false;
}

// ---- live translation -----------------------------------------------------------

LiveRecompilerCodeHandle::LiveRecompilerCodeHandle(const N64Zarnet::Context& context,
                                                   const ModCodeHandleInputs& inputs,
                                                   std::unordered_map<std::size_t, std::size_t>&& entry_func_hooks,
                                                   std::unordered_map<std::size_t, std::size_t>&& return_func_hooks,
                                                   std::vector<std::size_t>&& base_section_indices, bool regenerated) {
    static std::once_flag decoder_configured;
    // Runs the generator's set-up once for the whole process; a handle built on another thread
    // meanwhile waits until it is done.
    std::call_once(decoder_configured, N64Zarnet::live_recompiler_init);

    // Sized before its data() goes to the generator below. Resizing it afterwards could move the
    // storage and leave that pointer dangling, so later changes only write to existing entries.
    if (!regenerated) section_addresses.assign(context.sections.size(), 0);
    N64Zarnet::LiveGeneratorInputs live_inputs;
    live_inputs.base_event_index = inputs.base_event_index;
    live_inputs.cop0_status_write = inputs.cop0_status_write;
    live_inputs.cop0_status_read = inputs.cop0_status_read;
    live_inputs.switch_error = inputs.switch_error;
    live_inputs.do_break = inputs.do_break;
    live_inputs.get_function = inputs.get_function;
    live_inputs.pause_self = &::pause_self;
    live_inputs.trigger_event = inputs.trigger_event;
    live_inputs.reference_section_addresses = inputs.reference_section_addresses;
    // Regenerated code takes its local section addresses from the reference table, the same one
    // given for reference sections. Its own section_addresses vector stays empty.
    live_inputs.local_section_addresses = regenerated ? inputs.reference_section_addresses : section_addresses.data();
    live_inputs.run_hook = &run_hook;
    live_inputs.entry_func_hooks = std::move(entry_func_hooks);
    live_inputs.return_func_hooks = std::move(return_func_hooks);
    live_inputs.original_section_indices = std::move(base_section_indices);

    // The output is kept for as long as the handle, since the function pointers handed out and the
    // jumps filled in later are reached through it.
    recompiler_output =
        std::make_unique<N64Zarnet::LiveGeneratorOutput>(N64Zarnet::recompile_unit_live(context, live_inputs));
    // A refused translation does not throw here: is_good becomes false and refusal_text says why.
    is_good = recompiler_output->good;
    if (!is_good) refusal_text = N64Zarnet::describe_refusal(context, recompiler_output->refusal);
    base_event_index = inputs.base_event_index;
}

// Defined here, where LiveGeneratorOutput is a complete type, as the deletion through unique_ptr
// requires.
LiveRecompilerCodeHandle::~LiveRecompilerCodeHandle() = default;

void LiveRecompilerCodeHandle::set_imported_function(std::size_t import_index, GuestFunction function) {
    recompiler_output->populate_import_symbol_jumps(import_index, std::get<TranslatedFunc*>(function));
}

// The generator has listed its own reference jumps, so the context is not needed and i is the
// generator's numbering. A target that cannot be found ends the loop, with the earlier jumps
// already set.
CodeModLoadError LiveRecompilerCodeHandle::populate_reference_symbols(const N64Zarnet::Context&,
                                                                      std::string& error_param) {
    for (std::size_t i = 0; i < recompiler_output->num_reference_symbol_jumps(); ++i) {
        const N64Zarnet::ReferenceJumpDetails details = recompiler_output->get_reference_symbol_jump_details(i);
        TranslatedFunc* func = find_reference_target(details.section, details.section_offset, error_param);
        if (func == nullptr) return CodeModLoadError::InvalidReferenceSymbol;
        recompiler_output->set_reference_symbol_jump(i, func);
    }
    return CodeModLoadError::Good;
}

void LiveRecompilerCodeHandle::set_local_section_address(std::size_t section_index, std::int32_t address) {
    // For a regenerated handle the vector is empty, so this test turns each call into no
    // operation.
    if (section_index < section_addresses.size()) section_addresses[section_index] = address;
}

GuestFunction LiveRecompilerCodeHandle::get_function_handle(std::size_t function_index) {
    const std::vector<TranslatedFunc*>& functions = recompiler_output->functions;
    return function_index < functions.size() ? functions[function_index] : nullptr;
}

// ---- a mod's own native libraries ---------------------------------------------------

CodeModLoadError ModHandle::load_native_library(const NativeLibraryManifest& lib_manifest, std::string& error_param) {
    const std::string file_name = lib_manifest.name + ".so";
    // The name comes from a downloaded manifest and opening a library runs
    // its initialisers: only a plain file beside the mod is ever opened.
    const auto refuse = [&](const char* why) {
        std::fprintf(stderr, "[mods] Refused the native library \"%s\" of %s: %s\n", lib_manifest.name.c_str(),
                     manifest.mod_id.c_str(), why);
        error_param = file_name;
        return CodeModLoadError::FailedToLoadNativeLibrary;
    };
    // Tested before the name becomes part of a path, so that a name such as "../other" is turned
    // down without touching the file system.
    if (!is_plain_file_name(lib_manifest.name)) return refuse("not a plain file name");
    if (manifest.mod_root_path.empty()) return refuse("a mod built into the program carries no native library");
    std::error_code ec;
    // The folder that holds the mod, with links resolved, so that it can be compared with the
    // parent of the resolved library path below.
    const fs::path folder = fs::weakly_canonical(fs::absolute(manifest.mod_root_path, ec).parent_path(), ec);
    if (ec) return refuse("its folder cannot be resolved");
    const fs::path candidate = folder / file_name;
    // Requires the file to exist and follows symbolic links, so the checks below apply to the real
    // file.
    const fs::path resolved = fs::canonical(candidate, ec);
    if (ec || !fs::is_regular_file(resolved, ec) || ec) return refuse("not a regular file");
    // A link beside the mod that points into another folder resolves to a different parent and is
    // refused; one to a file in the same folder passes.
    if (resolved.parent_path() != folder) return refuse("it leads outside the mods folder");

    // Stored before the checks, so a library that fails them stays in the list too. The list owns
    // the libraries whose functions end up in native_library_exports.
    native_library_handles.push_back(std::make_unique<DynamicLibrary>(resolved));
    const DynamicLibrary& library = *native_library_handles.back();
    if (library.handle == nullptr) {
        error_param = file_name;
        return CodeModLoadError::FailedToLoadNativeLibrary;
    }
    if (library.api_version == -1) {
        error_param = file_name;
        return CodeModLoadError::NoSpecifiedApiVersion;
    }
    if (library.api_version != 1) {
        // The version follows the file name: a library "extra" of version 2 gives "extra.so:2".
        error_param = file_name + ":" + std::to_string(library.api_version);
        return CodeModLoadError::UnsupportedApiVersion;
    }
    // Exports accumulate over the mod's libraries; a name exported by two of
    // them takes the later library's function.
    std::unordered_map<std::string, TranslatedFunc*> found;
    for (const std::string& export_name : lib_manifest.exports) {
        // A name listed twice for one library is an error, unlike the same name in two libraries.
        if (found.contains(export_name)) {
            error_param = export_name;
            return CodeModLoadError::DuplicateExport;
        }
        void* symbol = library.lookup(export_name.c_str());
        if (symbol == nullptr) {
            error_param = lib_manifest.name + ":" + export_name;
            return CodeModLoadError::FailedToFindNativeExport;
        }
        found.emplace(export_name, reinterpret_cast<TranslatedFunc*>(symbol));
    }
    // Merged only once each export has been found, so a failure above leaves the mod's exports
    // unchanged. Assignment through operator[] is what lets the later library win; emplace would
    // keep the earlier function.
    for (auto& [name, func] : found) native_library_exports[name] = func;
    return CodeModLoadError::Good;
}

} // namespace zarnet::mods
