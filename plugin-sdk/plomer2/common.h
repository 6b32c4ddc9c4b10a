/* plomer2 plug-in interface: what every plug-in kind shares.
 *
 * A plug-in is an ELF shared object (built with -fPIC -fvisibility=hidden)
 * whose file extension names its kind: ".plx2" general plug-ins, ".plf2"
 * filter plug-ins, ".mod2" script modules, ".pli2" input plug-ins and ".plo2"
 * output plug-ins. Entry points have C linkage and default visibility
 * (PLOMER2_EXPORT). Wide strings are wchar_t (UTF-32 on Linux), narrow
 * strings are UTF-8, booleans are one byte. The layouts below are fixed:
 * every size and offset is checked when this header is compiled. */
#ifndef PLOMER2_PLUGIN_COMMON_H
#define PLOMER2_PLUGIN_COMMON_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>
#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
#define PLOMER2_EXTERN_C extern "C"
#define PLOMER2_STATIC_ASSERT(condition) static_assert(condition, #condition)
#else
#define PLOMER2_EXTERN_C
#define PLOMER2_STATIC_ASSERT(condition) _Static_assert(condition, #condition)
#endif

/* Put before every exported entry point of a plug-in. */
#define PLOMER2_EXPORT PLOMER2_EXTERN_C __attribute__((visibility("default")))

/* The host version handed to InitializePlugin. */
#define PLOMER2_HOST_VERSION 2002401u

/* A four-character code, its first character in the low byte. */
#define PLOMER2_FOURCC(a, b, c, d) \
    ((uint32_t)(uint8_t)(a) | ((uint32_t)(uint8_t)(b) << 8) | ((uint32_t)(uint8_t)(c) << 16) | ((uint32_t)(uint8_t)(d) << 24))

/* A native window handle. */
typedef uintptr_t PLOMER2_WINDOW;
/* A loaded plug-in module (the handle of its shared object). */
typedef void* PLOMER2_MODULE;

#ifdef __cplusplus
extern "C" {
#endif

/* Handed to InitializeLogger. The handle stays valid for the whole run and
 * may be used from any thread; each function takes the handle itself and a
 * zero-terminated message. */
typedef struct LOG_HANDLE LOG_HANDLE;
struct LOG_HANDLE {
    void (*log)(LOG_HANDLE* handle, const wchar_t* message);     /* plug-in level */
    void (*info)(LOG_HANDLE* handle, const wchar_t* message);
    void (*warn)(LOG_HANDLE* handle, const wchar_t* message);
    void (*error)(LOG_HANDLE* handle, const wchar_t* message);
    void (*verbose)(LOG_HANDLE* handle, const wchar_t* message);
};

#ifdef __cplusplus
}
#endif

PLOMER2_STATIC_ASSERT(sizeof(wchar_t) == 4);
PLOMER2_STATIC_ASSERT(sizeof(bool) == 1);
PLOMER2_STATIC_ASSERT(sizeof(void*) == 8);
PLOMER2_STATIC_ASSERT(sizeof(LOG_HANDLE) == 40);
PLOMER2_STATIC_ASSERT(offsetof(LOG_HANDLE, log) == 0);
PLOMER2_STATIC_ASSERT(offsetof(LOG_HANDLE, info) == 8);
PLOMER2_STATIC_ASSERT(offsetof(LOG_HANDLE, warn) == 16);
PLOMER2_STATIC_ASSERT(offsetof(LOG_HANDLE, error) == 24);
PLOMER2_STATIC_ASSERT(offsetof(LOG_HANDLE, verbose) == 32);

/* Entry points every kind may export:
 *   PLOMER2_EXPORT void InitializeLogger(LOG_HANDLE* handle);     optional
 *   PLOMER2_EXPORT bool InitializePlugin(uint32_t version);       optional; false refuses the load
 *   PLOMER2_EXPORT void UninitializePlugin(void);                 optional
 * and the one of its kind:
 *   ".plx2": PLOMER2_EXPORT void RegisterPlugin(HOST_APP_TABLE* host);
 *   ".plf2": PLOMER2_EXPORT FILTER_PLUGIN_TABLE* GetFilterPluginTable(void);
 *   ".mod2": PLOMER2_EXPORT SCRIPT_MODULE_TABLE* GetScriptModuleTable(void);
 *   ".pli2": PLOMER2_EXPORT INPUT_PLUGIN_TABLE* GetInputPluginTable(void);
 *   ".plo2": PLOMER2_EXPORT OUTPUT_PLUGIN_TABLE* GetOutputPluginTable(void); */

#endif
