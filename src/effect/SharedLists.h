#pragma once

#include "effect/EffectItemSelect.h"
#include "system/NameTables.h"

namespace Effect {

// The option lists and file filters the built-in effects share. Built on
// first use, never changed afterwards.

// The option list of a program-wide name table: its values and texts.
const EffectItemSelect::SharedList& listOf(const System::NameTable::Table& table);
const EffectItemSelect::SharedList& getBlendModeList();
const EffectItemSelect::SharedList& getGradationShapeList();
const EffectItemSelect::SharedList& getDeinterlaceList();
// "グロー"'s shapes: the soft glow, crosses of 4 to 12 streaks, a line.
const EffectItemSelect::SharedList& getGlowShapeList();
// "閃光"'s ways of drawing the object with its light.
const EffectItemSelect::SharedList& getFlashBlendList();
// "色ずれ"'s channel pairs, alpha-scaled (A) or not (B).
const EffectItemSelect::SharedList& getColorShiftList();
// "ルミナンスキー"'s modes: which luma is made transparent.
const EffectItemSelect::SharedList& getLuminanceKeyModeList();
// "カメラ制御オプション"'s orientations: 0 standard, 3 facing the camera.
const EffectItemSelect::SharedList& getCameraOrientationList();

} // namespace Effect
