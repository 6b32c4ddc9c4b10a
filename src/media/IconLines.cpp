/*
 * Holds the coordinates of the icons as constant tables, which build() fills once and iconLines()
 * shares with its callers.
 */
#include "media/IconLines.h"

namespace Media {
namespace {

IconLines build()
{
    IconLines icons;
    // Both ends coincide, so this is a dot; in an icon 20 pixels high its width is 0.55 * 20 = 11
    // pixels.
    icons.dot = {{0.5f, 0.5f, 0.5f, 0.5f, 0.55f}};
    icons.doubleChevronLeft = {{0.5f, 0.25f, 0.25f, 0.5f, 0.1f},
                               {0.25f, 0.5f, 0.5f, 0.75f, 0.1f},
                               {0.75f, 0.25f, 0.5f, 0.5f, 0.1f},
                               {0.5f, 0.5f, 0.75f, 0.75f, 0.1f}};
    icons.doubleChevronRight = {{0.25f, 0.25f, 0.5f, 0.5f, 0.1f},
                                {0.5f, 0.5f, 0.25f, 0.75f, 0.1f},
                                {0.5f, 0.25f, 0.75f, 0.5f, 0.1f},
                                {0.75f, 0.5f, 0.5f, 0.75f, 0.1f}};
    icons.barLineRight = {{0.5f, 0.5f, 0.82f, 0.5f, 0.1f}, {0.22f, 0.22f, 0.22f, 0.78f, 0.1f}};
    icons.lineLeftBar = {{0.18f, 0.5f, 0.5f, 0.5f, 0.1f}, {0.78f, 0.22f, 0.78f, 0.78f, 0.1f}};
    icons.twoBars = {{0.35f, 0.28f, 0.35f, 0.72f, 0.1f}, {0.65f, 0.28f, 0.65f, 0.72f, 0.1f}};
    icons.plus = {{0.5f, 0.28f, 0.5f, 0.72f, 0.1f}, {0.28f, 0.5f, 0.72f, 0.5f, 0.1f}};
    icons.arrowLeft = {{0.25f, 0.5f, 0.75f, 0.5f, 0.1f},
                       {0.25f, 0.5f, 0.45f, 0.3f, 0.1f},
                       {0.25f, 0.5f, 0.45f, 0.7f, 0.1f}};
    icons.arrowRight = {{0.25f, 0.5f, 0.75f, 0.5f, 0.1f},
                        {0.75f, 0.5f, 0.55f, 0.3f, 0.1f},
                        {0.75f, 0.5f, 0.55f, 0.7f, 0.1f}};
    icons.arrowUp = {{0.5f, 0.25f, 0.5f, 0.75f, 0.1f},
                     {0.5f, 0.25f, 0.3f, 0.45f, 0.1f},
                     {0.5f, 0.25f, 0.7f, 0.45f, 0.1f}};
    // The second segment slopes from y 0.28 to 0.38 between x 0.4 and 0.5, which forms the
    // folder's tab.
    icons.folder = {{0.18f, 0.28f, 0.4f, 0.3f, 0.1f},   {0.4f, 0.28f, 0.5f, 0.38f, 0.1f},
                    {0.5f, 0.38f, 0.82f, 0.38f, 0.1f},  {0.82f, 0.38f, 0.82f, 0.72f, 0.1f},
                    {0.18f, 0.72f, 0.82f, 0.72f, 0.1f}, {0.18f, 0.28f, 0.18f, 0.72f, 0.1f}};
    // The last three segments have no length: they are the bullets at x 0.2, level with the lines
    // at y 0.2, 0.5 and 0.8 and thicker than them.
    icons.list = {{0.4f, 0.2f, 0.8f, 0.2f, 0.1f},   {0.4f, 0.5f, 0.8f, 0.5f, 0.1f},
                  {0.4f, 0.8f, 0.8f, 0.8f, 0.1f},   {0.2f, 0.2f, 0.2f, 0.2f, 0.175f},
                  {0.2f, 0.5f, 0.2f, 0.5f, 0.175f}, {0.2f, 0.8f, 0.2f, 0.8f, 0.175f}};
    // Both strokes are centred on x 0.6, to the right of the middle, while the minus below is
    // centred on 0.425, to the left of it.
    icons.plusShifted = {{0.6f, 0.32f, 0.6f, 0.68f, 0.15f}, {0.28f, 0.5f, 0.92f, 0.5f, 0.15f}};
    icons.minusShifted = {{0.15f, 0.5f, 0.7f, 0.5f, 0.15f}};
    icons.cross = {{0.3f, 0.3f, 0.7f, 0.7f, 0.15f}, {0.3f, 0.7f, 0.7f, 0.3f, 0.15f}};
    icons.chevronDown = {{0.3f, 0.4f, 0.5f, 0.6f, 0.1f}, {0.5f, 0.6f, 0.7f, 0.4f, 0.1f}};
    icons.chevronRight = {{0.4f, 0.3f, 0.6f, 0.5f, 0.1f}, {0.6f, 0.5f, 0.4f, 0.7f, 0.1f}};
    return icons;
}

} // namespace

const IconLines& iconLines()
{
    // A local static is initialised once even when several threads make the first call, and the
    // returned reference stays valid until the program's static objects are destroyed.
    static const IconLines icons = build();
    return icons;
}

} // namespace Media
