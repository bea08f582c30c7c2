/* Preloaded by scripts/sanitize.sh: libraries of the system opened at run
 * time (the Vulkan driver and layers, SDL's X11 back end) stay mapped until
 * the process ends, so the leak checker can name the module an allocation
 * came from and the suppressions can match it by module. The program's own
 * libraries (built with it, or copies of them) are closed as usual, so the
 * tests that a failed load leaves nothing loaded still hold. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <string.h>

int dlclose(void *handle) {
    static int (*next)(void *);
    if (next == NULL) next = (int (*)(void *))dlsym(RTLD_NEXT, "dlclose");
    struct link_map *map = NULL;
    if (next != NULL && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != NULL && map->l_name != NULL &&
        strncmp(map->l_name, "/usr/", 5) != 0 && strncmp(map->l_name, "/lib", 4) != 0) {
        return next(handle);
    }
    return 0;
}
