#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

namespace Window {

class WindowClient;
class WindowService;

// Remembers the docked layout around each step that brings a panel into it
// (shown, docked again) or takes one out (hidden, floated), so that the
// opposite step puts every panel back exactly where it was: hiding a panel
// gives its space back to the panels it took it from, and a panel shown or
// docked again takes its old place and size. The layout is put back only
// while nothing else changed it since the first step was laid out (no
// separator drag, no placement command, no other panel shown or hidden);
// otherwise the usual placement applies. Owned by the window service; main
// thread only.
class DockLayoutMemory {
public:
    // Left, top, right, bottom of each docked, visible panel, by title.
    using Layout = std::map<std::wstring, std::array<float, 4>>;

    // The memory of the main window's layout; main thread only.
    static DockLayoutMemory& mainLayout();

    // Before `client` enters the docked layout (shown, docked again) or
    // leaves it (hidden, floated): a grouped client shown takes its group's
    // place; any other gets back the layout from before it left when
    // nothing changed since, else room is made for it; one leaving gives
    // its space back the same way to the panels it took it from.
    static void prepareDockedChange(WindowClient* client, bool entering);

    // Forgets every record (the main window has gone).
    void clear()
    {
        records_.clear();
        waitingTitle_.clear();
        waitingLayout_.clear();
    }

    // Called before `changing` enters (true) or leaves (false) the docked
    // layout of `clients`. Puts back the layout from before the opposite
    // step of the same panel when that is still the layout in place, and
    // says so; in every case remembers the layout as it is now.
    bool change(const std::vector<WindowClient*>& clients, WindowClient* changing, bool entering);
    // Called before every layout: a panel docked again joins the layout
    // only once it is rebuilt, and a layout in between spreads the others
    // over its place; when it has joined, the layout put back for it is
    // put back once more.
    void holdRestoredPlace(const std::vector<WindowClient*>& clients);
    // Called after every layout: completes the records of steps whose
    // outcome is now laid out.
    void noteLaidOut(const std::vector<WindowClient*>& clients);

private:
    struct Record {
        Layout before;
        bool entering = false;
        bool laidOut = false;
        Layout after;
    };

    static Layout capture(const std::vector<WindowClient*>& clients);

    std::map<std::wstring, Record> records_;
    // The layout put back for a panel docked again, kept until the rebuilt
    // panel is in the layout; empty when none waits.
    std::wstring waitingTitle_;
    Layout waitingLayout_;
};

} // namespace Window
