/* A test mod for the overlay and input, loaded as zelk.dll: its
   larp_mod_main shows the overlay's test content (two panels and a notice,
   as libraries/vesk-gpu/tests/overlay_test_content.h expects them), its
   ticks log the keys that went down or changed and the text typed, and its
   commands switch typed text on and off. */
#include "larp/mod_api.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const LarpModApi* api;
static bool was_down[256];

static void show_content(void) {
    const LarpTextPart heading[] = {{"Zelk overlay", 0, 1, 0, 0, 0, {0, 0}}};
    const LarpTextPart own[] = {{"own colour", 2, 9, 10, 200, 30, {0, 0}}};
    const LarpPanelRow left[] = {
        {heading, 1, 2, 0, 0, 0, 0, 0, {0}},
        {NULL, 0, 3, 0, 0, 0, 0, 0, {0}},
        {own, 1, 0, 0, 0, 0, 0, 0, {0}},
    };
    api->set_panel(0, 24, left, 3);
    const LarpTextPart right_text[] = {{"right", 0, 0, 0, 0, 0, {0, 0}}};
    const LarpPanelRow right[] = {{right_text, 1, 0, 0, 0, 0, 0, 0, {0}}};
    api->set_panel(1, 12, right, 1);
    const char* shown = getenv("ZELK_PROBE_NOTICE_MS");
    api->notify("saved", shown ? (uint32_t)strtoul(shown, NULL, 10) : 60000u);
}

static void report(const char* what, uint32_t key) {
    char line[32];
    snprintf(line, sizeof line, "%s 0x%02x", what, (unsigned)key);
    api->log("probe", line);
}

/* UTF-8 of the code points typed since the last tick. */
static void report_typed(void) {
    uint32_t typed[64];
    const uint32_t count = api->typed(typed, 64);
    if (count == 0) return;
    char text[64 * 4 + 8] = "typed ";
    size_t at = strlen(text);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t c = typed[i];
        if (c < 0x80) {
            text[at++] = (char)c;
        } else if (c < 0x800) {
            text[at++] = (char)(0xC0 | (c >> 6));
            text[at++] = (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text[at++] = (char)(0xE0 | (c >> 12));
            text[at++] = (char)(0x80 | ((c >> 6) & 0x3F));
            text[at++] = (char)(0x80 | (c & 0x3F));
        } else {
            text[at++] = (char)(0xF0 | (c >> 18));
            text[at++] = (char)(0x80 | ((c >> 12) & 0x3F));
            text[at++] = (char)(0x80 | ((c >> 6) & 0x3F));
            text[at++] = (char)(0x80 | (c & 0x3F));
        }
    }
    text[at] = '\0';
    api->log("probe", text);
}

static void on_tick(void* context) {
    (void)context;
    for (uint32_t key = 8; key < 255; ++key) {
        if (api->key_pressed(key)) report("pressed", key);
        const bool down = api->key_down(key);
        if (down != was_down[key]) report(down ? "down" : "up", key);
        was_down[key] = down;
    }
    report_typed();
}

static void want(const char* arguments, void* context) {
    (void)context;
    const bool on = strcmp(arguments, "on") == 0;
    api->want_text(on);
    api->reply(on ? "wanting text" : "not wanting text");
}

__declspec(dllexport) void larp_mod_main(const LarpModApi* table) {
    api = table;
    api->on_tick(on_tick, NULL);
    api->on_command("want", want, NULL);
    show_content();
}
