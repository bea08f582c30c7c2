// libFuzzer target for the UI's decoding of encoded images: every format it
// reads (PNG through the bounded decoder, PGM and PPM through our own reader,
// the rest through stb_image, built here from its header so the sanitizers
// see inside it), with the real size bounds. CTest runs it for a bounded time
// with a cap on single allocations, so a file that makes a reader over-read,
// or cost more than the bounds allow, fails the run.
//
// libFuzzer's cap (-malloc_limit_mb) is one for every input, and the bounds
// let the largest (8 KiB) reach the 4096 x 4096 RGBA of the side limit
// (64 MiB: a 1-bit PNG does it in 2 KiB of data). A few bytes declaring a
// huge image stay under that, so each input is also held here to what its
// own size allows: no format's bound lets a byte declare more than 16,384
// pixels (PIC's runs; GIF 4,096, a 1-bit PNG about 8,300), and no reader's
// buffer takes more than 4 bytes a pixel at those rates; tables, the kept
// 240 x 240 image and the like stay within a fixed 1 MiB.
#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "zarnetui/image_decode.hpp"

namespace {

constexpr size_t allowed_per_byte = size_t(16384) * 4;
constexpr size_t allowed_fixed = size_t(1) << 20;

// The largest allocation the input being decoded may make; 0 outside a
// decode. Per thread: only the decoding thread's allocations count.
thread_local size_t allowed = 0;
thread_local size_t input_size = 0;

void check_allocation(const volatile void*, size_t size) {
    if (allowed == 0 || size <= allowed) return;
    allowed = 0;  // what reporting allocates is not checked
    char text[200];
    const int n = std::snprintf(text, sizeof text,
                                "==ERROR: an allocation of %zu bytes while decoding %zu bytes, above the %zu the "
                                "bounds allow them\n",
                                size, input_size, std::max(allowed_fixed, input_size * allowed_per_byte));
    if (n > 0) (void)!::write(2, text, size_t(std::min<int>(n, sizeof text - 1)));
    __sanitizer_print_stack_trace();
    __builtin_trap();  // libFuzzer keeps the input as a crash
}

void ignore_free(const volatile void*) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    __sanitizer_install_malloc_and_free_hooks(check_allocation, ignore_free);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zarnetui::DecodedImage image;
    std::string error;
    input_size = size;
    allowed = std::max(allowed_fixed, size * allowed_per_byte);
    const bool decoded = zarnetui::decode_image_file(data, size, image, error);
    allowed = 0;
    if (decoded) {
        if (image.width == 0 || image.height == 0 || image.width > zarnetui::max_kept_side ||
            image.height > zarnetui::max_kept_side || image.rgba.size() != size_t(image.width) * image.height * 4) {
            __builtin_trap();
        }
    } else if (!image.rgba.empty() || error.empty()) {
        __builtin_trap();
    }
    return 0;
}
