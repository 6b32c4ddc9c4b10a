/*
 * Hands out the process's single set of flags.
 */
#include "edit/ApplicationState.h"

namespace Edit {

ApplicationFlags& applicationFlags()
{
    // Constant-initialized, so valid even during static construction.
    static ApplicationFlags flags;
    return flags;
}

} // namespace Edit
