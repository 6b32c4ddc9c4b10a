/*
 * Ties the fields of an EditSettings to named entries of one settings section and fills them from
 * the global settings file. The constructor first creates a parameter for each field, holding the
 * field's address, and then, if the global settings exist, attaches the section to their file and
 * loads it. From then on the rest of the editor reads the plain fields and needs no access to the
 * parameters.
 */
#include "edit/EditSettingsSection.h"

#include "system/GlobalSetting.h"
#include "system/Singleton.h"

namespace Edit {

// The parameters keep pointers into s, so s must be constructed earlier and outlive this object;
// EditService declares its settings member first for that. Each default here repeats the
// initialiser in EditSettings, for example 5 for autoBackupInterval, and the two must change
// together.
EditSettingsSection::EditSettingsSection(EditSettings& s)
    : editResume_(section_, "EditResume", &s.editResume, 0),
      autoBackup_(section_, "AutoBackup", &s.autoBackup, 1),
      autoBackupInterval_(section_, "AutoBackupInterval", &s.autoBackupInterval, 5),
      autoBackupFileMax_(section_, "AutoBackupFileMax", &s.autoBackupFileMax, 20),
      historyFileMax_(section_, "HistoryFileMax", &s.historyFileMax, 10),
      layerObjectMoveSnap_(section_, "LayerObjectMoveSnap", &s.layerObjectMoveSnap, 1),
      anchorObjectMoveSnap_(section_, "AnchorObjectMoveSnap", &s.anchorObjectMoveSnap, 1),
      singleClickFocusLayerObject_(section_, "SingleClickFocusLayerObject", &s.singleClickFocusLayerObject, 1),
      singleClickFocusAnchorObject_(section_, "SingleClickFocusAnchorObject", &s.singleClickFocusAnchorObject, 0),
      clickLayerObjectSelectGroup_(section_, "ClickLayerObjectSelectGroup", &s.clickLayerObjectSelectGroup, 1),
      clickAnchorObjectSelectGroup_(section_, "ClickAnchorObjectSelectGroup", &s.clickAnchorObjectSelectGroup, 1),
      displayObjectMovePoint_(section_, "DisplayObjectMovePoint", &s.displayObjectMovePoint, 1),
      displayObjectCenterAnchor_(section_, "DisplayObjectCenterAnchor", &s.displayObjectCenterAnchor, 0),
      mouseHoverHideOtherAnchor_(section_, "MouseHoverHideOtherAnchor", &s.mouseHoverHideOtherAnchor, 0),
      addSectionSplitByCursorFrame_(section_, "AddSectionSplitByCursorFrame", &s.addSectionSplitByCursorFrame, 0),
      fixedMovieTimeRange_(section_, "FixedMovieTimeRange", &s.fixedMovieTimeRange, 0),
      moveFrameSelectRangeMode_(section_, "MoveFrameSelectRangeMode", &s.moveFrameSelectRangeMode, 1),
      moveFrameFollowFocusObject_(section_, "MoveFrameFollowFocusObject", &s.moveFrameFollowFocusObject, 0),
      customMoveFrameA_(section_, "CustomMoveFrameA", &s.customMoveFrameA, L"5f"),
      customMoveFrameB_(section_, "CustomMoveFrameB", &s.customMoveFrameB, L"1"),
      customMoveFrameC_(section_, "CustomMoveFrameC", &s.customMoveFrameC, L"30"),
      customMoveFrameD_(section_, "CustomMoveFrameD", &s.customMoveFrameD, L"60"),
      outputCompleteSoundFile_(section_, "OutputCompleteSoundFile", &s.outputCompleteSoundFile, L""),
      altLeftClickToRightClick_(section_, "AltLeftClickToRightClick", &s.altLeftClickToRightClick, 0),
      adjustSceneByDropFile_(section_, "AdjustSceneByDropFile", &s.adjustSceneByDropFile, 0),
      separateVideoAudio_(section_, "SeparateVideoAudio", &s.separateVideoAudio, 0)
{
    // The singleton is tested before get() is called; without it binding_ stays empty.
    if (System::Singleton<System::GlobalSetting>::instance()) {
        System::IniFile& file = System::GlobalSetting::get();
        binding_.emplace(section_, file);
        // Loading waits for the constructor body because the parameters exist only by then.
        // EditService's own constructor body therefore already finds the loaded values.
        section_.load(file);
    }
}

} // namespace Edit
