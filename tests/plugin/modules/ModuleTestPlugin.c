/* A script module built from the plug-in interface alone. */
#include "plomer2_plugin.h"

static void sum(SCRIPT_MODULE_CALL_TABLE* call)
{
    int32_t total = 0;
    for (int32_t i = 0; i < call->getArgCount(); ++i)
        total += call->getArgInteger(i);
    call->pushInteger(total);
}

static void shapes(SCRIPT_MODULE_CALL_TABLE* call)
{
    const int32_t values[3] = {7, 8, 9};
    call->pushIntegerArray(values, 3);
    call->pushNumber(call->getArgNumber(0) * 2.0);
}

static void describe(SCRIPT_MODULE_CALL_TABLE* call)
{
    const char* keys[2] = {"name", "size"};
    const char* name = call->getArgFieldText(0, "name");
    const int32_t sizes[2] = {call->getArgFieldInteger(0, "size"), call->getArgElementInteger(1, 2)};
    call->pushText(name ? name : "(none)");
    call->pushIntegerFields(keys, sizes, 2);
    call->pushBoolean(call->getArgText(0) == NULL && call->getArgInteger(-1) == 0 && call->getArgInteger(2) == 0);
}

static void fail(SCRIPT_MODULE_CALL_TABLE* call)
{
    call->pushInteger(1);
    call->setErrorText("module says no");
}

/* The error text is the script's own: hosts must not read it as a format. */
static void complain(SCRIPT_MODULE_CALL_TABLE* call)
{
    const char* text = call->getArgText(0);
    call->setErrorText(text ? text : "");
}

/* Counts its calls in the data block it is given: the first four bytes
   hold the count, least significant byte first. Returns the new count. */
static void tally(SCRIPT_MODULE_CALL_TABLE* call)
{
    unsigned char* block = call->getArgPointer(0);
    if (!block) {
        call->setErrorText("tally needs a data block");
        return;
    }
    uint32_t count = (uint32_t)block[0] | (uint32_t)block[1] << 8 | (uint32_t)block[2] << 16 | (uint32_t)block[3] << 24;
    ++count;
    for (int i = 0; i < 4; ++i)
        block[i] = (unsigned char)(count >> (8 * i));
    call->pushInteger((int32_t)count);
}

/* Reads argument 1 with the reader argument 0 names: "integer", "number",
   "text" and "boolean" read its field "value", "element" its first element
   as an integer, "length" its length. Returns what was read (nil for no
   text), then the text "done", so a script sees the module ran to its end. */
static int same(const char* a, const char* b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

static void echo(SCRIPT_MODULE_CALL_TABLE* call)
{
    const char* reader = call->getArgText(0);
    if (!reader) {
        call->setErrorText("echo needs a reader");
        return;
    }
    if (same(reader, "integer"))
        call->pushInteger(call->getArgFieldInteger(1, "value"));
    else if (same(reader, "number"))
        call->pushNumber(call->getArgFieldNumber(1, "value"));
    else if (same(reader, "text"))
        call->pushText(call->getArgFieldText(1, "value"));
    else if (same(reader, "boolean"))
        call->pushBoolean(call->getArgFieldBoolean(1, "value"));
    else if (same(reader, "element"))
        call->pushInteger(call->getArgElementInteger(1, 0));
    else if (same(reader, "length"))
        call->pushInteger(call->getArgLength(1));
    else {
        call->setErrorText("echo knows no such reader");
        return;
    }
    call->pushText("done");
}

static int* volatile nullTarget;

static void crash(SCRIPT_MODULE_CALL_TABLE* call) { *nullTarget = 1; }

static SCRIPT_MODULE_FUNCTION functions[] = {
    {L"sum", sum}, {L"shapes", shapes}, {L"describe", describe}, {L"fail", fail}, {L"complain", complain},
    {L"crash", crash}, {L"tally", tally}, {L"echo", echo}, {NULL, NULL},
};

static SCRIPT_MODULE_TABLE table = {L"Test Module 1.0", functions};

PLOMER2_EXPORT SCRIPT_MODULE_TABLE* GetScriptModuleTable(void) { return &table; }
