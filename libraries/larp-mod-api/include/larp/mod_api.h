/* The LARP mod API version 4: the table that the host (or a runner that
   offers the API itself) hands to every mod's exported larp_mod_main.
   Plain C, so that mods in any language with a C interface can include it.
   Every layout here is fixed: the static assertions below are the contract. */
#ifndef LARP_MOD_API_H
#define LARP_MOD_API_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define LARP_STATIC_ASSERT(condition, message) static_assert(condition, message)
#else
#define LARP_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#endif

#define LARP_MOD_API_VERSION 4u
#define LARP_MOD_API_SIZE 184u

/* Overlay panels and their limits (set_panel). */
#define LARP_PANEL_COUNT 2u
#define LARP_PANEL_MIN_COLUMNS 4u
#define LARP_PANEL_MAX_COLUMNS 120u
#define LARP_PANEL_MAX_ROWS 64u
#define LARP_ROW_MAX_PARTS 16u
#define LARP_ROW_STYLE_MAX 5u
#define LARP_ROW_STYLE_VALUE 5u
#define LARP_TEXT_MAX_CHARACTERS 200u
#define LARP_TEXT_STYLE_OWN_COLOUR 7u

/* Notices are shown for at least and at most this long (notify). */
#define LARP_NOTICE_MIN_MILLISECONDS 500u
#define LARP_NOTICE_MAX_MILLISECONDS 60000u

/* pad_state's result before the first input snapshot exists. */
#define LARP_PAD_STATE_NO_SNAPSHOT 2u

/* Pad button bits, the same in the down and went-down masks. */
#define LARP_PAD_START 0x0001u
#define LARP_PAD_BACK 0x0002u
#define LARP_PAD_A 0x0004u
#define LARP_PAD_B 0x0008u
#define LARP_PAD_X 0x0010u
#define LARP_PAD_Y 0x0020u
#define LARP_PAD_UP 0x0040u
#define LARP_PAD_DOWN 0x0080u
#define LARP_PAD_LEFT 0x0100u
#define LARP_PAD_RIGHT 0x0200u
#define LARP_PAD_LEFT_SHOULDER 0x0400u
#define LARP_PAD_RIGHT_SHOULDER 0x0800u
#define LARP_PAD_LEFT_STICK 0x1000u
#define LARP_PAD_RIGHT_STICK 0x2000u

/* One piece of text in a panel row (16 bytes). */
typedef struct LarpTextPart {
    const char* text;  /* NUL-terminated UTF-8; null is empty */
    uint16_t column;   /* clamped to the panel's columns */
    uint8_t style;     /* 0..6 the overlay's colours, 7 or more: red, green, blue below */
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t reserved[2];
} LarpTextPart;

/* One panel row (24 bytes). */
typedef struct LarpPanelRow {
    const LarpTextPart* parts; /* may be null only when part_count is 0 */
    uint32_t part_count;       /* at most 16 */
    uint8_t style;             /* 0..5; colour, value and size are read only for style 5 */
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint16_t value;
    uint8_t size;              /* stored clamped to 1..24 */
    uint8_t reserved[5];
} LarpPanelRow;

/* What pad_state copies out (32 bytes). */
typedef struct LarpPadState {
    uint32_t state;   /* 1 pad answered, 0 no pad, 2 no snapshot yet */
    uint32_t buttons; /* LARP_PAD_* bits down */
    float left_trigger;
    float right_trigger;
    float left_stick_x;
    float left_stick_y;
    float right_stick_x;
    float right_stick_y;
} LarpPadState;

typedef void (*LarpTickCallback)(void* context);
typedef void (*LarpCommandCallback)(const char* arguments, void* context);
typedef void (*LarpUnloadCallback)(void* context);
/* Returns false to keep the title from starting the script. */
typedef bool (*LarpScriptStartCallback)(uint32_t script_hash, void* context);

/* The table (184 bytes). Strings are NUL-terminated UTF-8; null counts as empty. */
typedef struct LarpModApi {
    uint32_t size;    /* LARP_MOD_API_SIZE */
    uint32_t version; /* LARP_MOD_API_VERSION */
    void (*log)(const char* tag, const char* text);
    void (*on_tick)(LarpTickCallback callback, void* context);
    /* 1 and the four result slots on success; 0 when refused or faulted */
    uint64_t (*invoke)(uint64_t hash, const uint64_t* arguments, uint32_t count, uint64_t* result);
    bool (*key_pressed)(uint32_t virtual_key);
    bool (*key_down)(uint32_t virtual_key);
    bool (*has_native)(uint64_t hash);
    uint64_t (*tick_count)(void);
    void (*on_command)(const char* name, LarpCommandCallback callback, void* context);
    void (*reply)(const char* text);
    bool (*set_panel)(uint32_t panel, uint16_t columns, const LarpPanelRow* rows, uint32_t count);
    void (*clear_panel)(uint32_t panel);
    void (*notify)(const char* text, uint32_t milliseconds);
    void (*capture_input)(bool on);
    uint8_t (*pad_state)(LarpPadState* out);
    bool (*pad_pressed)(uint32_t mask);
    const char* (*data_dir)(void);
    void (*on_unload)(LarpUnloadCallback callback, void* context);
    double (*seconds)(void);
    void (*on_script_start)(LarpScriptStartCallback callback, void* context);
    void (*bare_content)(bool on);
    void (*want_text)(bool on);
    uint32_t (*typed)(uint32_t* out, uint32_t capacity);
} LarpModApi;

/* What every mod exports. */
typedef void (*LarpModMain)(const LarpModApi* api);

LARP_STATIC_ASSERT(sizeof(void*) == 8, "the LARP mod API is 64-bit only");
LARP_STATIC_ASSERT(sizeof(bool) == 1, "bool results are one byte");

LARP_STATIC_ASSERT(sizeof(LarpTextPart) == 16, "a text part is 16 bytes");
LARP_STATIC_ASSERT(offsetof(LarpTextPart, text) == 0, "text part layout");
LARP_STATIC_ASSERT(offsetof(LarpTextPart, column) == 8, "text part layout");
LARP_STATIC_ASSERT(offsetof(LarpTextPart, style) == 10, "text part layout");
LARP_STATIC_ASSERT(offsetof(LarpTextPart, red) == 11, "text part layout");
LARP_STATIC_ASSERT(offsetof(LarpTextPart, green) == 12, "text part layout");
LARP_STATIC_ASSERT(offsetof(LarpTextPart, blue) == 13, "text part layout");

LARP_STATIC_ASSERT(sizeof(LarpPanelRow) == 24, "a panel row is 24 bytes");
LARP_STATIC_ASSERT(offsetof(LarpPanelRow, parts) == 0, "panel row layout");
LARP_STATIC_ASSERT(offsetof(LarpPanelRow, part_count) == 8, "panel row layout");
LARP_STATIC_ASSERT(offsetof(LarpPanelRow, style) == 12, "panel row layout");
LARP_STATIC_ASSERT(offsetof(LarpPanelRow, red) == 13, "panel row layout");
LARP_STATIC_ASSERT(offsetof(LarpPanelRow, green) == 14, "panel row layout");
LARP_STATIC_ASSERT(offsetof(LarpPanelRow, blue) == 15, "panel row layout");
LARP_STATIC_ASSERT(offsetof(LarpPanelRow, value) == 16, "panel row layout");
LARP_STATIC_ASSERT(offsetof(LarpPanelRow, size) == 18, "panel row layout");

LARP_STATIC_ASSERT(sizeof(LarpPadState) == 32, "the pad state is 32 bytes");
LARP_STATIC_ASSERT(offsetof(LarpPadState, buttons) == 4, "pad state layout");
LARP_STATIC_ASSERT(offsetof(LarpPadState, left_trigger) == 8, "pad state layout");
LARP_STATIC_ASSERT(offsetof(LarpPadState, right_trigger) == 12, "pad state layout");
LARP_STATIC_ASSERT(offsetof(LarpPadState, left_stick_x) == 16, "pad state layout");
LARP_STATIC_ASSERT(offsetof(LarpPadState, left_stick_y) == 20, "pad state layout");
LARP_STATIC_ASSERT(offsetof(LarpPadState, right_stick_x) == 24, "pad state layout");
LARP_STATIC_ASSERT(offsetof(LarpPadState, right_stick_y) == 28, "pad state layout");

LARP_STATIC_ASSERT(sizeof(LarpModApi) == LARP_MOD_API_SIZE, "the table is 184 bytes");
LARP_STATIC_ASSERT(offsetof(LarpModApi, version) == 4, "table layout");
LARP_STATIC_ASSERT(offsetof(LarpModApi, log) == 8 + 8 * 0, "entry 0");
LARP_STATIC_ASSERT(offsetof(LarpModApi, on_tick) == 8 + 8 * 1, "entry 1");
LARP_STATIC_ASSERT(offsetof(LarpModApi, invoke) == 8 + 8 * 2, "entry 2");
LARP_STATIC_ASSERT(offsetof(LarpModApi, key_pressed) == 8 + 8 * 3, "entry 3");
LARP_STATIC_ASSERT(offsetof(LarpModApi, key_down) == 8 + 8 * 4, "entry 4");
LARP_STATIC_ASSERT(offsetof(LarpModApi, has_native) == 8 + 8 * 5, "entry 5");
LARP_STATIC_ASSERT(offsetof(LarpModApi, tick_count) == 8 + 8 * 6, "entry 6");
LARP_STATIC_ASSERT(offsetof(LarpModApi, on_command) == 8 + 8 * 7, "entry 7");
LARP_STATIC_ASSERT(offsetof(LarpModApi, reply) == 8 + 8 * 8, "entry 8");
LARP_STATIC_ASSERT(offsetof(LarpModApi, set_panel) == 8 + 8 * 9, "entry 9");
LARP_STATIC_ASSERT(offsetof(LarpModApi, clear_panel) == 8 + 8 * 10, "entry 10");
LARP_STATIC_ASSERT(offsetof(LarpModApi, notify) == 8 + 8 * 11, "entry 11");
LARP_STATIC_ASSERT(offsetof(LarpModApi, capture_input) == 8 + 8 * 12, "entry 12");
LARP_STATIC_ASSERT(offsetof(LarpModApi, pad_state) == 8 + 8 * 13, "entry 13");
LARP_STATIC_ASSERT(offsetof(LarpModApi, pad_pressed) == 8 + 8 * 14, "entry 14");
LARP_STATIC_ASSERT(offsetof(LarpModApi, data_dir) == 8 + 8 * 15, "entry 15");
LARP_STATIC_ASSERT(offsetof(LarpModApi, on_unload) == 8 + 8 * 16, "entry 16");
LARP_STATIC_ASSERT(offsetof(LarpModApi, seconds) == 8 + 8 * 17, "entry 17");
LARP_STATIC_ASSERT(offsetof(LarpModApi, on_script_start) == 8 + 8 * 18, "entry 18");
LARP_STATIC_ASSERT(offsetof(LarpModApi, bare_content) == 8 + 8 * 19, "entry 19");
LARP_STATIC_ASSERT(offsetof(LarpModApi, want_text) == 8 + 8 * 20, "entry 20");
LARP_STATIC_ASSERT(offsetof(LarpModApi, typed) == 8 + 8 * 21, "entry 21");

#ifdef __cplusplus
}
#endif

#endif
