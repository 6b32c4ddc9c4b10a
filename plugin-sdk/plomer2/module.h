/* plomer2 plug-in interface: script modules (".mod2" in the script folder
 * or one sub-folder of it, or tables a general plug-in registers). A script
 * reaches a module with obj.module("name") and calls its functions; each
 * function reads its arguments and pushes its results through the call
 * table. Argument indices count from 0; text results are owned by the
 * script engine and valid during the call. */
#ifndef PLOMER2_PLUGIN_MODULE_H
#define PLOMER2_PLUGIN_MODULE_H

#include "plomer2/common.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SCRIPT_MODULE_CALL_TABLE {
    int32_t (*getArgCount)(void);
    int32_t (*getArgInteger)(int32_t index);
    double (*getArgNumber)(int32_t index);
    const char* (*getArgText)(int32_t index);
    void* (*getArgPointer)(int32_t index);
    int32_t (*getArgFieldInteger)(int32_t index, const char* key);
    double (*getArgFieldNumber)(int32_t index, const char* key);
    const char* (*getArgFieldText)(int32_t index, const char* key);
    int32_t (*getArgLength)(int32_t index);
    int32_t (*getArgElementInteger)(int32_t index, int32_t element);
    double (*getArgElementNumber)(int32_t index, int32_t element);
    const char* (*getArgElementText)(int32_t index, int32_t element);
    void (*pushInteger)(int32_t value);
    void (*pushNumber)(double value);
    void (*pushText)(const char* value);
    void (*pushPointer)(void* value);
    void (*pushIntegerFields)(const char** keys, const int32_t* values, int32_t count);
    void (*pushNumberFields)(const char** keys, const double* values, int32_t count);
    void (*pushTextFields)(const char** keys, const char** values, int32_t count);
    void (*pushIntegerArray)(const int32_t* values, int32_t count);
    void (*pushNumberArray)(const double* values, int32_t count);
    void (*pushTextArray)(const char** values, int32_t count);
    /* The call fails with this text as its error; pushed results are dropped. */
    void (*setErrorText)(const char* text);
    bool (*getArgBoolean)(int32_t index);
    void (*pushBoolean)(bool value);
    bool (*getArgFieldBoolean)(int32_t index, const char* key);
} SCRIPT_MODULE_CALL_TABLE;

typedef struct SCRIPT_MODULE_FUNCTION {
    const wchar_t* name; /* null ends the list */
    void (*func)(SCRIPT_MODULE_CALL_TABLE* call);
} SCRIPT_MODULE_FUNCTION;

typedef struct SCRIPT_MODULE_TABLE {
    const wchar_t* information;
    SCRIPT_MODULE_FUNCTION* functions;
} SCRIPT_MODULE_TABLE;

#ifdef __cplusplus
}
#endif

PLOMER2_STATIC_ASSERT(sizeof(SCRIPT_MODULE_CALL_TABLE) == 26 * 8);
PLOMER2_STATIC_ASSERT(offsetof(SCRIPT_MODULE_CALL_TABLE, getArgText) == 3 * 8);
PLOMER2_STATIC_ASSERT(offsetof(SCRIPT_MODULE_CALL_TABLE, pushInteger) == 12 * 8);
PLOMER2_STATIC_ASSERT(offsetof(SCRIPT_MODULE_CALL_TABLE, setErrorText) == 22 * 8);
PLOMER2_STATIC_ASSERT(offsetof(SCRIPT_MODULE_CALL_TABLE, getArgFieldBoolean) == 25 * 8);
PLOMER2_STATIC_ASSERT(sizeof(SCRIPT_MODULE_FUNCTION) == 16);
PLOMER2_STATIC_ASSERT(offsetof(SCRIPT_MODULE_FUNCTION, func) == 8);
PLOMER2_STATIC_ASSERT(sizeof(SCRIPT_MODULE_TABLE) == 16);
PLOMER2_STATIC_ASSERT(offsetof(SCRIPT_MODULE_TABLE, functions) == 8);

#endif
