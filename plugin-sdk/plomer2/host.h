/* plomer2 plug-in interface: general plug-ins (".plx2"). RegisterPlugin
 * receives the host table, valid only during that call. Menu callbacks run
 * inside an edit section on the main thread; edit handles start sections
 * from any thread. */
#ifndef PLOMER2_PLUGIN_HOST_H
#define PLOMER2_PLUGIN_HOST_H

#include "plomer2/common.h"
#include "plomer2/filter.h"
#include "plomer2/input.h"
#include "plomer2/module.h"
#include "plomer2/output.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A project object, valid only inside the section that returned it. */
typedef void* OBJECT_PTR;

/* The editing state of the current scene. */
typedef struct EDIT_SECTION_INFO {
    /* The fields from here to tempo_offset are all four bytes wide, so the record has no padding
       and looks the same to C and C++ plug-ins. A field added or widened here shifts the ones
       after it and trips the checks below. */
    int32_t width;
    int32_t height;
    int32_t rate;
    int32_t scale;
    int32_t sample_rate;
    int32_t cursor_frame;
    int32_t cursor_layer;
    int32_t last_frame;
    int32_t last_layer;
    int32_t display_frame;
    int32_t display_layer;
    int32_t display_frame_num;
    int32_t display_layer_num;
    int32_t select_start;  /* -1 when none */
    int32_t select_end;    /* -1 when none */
    float tempo_bpm;
    int32_t tempo_beat;
    float tempo_offset;
} EDIT_SECTION_INFO;

/* Comes back by value from get_object_layer_frame, so it stays usable after the section ends,
   while the OBJECT_PTR it describes does not. Because end is inclusive, the length is end - start
   + 1: start 10 and end 19 cover 10 frames, and 10 is the length to hand to create_object for an
   equally long object. */
typedef struct OBJECT_LAYER_FRAME {
    int32_t layer;
    int32_t start;
    int32_t end;  /* inclusive */
} OBJECT_LAYER_FRAME;

/* The caller provides this record and get_media_file_info fills it. The two track counts take
   exactly eight bytes, which puts the double on its natural boundary without hidden padding. */
typedef struct MEDIA_FILE_INFO {
    int32_t video_track_num;
    int32_t audio_track_num;
    double total_time;  /* seconds */
    int32_t width;
    int32_t height;
} MEDIA_FILE_INFO;

/* Plug-in data kept in the project file; keys and values are UTF-8. Keys
 * with "=", a line break or a leading "[" and values with line breaks are
 * refused. */
typedef struct PROJECT_FILE {
    /* Unlike the LOG_HANDLE functions, none of these takes the table itself, so a call carries
       only the key and its data. */
    const char* (*get_param_string)(const char* key);
    void (*set_param_string)(const char* key, const char* value);
    /* The caller owns the buffer and gives its size in bytes. Check the result before reading the
       buffer. */
    bool (*get_param_binary)(const char* key, void* data, int32_t size);
    /* Returns nothing, so a refused key or an oversized block is not reported to the caller; check
       both beforehand. Larger data has to be split over several keys: 10000 bytes need three,
       since two hold only 8192. */
    void (*set_param_binary)(const char* key, const void* data, int32_t size); /* size at most 4096 */
    void (*clear_params)(void);
    const wchar_t* (*get_project_file_path)(void);
} PROJECT_FILE;

/* Declared ahead because the two structs refer to each other: get_project_data takes a
   PLUGIN_EDIT_HANDLE, and the handle's callbacks take an EDIT_SECTION. In C the typedefs also
   allow the names to be used without "struct". */
typedef struct EDIT_SECTION EDIT_SECTION;
typedef struct PLUGIN_EDIT_HANDLE PLUGIN_EDIT_HANDLE;

/* Effect names may end in ":N" to pick the N-th (from 0) matching effect. */
struct EDIT_SECTION {
    EDIT_SECTION_INFO* info;
    OBJECT_PTR (*create_object_from_alias)(const char* alias, int32_t layer, int32_t frame, int32_t length);
    /* To find an object again in a later section, keep its layer and a frame it covers and look it
       up here, as the pointer itself must not outlive the section. */
    OBJECT_PTR (*find_object_at)(int32_t layer, int32_t frame);
    /* Gives the range for the ":N" suffix: with a count of 3, the suffixes ":0" to ":2" each pick
       an effect. */
    int32_t (*count_effects_by_name)(OBJECT_PTR object, const wchar_t* effect);
    OBJECT_LAYER_FRAME (*get_object_layer_frame)(OBJECT_PTR object);
    const char* (*get_object_alias_text)(OBJECT_PTR object);
    /* Effect and item names are wide strings, but the value is narrow UTF-8 text here and in
       set_item_value_text, whatever kind of item it belongs to. */
    const char* (*get_item_value_text)(OBJECT_PTR object, const wchar_t* effect, const wchar_t* item);
    bool (*set_item_value_text)(OBJECT_PTR object, const wchar_t* effect, const wchar_t* item, const char* value);
    bool (*move_object_to)(OBJECT_PTR object, int32_t layer, int32_t frame);
    void (*remove_object)(OBJECT_PTR object);
    OBJECT_PTR (*get_focused_object)(void);
    void (*set_focused_object)(OBJECT_PTR object);
    /* Needs the plug-in's edit handle even inside a section, so a menu callback that wants project
       data must have kept the one from create_edit_handle. */
    PROJECT_FILE* (*get_project_data)(PLUGIN_EDIT_HANDLE* handle);
    /* Use get_selection_count to bound the index. This selection is made of objects; the selected
       frame range is held separately in select_start and select_end. */
    OBJECT_PTR (*get_selection_object)(int32_t index);
    int32_t (*get_selection_count)(void);
    /* Both position queries write through the pointers and report success in the result, so test
       it before using layer and frame. */
    bool (*get_mouse_position_layer_frame)(int32_t* layer, int32_t* frame);
    bool (*screen_point_to_layer_frame)(int32_t x, int32_t y, int32_t* layer, int32_t* frame);
    bool (*can_create_object_from_file)(const wchar_t* file, bool need_input_effect);
    /* size is the byte size of the caller's record, sizeof(MEDIA_FILE_INFO), which is 24 with this
       layout. */
    bool (*get_media_file_info)(const wchar_t* file, MEDIA_FILE_INFO* info, int32_t size);
    OBJECT_PTR (*create_object_from_media_file)(const wchar_t* file, int32_t layer, int32_t frame, int32_t length);
    OBJECT_PTR (*create_object)(const wchar_t* effect, int32_t layer, int32_t frame, int32_t length);
    void (*set_cursor_position)(int32_t layer, int32_t frame);
    void (*scroll_timeline_to)(int32_t layer, int32_t frame);
    void (*set_frame_selection)(int32_t start, int32_t end);
    /* The arguments have the types and order of tempo_bpm, tempo_beat and tempo_offset in
       EDIT_SECTION_INFO. */
    void (*set_tempo_grid)(float bpm, int32_t beat, float offset);
    const wchar_t* (*get_object_name)(OBJECT_PTR object);
    void (*set_object_name)(OBJECT_PTR object, const wchar_t* name);
};

/* Starts edit sections on the plug-in's request. call_edit_section and
 * call_edit_section_param block until the main thread has run the section;
 * they return false without running it during an export and on the
 * host's render threads. None of the three may be called inside a section. */
struct PLUGIN_EDIT_HANDLE {
    /* The calling thread waits for the main thread, so it must not hold a lock the main thread may
       need, or both stop. */
    bool (*call_edit_section)(void (*func)(EDIT_SECTION* edit));
    /* Passes param through to func. As the call blocks until func is done, param may point to a
       local variable of the caller; after a false result func has not run and nothing was written
       there. */
    bool (*call_edit_section_param)(void* param, void (*func)(void* param, EDIT_SECTION* edit));
    /* Fills a record owned by the caller without running a section. Inside a section, read
       edit->info instead. */
    void (*get_edit_info)(EDIT_SECTION_INFO* info, int32_t size);
};

typedef struct HOST_APP_TABLE {
    void (*set_plugin_information)(const wchar_t* information);
    void (*register_input_plugin)(INPUT_PLUGIN_TABLE* table);
    void (*register_output_plugin)(OUTPUT_PLUGIN_TABLE* table);
    /* The item records behind the table must be writable as well as long-lived, because the host
       stores current values in them before processing calls. */
    void (*register_filter_plugin)(FILTER_PLUGIN_TABLE* table);
    void (*register_script_module)(SCRIPT_MODULE_TABLE* table);
    /* Menu names are kept as given: they must live while the plug-in is loaded. */
    void (*register_import_menu)(const wchar_t* name, void (*func)(EDIT_SECTION* edit));
    /* The callback is already inside a section, so it must work through edit and not call the
       functions of an edit handle. */
    void (*register_export_menu)(const wchar_t* name, void (*func)(EDIT_SECTION* edit));
    void (*register_window_client)(const wchar_t* name, PLOMER2_WINDOW window);
    /* Call this during RegisterPlugin and keep the result, since the host table is gone afterwards
       and the handle is what later starts sections. */
    PLUGIN_EDIT_HANDLE* (*create_edit_handle)(void);
    /* Called after a project was loaded or closed, and before one is saved. */
    void (*register_project_load_handler)(void (*func)(PROJECT_FILE* project));
    /* Runs before the file is written, so this is the place to store current plug-in state with
       the set_param functions. */
    void (*register_project_save_handler)(void (*func)(PROJECT_FILE* project));
    void (*register_layer_menu)(const wchar_t* name, void (*func)(EDIT_SECTION* edit));
    void (*register_object_menu)(const wchar_t* name, void (*func)(EDIT_SECTION* edit));
    /* The callback gets the same arguments as func_config of the input and output tables, but
       returns nothing and receives no EDIT_SECTION. */
    void (*register_config_menu)(const wchar_t* name, void (*func)(PLOMER2_WINDOW parent, PLOMER2_MODULE module));
} HOST_APP_TABLE;

#ifdef __cplusplus
}
#endif

/* Eighteen fields of four bytes: 18 * 4 = 72. */
PLOMER2_STATIC_ASSERT(sizeof(EDIT_SECTION_INFO) == 72);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION_INFO, sample_rate) == 16);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION_INFO, cursor_frame) == 20);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION_INFO, last_frame) == 28);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION_INFO, display_frame) == 36);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION_INFO, display_layer_num) == 48);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION_INFO, select_start) == 52);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION_INFO, select_end) == 56);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION_INFO, tempo_bpm) == 60);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION_INFO, tempo_beat) == 64);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION_INFO, tempo_offset) == 68);
PLOMER2_STATIC_ASSERT(sizeof(OBJECT_LAYER_FRAME) == 12);
PLOMER2_STATIC_ASSERT(offsetof(OBJECT_LAYER_FRAME, end) == 8);
PLOMER2_STATIC_ASSERT(sizeof(MEDIA_FILE_INFO) == 24);
PLOMER2_STATIC_ASSERT(offsetof(MEDIA_FILE_INFO, total_time) == 8);
PLOMER2_STATIC_ASSERT(offsetof(MEDIA_FILE_INFO, width) == 16);
PLOMER2_STATIC_ASSERT(offsetof(MEDIA_FILE_INFO, height) == 20);

PLOMER2_STATIC_ASSERT(sizeof(PROJECT_FILE) == 48);
PLOMER2_STATIC_ASSERT(offsetof(PROJECT_FILE, set_param_string) == 8);
PLOMER2_STATIC_ASSERT(offsetof(PROJECT_FILE, get_param_binary) == 16);
PLOMER2_STATIC_ASSERT(offsetof(PROJECT_FILE, set_param_binary) == 24);
PLOMER2_STATIC_ASSERT(offsetof(PROJECT_FILE, clear_params) == 32);
PLOMER2_STATIC_ASSERT(offsetof(PROJECT_FILE, get_project_file_path) == 40);

/* One data pointer and 26 function pointers: 27 * 8 = 216. Built plug-ins call through these
   offsets, so an entry inserted in the middle would make them call the wrong function; one added
   at the end, at offset 216, leaves the others in place. */
PLOMER2_STATIC_ASSERT(sizeof(EDIT_SECTION) == 216);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION, create_object_from_alias) == 8);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION, find_object_at) == 16);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION, count_effects_by_name) == 24);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION, get_object_layer_frame) == 32);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION, get_object_alias_text) == 40);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION, get_item_value_text) == 48);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION, set_item_value_text) == 56);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION, move_object_to) == 64);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION, remove_object) == 72);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION, get_focused_object) == 80);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION, set_focused_object) == 88);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION, get_project_data) == 96);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION, get_selection_object) == 104);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION, get_selection_count) == 112);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION, get_mouse_position_layer_frame) == 120);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION, screen_point_to_layer_frame) == 128);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION, can_create_object_from_file) == 136);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION, get_media_file_info) == 144);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION, create_object_from_media_file) == 152);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION, create_object) == 160);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION, set_cursor_position) == 168);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION, scroll_timeline_to) == 176);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION, set_frame_selection) == 184);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION, set_tempo_grid) == 192);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION, get_object_name) == 200);
PLOMER2_STATIC_ASSERT(offsetof(EDIT_SECTION, set_object_name) == 208);

PLOMER2_STATIC_ASSERT(sizeof(PLUGIN_EDIT_HANDLE) == 24);
PLOMER2_STATIC_ASSERT(offsetof(PLUGIN_EDIT_HANDLE, call_edit_section_param) == 8);
PLOMER2_STATIC_ASSERT(offsetof(PLUGIN_EDIT_HANDLE, get_edit_info) == 16);

/* Fourteen function pointers: 14 * 8 = 112, with the last, register_config_menu, at 13 * 8 = 104. */
PLOMER2_STATIC_ASSERT(sizeof(HOST_APP_TABLE) == 112);
PLOMER2_STATIC_ASSERT(offsetof(HOST_APP_TABLE, register_input_plugin) == 8);
PLOMER2_STATIC_ASSERT(offsetof(HOST_APP_TABLE, register_output_plugin) == 16);
PLOMER2_STATIC_ASSERT(offsetof(HOST_APP_TABLE, register_filter_plugin) == 24);
PLOMER2_STATIC_ASSERT(offsetof(HOST_APP_TABLE, register_script_module) == 32);
PLOMER2_STATIC_ASSERT(offsetof(HOST_APP_TABLE, register_import_menu) == 40);
PLOMER2_STATIC_ASSERT(offsetof(HOST_APP_TABLE, register_export_menu) == 48);
PLOMER2_STATIC_ASSERT(offsetof(HOST_APP_TABLE, register_window_client) == 56);
PLOMER2_STATIC_ASSERT(offsetof(HOST_APP_TABLE, create_edit_handle) == 64);
PLOMER2_STATIC_ASSERT(offsetof(HOST_APP_TABLE, register_project_load_handler) == 72);
PLOMER2_STATIC_ASSERT(offsetof(HOST_APP_TABLE, register_project_save_handler) == 80);
PLOMER2_STATIC_ASSERT(offsetof(HOST_APP_TABLE, register_layer_menu) == 88);
PLOMER2_STATIC_ASSERT(offsetof(HOST_APP_TABLE, register_object_menu) == 96);
PLOMER2_STATIC_ASSERT(offsetof(HOST_APP_TABLE, register_config_menu) == 104);

#endif
