/* plomer2 plug-in interface: input plug-ins (".pli2", or tables a general
 * plug-in registers). The host copies the table right after it gets it. */
#ifndef PLOMER2_PLUGIN_INPUT_H
#define PLOMER2_PLUGIN_INPUT_H

#include "plomer2/common.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The image description an input plug-in points to from INPUT_INFO. */
typedef struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight;      /* positive: bottom-up rows for RGB */
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression; /* 0 RGB, or a four-character code, first character in the low byte */
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
} BITMAPINFOHEADER;

/* The sample description; packed to 18 bytes. */
typedef struct __attribute__((packed)) WAVEFORMATEX {
    uint16_t wFormatTag;   /* 1 integer PCM, 3 IEEE float */
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
} WAVEFORMATEX;

#define INPUT_PLUGIN_FLAG_VIDEO 0x01
#define INPUT_PLUGIN_FLAG_AUDIO 0x02
#define INPUT_PLUGIN_FLAG_CONCURRENT 0x10 /* the host does not serialise calls */
#define INPUT_PLUGIN_FLAG_MULTI_TRACK 0x20

#define INPUT_INFO_FLAG_VIDEO 0x01
#define INPUT_INFO_FLAG_AUDIO 0x02
#define INPUT_INFO_FLAG_TIME_TO_FRAME 0x10

/* Besides RGB 24 and 32 bits, frames may use the codes "YUY2", "PA64",
 * "HF64" and "YC48" (PLOMER2_FOURCC). */

/* Filled by func_info_get; zeroed by the host before the call. */
typedef struct INPUT_INFO {
    int32_t flag;
    int32_t rate;
    int32_t scale;
    int32_t frame_count;
    BITMAPINFOHEADER* video_format;
    int32_t video_format_size;
    int32_t audio_sample_count;  /* samples per channel */
    WAVEFORMATEX* audio_format;
    int32_t audio_format_size;
    int32_t reserved;
} INPUT_INFO;

typedef void* INPUT_FILE_HANDLE;

typedef struct INPUT_PLUGIN_TABLE {
    int32_t flag;
    int32_t reserved;
    const wchar_t* name;
    /* Pairs of description and patterns ("*.abc;*.def"), each NUL-ended,
     * the list ended by an empty string. */
    const wchar_t* filter;
    const wchar_t* information;
    INPUT_FILE_HANDLE (*func_open)(const wchar_t* file);
    bool (*func_close)(INPUT_FILE_HANDLE handle);
    bool (*func_info_get)(INPUT_FILE_HANDLE handle, INPUT_INFO* info);
    /* Fills buffer with one frame in the format of video_format. */
    int32_t (*func_read_video)(INPUT_FILE_HANDLE handle, int32_t frame, void* buffer);
    /* Fills buffer with length interleaved samples from start on. */
    int32_t (*func_read_audio)(INPUT_FILE_HANDLE handle, int32_t start, int32_t length, void* buffer);
    bool (*func_config)(PLOMER2_WINDOW owner, PLOMER2_MODULE module); /* may be null */
    /* kind 0 video, 1 audio; index -1 asks for the number of tracks. */
    int32_t (*func_set_track)(INPUT_FILE_HANDLE handle, int32_t kind, int32_t index);
    int32_t (*func_time_to_frame)(INPUT_FILE_HANDLE handle, double seconds);
} INPUT_PLUGIN_TABLE;

#ifdef __cplusplus
}
#endif

PLOMER2_STATIC_ASSERT(sizeof(BITMAPINFOHEADER) == 40);
PLOMER2_STATIC_ASSERT(offsetof(BITMAPINFOHEADER, biWidth) == 4);
PLOMER2_STATIC_ASSERT(offsetof(BITMAPINFOHEADER, biHeight) == 8);
PLOMER2_STATIC_ASSERT(offsetof(BITMAPINFOHEADER, biBitCount) == 14);
PLOMER2_STATIC_ASSERT(offsetof(BITMAPINFOHEADER, biCompression) == 16);
PLOMER2_STATIC_ASSERT(offsetof(BITMAPINFOHEADER, biSizeImage) == 20);
PLOMER2_STATIC_ASSERT(sizeof(WAVEFORMATEX) == 18);
PLOMER2_STATIC_ASSERT(offsetof(WAVEFORMATEX, nChannels) == 2);
PLOMER2_STATIC_ASSERT(offsetof(WAVEFORMATEX, nSamplesPerSec) == 4);
PLOMER2_STATIC_ASSERT(offsetof(WAVEFORMATEX, wBitsPerSample) == 14);

PLOMER2_STATIC_ASSERT(sizeof(INPUT_INFO) == 48);
PLOMER2_STATIC_ASSERT(offsetof(INPUT_INFO, rate) == 4);
PLOMER2_STATIC_ASSERT(offsetof(INPUT_INFO, scale) == 8);
PLOMER2_STATIC_ASSERT(offsetof(INPUT_INFO, frame_count) == 12);
PLOMER2_STATIC_ASSERT(offsetof(INPUT_INFO, video_format) == 16);
PLOMER2_STATIC_ASSERT(offsetof(INPUT_INFO, video_format_size) == 24);
PLOMER2_STATIC_ASSERT(offsetof(INPUT_INFO, audio_sample_count) == 28);
PLOMER2_STATIC_ASSERT(offsetof(INPUT_INFO, audio_format) == 32);
PLOMER2_STATIC_ASSERT(offsetof(INPUT_INFO, audio_format_size) == 40);

PLOMER2_STATIC_ASSERT(sizeof(INPUT_PLUGIN_TABLE) == 96);
PLOMER2_STATIC_ASSERT(offsetof(INPUT_PLUGIN_TABLE, name) == 8);
PLOMER2_STATIC_ASSERT(offsetof(INPUT_PLUGIN_TABLE, filter) == 16);
PLOMER2_STATIC_ASSERT(offsetof(INPUT_PLUGIN_TABLE, information) == 24);
PLOMER2_STATIC_ASSERT(offsetof(INPUT_PLUGIN_TABLE, func_open) == 32);
PLOMER2_STATIC_ASSERT(offsetof(INPUT_PLUGIN_TABLE, func_close) == 40);
PLOMER2_STATIC_ASSERT(offsetof(INPUT_PLUGIN_TABLE, func_info_get) == 48);
PLOMER2_STATIC_ASSERT(offsetof(INPUT_PLUGIN_TABLE, func_read_video) == 56);
PLOMER2_STATIC_ASSERT(offsetof(INPUT_PLUGIN_TABLE, func_read_audio) == 64);
PLOMER2_STATIC_ASSERT(offsetof(INPUT_PLUGIN_TABLE, func_config) == 72);
PLOMER2_STATIC_ASSERT(offsetof(INPUT_PLUGIN_TABLE, func_set_track) == 80);
PLOMER2_STATIC_ASSERT(offsetof(INPUT_PLUGIN_TABLE, func_time_to_frame) == 88);

#endif
