/* A filter plug-in built from the plug-in interface alone: one item of each
   kind, an image filter and a sound filter (or, with AS_INPUT, a custom
   object that makes its own image). The Test* exports let the tests look
   inside. CRASH_IN_TABLE crashes in GetFilterPluginTable, CRASH_IN_VIDEO in
   func_proc_video, CRASH_IN_AUDIO in func_proc_audio. CRASH_IN_CONSTRUCTOR
   crashes in the library's constructor, while the loader maps it;
   ABORT_IN_TABLE calls abort() in GetFilterPluginTable: both end the
   process, whatever guard the host has. FAULT_LATER loads cleanly and
   exports TestFaultInThread, which faults on a thread of the plug-in's own
   (joined by the caller), and TestFaultInCall, which faults in the calling
   thread: faults long after loading, outside any call the host guards.
   END_IN_THREAD loads cleanly and exports TestEndInThread, which ends the
   process from a thread of the plug-in's own (the caller waits for it):
   1 calls abort(), 2 exit(3), 3 _exit(3), which runs no handler at all,
   4 raise(SIGKILL), which no handler can catch.

   The filter: "Mode" 0 swaps red and blue when "Swap" is on and scales
   red, green and blue by "Level" / 100; mode 1 paints the image in "Tint"
   (kept premultiplied by the pixel's alpha); mode 2 drops the image. The
   sound's first channel is scaled by "Level" / 100, the second negated.
   The input: mode 0 makes a 4 x 2 image of "Tint"; mode 1 returns true
   without making one. */
#include "plomer2_plugin.h"

#include <stdlib.h>
#include <string.h>

#if defined(FAULT_LATER) || defined(END_IN_THREAD)
#include <pthread.h>
#endif
#ifdef END_IN_THREAD
#include <signal.h>
#include <unistd.h>
#endif

static int* volatile nullTarget;

#ifdef CRASH_IN_CONSTRUCTOR
__attribute__((constructor)) static void crashWhileLoaded(void) { *nullTarget = 1; }
#endif

static FILTER_ITEM_TRACK level = {L"track", L"Level", 100.0, 0.0, 200.0, 0.1};
static FILTER_ITEM_CHECK swap = {L"check", L"Swap", true};
static FILTER_ITEM_COLOR tint = {L"color", L"Tint", 0x102030};
static const FILTER_ITEM_SELECT_OPTION modes[] = {{L"Filter", 0, 0}, {L"Paint", 1, 0}, {L"Drop", 2, 0}, {NULL, 0, 0}};
static FILTER_ITEM_SELECT mode = {L"select", L"Mode", 0, 0, modes};
static FILTER_ITEM_FILE file = {L"file", L"Image", L"", L"Images\0*.png;*.bmp\0All\0*.*\0"};
static unsigned char blobDefault[4] = {1, 2, 3, 4};
static FILTER_ITEM_DATA blob = {L"data", L"Blob", blobDefault, 4, 0};
static FILTER_ITEM_GROUP group = {L"group", L"Details", false};
static void* items[] = {&level, &swap, &tint, &mode, &file, &blob, &group, NULL};

/* What the last call saw. */
static double lastLevel;
static int lastTint;
static int lastMode;
static wchar_t lastFile[256];
static unsigned char lastBlob[4];
static FILTER_SCENE_INFO lastScene;
static FILTER_OBJECT_INFO lastObject;
static int videoCalls;
static int audioCalls;
static bool framebufferBeforeSet = true;
static bool framebufferAfterSet;
static bool textureSeen;

static void remember(const FILTER_SCENE_INFO* scene, const FILTER_OBJECT_INFO* object)
{
    lastLevel = level.value;
    lastTint = tint.value;
    lastMode = mode.value;
    wcsncpy(lastFile, file.value ? file.value : L"", 255);
    memcpy(lastBlob, blob.value, sizeof lastBlob);
    lastScene = *scene;
    lastObject = *object;
}

static unsigned char clampByte(double value) { return value < 0 ? 0 : value > 255 ? 255 : (unsigned char)(value + 0.5); }

static bool procVideo(FILTER_PROC_VIDEO* video)
{
#ifdef CRASH_IN_VIDEO
    *nullTarget = 1;
#endif
    ++videoCalls;
    remember(video->scene, video->object);
#ifdef AS_INPUT
    framebufferBeforeSet = video->get_framebuffer_texture2d() != NULL;
    if (mode.value == 1)
        return true;
    unsigned char pixels[4 * 2 * 4];
    for (int i = 0; i < 8; ++i) {
        pixels[i * 4 + 0] = (unsigned char)(tint.value >> 16);
        pixels[i * 4 + 1] = (unsigned char)(tint.value >> 8);
        pixels[i * 4 + 2] = (unsigned char)tint.value;
        pixels[i * 4 + 3] = 255;
    }
    video->set_image_data(pixels, 4, 2);
    framebufferAfterSet = video->get_framebuffer_texture2d() != NULL;
    textureSeen = video->get_image_texture2d() != NULL;
    return true;
#else
    if (mode.value == 2)
        return false;
    const int w = video->object->width, h = video->object->height;
    if (w <= 0 || h <= 0)
        return true;
    textureSeen = video->get_image_texture2d() != NULL;
    unsigned char* pixels = malloc((size_t)w * h * 4);
    video->get_image_data(pixels);
    const double scale = level.value / 100.0;
    for (int i = 0; i < w * h; ++i) {
        unsigned char* p = pixels + i * 4;
        if (mode.value == 1) {
            p[0] = (unsigned char)(((tint.value >> 16) & 255) * p[3] / 255);
            p[1] = (unsigned char)(((tint.value >> 8) & 255) * p[3] / 255);
            p[2] = (unsigned char)((tint.value & 255) * p[3] / 255);
            continue;
        }
        if (swap.value) {
            unsigned char red = p[0];
            p[0] = p[2];
            p[2] = red;
        }
        for (int c = 0; c < 3; ++c)
            p[c] = clampByte(p[c] * scale);
    }
    video->set_image_data(pixels, w, h);
    free(pixels);
    return true;
#endif
}

static bool procAudio(FILTER_PROC_AUDIO* audio)
{
#ifdef CRASH_IN_AUDIO
    *nullTarget = 1;
#endif
    ++audioCalls;
    remember(audio->scene, audio->object);
    const int n = audio->object->sample_num;
    float* left = malloc(sizeof(float) * (size_t)(n > 0 ? n : 1));
    float* right = malloc(sizeof(float) * (size_t)(n > 0 ? n : 1));
    audio->get_sample_data(left, 0);
    audio->get_sample_data(right, 1);
    for (int i = 0; i < n; ++i) {
        left[i] = (float)(left[i] * level.value / 100.0);
        right[i] = -right[i];
    }
    audio->set_sample_data(left, 0);
    audio->set_sample_data(right, 1);
    free(left);
    free(right);
    return true;
}

static FILTER_PLUGIN_TABLE table = {
#ifdef AS_INPUT
    FILTER_PLUGIN_FLAG_VIDEO | FILTER_PLUGIN_FLAG_INPUT, 0, L"Test Object", NULL,
#else
    FILTER_PLUGIN_FLAG_VIDEO | FILTER_PLUGIN_FLAG_AUDIO | FILTER_PLUGIN_FLAG_FILTER_OBJECT, 0, L"Test Filter",
    L"Test Category",
#endif
    L"Test Filter 1.0", items, procVideo, procAudio,
};

PLOMER2_EXPORT FILTER_PLUGIN_TABLE* GetFilterPluginTable(void)
{
#ifdef CRASH_IN_TABLE
    *nullTarget = 1;
#endif
#ifdef ABORT_IN_TABLE
    abort();
#endif
    /* The host copies the table: a temporary one is enough. */
    static FILTER_PLUGIN_TABLE copy;
    copy = table;
    return &copy;
}

PLOMER2_EXPORT double TestLastLevel(void) { return lastLevel; }
PLOMER2_EXPORT int TestLastTint(void) { return lastTint; }
PLOMER2_EXPORT int TestLastMode(void) { return lastMode; }
PLOMER2_EXPORT const wchar_t* TestLastFile(void) { return lastFile; }
PLOMER2_EXPORT const unsigned char* TestLastBlob(void) { return lastBlob; }
PLOMER2_EXPORT const FILTER_SCENE_INFO* TestLastScene(void) { return &lastScene; }
PLOMER2_EXPORT const FILTER_OBJECT_INFO* TestLastObject(void) { return &lastObject; }
PLOMER2_EXPORT int TestVideoCalls(void) { return videoCalls; }
PLOMER2_EXPORT int TestAudioCalls(void) { return audioCalls; }
PLOMER2_EXPORT bool TestFramebufferBeforeSet(void) { return framebufferBeforeSet; }
PLOMER2_EXPORT bool TestFramebufferAfterSet(void) { return framebufferAfterSet; }
PLOMER2_EXPORT bool TestTextureSeen(void) { return textureSeen; }

#ifdef FAULT_LATER
static void* faultingThread(void* unused)
{
    (void)unused;
    *nullTarget = 1;
    return NULL;
}

PLOMER2_EXPORT void TestFaultInThread(void)
{
    pthread_t thread;
    if (pthread_create(&thread, NULL, faultingThread, NULL) == 0)
        pthread_join(thread, NULL);
}

PLOMER2_EXPORT void TestFaultInCall(void) { *nullTarget = 1; }
#endif

#ifdef END_IN_THREAD
/* The status the exits end the process with. */
#define END_STATUS 3

static void* endingThread(void* unused)
{
    (void)unused;
#if END_IN_THREAD == 1
    abort();
#elif END_IN_THREAD == 2
    exit(END_STATUS);
#elif END_IN_THREAD == 3
    _exit(END_STATUS);
#else
    raise(SIGKILL);
#endif
    return NULL;
}

PLOMER2_EXPORT void TestEndInThread(void)
{
    pthread_t thread;
    if (pthread_create(&thread, NULL, endingThread, NULL) == 0)
        pthread_join(thread, NULL);
}
#endif
