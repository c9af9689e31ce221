/* The stand-in title's fixed facts: shared by its assembly, its C++ and the
   generator that writes the host's title build record from the built exe.
   Only #defines, so that assembly can include it. */
#ifndef ZELK_STAND_IN_TITLE_LAYOUT_H
#define ZELK_STAND_IN_TITLE_LAYOUT_H

/* The slot of the title's own thread-local storage in the TLS array. An
   executable's implicit TLS is the first the loader sets up, so it gets
   slot 0; the title checks this at start. */
#define TITLE_TLS_SLOT 0

/* The TLS call site: E8 rel32, then 0F 1F 40 00. */
#define TITLE_TLS_CALL_SITE_LENGTH 9

/* How many leading bytes of each hooked function the host compares (whole
   instructions), and where their 32-bit displacements lie. */
#define TITLE_SCRIPT_UPDATE_LENGTH 12
#define TITLE_SCRIPT_UPDATE_DISPLACEMENT 8
#define TITLE_SCRIPT_START_LENGTH 12
#define TITLE_SCRIPT_START_DISPLACEMENT 8
#define TITLE_CONTENT_LOOKUP_LENGTH 9

/* A script thread (one entry of the title's thread table), with the pool
   of objects it made. */
#define TITLE_THREAD_SIZE 40
#define TITLE_THREAD_ID 0
#define TITLE_THREAD_STATE 4
#define TITLE_THREAD_NAME_HASH 8
#define TITLE_THREAD_PROGRAM 16
#define TITLE_THREAD_POOL 32
#define TITLE_THREAD_CAPACITY 32
#define TITLE_THREAD_STATE_FREE 0
#define TITLE_THREAD_STATE_RUNNING 1
#define TITLE_THREAD_STATE_EXITING 2

/* A script thread's object pool: what it made, by type and id. */
#define TITLE_POOL_CAPACITY 8
#define TITLE_POOL_TYPE_PED 1
#define TITLE_POOL_TYPE_VEHICLE 2
#define TITLE_POOL_TYPE_PROP 3

/* The title's per-thread data, reached through its TLS slot: the script
   thread that this OS thread is running now (null outside a script). */
#define TITLE_TLS_CURRENT_THREAD 0

/* What a native handler receives. */
#define TITLE_NATIVE_RESULT 0
#define TITLE_NATIVE_ARGUMENT_COUNT 8
#define TITLE_NATIVE_ARGUMENTS 16

/* The game-mode table: an owner with its modes, each with its content. */
#define TITLE_MODE_OWNER_COUNT 0
#define TITLE_MODE_OWNER_MODES 8
#define TITLE_MODE_OWNER_CURRENT 0x7790
#define TITLE_MODE_OWNER_SIZE 0x7798
#define TITLE_MODE_SIZE 16
#define TITLE_MODE_NAME_HASH 0
#define TITLE_MODE_CONTENT_COUNT 4
#define TITLE_MODE_CONTENT 8
#define TITLE_CONTENT_ENTRY_SIZE 72
#define TITLE_CONTENT_KEY 0

/* Content keys: the story's (Jenkins one-at-a-time of "story000") and the
   bare content. */
#define TITLE_STORY_CONTENT_KEY 0x5B5EEFFE
#define TITLE_BARE_CONTENT_KEY 0xFF2E93E0

#endif
