/* A mod's native library that needs a sibling library, found through its
   $ORIGIN run path, for the loader's tests. */
#include <stdint.h>

const int32_t zarnet_api_version = 1;

int zarnet_test_sibling_value(void);

/* v0 = the sibling's value. */
void native_export_sibling(uint8_t* rdram, uint64_t* ctx) { ctx[2] = (uint64_t)zarnet_test_sibling_value(); }
