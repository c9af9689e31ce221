/* A test mod: what it registers and sees through the mod API table, for the
   host's in-process tests to check. Its exports report back. */
#include "larp/mod_api.h"

#include <string.h>
#include <windows.h>

static const LarpModApi* api;
static unsigned long long ticks_run;
static unsigned long long tick_count_in_main = 999;
static unsigned long long tick_count_in_tick;
static char data_dir_in_main[512];
static char data_dir_outside[512] = "not asked";
static int unloads_run;
static bool script_answer = true;
static uint32_t last_script;
static HANDLE outside_thread;

static void on_tick(void* context) {
    (void)context;
    ++ticks_run;
    tick_count_in_tick = api->tick_count();
}

static void echo(const char* arguments, void* context) {
    api->reply((const char*)context);
    api->reply(arguments);
}

static void on_unload(void* context) {
    (void)context;
    ++unloads_run;
}

static bool on_script_start(uint32_t hash, void* context) {
    (void)context;
    last_script = hash;
    return script_answer;
}

/* A thread of the mod's own: no mod is current there. */
static DWORD WINAPI outside(void* context) {
    (void)context;
    api->on_tick(on_tick, NULL);
    strncpy(data_dir_outside, api->data_dir(), sizeof data_dir_outside - 1);
    return 0;
}

__declspec(dllexport) void larp_mod_main(const LarpModApi* table) {
    api = table;
    tick_count_in_main = api->tick_count();
    strncpy(data_dir_in_main, api->data_dir(), sizeof data_dir_in_main - 1);
    api->on_tick(on_tick, NULL);
    api->on_command("Echo", echo, "echo says");
    api->on_unload(on_unload, NULL);
    api->on_script_start(on_script_start, NULL);
    api->log("probe", "loaded");
    outside_thread = CreateThread(NULL, 0, outside, NULL, 0, NULL);
}

__declspec(dllexport) const LarpModApi* probe_table(void) { return api; }
__declspec(dllexport) unsigned long long probe_ticks_run(void) { return ticks_run; }
__declspec(dllexport) unsigned long long probe_tick_count_in_main(void) { return tick_count_in_main; }
__declspec(dllexport) unsigned long long probe_tick_count_in_tick(void) { return tick_count_in_tick; }
__declspec(dllexport) const char* probe_data_dir_in_main(void) { return data_dir_in_main; }
__declspec(dllexport) const char* probe_data_dir_outside(void) {
    WaitForSingleObject(outside_thread, 10000);
    return data_dir_outside;
}
__declspec(dllexport) int probe_unloads_run(void) { return unloads_run; }
__declspec(dllexport) void probe_set_script_answer(bool answer) { script_answer = answer; }
__declspec(dllexport) uint32_t probe_last_script(void) { return last_script; }
