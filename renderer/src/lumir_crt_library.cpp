/*
 * Loads a shared library at run time and fills the function pointers of a CrtLibrary with its
 * entry points. Opening succeeds only as a whole: the interface version must match and every
 * listed entry must be found, otherwise the object returns to its default state and the caller
 * gets the reason in words. Errors that the library returns later go through a reporter, which
 * itself calls loaded entries and so needs a successful open first.
 */
#include "lumir/lumir_crt_library.h"

#include <dlfcn.h>

#include <cstdio>

namespace Lumir {

namespace {

// Every entry point of the interface must be there: one put in place of a
// missing entry would answer every call with zero, which reads as success.
template <typename R, typename... A>
bool resolve(void *library, const char *name, R (*&entry)(A...), std::string &why) {
    void *address = dlsym(library, name);
    // A missing entry leaves its pointer null here; open() then resets the whole object.
    entry = reinterpret_cast<R (*)(A...)>(address);
    if (address == nullptr) why = std::string("it lacks the entry point ") + name;
    return address != nullptr;
}

} // namespace

bool CrtLibrary::open(const char *fileName, std::string &why) {
    // RTLD_LOCAL keeps the library's symbols out of the global scope, so they are looked up
    // through this handle.
    void *library = dlopen(fileName, RTLD_LAZY | RTLD_LOCAL);
    if (library == nullptr) {
        const char *error = dlerror();
        why = error != nullptr ? error : "not found";
        return false;
    }
    // The entries filled so far are reset before dlclose, as they would point into unloaded code
    // after it.
    if (!resolveAll(library, why)) {
        *this = CrtLibrary();
        dlclose(library);
        return false;
    }
    return true;
}

bool CrtLibrary::resolveAll(void *library, std::string &why) {
    // The version entry comes first, so a library with another interface is refused before its
    // remaining entries are looked up.
    if (!resolve(library, "libra_instance_abi_version", libra_instance_abi_version, why) ||
        !resolve(library, "libra_instance_api_version", libra_instance_api_version, why)) {
        return false;
    }
    const size_t abi = libra_instance_abi_version();
    if (abi != AbiVersion) {
        why = "it has interface version " + std::to_string(abi) + ", " + std::to_string(AbiVersion) + " is needed";
        return false;
    }
    // The && stops at the first failure, so `why` names the first missing entry and later ones are
    // not looked up.
    bool all = true;
#define LUMIR_CRT_ENTRY(name) all = all && resolve(library, #name, name, why)
    LUMIR_CRT_ENTRY(libra_preset_ctx_create);
    LUMIR_CRT_ENTRY(libra_preset_ctx_free);
    LUMIR_CRT_ENTRY(libra_preset_ctx_set_core_name);
    LUMIR_CRT_ENTRY(libra_preset_ctx_set_content_dir);
    LUMIR_CRT_ENTRY(libra_preset_ctx_set_param);
    LUMIR_CRT_ENTRY(libra_preset_ctx_set_runtime);
    LUMIR_CRT_ENTRY(libra_preset_ctx_set_core_rotation);
    LUMIR_CRT_ENTRY(libra_preset_ctx_set_user_rotation);
    LUMIR_CRT_ENTRY(libra_preset_ctx_set_screen_orientation);
    LUMIR_CRT_ENTRY(libra_preset_ctx_set_allow_rotation);
    LUMIR_CRT_ENTRY(libra_preset_ctx_set_view_aspect_orientation);
    LUMIR_CRT_ENTRY(libra_preset_ctx_set_core_aspect_orientation);
    LUMIR_CRT_ENTRY(libra_preset_create);
    LUMIR_CRT_ENTRY(libra_preset_create_with_context);
    LUMIR_CRT_ENTRY(libra_preset_create_with_options);
    LUMIR_CRT_ENTRY(libra_preset_color_space);
    LUMIR_CRT_ENTRY(libra_preset_free);
    LUMIR_CRT_ENTRY(libra_preset_set_param);
    LUMIR_CRT_ENTRY(libra_preset_get_param);
    LUMIR_CRT_ENTRY(libra_preset_print);
    LUMIR_CRT_ENTRY(libra_preset_get_runtime_params);
    LUMIR_CRT_ENTRY(libra_preset_free_runtime_params);
    LUMIR_CRT_ENTRY(libra_error_errno);
    LUMIR_CRT_ENTRY(libra_error_print);
    LUMIR_CRT_ENTRY(libra_error_free);
    LUMIR_CRT_ENTRY(libra_error_write);
    LUMIR_CRT_ENTRY(libra_error_free_string);
    LUMIR_CRT_ENTRY(libra_vk_filter_chain_create);
    LUMIR_CRT_ENTRY(libra_vk_filter_chain_create_deferred);
    LUMIR_CRT_ENTRY(libra_vk_filter_chain_frame);
    LUMIR_CRT_ENTRY(libra_vk_filter_chain_free);
    LUMIR_CRT_ENTRY(libra_vk_filter_chain_get_param);
    LUMIR_CRT_ENTRY(libra_vk_filter_chain_set_param);
    LUMIR_CRT_ENTRY(libra_vk_filter_chain_get_active_pass_count);
    LUMIR_CRT_ENTRY(libra_vk_filter_chain_set_active_pass_count);
#undef LUMIR_CRT_ENTRY
    return all;
}

// Takes over the error: it is freed on both paths, so the caller must not use it afterwards.
void CrtLibrary::report(libra_error_t &error, const std::string &label) const {
    char *text = nullptr;
    if (libra_error_write(error, &text) == 0 && text != nullptr) {
        fprintf(stderr, "[qrv crt] %s failed: %s\n", label.c_str(), text);
        libra_error_free_string(&text);
    } else {
        fprintf(stderr, "[qrv crt] %s failed.\n", label.c_str());
    }
    libra_error_free(&error);
}

} // namespace Lumir
