#pragma once

#include "control/ButtonControl.h"
#include "control/EditControl.h"
#include "control/ExplorerControl.h"
#include "control/TextControl.h"
#include "event/EventInstance.h"
#include "window/WindowClient.h"

#include <memory>
#include <string>
#include <vector>

namespace Component {

// A media explorer: a folder browser with back, forward and parent-folder
// buttons, an address field and the shared bookmarks. Several can exist;
// instance 0 reads the bookmark file when it is built and writes it when it
// goes. Main thread only.
class ExplorerComponent : public Window::WindowClientRenderTarget, public Event::EventInstance {
public:
    static constexpr const wchar_t* baseTitle = L"メディアエクスプローラー";
    static constexpr const char* baseSectionName = "Window.explorer";

    explicit ExplorerComponent(int number);
    ~ExplorerComponent() override;

    std::wstring getTitle() override;
    std::wstring getShortTitle() override;
    void procPaint() override;
    void procMove() override;
    void procContextMenu(int32_t x, int32_t y) override;
    void recreateClient() override;

    // The bookmark items, the data folders and the window entries.
    void fillContextMenu(QMenu& menu);
    // The folder shown now.
    const std::wstring& currentPath() const { return explorer->folderPath; }
    // Asks for the bookmark's name and stores it; false when refused or
    // cancelled.
    bool addBookmark(const std::wstring& path);
    void removeBookmark(const std::wstring& path);
    void showBookmarkList();
    // Shows the current folder's bookmark name or path in the address field.
    void updateAddress();

    void goBack();
    void goForward();
    void goToParent();
    void browseTo(const std::wstring& path);

    const int number;
    Window::WindowControlContainer container;
    std::unique_ptr<Control::IconButtonControl> backButton;
    std::unique_ptr<Control::IconButtonControl> forwardButton;
    std::unique_ptr<Control::IconButtonControl> parentButton;
    std::unique_ptr<Control::LayoutControl> addressRow;
    std::unique_ptr<Control::EditControl> address;
    std::unique_ptr<Control::IconButtonControl> bookmarkButton;
    std::unique_ptr<Control::ExplorerControl> explorer;

private:
    // Folders visited, for back and forward; the current one at `historyIndex_`.
    std::vector<std::wstring> history_;
    size_t historyIndex_ = 0;
    bool walkingHistory_ = false;
    std::string sectionName_;
};

} // namespace Component
