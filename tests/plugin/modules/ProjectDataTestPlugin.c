/* A general plug-in that keeps data at the edges of the project data: on
   save a blob of the largest size, a text whose second byte has a bad first
   hexadecimal digit, a text whose only byte has a bad second digit, and
   then a blob one byte over the largest size, which the host refuses by
   raising an error out of the handler, so nothing after it runs. On load
   it reads everything back as blobs. The Test* exports tell what it saw. */
#include "plomer2_plugin.h"

#include <string.h>

enum { LargestBlob = 4096 };

static int afterRefusal;
static int loads;
static bool largestRestored;
static bool overStored = true;
static int badHexResult = -1;
static unsigned char badHexBytes[2];
static int badSecondDigitResult = -1;
static unsigned char badSecondDigitByte;

/* Every byte value, in an order that differs from block to block. */
static unsigned char patternByte(int i) { return (unsigned char)(i * 7 + i / 256); }

static void onSave(PROJECT_FILE* project)
{
    static unsigned char blob[LargestBlob + 1];
    for (int i = 0; i <= LargestBlob; ++i)
        blob[i] = patternByte(i);
    project->set_param_binary("largest", blob, LargestBlob);
    project->set_param_string("badhex", "41g0");
    project->set_param_string("badsecond", "7g");
    project->set_param_binary("over", blob, LargestBlob + 1);
    ++afterRefusal;
    project->set_param_string("after", "reached");
}

static void onLoad(PROJECT_FILE* project)
{
    static unsigned char blob[LargestBlob];
    ++loads;
    memset(blob, 0, sizeof blob);
    largestRestored = project->get_param_binary("largest", blob, LargestBlob);
    for (int i = 0; i < LargestBlob && largestRestored; ++i)
        largestRestored = blob[i] == patternByte(i);
    badHexBytes[0] = badHexBytes[1] = 0x5a;
    badHexResult = project->get_param_binary("badhex", badHexBytes, 2);
    badSecondDigitByte = 0x5a;
    badSecondDigitResult = project->get_param_binary("badsecond", &badSecondDigitByte, 1);
    overStored = project->get_param_string("over") != NULL || project->get_param_string("after") != NULL;
}

PLOMER2_EXPORT void RegisterPlugin(HOST_APP_TABLE* host)
{
    host->set_plugin_information(L"Project Data Test 1.0");
    host->register_project_load_handler(onLoad);
    host->register_project_save_handler(onSave);
}

PLOMER2_EXPORT int TestAfterRefusal(void) { return afterRefusal; }
PLOMER2_EXPORT int TestLoads(void) { return loads; }
PLOMER2_EXPORT bool TestLargestRestored(void) { return largestRestored; }
PLOMER2_EXPORT bool TestOverStored(void) { return overStored; }
PLOMER2_EXPORT int TestBadHexResult(void) { return badHexResult; }
PLOMER2_EXPORT const unsigned char* TestBadHexBytes(void) { return badHexBytes; }
PLOMER2_EXPORT int TestBadSecondDigitResult(void) { return badSecondDigitResult; }
PLOMER2_EXPORT unsigned char TestBadSecondDigitByte(void) { return badSecondDigitByte; }
