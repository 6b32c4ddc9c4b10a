#pragma once

#include "edit/EditSettings.h"
#include "system/Config.h"

#include <optional>

namespace Edit {

// Binds the "Edit" settings to the global settings file: loaded when the
// edit service is built, saved when it goes. Without a global settings file
// (a tool or a test that builds the model alone) the values stay at their
// defaults and nothing is saved.
class EditSettingsSection {
public:
    explicit EditSettingsSection(EditSettings& settings);
    EditSettingsSection(const EditSettingsSection&) = delete;
    EditSettingsSection& operator=(const EditSettingsSection&) = delete;

private:
    using Int = System::Config::Int;
    using String = System::Config::String;

    System::Config::Section section_{"Edit"};
    Int editResume_;
    Int autoBackup_;
    Int autoBackupInterval_;
    Int autoBackupFileMax_;
    Int historyFileMax_;
    Int layerObjectMoveSnap_;
    Int anchorObjectMoveSnap_;
    Int singleClickFocusLayerObject_;
    Int singleClickFocusAnchorObject_;
    Int clickLayerObjectSelectGroup_;
    Int clickAnchorObjectSelectGroup_;
    Int displayObjectMovePoint_;
    Int displayObjectCenterAnchor_;
    Int mouseHoverHideOtherAnchor_;
    Int addSectionSplitByCursorFrame_;
    Int fixedMovieTimeRange_;
    Int moveFrameSelectRangeMode_;
    Int moveFrameFollowFocusObject_;
    String customMoveFrameA_;
    String customMoveFrameB_;
    String customMoveFrameC_;
    String customMoveFrameD_;
    String outputCompleteSoundFile_;
    Int altLeftClickToRightClick_;
    Int adjustSceneByDropFile_;
    Int separateVideoAudio_;
    // Last: destroyed first, so the section is saved while the parameters
    // still exist.
    std::optional<System::Config::SectionBinding> binding_;
};

} // namespace Edit
