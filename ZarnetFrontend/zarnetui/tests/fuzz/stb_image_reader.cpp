// stb_image compiled from the system's header for the fuzz target, so that
// its reads are instrumented; the program links the system's build of the
// same header.
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>
