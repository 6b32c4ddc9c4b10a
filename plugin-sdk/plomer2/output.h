/* plomer2 plug-in interface: output plug-ins (".plo2", or tables a general
 * plug-in registers). The host copies the table right after it gets it. */
#ifndef PLOMER2_PLUGIN_OUTPUT_H
#define PLOMER2_PLUGIN_OUTPUT_H

#include "plomer2/common.h"

#ifdef __cplusplus
extern "C" {
#endif

#define OUTPUT_PLUGIN_FLAG_VIDEO 0x01
#define OUTPUT_PLUGIN_FLAG_AUDIO 0x02

/* func_get_video formats: 0 for 24-bit bottom-up RGB rows padded to 4 bytes,
 * or one of the four-character codes "YUY2", "PA64", "HF64", "YC48" (first
 * character in the low byte). func_get_audio formats: 1 16-bit PCM, 3
 * 32-bit float; both stereo, interleaved. */
#define OUTPUT_VIDEO_FORMAT_RGB24 0u
#define OUTPUT_AUDIO_FORMAT_PCM16 1
#define OUTPUT_AUDIO_FORMAT_FLOAT 3

/* Built by the host for one func_output call; the callbacks are valid only
 * during that call, and the data they return only until the next call of
 * the same callback. */
typedef struct OUTPUT_INFO {
    int32_t flag;
    int32_t width;
    int32_t height;
    int32_t rate;
    int32_t scale;
    int32_t frame_count;       /* frames of the export */
    int32_t audio_rate;
    int32_t audio_channels;
    int32_t audio_sample_count; /* samples of the export (low 32 bits) */
    int32_t reserved;
    const wchar_t* save_file;
    void* (*func_get_video)(int32_t frame, uint32_t format);
    void* (*func_get_audio)(int32_t start, int32_t length, int32_t* read, int32_t format);
    bool (*func_is_abort)(void);
    void (*func_set_progress)(int32_t done, int32_t total);
    void (*func_set_prefetch)(int32_t video, int32_t audio);
} OUTPUT_INFO;

typedef struct OUTPUT_PLUGIN_TABLE {
    int32_t flag;
    int32_t reserved;
    const wchar_t* name;
    const wchar_t* filter;
    const wchar_t* information;
    bool (*func_output)(OUTPUT_INFO* info);
    bool (*func_config)(PLOMER2_WINDOW owner, PLOMER2_MODULE module); /* may be null */
    const wchar_t* (*func_get_config_text)(void);                      /* may be null */
} OUTPUT_PLUGIN_TABLE;

#ifdef __cplusplus
}
#endif

PLOMER2_STATIC_ASSERT(sizeof(OUTPUT_INFO) == 88);
PLOMER2_STATIC_ASSERT(offsetof(OUTPUT_INFO, width) == 4);
PLOMER2_STATIC_ASSERT(offsetof(OUTPUT_INFO, height) == 8);
PLOMER2_STATIC_ASSERT(offsetof(OUTPUT_INFO, rate) == 12);
PLOMER2_STATIC_ASSERT(offsetof(OUTPUT_INFO, scale) == 16);
PLOMER2_STATIC_ASSERT(offsetof(OUTPUT_INFO, frame_count) == 20);
PLOMER2_STATIC_ASSERT(offsetof(OUTPUT_INFO, audio_rate) == 24);
PLOMER2_STATIC_ASSERT(offsetof(OUTPUT_INFO, audio_channels) == 28);
PLOMER2_STATIC_ASSERT(offsetof(OUTPUT_INFO, audio_sample_count) == 32);
PLOMER2_STATIC_ASSERT(offsetof(OUTPUT_INFO, save_file) == 40);
PLOMER2_STATIC_ASSERT(offsetof(OUTPUT_INFO, func_get_video) == 48);
PLOMER2_STATIC_ASSERT(offsetof(OUTPUT_INFO, func_get_audio) == 56);
PLOMER2_STATIC_ASSERT(offsetof(OUTPUT_INFO, func_is_abort) == 64);
PLOMER2_STATIC_ASSERT(offsetof(OUTPUT_INFO, func_set_progress) == 72);
PLOMER2_STATIC_ASSERT(offsetof(OUTPUT_INFO, func_set_prefetch) == 80);

PLOMER2_STATIC_ASSERT(sizeof(OUTPUT_PLUGIN_TABLE) == 56);
PLOMER2_STATIC_ASSERT(offsetof(OUTPUT_PLUGIN_TABLE, name) == 8);
PLOMER2_STATIC_ASSERT(offsetof(OUTPUT_PLUGIN_TABLE, filter) == 16);
PLOMER2_STATIC_ASSERT(offsetof(OUTPUT_PLUGIN_TABLE, information) == 24);
PLOMER2_STATIC_ASSERT(offsetof(OUTPUT_PLUGIN_TABLE, func_output) == 32);
PLOMER2_STATIC_ASSERT(offsetof(OUTPUT_PLUGIN_TABLE, func_config) == 40);
PLOMER2_STATIC_ASSERT(offsetof(OUTPUT_PLUGIN_TABLE, func_get_config_text) == 48);

#endif
