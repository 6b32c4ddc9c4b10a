/* One request of the tests to a general plug-in's section functions: the
   test plug-in's TestSection carries it out inside a section the host runs,
   and the tests read the results back. Shared by the plug-in (C) and the
   tests (C++). */
#ifndef PLOMER2_TEST_SECTION_REQUEST_H
#define PLOMER2_TEST_SECTION_REQUEST_H

#include "plomer2_plugin.h"

typedef struct SectionRequest {
    int op;
    int layer, frame, length;
    const wchar_t* wide1;
    const wchar_t* wide2;
    const char* narrow1;
    const char* narrow2;
    OBJECT_PTR object;
    float bpm, offset;
    OBJECT_PTR resultObject;
    bool resultBool;
    bool resultNull;
    char text[8192];
    wchar_t wide[256];
    OBJECT_LAYER_FRAME where;
} SectionRequest;

enum SectionOp {
    OpCreateObject = 1,
    OpCreateFromAlias,
    OpCreateFromMedia,
    OpCanCreate,
    OpAliasText,
    OpGetItem,
    OpSetItemTwice,
    OpMove,
    OpRemove,
    OpSetName,
    OpGetName,
    OpSetTempo,
    OpScroll,
    OpLayerFrame,
    OpNested,
};

#endif
