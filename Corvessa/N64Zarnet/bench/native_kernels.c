/* The host build of the benchmark kernels, under their own names. */
#define KERNEL(name) native_##name
#include "kernels.c"
