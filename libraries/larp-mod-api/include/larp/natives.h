/* The natives that the LARP mod API knows by name (larp_mod_api::natives):
   what mods and the host's console commands call through invoke. A native is
   called by its 64-bit hash; the hash of a name here is the FNV-1a 64 of the
   name's bytes, so a new entry gets its value without a lookup.
   LARP_NATIVES(X) expands X(NAME, HASH) once per native; the list is also read
   by assembly (the stand-in title's stubs), so it holds nothing but the list
   outside __ASSEMBLER__. */
#ifndef LARP_NATIVES_H
#define LARP_NATIVES_H

#define LARP_NATIVES(X)                                   \
    X(PLAYER_ID, 0x846236CE52DD0A38)                      \
    X(PLAYER_PED_ID, 0x6D52A96DBC06F896)                  \
    X(GET_PLAYER_PED, 0xCC4F015204EBE143)                 \
    X(DOES_ENTITY_EXIST, 0xB792A508B0B9E54E)              \
    X(GET_ENTITY_COORDS, 0x414674CAED30CD12)              \
    X(SET_ENTITY_COORDS, 0x2B71BB3B5C463486)              \
    X(GET_ENTITY_HEADING, 0x42999CA0FFE7A88A)             \
    X(SET_ENTITY_HEADING, 0xC82D5EAF2F67546E)             \
    X(GET_ENTITY_HEALTH, 0x67C7EE053AEE8922)              \
    X(SET_ENTITY_HEALTH, 0xFC0CDA2765DD2956)              \
    X(GET_GAME_TIMER, 0xFBB74AB6211C7764)                 \
    X(GET_FRAME_TIME, 0x381852B473BC9A27)                 \
    X(GET_CLOCK_HOURS, 0x859369F77FBECA4A)                \
    X(SET_CLOCK_TIME, 0x7ECF83994E489886)                 \
    X(DISPLAY_HUD, 0xC77370E96C0F1703)                    \
    X(DISPLAY_RADAR, 0x7B0F36023D41E7B6)                  \
    X(IS_CONTROL_PRESSED, 0x545BC1EA8083799A)             \
    X(DISABLE_CONTROL_ACTION, 0xEF319D74238C2870)         \
    X(GET_HASH_KEY, 0x15FC343BFA7D41DC)                   \
    X(REQUEST_MODEL, 0x07233640465CACF4)                  \
    X(HAS_MODEL_LOADED, 0x8B51AD32ED0C0BA3)               \
    X(REQUEST_STREAMED_ASSET, 0xF072DF0591731D5D)         \
    X(IS_SCREEN_FADED_OUT, 0xC8C14757496B4BAC)            \
    X(IS_SCREEN_FADED_IN, 0x66438CF504CE49C7)             \
    X(DO_SCREEN_FADE_IN, 0x3244FDDEE9ECA11E)              \
    X(DO_SCREEN_FADE_OUT, 0x463447C772FD187F)             \
    X(GET_ID_OF_THIS_THREAD, 0x4C3C01880E5492C5)          \
    X(TERMINATE_THREAD, 0x98470747F6BF5CC5)               \
    X(_REQUEST_THREAD_EXIT, 0x75B93AE37D5B85C9)

#ifndef __ASSEMBLER__
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LarpNamedNative {
    const char* name;
    uint64_t hash;
} LarpNamedNative;

#define LARP_NAMED_NATIVE_ENTRY(name, hash) {#name, UINT64_C(hash)},
static const LarpNamedNative larp_named_natives[] = {LARP_NATIVES(LARP_NAMED_NATIVE_ENTRY)};
#undef LARP_NAMED_NATIVE_ENTRY
#define LARP_NAMED_NATIVE_COUNT (sizeof larp_named_natives / sizeof larp_named_natives[0])

#ifdef __cplusplus
}
#endif
#endif

#endif
