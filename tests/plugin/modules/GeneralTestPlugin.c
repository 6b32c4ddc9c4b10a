/* A general plug-in built from the plug-in interface alone: menu entries,
   project data kept across save and load, an edit handle and a script
   module of its own. The Test* exports let the tests look inside.
   CRASH_IN_REGISTER crashes in RegisterPlugin, CRASH_IN_MENU in the import
   entry. */
#include "plomer2_plugin.h"

#include <stdio.h>
#include <string.h>

static HOST_APP_TABLE* host;
static PLUGIN_EDIT_HANDLE* handle;
static int loads;
static int saves;
static int menuRuns;
static int sectionWidth;
static char lastLoaded[64];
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
    project->set_param_string("line", "one\r\ntwo");
    refusedKeyStored = project->get_param_string("a=b") || project->get_param_string("[scene.0]") ||
                       project->get_param_string("line");
}

static void exportEntry(EDIT_SECTION* edit) { ++menuRuns; }

static void onLoad(PROJECT_FILE* project)
{
    ++loads;
    const char* count = project->get_param_string("saves");
    snprintf(lastLoaded, sizeof lastLoaded, "%s", count ? count : "");
}

static void onSave(PROJECT_FILE* project)
{
    char text[16];
    const unsigned char blob[2] = {0x00, 0xAB};
    ++saves;
    snprintf(text, sizeof text, "%d", saves);
    project->set_param_string("saves", text);
    project->set_param_binary("blob", blob, 2);
}

static void hello(SCRIPT_MODULE_CALL_TABLE* call) { call->pushText("hello from a general plug-in"); }

static SCRIPT_MODULE_FUNCTION functions[] = {{L"hello", hello}, {NULL, NULL}};
static SCRIPT_MODULE_TABLE module = {L"General Test Module", functions};

PLOMER2_EXPORT void RegisterPlugin(HOST_APP_TABLE* table)
{
#ifdef CRASH_IN_REGISTER
    *nullTarget = 1;
#endif
    host = table;
    host->set_plugin_information(L"General Test 1.0");
    host->register_import_menu(L"Test import", importEntry);
    host->register_export_menu(L"Test export", exportEntry);
    host->register_project_load_handler(onLoad);
    host->register_project_save_handler(onSave);
    host->register_script_module(&module);
    handle = host->create_edit_handle();
}

PLOMER2_EXPORT PLUGIN_EDIT_HANDLE* TestEditHandle(void) { return handle; }
PLOMER2_EXPORT int TestLoads(void) { return loads; }
PLOMER2_EXPORT int TestMenuRuns(void) { return menuRuns; }
PLOMER2_EXPORT int TestSectionWidth(void) { return sectionWidth; }
PLOMER2_EXPORT const char* TestLastLoaded(void) { return lastLoaded; }
PLOMER2_EXPORT bool TestRefusedKeyStored(void) { return refusedKeyStored; }
/* Uses the host table after registration has closed. */
PLOMER2_EXPORT void TestRegisterLate(void) { host->register_import_menu(L"Late", importEntry); }
/* Runs a section from the calling thread through the edit handle. */
PLOMER2_EXPORT bool TestCallSection(void) { return handle->call_edit_section(exportEntry); }
