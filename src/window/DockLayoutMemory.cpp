#include "window/DockLayoutMemory.h"

#include "window/WindowClient.h"
#include "window/WindowService.h"

#include <algorithm>
#include <cmath>

namespace Window {

namespace {

// Two edges are the same line when they differ by less.
constexpr float edgeTolerance = 1e-4f;

// Whether the two layouts hold the same panels at the same places.
bool sameLayout(const DockLayoutMemory::Layout& a, const DockLayoutMemory::Layout& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        if (x.first != y.first)
            return false;
        for (size_t edge = 0; edge < 4; ++edge)
            if (std::fabs(x.second[edge] - y.second[edge]) >= edgeTolerance)
                return false;
        return true;
    });
}

// Whether the panel is in the docked layout of `clients` and shown.
bool isDockedAndShown(const std::vector<WindowClient*>& clients, const std::wstring& title)
{
    return std::any_of(clients.begin(), clients.end(),
                       [&](const WindowClient* c) { return c->title == title && !c->isHidden(); });
}

std::set<std::wstring> titlesOf(const DockLayoutMemory::Layout& layout)
{
    std::set<std::wstring> titles;
    for (const auto& entry : layout)
        titles.insert(entry.first);
    return titles;
}

} // namespace

DockLayoutMemory& DockLayoutMemory::mainLayout()
{
    static DockLayoutMemory memory;
    return memory;
}

void DockLayoutMemory::prepareDockedChange(WindowClient* client, bool entering)
{
    WindowService* service = client->service;
    if (!service)
        return;
    if (client->isGrouped()) {
        if (entering)
            service->takeGroupPlace(client);
        return;
    }
    const bool restored = mainLayout().change(service->clients, client, entering);
    if (restored)
        return;
    if (entering)
        service->makeRoomForClient(client);
    else
        service->giveBackRoomOfClient(client);
}

DockLayoutMemory::Layout DockLayoutMemory::capture(const std::vector<WindowClient*>& clients)
{
    Layout layout;
    for (const WindowClient* c : clients)
        if (!c->isHidden())
            layout[c->title] = {c->edges[0], c->edges[1], c->edges[2], c->edges[3]};
    return layout;
}

bool DockLayoutMemory::change(const std::vector<WindowClient*>& clients, WindowClient* changing, bool entering)
{
    Layout now = capture(clients);
    // A panel entering is not in the layout yet (hidden, or not listed
    // before it is rebuilt); one leaving still is.
    if (entering)
        now.erase(changing->title);
    // Something besides these steps changed the layout since the last one:
    // what was remembered no longer tells where the panels belong.
    if (stepTitle_.empty() && !sameLayout(expected_, now))
        remembered_.clear();
    std::set<std::wstring> after = titlesOf(now);
    if (entering)
        after.insert(changing->title);
    else
        after.erase(changing->title);
    remembered_[titlesOf(now)] = now;
    bool restored = false;
    auto found = remembered_.find(after);
    if (found != remembered_.end()) {
        for (const auto& [title, edges] : found->second) {
            for (WindowClient* c : clients)
                if (c->title == title)
                    std::copy(edges.begin(), edges.end(), c->edges);
            // A panel docked again is listed only from now on.
            if (title == changing->title)
                std::copy(edges.begin(), edges.end(), changing->edges);
        }
        restored = true;
    }
    stepTitle_ = changing->title;
    stepEntering_ = entering;
    return restored;
}

void DockLayoutMemory::noteLaidOut(const std::vector<WindowClient*>& clients)
{
    // A step is laid out once its panel is in (or out of) the layout.
    if (stepTitle_.empty() || isDockedAndShown(clients, stepTitle_) != stepEntering_)
        return;
    expected_ = capture(clients);
    stepTitle_.clear();
}

} // namespace Window
