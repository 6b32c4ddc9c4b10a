/*
 * Gives panels shared helpers for control containers, menu items, tips and layer names.
 * addMenuItem and addSubMenu put their text through the menu translation, and addCheckItem builds
 * on addMenuItem to get the same treatment.
 */
#include "component/PanelSupport.h"

#include "edit/Layer.h"
#include "window/ToolTips.h"
#include "window/Translation.h"
#include "window/WindowClient.h"

#include <QAction>
#include <QMenu>

namespace Component {

namespace {

// How long an information tip stays up.
constexpr int informationTipMilliseconds = 3000;

QString menuText(const wchar_t* text)
{
    return QString::fromStdWString(Window::translate(Translate::TranslateMap::Menu, text));
}

} // namespace

void attachContainer(Window::WindowControlContainer& container, Window::WindowClient& panel)
{
    // The container is given pointers into the panel, so the panel must outlive its use. clip and
    // source point at clientRect itself and see later changes to it.
    container.owner = &panel;
    container.depth = panel.depth;
    container.clip = &panel.clientRect;
    container.source = &panel.clientRect;
}

QAction* addMenuItem(QMenu& menu, const wchar_t* text, std::function<void()> action, bool enabled)
{
    QAction* item = menu.addAction(menuText(text));
    item->setEnabled(enabled);
    QObject::connect(item, &QAction::triggered, [action = std::move(action)] {
        // Calling an empty std::function would throw, so an item without an action does nothing.
        if (action)
            action();
    });
    return item;
}

QAction* addCheckItem(QMenu& menu, const wchar_t* text, bool checked, std::function<void()> action)
{
    QAction* item = addMenuItem(menu, text, std::move(action));
    item->setCheckable(true);
    item->setChecked(checked);
    return item;
}

QMenu* addSubMenu(QMenu& menu, const wchar_t* text)
{
    return menu.addMenu(menuText(text));
}

void showInformationTip(const std::wstring& text)
{
    Window::ToolTips::showAtCursor(Window::translate(Translate::TranslateMap::Message, text),
                                   informationTipMilliseconds);
}

std::wstring layerDisplayName(const Edit::Layer* layer, int index)
{
    if (layer && !layer->name.empty())
        return layer->name;
    // The index counts from 0: an unnamed layer at index 2 gets the translated word followed by 3.
    return Window::translate(Translate::TranslateMap::Name, L"Layer") + std::to_wstring(index + 1);
}

} // namespace Component
