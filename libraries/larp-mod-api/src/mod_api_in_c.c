/* Compiled as C: the header must stand on its own for mods written in C,
   and its static assertions hold in C as well as in C++. */
#include "larp/mod_api.h"
#include "larp/natives.h"

size_t larp_mod_api_named_native_count(void) { return LARP_NAMED_NATIVE_COUNT; }
