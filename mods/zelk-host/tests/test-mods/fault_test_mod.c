/* Test mods that fault, for the host's fault guard and crash record in a
   real title process: one source built into a DLL per behaviour, each
   faulting in one of its callbacks (TEST_MOD_NULL_TICKER,
   TEST_MOD_NULL_COMMANDER, TEST_MOD_NULL_STARTER, TEST_MOD_NULL_ENTRY,
   TEST_MOD_NULL_UNLOADER, TEST_MOD_DIVIDER, TEST_MOD_FOREIGN_THROWER,
   TEST_MOD_OVERFLOWER, TEST_MOD_THREAD_FAULTER, TEST_MOD_SELF_PROBER). The
   faults are those of guard_faults.S, each at a label of its own; every mod
   exports fault_place(), the address of the one it faults at, so a test
   knows the module+offset the host must name. Each says what it saw
   through the mod API's log, where the tests read it. */
#include "guard_faults.h"
#include "larp/mod_api.h"

#include <stdio.h>
#include <windows.h>

static const LarpModApi* api;
static unsigned long long ticks_seen;

__attribute__((unused)) static void say(const char* format, unsigned long long value) {
    char line[256];
    snprintf(line, sizeof line, format, value);
    api->log(TEST_MOD_NAME, line);
}

/* A tick that counts and says so, for the tests to see a mod tick (again). */
__attribute__((unused)) static void count_tick(void) { say("tick %llu", ++ticks_seen); }

#if defined(TEST_MOD_NULL_TICKER)
/* Ticks twice, then writes through a null pointer on every tick from its
   third on; its panel and notice go when it is stopped. */
const void* fault_place(void) { return guard_fault_write_null_at; }

static void on_tick(void* context) {
    (void)context;
    count_tick();
    if (ticks_seen >= 3) guard_fault_write_null(NULL);
}

static void count(const char* arguments, void* context) {
    (void)arguments;
    (void)context;
    char line[64];
    snprintf(line, sizeof line, "%llu ticks", ticks_seen);
    api->reply(line);
}

static void entry(void) {
    const LarpTextPart part = {"null_ticker's panel", 0, 0, 0, 0, 0, {0, 0}};
    const LarpPanelRow row = {&part, 1, 0, 0, 0, 0, 0, 0, {0}};
    api->set_panel(1, 24, &row, 1);
    api->notify("null_ticker is here", 60000);
    api->on_tick(on_tick, NULL);
    api->on_command("count", count, NULL);
}

#elif defined(TEST_MOD_NULL_COMMANDER)
const void* fault_place(void) { return guard_fault_write_null_at; }

static void boom(const char* arguments, void* context) {
    (void)arguments;
    (void)context;
    api->reply("about to fault");
    guard_fault_write_null(NULL);
}

static void ping(const char* arguments, void* context) {
    (void)arguments;
    (void)context;
    api->reply("pong");
}

static void entry(void) {
    api->on_command("boom", boom, NULL);
    api->on_command("ping", ping, NULL);
}

#elif defined(TEST_MOD_NULL_STARTER)
/* Faults when asked about the first script the title starts. */
const void* fault_place(void) { return guard_fault_write_null_at; }

static bool on_script_start(uint32_t hash, void* context) {
    (void)context;
    say("asked about script %08llx", hash);
    guard_fault_write_null(NULL);
    return false;
}

static void entry(void) { api->on_script_start(on_script_start, NULL); }

#elif defined(TEST_MOD_NULL_ENTRY)
/* Registers a tick, then faults before its entry returns. */
const void* fault_place(void) { return guard_fault_write_null_at; }

static void on_tick(void* context) {
    (void)context;
    count_tick();
}

static void entry(void) {
    api->on_tick(on_tick, NULL);
    guard_fault_write_null(NULL);
}

#elif defined(TEST_MOD_NULL_UNLOADER)
/* Ticks; faults when it is unloaded. */
const void* fault_place(void) { return guard_fault_write_null_at; }

static void on_tick(void* context) {
    (void)context;
    if (ticks_seen < 3) count_tick();
    else ++ticks_seen;
}

static void on_unload(void* context) {
    (void)context;
    api->log(TEST_MOD_NAME, "unloading");
    guard_fault_write_null(NULL);
}

static void entry(void) {
    api->log(TEST_MOD_NAME, "loaded");
    api->on_tick(on_tick, NULL);
    api->on_unload(on_unload, NULL);
}

#elif defined(TEST_MOD_DIVIDER) || defined(TEST_MOD_FOREIGN_THROWER) || defined(TEST_MOD_OVERFLOWER)
/* Fault on their third tick: a division by zero, a C++ exception as an
   MSVC-built mod's runtime raises it, a stack overflow. */
#if defined(TEST_MOD_DIVIDER)
const void* fault_place(void) { return guard_fault_divide_by_zero_at; }
static void fault(void) { guard_fault_divide_by_zero(NULL); }
#elif defined(TEST_MOD_FOREIGN_THROWER)
const void* fault_place(void) { return NULL; }
static void fault(void) {
    const ULONG_PTR information[3] = {0x19930520, 0, 0};
    RaiseException(0xE06D7363, EXCEPTION_NONCONTINUABLE, 3, information);
}
#else
const void* fault_place(void) { return NULL; }
/* Deeper than any stack: it never meets its end. */
static volatile int never_reached = -1;
static int recurse(int depth) {
    volatile char frame[256];
    frame[0] = (char)depth;
    if (depth == never_reached) return 0;
    return recurse(depth + 1) + frame[0];
}
static void fault(void) { recurse(0); }
#endif

static void on_tick(void* context) {
    (void)context;
    count_tick();
    if (ticks_seen == 3) fault();
}

static void entry(void) { api->on_tick(on_tick, NULL); }

#elif defined(TEST_MOD_THREAD_FAULTER)
/* "mod crash" starts a thread of the mod's own that writes through a null
   pointer: no guard is around it, the game crashes. */
const void* fault_place(void) { return guard_fault_write_null_at; }

static DWORD WINAPI faulting_thread(void* context) {
    (void)context;
    guard_fault_write_null(NULL);
    return 0;
}

static void crash(const char* arguments, void* context) {
    (void)arguments;
    (void)context;
    HANDLE thread = CreateThread(NULL, 0, faulting_thread, NULL, 0, NULL);
    if (thread != NULL) CloseHandle(thread);
    api->reply("a thread of its own started");
}

static void entry(void) { api->on_command("crash", crash, NULL); }

#elif defined(TEST_MOD_SELF_PROBER)
/* Probes an address that is not mapped, under its own exception handler,
   on every tick: the fault is its own, it goes on ticking. */
const void* fault_place(void) { return NULL; }

static void* unmapped;

static void on_tick(void* context) {
    (void)context;
    const int faulted = guard_probe_under_own_handler(unmapped);
    ++ticks_seen;
    if (ticks_seen <= 3) say("probed: faulted and handled %llu", (unsigned long long)faulted);
}

static void entry(void) {
    unmapped = VirtualAlloc(NULL, 4096, MEM_RESERVE, PAGE_NOACCESS);
    api->on_tick(on_tick, NULL);
}
#endif

__declspec(dllexport) const void* fault_address(void) { return fault_place(); }

__declspec(dllexport) void larp_mod_main(const LarpModApi* table) {
    api = table;
    entry();
}
