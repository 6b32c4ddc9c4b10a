/* A general plug-in built from the plug-in interface alone: menu entries
   (import, export, settings, and the timeline's layer and object menus),
   project data kept across save and load, an edit handle and a script
   module of its own. The Test* exports let the tests look inside.
   CRASH_IN_REGISTER crashes in RegisterPlugin, CRASH_IN_MENU in the import
   entry, CRASH_IN_PROJECT in the project load and save handlers. */
#include "plomer2_plugin.h"
#include "SectionRequest.h"

#include <stdio.h>
#include <string.h>

/* Registration stores the host's table and hands over callbacks; when the host runs them, they
   write what they see into file-level statics, which the Test* exports read back. RegisterPlugin
   has to come first, because importEntry, TestRegisterLate, TestCallSection and the nested request
   use the pointers it fills. TestSection takes another path: a SectionRequest names one operation,
   carries its arguments and takes back its results. The counters are never reset, so a test has to
   compare them with earlier values. */
static HOST_APP_TABLE* host;
static PLUGIN_EDIT_HANDLE* handle;
static int loads;
static int saves;
static int menuRuns;
static int sectionWidth;
static char lastLoaded[64];
/* Starts true, so an import entry that never ran can't pass for one whose bad keys were refused. */
static bool refusedKeyStored = true;
static int* volatile nullTarget;

static void importEntry(EDIT_SECTION* edit)
{
#ifdef CRASH_IN_MENU
    *nullTarget = 1;
#endif
    ++menuRuns;
    sectionWidth = edit->info->width;
    PROJECT_FILE* project = edit->get_project_data(handle);
    project->set_param_string("menu", "ran");
    /* Keys and values that would damage the project file are refused. */
    project->set_param_string("a=b", "x");
    project->set_param_string("[scene.0]", "x");
    /* The key is ordinary here; the line break in the value is what must be refused. */
    project->set_param_string("line", "one\r\ntwo");
    /* Pointers are tested, not text: even an empty string stored under one of the three keys gives
       true, and false means all three reads returned null. */
    refusedKeyStored = project->get_param_string("a=b") || project->get_param_string("[scene.0]") ||
                       project->get_param_string("line");
}

/* Also the callback of TestCallSection and OpNested, so menuRuns shows whether a section really
   ran. */
static void exportEntry(EDIT_SECTION* edit) { ++menuRuns; }

/* The timeline entries report what the section shows them: the layer entry
   the current layer, the object entry the selection, whose objects it
   renames. */
static int layerEntryLayer = -1;
/* -1 means the entry has not run, since 0 is a valid count for an empty selection. */
static int layerEntrySelection = -1;
static int objectEntrySelection = -1;
static int objectEntryFirstLayer = -1;
static void layerEntry(EDIT_SECTION* edit)
{
    layerEntryLayer = edit->info->cursor_layer;
    layerEntrySelection = edit->get_selection_count();
}
static void objectEntry(EDIT_SECTION* edit)
{
    objectEntrySelection = edit->get_selection_count();
    for (int i = 0; i < objectEntrySelection; ++i) {
        OBJECT_PTR object = edit->get_selection_object(i);
        /* With three objects selected, all three are renamed but only the layer of the one at
           index 0 is kept. An empty selection leaves the earlier value in place. */
        if (i == 0)
            objectEntryFirstLayer = edit->get_object_layer_frame(object).layer;
        edit->set_object_name(object, L"named by plug-in");
    }
}

/* Has to be set through TestSetWindow before RegisterPlugin runs; while it is null, no window is
   registered. */
static PLOMER2_WINDOW windowToShow;
static PLOMER2_WINDOW configParent;
static PLOMER2_MODULE configModule;
static void configEntry(PLOMER2_WINDOW parent, PLOMER2_MODULE module)
{
#ifdef CRASH_IN_MENU
    *nullTarget = 1;
#endif
    configParent = parent;
    configModule = module;
}

static void onLoad(PROJECT_FILE* project)
{
#ifdef CRASH_IN_PROJECT
    *nullTarget = 1;
#endif
    ++loads;
    /* Reads back the text onSave wrote. A project without the key leaves lastLoaded empty, and the
       saves counter itself is not restored from it. */
    const char* count = project->get_param_string("saves");
    snprintf(lastLoaded, sizeof lastLoaded, "%s", count ? count : "");
}

static void onSave(PROJECT_FILE* project)
{
#ifdef CRASH_IN_PROJECT
    *nullTarget = 1;
#endif
    char text[16];
    /* The leading zero byte would end a C string at once, so this only survives if the host goes
       by the length passed with it. */
    const unsigned char blob[2] = {0x00, 0xAB};
    /* Counted before it is written, so the first save stores "1". */
    ++saves;
    snprintf(text, sizeof text, "%d", saves);
    project->set_param_string("saves", text);
    project->set_param_binary("blob", blob, 2);
}

static void hello(SCRIPT_MODULE_CALL_TABLE* call) { call->pushText("hello from a general plug-in"); }

/* The null pair ends the list, as the table carries no count. */
static SCRIPT_MODULE_FUNCTION functions[] = {{L"hello", hello}, {NULL, NULL}};
static SCRIPT_MODULE_TABLE module = {L"General Test Module", functions};

static bool quiet(FILTER_PROC_AUDIO* audio) { return false; }
static void* noItems[] = {NULL};
static FILTER_PLUGIN_TABLE filter = {FILTER_PLUGIN_FLAG_AUDIO, 0, L"General Filter", NULL, L"General Filter 1.0",
                                     noItems, NULL, quiet};

PLOMER2_EXPORT void RegisterPlugin(HOST_APP_TABLE* table)
{
#ifdef CRASH_IN_REGISTER
    *nullTarget = 1;
#endif
    /* Kept beyond this call because TestRegisterLate uses it after registration. */
    host = table;
    host->set_plugin_information(L"General Test 1.0");
    host->register_import_menu(L"Test import", importEntry);
    host->register_export_menu(L"Test export", exportEntry);
    host->register_config_menu(L"Test settings", configEntry);
    host->register_layer_menu(L"Test layer", layerEntry);
    host->register_object_menu(L"Test object", objectEntry);
    if (windowToShow)
        host->register_window_client(L"Test window", windowToShow);
    host->register_project_load_handler(onLoad);
    host->register_project_save_handler(onSave);
    /* The module and filter tables are static, so their addresses stay valid after this function
       returns. */
    host->register_script_module(&module);
    host->register_filter_plugin(&filter);
    handle = host->create_edit_handle();
}

PLOMER2_EXPORT PLUGIN_EDIT_HANDLE* TestEditHandle(void) { return handle; }
PLOMER2_EXPORT int TestLoads(void) { return loads; }
/* A window the plug-in hands over as a panel when it registers. */
PLOMER2_EXPORT void TestSetWindow(PLOMER2_WINDOW window) { windowToShow = window; }
PLOMER2_EXPORT PLOMER2_WINDOW TestConfigParent(void) { return configParent; }
PLOMER2_EXPORT PLOMER2_MODULE TestConfigModule(void) { return configModule; }
PLOMER2_EXPORT int TestMenuRuns(void) { return menuRuns; }
PLOMER2_EXPORT int TestSectionWidth(void) { return sectionWidth; }
PLOMER2_EXPORT int TestLayerEntryLayer(void) { return layerEntryLayer; }
PLOMER2_EXPORT int TestLayerEntrySelection(void) { return layerEntrySelection; }
PLOMER2_EXPORT int TestObjectEntrySelection(void) { return objectEntrySelection; }
PLOMER2_EXPORT int TestObjectEntryFirstLayer(void) { return objectEntryFirstLayer; }
/* Points into the static buffer, so the next project load changes the text a caller holds. */
PLOMER2_EXPORT const char* TestLastLoaded(void) { return lastLoaded; }
PLOMER2_EXPORT bool TestRefusedKeyStored(void) { return refusedKeyStored; }
/* Uses the host table after registration has closed. */
PLOMER2_EXPORT void TestRegisterLate(void) { host->register_import_menu(L"Late", importEntry); }
/* Runs a section from the calling thread through the edit handle. */
PLOMER2_EXPORT bool TestCallSection(void) { return handle->call_edit_section(exportEntry); }

static void copyText(SectionRequest* request, const char* text)
{
    /* Null and empty text both leave an empty string in the request; this flag tells them apart. */
    request->resultNull = text == NULL;
    snprintf(request->text, sizeof request->text, "%s", text ? text : "");
}

PLOMER2_EXPORT void TestSection(void* param, EDIT_SECTION* edit)
{
    SectionRequest* r = param;
    switch (r->op) {
    case OpCreateObject: r->resultObject = edit->create_object(r->wide1, r->layer, r->frame, r->length); break;
    case OpCreateFromAlias:
        r->resultObject = edit->create_object_from_alias(r->narrow1, r->layer, r->frame, r->length);
        break;
    case OpCreateFromMedia:
        r->resultObject = edit->create_object_from_media_file(r->wide1, r->layer, r->frame, r->length);
        break;
    /* The length field serves as a yes/no argument here: any nonzero value is true. */
    case OpCanCreate: r->resultBool = edit->can_create_object_from_file(r->wide1, r->length != 0); break;
    case OpAliasText: copyText(r, edit->get_object_alias_text(r->object)); break;
    case OpGetItem: copyText(r, edit->get_item_value_text(r->object, r->wide1, r->wide2)); break;
    case OpSetItemTwice:
        r->resultBool = edit->set_item_value_text(r->object, r->wide1, r->wide2, r->narrow1);
        /* The call stands left of &&, so the second write happens even if the first failed; false
           then true still gives false. */
        r->resultBool = edit->set_item_value_text(r->object, r->wide1, r->wide2, r->narrow2) && r->resultBool;
        break;
    case OpMove: r->resultBool = edit->move_object_to(r->object, r->layer, r->frame); break;
    case OpRemove: edit->remove_object(r->object); break;
    case OpSetName: edit->set_object_name(r->object, r->wide1); break;
    case OpGetName: {
        const wchar_t* name = edit->get_object_name(r->object);
        r->resultNull = name == NULL;
        wcsncpy(r->wide, name ? name : L"", 255);
        break;
    }
    case OpSetTempo: edit->set_tempo_grid(r->bpm, r->length, r->offset); break;
    case OpScroll: edit->scroll_timeline_to(r->layer, r->frame); break;
    case OpLayerFrame: r->where = edit->get_object_layer_frame(r->object); break;
    case OpNested: {
        /* Asked from inside a section: refused rather than waiting forever. */
        EDIT_SECTION_INFO info;
        r->resultBool = handle->call_edit_section(exportEntry);
        handle->get_edit_info(&info, sizeof info);
        /* The layer field carries the width back to the caller, showing that the edit info can be
           read while a section is open. */
        r->layer = info.width;
        break;
    }
    }
}
