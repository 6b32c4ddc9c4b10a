/*
 * Fills a menu with a client's placement commands: area choice, moves within the area, detaching
 * and grouping. State such as the checked area is read while the menu is built, and the actions
 * call back into the client when triggered. They hold the clients by reference, so both clients
 * must outlive the menu's use.
 */
#include "window/PlacementMenu.h"

#include "window/Translation.h"
#include "window/WindowClient.h"
#include "window/WindowService.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

#include <algorithm>

namespace Window {

namespace {

QString menuText(const wchar_t* text)
{
    return QString::fromStdWString(translate(Translate::TranslateMap::Menu, text));
}

// The four move items, for a client placed in its area.
void addMoveItems(QMenu& moves, WindowClient& client)
{
    WindowService* service = client.service;
    if (!service)
        return;
    // Only a client placed in its area can move along it; a hidden member
    // of a group has no place of its own.
    const auto sorted = service->sortedAreaClients(client.area);
    const auto found = std::find(sorted.begin(), sorted.end(), &client);
    if (found == sorted.end())
        return;
    // Of three clients, the first gets only the two downward moves enabled, the middle one all
    // four, and the last only the two upward ones.
    const bool single = sorted.size() <= 1;
    const bool first = found == sorted.begin();
    const bool last = found + 1 == sorted.end();
    struct Move {
        const wchar_t* text;
        void (WindowClient::*command)();
        bool enabled;
    };
    const Move items[] = {
        {L"先頭に移動", &WindowClient::moveToFirst, !single && !first},
        {L"上に移動", &WindowClient::moveUp, !single && !first},
        {L"下に移動", &WindowClient::moveDown, !single && !last},
        {L"最後に移動", &WindowClient::moveToLast, !single && !last},
    };
    for (const Move& m : items) {
        QAction* item = moves.addAction(menuText(m.text));
        item->setEnabled(m.enabled);
        // Copied because the table entry is gone by the time the action fires.
        auto command = m.command;
        QObject::connect(item, &QAction::triggered, [&client, command] { (client.*command)(); });
    }
}

} // namespace

void addPlacementItems(QMenu& menu, WindowClient& client, WindowClient* mover)
{
    // The group is exclusive by default, so choosing one area unchecks the others.
    auto* radio = new QActionGroup(&menu);
    // The position in this list is the area number compared with client.area and passed to
    // setArea, so the order must not change.
    const wchar_t* names[] = {L"左側エリア", L"右側エリア", L"上側エリア", L"下側エリア", L"中央エリア"};
    for (int32_t i = 0; i < 5; ++i) {
        QAction* item = menu.addAction(menuText(names[i]));
        item->setCheckable(true);
        // Setting the check does not emit triggered, so building the menu never moves the client.
        item->setChecked(client.area == i);
        radio->addAction(item);
        QObject::connect(item, &QAction::triggered, [&client, i] { client.setArea(i); });
    }
    menu.addSeparator();
    QMenu* moves = menu.addMenu(menuText(L"ウィンドウの移動"));
    if (mover)
        addMoveItems(*moves, *mover);
    if (client.kind != KindFixed)
        QObject::connect(menu.addAction(menuText(L"ウィンドウを分離")), &QAction::triggered,
                         [&client] { client.setFloating(true); });
    QAction* grouped = menu.addAction(menuText(L"ウィンドウのグループ化"));
    grouped->setCheckable(true);
    grouped->setChecked(client.isGrouped());
    QObject::connect(grouped, &QAction::triggered, [&client] {
        // The grouping is read again at the click, not taken from the item's check mark.
        if (client.service)
            client.service->setClientGrouped(&client, !client.isGrouped());
    });
}

} // namespace Window
