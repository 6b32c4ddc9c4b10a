/* plomer2 plug-in interface: filter plug-ins (".plf2", or tables a general
 * plug-in registers). The host copies the table when it gets it; the
 * strings and item records it points to must live while the plug-in is
 * loaded. Before every processing call the host writes each item's current
 * value into the item record's `value`. */
#ifndef PLOMER2_PLUGIN_FILTER_H
#define PLOMER2_PLUGIN_FILTER_H

#include "plomer2/common.h"

#ifdef __cplusplus
extern "C" {
#endif

#define FILTER_PLUGIN_FLAG_VIDEO 0x01
#define FILTER_PLUGIN_FLAG_AUDIO 0x02
#define FILTER_PLUGIN_FLAG_INPUT 0x04         /* an input (custom object) instead of a filter */
#define FILTER_PLUGIN_FLAG_FILTER_OBJECT 0x08 /* may also be used as a filter object */

/* Item records. Each begins with `type` and `name`; the `type` text picks
 * the layout: "track", "check", "color", "select", "file", "data", "group". */
typedef struct FILTER_ITEM_TRACK {
    const wchar_t* type; /* L"track" */
    const wchar_t* name;
    double value;
    double min;
    double max;
    double step;
} FILTER_ITEM_TRACK;

typedef struct FILTER_ITEM_CHECK {
    const wchar_t* type; /* L"check" */
    const wchar_t* name;
    bool value;
} FILTER_ITEM_CHECK;

typedef struct FILTER_ITEM_COLOR {
    const wchar_t* type; /* L"color" */
    const wchar_t* name;
    int32_t value;       /* 0xRRGGBB */
} FILTER_ITEM_COLOR;

typedef struct FILTER_ITEM_SELECT_OPTION {
    const wchar_t* name; /* null ends the list */
    int32_t value;
    int32_t reserved;
} FILTER_ITEM_SELECT_OPTION;

typedef struct FILTER_ITEM_SELECT {
    const wchar_t* type; /* L"select" */
    const wchar_t* name;
    int32_t value;
    int32_t reserved;
    const FILTER_ITEM_SELECT_OPTION* list;
} FILTER_ITEM_SELECT;

typedef struct FILTER_ITEM_FILE {
    const wchar_t* type; /* L"file" */
    const wchar_t* name;
    const wchar_t* value; /* the path */
    const wchar_t* filter;
} FILTER_ITEM_FILE;

typedef struct FILTER_ITEM_DATA {
    const wchar_t* type; /* L"data" */
    const wchar_t* name;
    void* value;
    int32_t size;
    int32_t reserved;
} FILTER_ITEM_DATA;

typedef struct FILTER_ITEM_GROUP {
    const wchar_t* type; /* L"group" */
    const wchar_t* name;
    bool value;          /* true: shown expanded */
} FILTER_ITEM_GROUP;

/* The scene being rendered. */
typedef struct FILTER_SCENE_INFO {
    int32_t width;
    int32_t height;
    int32_t rate;
    int32_t scale;
    int32_t sample_rate;
} FILTER_SCENE_INFO;

/* The object being rendered. */
typedef struct FILTER_OBJECT_INFO {
    int64_t id;
    int32_t frame;        /* from the object's start */
    int32_t frame_total;
    double time;          /* seconds from the object's start */
    double time_total;
    int32_t width;        /* of the current image, 0 when none */
    int32_t height;
    int64_t sample_index;
    int64_t sample_total;
    int32_t sample_num;
    int32_t channel_num;
    int64_t effect_id;
} FILTER_OBJECT_INFO;

/* Valid only during func_proc_video. Images cross as 8-bit RGBA rows of
 * width * 4 bytes, top row first. */
typedef struct FILTER_PROC_VIDEO {
    const FILTER_SCENE_INFO* scene;
    const FILTER_OBJECT_INFO* object;
    void (*get_image_data)(void* buffer);
    void (*set_image_data)(const void* buffer, int32_t width, int32_t height);
    /* The GPU image and frame buffer behind the call (opaque; null when none). */
    void* (*get_image_texture2d)(void);
    void* (*get_framebuffer_texture2d)(void);
} FILTER_PROC_VIDEO;

/* Valid only during func_proc_audio; channel 0 is the first, any other
 * the second. */
typedef struct FILTER_PROC_AUDIO {
    const FILTER_SCENE_INFO* scene;
    const FILTER_OBJECT_INFO* object;
    void (*get_sample_data)(float* buffer, int32_t channel);
    void (*set_sample_data)(const float* buffer, int32_t channel);
} FILTER_PROC_AUDIO;

typedef struct FILTER_PLUGIN_TABLE {
    int32_t flag;
    int32_t reserved;
    const wchar_t* name;        /* the effect's name */
    const wchar_t* label;       /* the menu category; null for the default */
    const wchar_t* information;
    void** items;               /* item records, ended by null */
    bool (*func_proc_video)(FILTER_PROC_VIDEO* video);
    bool (*func_proc_audio)(FILTER_PROC_AUDIO* audio);
} FILTER_PLUGIN_TABLE;

#ifdef __cplusplus
}
#endif

PLOMER2_STATIC_ASSERT(sizeof(FILTER_ITEM_TRACK) == 48);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_ITEM_TRACK, value) == 16);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_ITEM_TRACK, min) == 24);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_ITEM_TRACK, max) == 32);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_ITEM_TRACK, step) == 40);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_ITEM_CHECK, value) == 16);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_ITEM_COLOR, value) == 16);
PLOMER2_STATIC_ASSERT(sizeof(FILTER_ITEM_SELECT_OPTION) == 16);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_ITEM_SELECT_OPTION, value) == 8);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_ITEM_SELECT, value) == 16);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_ITEM_SELECT, list) == 24);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_ITEM_FILE, value) == 16);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_ITEM_FILE, filter) == 24);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_ITEM_DATA, value) == 16);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_ITEM_DATA, size) == 24);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_ITEM_GROUP, value) == 16);

PLOMER2_STATIC_ASSERT(sizeof(FILTER_SCENE_INFO) == 20);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_SCENE_INFO, height) == 4);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_SCENE_INFO, rate) == 8);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_SCENE_INFO, scale) == 12);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_SCENE_INFO, sample_rate) == 16);

PLOMER2_STATIC_ASSERT(sizeof(FILTER_OBJECT_INFO) == 72);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_OBJECT_INFO, frame) == 8);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_OBJECT_INFO, frame_total) == 12);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_OBJECT_INFO, time) == 16);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_OBJECT_INFO, time_total) == 24);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_OBJECT_INFO, width) == 32);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_OBJECT_INFO, height) == 36);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_OBJECT_INFO, sample_index) == 40);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_OBJECT_INFO, sample_total) == 48);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_OBJECT_INFO, sample_num) == 56);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_OBJECT_INFO, channel_num) == 60);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_OBJECT_INFO, effect_id) == 64);

PLOMER2_STATIC_ASSERT(sizeof(FILTER_PROC_VIDEO) == 48);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_PROC_VIDEO, object) == 8);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_PROC_VIDEO, get_image_data) == 16);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_PROC_VIDEO, set_image_data) == 24);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_PROC_VIDEO, get_image_texture2d) == 32);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_PROC_VIDEO, get_framebuffer_texture2d) == 40);
PLOMER2_STATIC_ASSERT(sizeof(FILTER_PROC_AUDIO) == 32);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_PROC_AUDIO, object) == 8);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_PROC_AUDIO, get_sample_data) == 16);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_PROC_AUDIO, set_sample_data) == 24);

PLOMER2_STATIC_ASSERT(sizeof(FILTER_PLUGIN_TABLE) == 56);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_PLUGIN_TABLE, name) == 8);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_PLUGIN_TABLE, label) == 16);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_PLUGIN_TABLE, information) == 24);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_PLUGIN_TABLE, items) == 32);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_PLUGIN_TABLE, func_proc_video) == 40);
PLOMER2_STATIC_ASSERT(offsetof(FILTER_PLUGIN_TABLE, func_proc_audio) == 48);

#endif
