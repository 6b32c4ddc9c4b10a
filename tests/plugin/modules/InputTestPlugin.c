/* An input plug-in built from the plug-in interface alone: it "reads"
   files named *.tin2 as a 4x2 RGB picture per frame (the frame number in
   every blue byte) and a stereo 16-bit sound whose samples count up.
   CRASH_IN_OPEN makes func_open write through a null pointer. Files whose
   name holds "nullformat" describe no video format, "wide" a picture 16385
   pixels wide, "flat" one 0 pixels high; "crashread" files crash in
   func_read_video and func_read_audio. */
#include "plomer2_plugin.h"

#include <stdlib.h>
#include <wchar.h>
#include <string.h>

enum { WIDTH = 4, HEIGHT = 2, FRAMES = 5, RATE = 10, SAMPLE_RATE = 100, SAMPLES = 250 };

static int* volatile nullTarget;
static BITMAPINFOHEADER video = {sizeof(BITMAPINFOHEADER), WIDTH, HEIGHT, 1, 24, 0, 0, 0, 0, 0, 0};
static WAVEFORMATEX audio = {1, 2, SAMPLE_RATE, SAMPLE_RATE * 4, 4, 16, 0};
static BITMAPINFOHEADER wideVideo = {sizeof(BITMAPINFOHEADER), 16385, HEIGHT, 1, 24, 0, 0, 0, 0, 0, 0};
static BITMAPINFOHEADER flatVideo = {sizeof(BITMAPINFOHEADER), WIDTH, 0, 1, 24, 0, 0, 0, 0, 0, 0};
static int openFiles;

/* What a file describes; a handle points at its kind. */
enum { PLAIN, NULL_FORMAT, WIDE, FLAT, CRASH_READ, KINDS };
static int kinds[KINDS] = {PLAIN, NULL_FORMAT, WIDE, FLAT, CRASH_READ};

static INPUT_FILE_HANDLE openFile(const wchar_t* file)
{
#ifdef CRASH_IN_OPEN
    *nullTarget = 1;
#endif
    size_t length = wcslen(file);
    if (length < 5 || wcscmp(file + length - 5, L".tin2") != 0)
        return NULL;
    ++openFiles;
    const int kind = wcsstr(file, L"nullformat") ? NULL_FORMAT
                     : wcsstr(file, L"wide")      ? WIDE
                     : wcsstr(file, L"flat")      ? FLAT
                     : wcsstr(file, L"crashread") ? CRASH_READ
                                                  : PLAIN;
    return (INPUT_FILE_HANDLE)&kinds[kind];
}

static bool closeFile(INPUT_FILE_HANDLE handle)
{
    --openFiles;
    return true;
}

static bool getInfo(INPUT_FILE_HANDLE handle, INPUT_INFO* info)
{
    info->flag = INPUT_INFO_FLAG_VIDEO | INPUT_INFO_FLAG_AUDIO;
    info->rate = RATE;
    info->scale = 1;
    info->frame_count = FRAMES;
    const int kind = *(const int*)handle;
    info->video_format = kind == NULL_FORMAT ? NULL : kind == WIDE ? &wideVideo : kind == FLAT ? &flatVideo : &video;
    info->video_format_size = sizeof video;
    info->audio_sample_count = SAMPLES;
    info->audio_format = &audio;
    info->audio_format_size = sizeof audio;
    return true;
}

static int32_t readVideo(INPUT_FILE_HANDLE handle, int32_t frame, void* buffer)
{
    if (*(const int*)handle == CRASH_READ)
        *nullTarget = 1;
    const int stride = (WIDTH * 3 + 3) / 4 * 4;
    unsigned char* bytes = buffer;
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            unsigned char* pixel = bytes + y * stride + x * 3;
            pixel[0] = (unsigned char)(frame * 10); /* blue */
            pixel[1] = (unsigned char)(y == 0 ? 200 : 100); /* green: bottom-up, so row 0 is the bottom */
            pixel[2] = (unsigned char)(x * 50); /* red */
        }
    }
    return WIDTH * HEIGHT * 3;
}

static int32_t readAudio(INPUT_FILE_HANDLE handle, int32_t start, int32_t length, void* buffer)
{
    if (*(const int*)handle == CRASH_READ)
        *nullTarget = 1;
    int16_t* samples = buffer;
    int32_t n = 0;
    for (int32_t i = 0; i < length && start + i < SAMPLES; ++i, ++n) {
        samples[2 * i] = (int16_t)(start + i);
        samples[2 * i + 1] = (int16_t)(-(start + i));
    }
    return n;
}

static INPUT_PLUGIN_TABLE table = {
    INPUT_PLUGIN_FLAG_VIDEO | INPUT_PLUGIN_FLAG_AUDIO,
    0,
    L"Test Input",
    L"Test File (*.tin2)\0*.tin2\0",
    L"Test Input 1.0",
    openFile,
    closeFile,
    getInfo,
    readVideo,
    readAudio,
    NULL,
    NULL,
    NULL,
};

PLOMER2_EXPORT INPUT_PLUGIN_TABLE* GetInputPluginTable(void) { return &table; }

/* How many files the host holds open now. */
PLOMER2_EXPORT int TestOpenFileCount(void) { return openFiles; }
