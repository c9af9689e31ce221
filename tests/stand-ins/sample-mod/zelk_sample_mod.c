/* A sample zelk.dll: what the real client module does through the mod API,
   in small. It logs, registers a tick callback, a command and a panel. The
   release site stand-in serves it as the published client module. */
#include "larp/mod_api.h"

#include <stdio.h>

static const LarpModApi* api;
static unsigned long long ticks_seen;

static void show_panel(void) {
    char line[64];
    snprintf(line, sizeof line, "ticks %llu", ticks_seen);
    const LarpTextPart title[] = {{"Zelk sample", 0, 1, 0, 0, 0, {0, 0}}};
    const LarpTextPart count[] = {{line, 2, 0, 0, 0, 0, {0, 0}}};
    const LarpPanelRow rows[] = {
        {title, 1, 2, 0, 0, 0, 0, 0, {0}},
        {NULL, 0, 3, 0, 0, 0, 0, 0, {0}},
        {count, 1, 0, 0, 0, 0, 0, 0, {0}},
    };
    api->set_panel(0, 24, rows, 3);
}

static void on_tick(void* context) {
    (void)context;
    ++ticks_seen;
    if (ticks_seen == 1) api->log("zelk", "first tick");
    if (ticks_seen % 30 == 1) show_panel();
}

static void hello(const char* arguments, void* context) {
    (void)context;
    char line[256];
    snprintf(line, sizeof line, "hello from the sample zelk.dll (%s)", arguments);
    api->reply(line);
}

__declspec(dllexport) void larp_mod_main(const LarpModApi* table) {
    if (table == NULL || table->size < LARP_MOD_API_SIZE || table->version < LARP_MOD_API_VERSION) return;
    api = table;
    api->log("zelk", "sample client loaded");
    api->on_tick(on_tick, NULL);
    api->on_command("hello", hello, NULL);
    show_panel();
}
