/* An output plug-in built from the plug-in interface alone: it pulls every
   frame (24-bit DIB) and every sample (16-bit stereo, in odd-sized runs
   that cross frame boundaries) and writes what it received to the chosen
   file as text: counts, the blue byte of each frame's first pixel, and
   sums. CRASH_IN_OUTPUT makes func_output write through a null pointer.
   WITH_CONFIG adds settings: func_config counts its calls and keeps the
   owner window and module it was given, func_get_config_text shows them. */
#include "plomer2_plugin.h"

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

enum { RUN = 77 };

#ifdef CRASH_IN_OUTPUT
static int* volatile nullTarget;
#endif

static bool output(OUTPUT_INFO* info)
{
#ifdef CRASH_IN_OUTPUT
    *nullTarget = 1;
#endif
    char path[4096];
    if (wcstombs(path, info->save_file, sizeof path) == (size_t)-1)
        return false;
    FILE* file = fopen(path, "w");
    if (!file)
        return false;
    const int stride = (info->width * 3 + 3) / 4 * 4;
    fprintf(file, "size=%dx%d rate=%d/%d frames=%d audio=%d/%d samples=%d\n", info->width, info->height, info->rate,
            info->scale, info->frame_count, info->audio_rate, info->audio_channels, info->audio_sample_count);
    int frames = 0;
    for (int i = 0; i < info->frame_count && !info->func_is_abort(); ++i) {
        const unsigned char* dib = info->func_get_video(i, 0);
        if (!dib)
            break;
        /* Bottom-up rows: the first pixel of the top row is in the last row. */
        const unsigned char* top = dib + (size_t)stride * (size_t)(info->height - 1);
        fprintf(file, "frame %d: %d %d %d\n", i, top[0], top[1], top[2]);
        ++frames;
        info->func_set_progress(i + 1, info->frame_count);
    }
    long long samples = 0;
    long long sum = 0;
    for (int start = 0;; start += RUN) {
        int32_t read = -1;
        const int16_t* data = info->func_get_audio(start, RUN, &read, 1);
        if (read <= 0 || !data)
            break;
        for (int k = 0; k < read * 2; ++k)
            sum += data[k] < 0 ? -data[k] : data[k];
        samples += read;
    }
    int32_t negative = -1;
    info->func_get_audio(0, -5, &negative, 1);
    int32_t beyond = -1;
    info->func_get_audio(info->audio_sample_count - 3, 1000, &beyond, 1);
    fprintf(file, "received frames=%d samples=%lld sum=%lld negative=%d beyond=%d\n", frames, samples, sum, negative,
            beyond);
    fclose(file);
    return true;
}

#ifdef WITH_CONFIG
static int configCalls;
static PLOMER2_WINDOW configOwner;
static PLOMER2_MODULE configModule;
static wchar_t configText[128];

static bool config(PLOMER2_WINDOW owner, PLOMER2_MODULE module)
{
    ++configCalls;
    configOwner = owner;
    configModule = module;
    return true;
}

static const wchar_t* getConfigText(void)
{
    swprintf(configText, sizeof configText / sizeof configText[0], L"calls=%d owner=%llu module=%d", configCalls,
             (unsigned long long)configOwner, configModule != NULL);
    return configText;
}
#endif

static OUTPUT_PLUGIN_TABLE table = {
    OUTPUT_PLUGIN_FLAG_VIDEO | OUTPUT_PLUGIN_FLAG_AUDIO,
    0,
#ifdef WITH_CONFIG
    L"Test Output Config",
#else
    L"Test Output",
#endif
    L"Test Text (*.txt)\0*.txt\0",
    L"Test Output 1.0",
    output,
#ifdef WITH_CONFIG
    config,
    getConfigText,
#else
    NULL,
    NULL,
#endif
};

PLOMER2_EXPORT OUTPUT_PLUGIN_TABLE* GetOutputPluginTable(void) { return &table; }
