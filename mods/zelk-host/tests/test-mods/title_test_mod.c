/* Test mods for the host in a real title process, one source built into
   several DLLs (TEST_MOD_TICKER, TEST_MOD_COMMANDS_ONLY, TEST_MOD_REFUSER,
   TEST_MOD_FAULTER, TEST_MOD_BARE_ASKER, TEST_MOD_NO_ENTRY). Each says what
   it saw through the mod API's log, where the tests read it. */
#include "larp/mod_api.h"

#include <stdio.h>
#include <string.h>
#include <windows.h>

#define PLAYER_PED_ID 0x6D52A96DBC06F896ull
#define GET_GAME_TIMER 0xFBB74AB6211C7764ull
#define GET_HASH_KEY 0x15FC343BFA7D41DCull
#define REQUEST_STREAMED_ASSET 0xF072DF0591731D5Dull
/* The stand-in title's own native that counts its script updates. */
#define SCRIPT_UPDATES_RUN 0x76AF62C8CB253149ull

#ifndef TEST_MOD_NO_ENTRY

/* Set once by larp_mod_main before entry runs. Each callback below reaches the host through it, so
   nothing here may run before that assignment. */
static const LarpModApi* api;

/* The three fixed unsigned long long parameters convert bool and uint32_t arguments on the way in,
   so a %llu or %llx in the format matches what snprintf is given; formats with fewer conversions
   pass 0 for the rest. Text beyond 511 characters is cut. The attribute is there because some
   variants, such as the refuser, do not call it. */
__attribute__((unused)) static void say(const char* format, unsigned long long first, unsigned long long second, unsigned long long third) {
    char line[512];
    snprintf(line, sizeof line, format, first, second, third);
    api->log(TEST_MOD_NAME, line);
}

#if defined(TEST_MOD_TICKER)
/* Counts its ticks against the title's script updates: they must keep step. */
static bool stepped;
/* The gap between the two counters at the first tick. They need not start together, so only a
   change of this gap counts as a lost step. */
static unsigned long long first_difference;
static unsigned long long out_of_step;
static bool holding;

/* Gives 0 when the host does not carry the call out, which on_tick would then see as a changed
   difference. */
static unsigned long long script_updates(void) {
    uint64_t result[4] = {0};
    return api->invoke(SCRIPT_UPDATES_RUN, NULL, 0, result) ? result[0] : 0;
}

static void on_tick(void* context) {
    (void)context;
    /* With 12 updates at tick 2 the difference is 10, and 13 at tick 3 keeps it; 14 at tick 3
       gives 11 and is counted. The baseline is not moved, so one slip counts again on each later
       tick until the gap is back. Unsigned wrap does no harm, as only equality is tested. */
    const unsigned long long difference = script_updates() - api->tick_count();
    if (!stepped) first_difference = difference;
    else if (difference != first_difference) ++out_of_step;
    stepped = true;
}

static void ticks(const char* arguments, void* context) {
    (void)arguments;
    (void)context;
    char line[256];
    snprintf(line, sizeof line, "tick %llu, script update %llu, %llu out of step", (unsigned long long)api->tick_count(),
             script_updates(), out_of_step);
    api->reply(line);
}

/* Each call flips the state, so the command takes no argument and the reply tells which state was
   reached. */
static void hold(const char* arguments, void* context) {
    (void)arguments;
    (void)context;
    holding = !holding;
    api->capture_input(holding);
    api->reply(holding ? "holding the input" : "input let go");
}

static void on_unload(void* context) {
    (void)context;
    say("unloaded at tick %llu", api->tick_count(), 0, 0);
}

static void entry(void) {
    say("loaded at tick %llu", api->tick_count(), 0, 0);
    api->on_tick(on_tick, NULL);
    api->on_command("ticks", ticks, NULL);
    api->on_command("hold", hold, NULL);
    api->on_unload(on_unload, NULL);
}

#elif defined(TEST_MOD_COMMANDS_ONLY)
static void ping(const char* arguments, void* context) {
    (void)arguments;
    (void)context;
    api->reply("pong");
}

/* Only watches: returning true lets the script start, where refuse_ambient returns false to stop
   one. */
static bool seen(uint32_t hash, void* context) {
    (void)context;
    say("script %08llx about to start", hash, 0, 0);
    return true;
}

static void entry(void) {
    api->on_command("ping", ping, NULL);
    api->on_script_start(seen, NULL);
}

#elif defined(TEST_MOD_REFUSER)
/* The title's name hashes: Jenkins one-at-a-time over the lower-cased name. */
static uint32_t name_hash(const char* name) {
    /* All steps wrap at 32 bits. For "a" the loop goes 97, 99425, 0x18270; the closing steps give
       0xD95F0, 0xD9442 and at last 0xCA2E9442. An empty name stays 0. */
    uint32_t hash = 0;
    for (; *name != '\0'; ++name) {
        hash += (unsigned char)(*name >= 'A' && *name <= 'Z' ? *name - 'A' + 'a' : *name);
        hash += hash << 10;
        hash ^= hash >> 6;
    }
    hash += hash << 3;
    hash ^= hash >> 11;
    hash += hash << 15;
    return hash;
}

/* False refuses the start. Only the one script is refused, so the test can see that the others
   still run. */
static bool refuse_ambient(uint32_t hash, void* context) {
    (void)context;
    return hash != name_hash("ambient_population");
}

static void entry(void) { api->on_script_start(refuse_ambient, NULL); }

#elif defined(TEST_MOD_FAULTER)
static unsigned long long ticks_seen;

/* Tells only whether invoke carried the call out, 1 or 0; what the native itself returned is
   dropped. */
static unsigned long long invoke_one(uint64_t hash, uint64_t argument) {
    uint64_t result[4] = {0};
    return api->invoke(hash, &argument, 1, result);
}

static DWORD WINAPI from_own_thread(void* answer) {
    *(unsigned long long*)answer = invoke_one(GET_GAME_TIMER, 0);
    return 0;
}

/* invoke's refusals, each answered 0 at once. */
static void refusals(void) {
    uint64_t arguments[33] = {0}, result[4] = {0};
    /* 99 is neither answer invoke_one can give, so a thread that never wrote its answer shows in
       the log as 99 and not as a refusal. */
    unsigned long long own_thread = 99;
    HANDLE thread = CreateThread(NULL, 0, from_own_thread, &own_thread, 0, NULL);
    WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    /* The array really holds 33 elements, so this call is refused for its count alone. The second
       call claims one argument but passes none. */
    say("33 arguments %llu, missing arguments %llu, unknown hash %llu",
        api->invoke(GET_GAME_TIMER, arguments, 33, result), api->invoke(GET_GAME_TIMER, NULL, 1, result),
        api->invoke(0x1234, NULL, 0, result));
    say("from its own thread %llu; has_native GET_GAME_TIMER %llu, unknown %llu", own_thread,
        api->has_native(GET_GAME_TIMER), api->has_native(0x1234));
    /* Unlike the others this call is carried out: the test expects 1, so a caller that does not
       want the result may pass NULL. */
    say("GET_GAME_TIMER with no result buffer %llu", api->invoke(GET_GAME_TIMER, NULL, 0, NULL), 0, 0);
}

static void on_tick(void* context) {
    (void)context;
    ++ticks_seen;
    if (ticks_seen == 1) {
        refusals();
        /* A pointer that is no text: the title faults reading it. */
        const unsigned long long first = invoke_one(GET_HASH_KEY, 8);
        /* The same call three times shows the block: the first faults, the second is refused with
           a warning, and the third is refused without another line, as the test's count of
           warnings requires. */
        const unsigned long long second = invoke_one(GET_HASH_KEY, 8);
        const unsigned long long third = invoke_one(GET_HASH_KEY, 8);
        say("GET_HASH_KEY of a bad pointer: %llu, then %llu, then %llu", first, second, third);
    } else if (ticks_seen == 2) {
        /* An asset not streamed in: the title's one harmless fault. */
        unsigned long long answered = 0;
        /* The sum stays 0 only if no call succeeded. These 2000 use up the allowance, so the next
           call is the one that faults and blocks the native, and the one after it is refused
           without being called. */
        for (int call = 0; call < 2000; ++call) answered += invoke_one(REQUEST_STREAMED_ASSET, 0);
        const unsigned long long last = invoke_one(REQUEST_STREAMED_ASSET, 0);
        const unsigned long long after = invoke_one(REQUEST_STREAMED_ASSET, 0);
        say("2000 harmless faults answered %llu; the next %llu, then %llu", answered, last, after);
        /* Still 1, because has_native tells whether the native is known, not whether it may be
           called. The test waits for this line, so it has to stay the last one logged. */
        say("has_native REQUEST_STREAMED_ASSET %llu after it was blocked", api->has_native(REQUEST_STREAMED_ASSET), 0, 0);
    }
}

static void entry(void) { api->on_tick(on_tick, NULL); }

#elif defined(TEST_MOD_BARE_ASKER)
static void bare(const char* arguments, void* context) {
    (void)context;
    const bool on = strcmp(arguments, "on") == 0;
    api->bare_content(on);
    api->reply(on ? "asking for the bare content" : "not asking");
}

/* Asking at load, before the scripts start, makes the first content the title gets the bare one. */
static void entry(void) {
    api->bare_content(true);
    api->on_command("bare", bare, NULL);
}
#endif

/* The table must be stored first, since entry already calls through it. Exactly one variant macro
   has to be defined to give entry a body. */
__declspec(dllexport) void larp_mod_main(const LarpModApi* table) {
    api = table;
    entry();
}

#else
/* A DLL in the mods folder that is no mod. */
__declspec(dllexport) int not_a_mod(void) { return 1; }
#endif
