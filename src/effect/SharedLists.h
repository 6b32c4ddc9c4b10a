#pragma once

#include "effect/EffectItemSelect.h"

namespace Effect {

// The option lists and file filters the built-in effects share. Built on
// first use, never changed afterwards.
const EffectItemSelect::SharedList& getBlendModeList();
const EffectItemSelect::SharedList& getGradationShapeList();
const EffectItemSelect::SharedList& getDeinterlaceList();

// File-dialog filters: pairs of texts (name, patterns) each ended by a zero,
// the list ended by one more zero.
extern const wchar_t* const SvgFileFilter;
extern const wchar_t* const AllFileFilter;

} // namespace Effect
