/* A mod translated ahead of time, as a native library, for the loader's
   tests. Built in variants: TEST_API_VERSION (absent when negative) and
   TEST_OMIT_FUNCTION (no "mod_func_1"). Its constructor appends a line to the
   file named by ZARNET_TEST_LIBRARY_MARKER, so tests see whether it ran. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

typedef void TranslatedFunc(uint8_t* rdram, uint64_t* ctx);

#if TEST_API_VERSION >= 0
const int32_t zarnet_api_version = TEST_API_VERSION;
#endif

TranslatedFunc* imported_funcs[2];
TranslatedFunc* reference_symbol_funcs[1];
uint32_t base_event_index;
void (*zarnet_trigger_event)(uint8_t*, uint64_t*, uint32_t);
void* get_function;
void* cop0_status_write;
void* cop0_status_read;
void* switch_error;
void* do_break;
int32_t* reference_section_addresses;
int32_t section_addresses[2];

/* v0 = a0 + section 1's load address. */
void named_func(uint8_t* rdram, uint64_t* ctx) { ctx[2] = ctx[4] + (uint64_t)(int64_t)section_addresses[1]; }

#ifndef TEST_OMIT_FUNCTION
/* Calls import 0, then raises the mod's event 0. */
void mod_func_1(uint8_t* rdram, uint64_t* ctx) {
    imported_funcs[0](rdram, ctx);
    zarnet_trigger_event(rdram, ctx, base_event_index);
}
#endif

/* Exports of a mod's own native library. */
void native_export_a(uint8_t* rdram, uint64_t* ctx) { ctx[2] = 0xA; }
void native_export_b(uint8_t* rdram, uint64_t* ctx) { ctx[2] = 0xB; }

__attribute__((constructor)) static void mark_loaded(void) {
    const char* marker = getenv("ZARNET_TEST_LIBRARY_MARKER");
    if (marker == NULL) return;
    FILE* f = fopen(marker, "a");
    if (f == NULL) return;
    fputs("loaded\n", f);
    fclose(f);
}
