/* A mod for the console's tests in a real title process. It can hold its
   larp_mod_main, and the game thread in a command, until the test sets a
   named event; its commands answer with what they were given and the tick
   they ran in. Each says what it does through the mod API's log.

   ZELK_TEST_HOLD_ENTRY_EVENT: larp_mod_main waits for this event.
   ZELK_TEST_HOLD_COMMAND_EVENT: the command "hold" waits for this one. */
#include "larp/mod_api.h"

#include <stdio.h>
#include <windows.h>

static const LarpModApi* api;

/* Waits for the named event (two minutes at most: only a hang gets there). */
static void wait_for_event_named_by(const wchar_t* variable, const char* what) {
    wchar_t name[256];
    const DWORD length = GetEnvironmentVariableW(variable, name, 256);
    if (length == 0 || length >= 256) return;
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name);
    if (event == NULL) {
        api->log("console_probe", "no such event");
        return;
    }
    char line[128];
    snprintf(line, sizeof line, "%s held", what);
    api->log("console_probe", line);
    const DWORD waited = WaitForSingleObject(event, 120000);
    CloseHandle(event);
    snprintf(line, sizeof line, "%s %s", what, waited == WAIT_OBJECT_0 ? "let go" : "not let go in two minutes");
    api->log("console_probe", line);
}

static void echo(const char* arguments, void* context) {
    (void)context;
    api->reply(arguments);
}

static void at(const char* arguments, void* context) {
    (void)context;
    char line[256];
    snprintf(line, sizeof line, "%.200s at tick %llu", arguments, (unsigned long long)api->tick_count());
    api->reply(line);
}

static void hold(const char* arguments, void* context) {
    (void)arguments;
    (void)context;
    wait_for_event_named_by(L"ZELK_TEST_HOLD_COMMAND_EVENT", "the game thread");
    api->reply("let go");
}

__declspec(dllexport) void larp_mod_main(const LarpModApi* table) {
    api = table;
    wait_for_event_named_by(L"ZELK_TEST_HOLD_ENTRY_EVENT", "larp_mod_main");
    api->on_command("echo", echo, NULL);
    api->on_command("at", at, NULL);
    api->on_command("hold", hold, NULL);
}
