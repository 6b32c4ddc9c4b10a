#pragma once

#include "edit/EditService.h"
#include "event/EventInstance.h"

#include <optional>
#include <string>

namespace Window {
class WindowService;
}

namespace Component {

// Fills the two user-defined texts of the main window's status line from
// the templates "FooterLeft" and "FooterRight" of style.conf [Format], whose
// "{Name}" variables are expanded for the current project and scene, and
// keeps the main window's title on the project file's name. A plain object
// without a window; main thread only.
class StatusComponent : public Edit::EditInstance, public Event::EventInstance {
public:
    // Shown as the title while the project has no file.
    static constexpr const wchar_t* productTitle = L"Plomer Gravon2";
    // Each value text fits 15 characters and the terminator.
    static constexpr size_t valueSize = 16;

    StatusComponent();
    ~StatusComponent();
    StatusComponent(const StatusComponent&) = delete;
    StatusComponent& operator=(const StatusComponent&) = delete;

    // The value of one variable; an unknown name logs a warning and gives "".
    std::wstring expandStatusVariable(const std::wstring& name);
    // The scene values, the time values, the footer texts and the title.
    void updateAll();
    // The time values and the footer texts, when the frame or the scene's
    // length changed since the last update.
    void updateFrame();

    const std::wstring& leftText() const { return leftText_; }
    const std::wstring& rightText() const { return rightText_; }

    // The file name without folder and extension; "" for no path.
    static std::wstring projectNameOf(const std::wstring& path);
    // The last element of the path, extension kept; the product title when
    // that is empty.
    static std::wstring titleOf(const std::wstring& path);

private:
    void updateSceneValues();
    void updateTimeValues();
    void updateFooter();
    void updateTitle();
    std::wstring expandTemplate(const std::wstring& text);

    Window::WindowService* windowService_;
    std::optional<int> shownFrame_;
    std::optional<int> shownLastFrame_;
    std::wstring leftTemplate_;
    std::wstring rightTemplate_;
    std::wstring leftText_;
    std::wstring rightText_;
    std::wstring currentTime_, totalTime_, currentFrame_, totalFrame_;
    std::wstring projectName_, sceneName_;
    std::wstring resolution_, frameRate_, samplingRate_;
};

} // namespace Component
