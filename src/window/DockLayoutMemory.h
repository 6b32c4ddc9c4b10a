#pragma once

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Window {

class WindowClient;
class WindowService;

// Remembers the docked layout around each step that brings a panel into it
// (shown, docked again) or takes one out (hidden, floated), so that the
// steps undone put every panel back exactly where it was: a step that
// leaves the same panels docked as some earlier layout of this run puts
// that layout back, whatever the order of the steps in between (a panel
// hidden and shown again, two panels floated and docked back in the order
// they left or the other way). The layouts are remembered only while
// nothing else changed the layout (no separator drag, no placement
// command, no group change); then the usual room-making applies. Owned by
// the window service; main thread only.
class DockLayoutMemory {
public:
    // Left, top, right, bottom of each docked, visible panel, by title.
    using Layout = std::map<std::wstring, std::array<float, 4>>;

    // The memory of the main window's layout; main thread only.
    static DockLayoutMemory& mainLayout();

    // Before `client` enters the docked layout (shown, docked again) or
    // leaves it (hidden, floated): a grouped client shown takes its group's
    // place; any other gets back the layout remembered with the panels
    // the step leaves docked, else room is made for it; one leaving gives
    // its space back the same way.
    static void prepareDockedChange(WindowClient* client, bool entering);

    // Forgets every layout (the main window has gone).
    void clear()
    {
        remembered_.clear();
        expected_.clear();
        stepTitle_.clear();
    }

    // Called before `changing` enters (true) or leaves (false) the docked
    // layout of `clients` (the panels whose placement says docked).
    // Remembers the layout as it is now; puts back the layout remembered
    // with the panels docked after the step, when there is one, and says
    // so.
    bool change(const std::vector<WindowClient*>& clients, WindowClient* changing, bool entering);
    // Called after every layout: once the last step is laid out, its
    // outcome is the layout the next step expects to find.
    void noteLaidOut(const std::vector<WindowClient*>& clients);

private:
    static Layout capture(const std::vector<WindowClient*>& clients);

    // The layouts in place before the steps of this run, by the titles
    // of their panels.
    std::map<std::set<std::wstring>, Layout> remembered_;
    // The layout the last step left, once laid out; any other layout at
    // the next step means that something else changed it.
    Layout expected_;
    // The last step, until it is laid out: its panel and direction.
    std::wstring stepTitle_;
    bool stepEntering_ = false;
};

} // namespace Window
