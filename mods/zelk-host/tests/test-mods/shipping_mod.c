/* A mod that imports a DLL of its own (mod_helper.dll), shipped beside it
   in zelk-mods: it says what that DLL says when it loads and when asked. */
#include "larp/mod_api.h"

#include <stdio.h>

__declspec(dllimport) const char* mod_helper_says(void);

static const LarpModApi* api;

static void helper(const char* arguments, void* context) {
    (void)arguments;
    (void)context;
    api->reply(mod_helper_says());
}

__declspec(dllexport) void larp_mod_main(const LarpModApi* table) {
    api = table;
    char line[256];
    snprintf(line, sizeof line, "its helper says: %s", mod_helper_says());
    api->log("shipper", line);
    api->on_command("helper", helper, NULL);
}
