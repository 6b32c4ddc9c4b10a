/* A tiny plug-in built several ways (see CMakeLists.txt) to exercise
   the host's load sequence, its logger and its crash guard. */
#include "plomer2/common.h"

#define EXPORT PLOMER2_EXPORT

static LOG_HANDLE* logger;
static int* volatile nullTarget;
static int table[4] = {1, 2, 3, 4};

#ifdef WITH_LOGGER
EXPORT void InitializeLogger(LOG_HANDLE* handle)
{
    logger = handle;
    logger->info(logger, L"logger ready");
}
#endif

#ifdef WITH_INITIALIZE
EXPORT bool InitializePlugin(uint32_t version)
{
#if INITIALIZE_RESULT == 2
    *nullTarget = (int)version;
#elif INITIALIZE_RESULT == 3
    void (*volatile wild)(void) = (void (*)(void))(uintptr_t)0x10;
    wild();
#endif
    if (logger)
        logger->log(logger, version == 2002401 ? L"version ok" : L"version wrong");
    return INITIALIZE_RESULT == 1;
}
#endif

#ifdef WITH_UNINITIALIZE
EXPORT void UninitializePlugin(void)
{
#ifdef UNINITIALIZE_CRASH
    *nullTarget = 2;
#endif
    if (logger)
        logger->verbose(logger, L"bye");
}
#endif

#ifdef WITH_TABLE
EXPORT void* GetFilterPluginTable(void)
{
    return table;
}
#endif

/* Calls back into the host through a function the test hands over. */
EXPORT int CallBack(int (*callback)(int), int value)
{
    return callback(value) + 1;
}
