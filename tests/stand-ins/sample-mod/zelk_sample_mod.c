/* A sample zelk.dll: what the real client module does through the mod API,
   in small. It logs, registers a tick callback, commands, a panel and a
   notice, calls the title's natives through invoke and asks for the bare
   game-mode content. The release site stand-in serves it as the published
   client module. */
#include "larp/mod_api.h"

#include <stdio.h>
#include <string.h>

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

/* The player's place, as the client reads it: two natives through invoke.
   Empty when the title refuses them. */
static void player_place(char* text, size_t size) {
    uint64_t ped[4] = {0}, coords[4] = {0};
    if (!api->invoke(0x6D52A96DBC06F896ull /* PLAYER_PED_ID */, NULL, 0, ped)) {
        snprintf(text, size, "(PLAYER_PED_ID refused)");
        return;
    }
    const uint64_t of_ped[1] = {ped[0]};
    if (!api->invoke(0x414674CAED30CD12ull /* GET_ENTITY_COORDS */, of_ped, 1, coords)) {
        snprintf(text, size, "(GET_ENTITY_COORDS refused)");
        return;
    }
    float axes[3];
    for (int axis = 0; axis < 3; ++axis) memcpy(&axes[axis], &coords[axis], sizeof axes[axis]);
    snprintf(text, size, "player %llu at %g, %g, %g", (unsigned long long)ped[0], axes[0], axes[1], axes[2]);
}

static void on_tick(void* context) {
    (void)context;
    ++ticks_seen;
    if (ticks_seen == 1) {
        char place[128];
        player_place(place, sizeof place);
        api->log("zelk", "first tick");
        api->log("zelk", place);
    }
    if (ticks_seen % 30 == 1) show_panel();
}

static void hello(const char* arguments, void* context) {
    (void)context;
    char line[256];
    snprintf(line, sizeof line, "hello from the sample zelk.dll (%s)", arguments);
    api->reply(line);
}

static void where(const char* arguments, void* context) {
    (void)arguments;
    (void)context;
    char place[128];
    player_place(place, sizeof place);
    api->reply(place);
}

__declspec(dllexport) void larp_mod_main(const LarpModApi* table) {
    if (table == NULL || table->size < LARP_MOD_API_SIZE || table->version < LARP_MOD_API_VERSION) return;
    api = table;
    api->log("zelk", "sample client loaded");
    api->on_tick(on_tick, NULL);
    api->on_command("hello", hello, NULL);
    api->on_command("where", where, NULL);
    /* The client starts the game in its own mode: the story's content makes
       way for the bare one. */
    api->bare_content(true);
    show_panel();
    /* The player sees at once that Zelk runs: a notice at the bottom of the
       screen, below the panel. */
    api->notify("Zelk is running", 30000);
}
