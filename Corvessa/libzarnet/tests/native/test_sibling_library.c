/* A library that a mod's native library needs and finds beside itself
   through $ORIGIN, for the loader's tests. */
int zarnet_test_sibling_value(void) { return 0x51B; }
