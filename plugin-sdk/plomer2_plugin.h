/* plomer2 plug-in interface: everything at once. Build a plug-in with
 *   cc -shared -fPIC -fvisibility=hidden -I<plugin-sdk> -o name.plx2 name.c */
#ifndef PLOMER2_PLUGIN_H
#define PLOMER2_PLUGIN_H

#include "plomer2/common.h"
#include "plomer2/filter.h"
#include "plomer2/host.h"
#include "plomer2/input.h"
#include "plomer2/module.h"
#include "plomer2/output.h"

#endif
