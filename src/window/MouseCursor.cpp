/*
 * Defines the shared cursor constants, each pairing a numeric id with the Qt shape drawn for it.
 * The initialisers are plain constants, so the values are ready before any dynamic initialisation
 * runs.
 */
#include "window/MouseCursor.h"

namespace Window {

const MouseCursor MouseCursor::hidden{0, Qt::BlankCursor};
const MouseCursor MouseCursor::arrow{32512, Qt::ArrowCursor};
const MouseCursor MouseCursor::sizeWestEast{32644, Qt::SizeHorCursor};
const MouseCursor MouseCursor::sizeNorthSouth{32645, Qt::SizeVerCursor};
const MouseCursor MouseCursor::move{32646, Qt::SizeAllCursor};
const MouseCursor MouseCursor::hand{32649, Qt::PointingHandCursor};
const MouseCursor MouseCursor::text{32513, Qt::IBeamCursor};
const MouseCursor MouseCursor::forbidden{32648, Qt::ForbiddenCursor};
const MouseCursor MouseCursor::wait{32514, Qt::WaitCursor};
const MouseCursor MouseCursor::busy{32650, Qt::BusyCursor};
const MouseCursor MouseCursor::program129{129, Qt::ClosedHandCursor};
const MouseCursor MouseCursor::program130{130, Qt::SizeHorCursor};
const MouseCursor MouseCursor::program143{143, Qt::OpenHandCursor};
// Shares id 130 with program130 but has another shape, so the id alone does not tell the two
// apart.
const MouseCursor MouseCursor::colorPick{130, Qt::CrossCursor};
// A horizontal separator is dragged up and down, hence Qt's vertical split shape; swapVertical is
// the converse.
const MouseCursor MouseCursor::swapHorizontal{32652, Qt::SplitVCursor};
const MouseCursor MouseCursor::swapVertical{32653, Qt::SplitHCursor};
const MouseCursor MouseCursor::system32657{32657, Qt::DragMoveCursor};
const MouseCursor MouseCursor::system32658{32658, Qt::DragCopyCursor};

} // namespace Window
