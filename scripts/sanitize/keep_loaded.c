/* Preloaded by scripts/sanitize.sh: libraries opened at run time (the Vulkan
 * driver and layers, SDL's X11 back end) stay mapped until the process ends,
 * so the leak checker can name the module an allocation came from and the
 * suppressions can match it by module. */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
