#pragma once

#include <string>

namespace Edit {

// The edit service's "Edit" section of the global settings file. Integers
// used as switches are 0 or 1.
struct EditSettings {
    int editResume = 0;
    int autoBackup = 1;
    int autoBackupInterval = 5;
    int autoBackupFileMax = 20;
    int historyFileMax = 10;
    int layerObjectMoveSnap = 1;
    int anchorObjectMoveSnap = 1;
    int singleClickFocusLayerObject = 1;
    int singleClickFocusAnchorObject = 0;
    int clickLayerObjectSelectGroup = 1;
    int clickAnchorObjectSelectGroup = 1;
    int displayObjectMovePoint = 1;
    int displayObjectCenterAnchor = 0;
    int mouseHoverHideOtherAnchor = 0;
    int addSectionSplitByCursorFrame = 0;
    int fixedMovieTimeRange = 0;
    int moveFrameSelectRangeMode = 1;
    int moveFrameFollowFocusObject = 0;
    std::wstring customMoveFrameA = L"5f";
    std::wstring customMoveFrameB = L"1";
    std::wstring customMoveFrameC = L"30";
    std::wstring customMoveFrameD = L"60";
    std::wstring outputCompleteSoundFile;
    int altLeftClickToRightClick = 0;
    int adjustSceneByDropFile = 0;
    // Whether a dropped movie's sound goes onto an object of its own; the
    // timeline's and the preview's drops both follow it.
    int separateVideoAudio = 0;
};

} // namespace Edit
