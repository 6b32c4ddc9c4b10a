#include "window/DockLayoutMemory.h"

#include "window/WindowClient.h"
#include "window/WindowService.h"

#include <algorithm>
#include <cmath>

namespace Window {

namespace {

// Two edges are the same line when they differ by less.
constexpr float edgeTolerance = 1e-4f;

// Whether the two layouts hold the same panels at the same places, the
// panel `except` left out of both.
bool sameLayout(const DockLayoutMemory::Layout& a, const DockLayoutMemory::Layout& b, const std::wstring& except)
{
    auto ia = a.begin(), ib = b.begin();
    for (;;) {
        while (ia != a.end() && ia->first == except)
            ++ia;
        while (ib != b.end() && ib->first == except)
            ++ib;
        if (ia == a.end() || ib == b.end())
            return ia == a.end() && ib == b.end();
        if (ia->first != ib->first)
            return false;
        for (size_t edge = 0; edge < 4; ++edge)
            if (std::fabs(ia->second[edge] - ib->second[edge]) >= edgeTolerance)
                return false;
        ++ia;
        ++ib;
    }
}

bool isDockedAndShown(const std::vector<WindowClient*>& clients, const std::wstring& title)
{
    return std::any_of(clients.begin(), clients.end(), [&](const WindowClient* c) {
        return c->title == title && !c->isHidden() && !c->isFloating();
    });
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
        if (!c->isHidden() && !c->isFloating())
            layout[c->title] = {c->edges[0], c->edges[1], c->edges[2], c->edges[3]};
    return layout;
}

bool DockLayoutMemory::change(const std::vector<WindowClient*>& clients, WindowClient* changing, bool entering)
{
    Layout now = capture(clients);
    bool restored = false;
    waitingTitle_.clear();
    waitingLayout_.clear();
    auto found = records_.find(changing->title);
    if (found != records_.end() && found->second.entering != entering && found->second.laidOut &&
        sameLayout(found->second.after, now, changing->title)) {
        for (const auto& [title, edges] : found->second.before) {
            for (WindowClient* c : clients)
                if (c->title == title && !c->isFloating())
                    std::copy(edges.begin(), edges.end(), c->edges);
            // A panel docked again is not in the list before it is rebuilt.
            if (title == changing->title)
                std::copy(edges.begin(), edges.end(), changing->edges);
        }
        restored = true;
        if (entering && std::find(clients.begin(), clients.end(), changing) == clients.end()) {
            waitingTitle_ = changing->title;
            waitingLayout_ = found->second.before;
        }
    }
    Record& record = records_[changing->title];
    record = Record{};
    record.before = std::move(now);
    record.entering = entering;
    return restored;
}

void DockLayoutMemory::holdRestoredPlace(const std::vector<WindowClient*>& clients)
{
    if (waitingTitle_.empty() || !isDockedAndShown(clients, waitingTitle_))
        return;
    for (WindowClient* c : clients) {
        auto found = waitingLayout_.find(c->title);
        if (found != waitingLayout_.end() && !c->isHidden() && !c->isFloating())
            std::copy(found->second.begin(), found->second.end(), c->edges);
    }
    waitingTitle_.clear();
    waitingLayout_.clear();
}

void DockLayoutMemory::noteLaidOut(const std::vector<WindowClient*>& clients)
{
    for (auto& [title, record] : records_) {
        // A step is laid out once its panel is in (or out of) the layout.
        if (record.laidOut || isDockedAndShown(clients, title) != record.entering)
            continue;
        record.after = capture(clients);
        record.laidOut = true;
    }
}

} // namespace Window
