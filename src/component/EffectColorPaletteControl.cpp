/*
 * Shows a colour palette as a square grid of cells and lets the user pick, edit, name and organise
 * its colours. Pointer positions are turned into a cell index; the hovered one is shared by the
 * tooltip, the context menu and painting. Edits change the current palette in memory or go through
 * the palette manager, which stores them, and an update section then announces the change. The
 * current palette is a pointer that can be null, so the handlers check it first, and it is looked
 * up again by key after palettes are created or renamed.
 */
#include "component/EffectColorPaletteControl.h"

#include "component/EffectColorSettingComponent.h"
#include "component/EffectPopupMenus.h"
#include "dialog/DialogItemComboBox.h"
#include "dialog/DialogItemText.h"
#include "dialog/DialogTemplate.h"
#include "dialog/MessageBox.h"
#include "dialog/NameLabelDialogs.h"
#include "effect/EffectService.h"
#include "effect/PaletteDefine.h"
#include "effect/PaletteManager.h"
#include "effect/PresetColorNames.h"
#include "resource/TextLayout.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/Strings.h"
#include "window/Menu.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"
#include "window/Translation.h"

#include <QMenu>

#include <algorithm>

namespace Component {

using Window::StyleBrush;

namespace {

// Below this width or height only the background is painted.
constexpr int32_t minimumSize = 16;
constexpr float bandAlpha = 128.0f / 255.0f;

// Null while there is no effect service; the callers then do nothing.
Effect::PaletteManager* manager()
{
    auto* registry = Effect::EffectService::getInstance();
    return registry ? &registry->paletteManager : nullptr;
}

// Joins label and name into a palette key: label "A" and name "B" give "A.B", an empty label gives
// just "B". The parts come back through PaletteDefine::splitKey.
std::wstring keyOf(const std::wstring& name, const std::wstring& label)
{
    return label.empty() ? name : label + L"." + name;
}

constexpr const wchar_t* renameText = L"同名のプリセットが存在しています\n変更しますか？";

// The preset colour of a name, for its menu label; none for an empty name.
Effect::PresetColorDefine* findPresetColor(const Effect::PaletteManager& palettes, const std::wstring& name)
{
    if (name.empty())
        return nullptr;
    for (Effect::PresetColorDefine* preset : palettes.getSortedPresetColorList())
        if (preset->colorName == name)
            return preset;
    return nullptr;
}

} // namespace

EffectColorPaletteControl::EffectColorPaletteControl(Window::WindowControlContainer* container,
                                                     EffectColorSettingComponent& owner)
    : WindowControlRenderTarget(container, 0, 0, 1, 1), panel(owner)
{
    contextMenu = true;
}

// Scales a position within the control to a cell, counted row by row. If side were 4 and the width
// 100, x 30 would give column 120 / 100 = 1. Positions outside land in the nearest edge cell, and
// the minimum size of 1 avoids a division by zero.
int32_t EffectColorPaletteControl::cellAt(int32_t x, int32_t y) const
{
    const int32_t w = std::max(1, controlRect.width), h = std::max(1, controlRect.height);
    const int32_t column = std::clamp(side * x / w, 0, side - 1);
    const int32_t row = std::clamp(side * y / h, 0, side - 1);
    return std::clamp(row * side + column, 0, cellCount - 1);
}

// Makes the palette with this key current, or the first in sorted order if the key is unknown.
// With no palettes at all the pointer becomes null and the panel keeps its old key.
void EffectColorPaletteControl::setPalette(const std::wstring& key)
{
    Effect::PaletteManager* palettes = manager();
    if (!palettes)
        return;
    palette = palettes->findPalette(key);
    if (!palette) {
        const auto sorted = palettes->getSortedPaletteList();
        if (!sorted.empty())
            palette = sorted.front().palette;
    }
    // Stores the key of the palette actually found, which after the fallback differs from the one
    // requested.
    if (palette)
        panel.selectPalette = palette->key;
}

void EffectColorPaletteControl::procMouseMove(int32_t x, int32_t y)
{
    // Pointer coordinates count from the visible part, cells from the whole control. If 20 pixels
    // are scrolled off the top, y 5 becomes 25.
    const int32_t index = cellAt(x + visibleRect.x - controlRect.x, y + visibleRect.y - controlRect.y);
    // Moving within one cell costs no repaint; entering another restarts mouse tracking.
    if (index != hoverIndex) {
        hoverIndex = index;
        procPaint();
        trackMouse();
    }
}

void EffectColorPaletteControl::procMouseLeave()
{
    // The cell stays highlighted while its menu is open. The menu's callback clears the flag and
    // calls this method again.
    if (menuOpen)
        return;
    hoverIndex = -1;
    procPaint();
}

void EffectColorPaletteControl::procLButtonDown(int32_t x, int32_t y)
{
    if (!palette)
        return;
    // The cell comes from the click itself, not from the hovered index.
    const int32_t index = cellAt(x + visibleRect.x - controlRect.x, y + visibleRect.y - controlRect.y);
    const Media::ColorRGBA& c = palette->entries[size_t(index)].color;
    panel.setColor({c.r, c.g, c.b, 1.0f});
    panel.applyColor();
    panel.refreshColor();
}

// Builds the tooltip for the hovered cell: the preset name if it has one, the palette name with
// its label in parentheses if present, and the colour as byte values.
void EffectColorPaletteControl::procHover()
{
    if (!palette || hoverIndex < 0)
        return;
    const Effect::PaletteEntry& entry = palette->entries[size_t(hoverIndex)];
    std::wstring text;
    if (!entry.name.empty())
        text += Window::translate(Translate::TranslateMap::Message, L"プリセット名") + L" : " +
                Effect::shownPresetColorName(entry.name) + L"\n";
    const auto [name, label] = Effect::PaletteDefine::splitKey(palette->key);
    text += Window::translate(Translate::TranslateMap::Message, L"パレット") + L" : " + name;
    if (!label.empty())
        text += L" (" + label + L")";
    const Media::RGB8 bytes = toRGB8({entry.color.r, entry.color.g, entry.color.b, 1.0f});
    text += L"\nR : " + std::to_wstring(bytes.r) + L"\nG : " + std::to_wstring(bytes.g) + L"\nB : "
            + std::to_wstring(bytes.b);
    Window::ToolTips::showAtCursor(text, 0);
}

// Saves the palette after a cell's colour was changed in place. The update section lasts until the
// function returns, so the preset colours are reloaded before it closes.
void EffectColorPaletteControl::storePalette()
{
    Effect::PaletteManager* palettes = manager();
    if (!palettes || !palette)
        return;
    palettes->writePalette(*palette);
    Edit::UpdateSection edit(editService_);
    edit.notifyObject = edit.refreshTimeSetting = true;
    palettes->reloadPresetColor();
}

void EffectColorPaletteControl::procContextMenu(int32_t x, int32_t y)
{
    // Without a hovered cell or a palette the click belongs to the panel's own menu.
    if (hoverIndex < 0 || !palette) {
        panel.procContextMenu(x, y);
        return;
    }
    // Copied because hoverIndex is reset to -1 when the menu closes.
    const int32_t index = hoverIndex;
    Effect::PaletteEntry& entry = palette->entries[size_t(index)];
    Window::PopupMenu menu;
    menu.insertItem(L"現在の色を登録", [this, &entry] {
        // Only the colour is replaced. The cell keeps its preset name, which then stands for the
        // new colour.
        entry.color = {panel.current[0], panel.current[1], panel.current[2], 1.0f};
        storePalette();
        procPaint();
    });
    menu.insertSeparator();
    menu.insertItem(L"コピー", [this, &entry] { panel.copied = {entry.color.r, entry.color.g, entry.color.b, 1.0f}; });
    menu.insertItem(L"貼り付け", [this, &entry] {
        // Takes the colour last copied into the panel, so a colour can be carried from one palette
        // to another.
        entry.color = {panel.copied[0], panel.copied[1], panel.copied[2], 1.0f};
        storePalette();
        procPaint();
    });
    menu.insertSeparator();
    menu.insertItem(L"プリセット名を設定", [this, index] {
        setPresetName(index);
        procPaint();
    });
    menu.insertItem(L"プリセット名を解除", [this, index] {
        if (Effect::PaletteManager* palettes = manager()) {
            // Passing no value instead of a name removes the cell's preset name.
            palettes->savePalette(palette, index, std::nullopt);
            Edit::UpdateSection edit(editService_);
            edit.notifyObject = edit.refreshTimeSetting = true;
        }
        procPaint();
    }).setEnabled(!entry.name.empty());
    // Set before the menu is shown, since the pointer leaves the control while the menu is in use.
    menuOpen = true;
    menu.show([this] {
        // The flag must be cleared first, or procMouseLeave would return early and the highlight
        // would stay.
        menuOpen = false;
        procMouseLeave();
    });
}

// Asks for a name and a label, both prefilled from the arguments. They are overwritten only when
// the dialog is confirmed; on cancel they keep their values and the result is false.
bool EffectColorPaletteControl::askNameLabel(const wchar_t* title, const wchar_t* nameLabel, std::wstring& name,
                                             std::wstring& label, const std::vector<std::wstring>& labels)
{
    // Palette labels become part of the file name: no backslash here.
    Dialog::DialogTemplate dialog(title);
    auto* nameItem = dialog.addNameText(nameLabel, name);
    nameItem->required = true;
    auto* labelItem = dialog.addNameComboBox(label);
    labelItem->choices = labels;
    if (!dialog.create(0))
        return false;
    name = nameItem->text;
    label = labelItem->text;
    return true;
}

// Names the cell or renames its preset. The dialog starts with the present name and label and
// comes back with the last input if the user declines to take over a name in use.
void EffectColorPaletteControl::setPresetName(int32_t index)
{
    Effect::PaletteManager* palettes = manager();
    if (!palettes || !palette)
        return;
    const std::wstring oldName = palette->entries[size_t(index)].name;
    std::wstring name = oldName, label;
    if (const Effect::PresetColorDefine* preset = findPresetColor(*palettes, oldName))
        label = preset->label;
    const std::vector<std::wstring> labels = palettes->getPresetColorLabelList();
    // A name another cell holds moves here only when the user agrees; the
    // label may nest submenus with single backslashes.
    for (;;) {
        Dialog::InputNameLabelFolderDialog dialog(L"プリセット名を設定 - 色設定");
        if (!dialog.show(L"プリセット名", name, label, labels))
            return;
        // The comparison with the old name comes first, so keeping the name and changing just the
        // label asks nothing.
        if (name == oldName || !findPresetColor(*palettes, name) || Dialog::showConfirm(renameText, false))
            break;
    }
    palettes->savePalette(palette, index, name);
    // Looked up after saving, because a new name may have had no preset before; the label is then
    // set on the preset itself.
    if (Effect::PresetColorDefine* preset = findPresetColor(*palettes, name))
        preset->label = label;
    Edit::UpdateSection edit(editService_);
    edit.notifyObject = edit.refreshTimeSetting = true;
}

// Offers the palettes sorted into submenus by label, followed by the commands to create and rename
// one.
void EffectColorPaletteControl::selectPalette()
{
    Effect::PaletteManager* palettes = manager();
    if (!palettes)
        return;
    Window::PopupMenu menu;
    // Shared by the whole loop, so that palettes with the same label can meet in the same submenu.
    LabelPathMap paths;
    for (const auto& sorted : palettes->getSortedPaletteList()) {
        // The key is copied because the handler runs after the loop, when the sorted list is gone.
        const std::wstring key = sorted.palette->key;
        Window::BaseMenu holder = getLabelSubMenu(sorted.label, menu, paths);
        Window::MenuItem item = holder.insertItem(sorted.name, [this, key] {
            System::Log::info("Component::EffectColorPaletteControl::selectPalette", L"change palette : %ls",
                              key.c_str());
            setPalette(key);
            procPaint();
        });
        if (key == panel.selectPalette) {
            item.setChecked(true);
            // Marks the way to the ticked entry as well, since it may sit inside a submenu.
            markSubMenuEntry(item.menu, menu);
        }
    }
    menu.insertSeparator();
    menu.insertItem(L"新しいパレットを作成", [this] {
        createPalette();
        procPaint();
    });
    menu.insertItem(L"パレット名を変更", [this] {
        renamePalette();
        procPaint();
    });
    menu.show();
}

// Creates a palette as a copy of the current one's colours and switches to it. Declining to
// overwrite an existing file reopens the dialog with the text already typed.
void EffectColorPaletteControl::createPalette()
{
    Effect::PaletteManager* palettes = manager();
    if (!palettes || !palette)
        return;
    std::wstring name, label;
    const std::vector<std::wstring> labels = palettes->getPaletteLabelList();
    while (true) {
        if (!askNameLabel(L"パレットを作成 - 色設定", L"パレット名", name, label, labels))
            return;
        const std::wstring key = keyOf(name, label);
        if (System::FileName::exists(Effect::PaletteManager::makePalettePath(key))
            && !Dialog::showConfirm(L"同名のパレットが存在しています\n上書きしますか？", false))
            continue;
        System::Log::info("Component::EffectColorPaletteControl::createPalette", L"create palette : %ls", key.c_str());
        Effect::Palette made;
        made.key = key;
        made.entries = palette->entries;
        // Preset names stay with the original cells; copied along, the same name would belong to
        // two cells.
        for (auto& entry : made.entries)
            entry.name.clear();
        palettes->writePalette(made);
        {
            // The inner block ends the update section after the reload and before the new palette
            // is selected.
            Edit::UpdateSection edit(editService_);
            edit.notifyObject = edit.refreshTimeSetting = true;
            palettes->reloadPalette();
        }
        // The local copy ends with this function, so the manager's own instance is looked up by
        // key.
        setPalette(key);
        return;
    }
}

// Renames the current palette, which may also move it to another label, since the label is part of
// the key. Cancelling leaves everything as it was.
void EffectColorPaletteControl::renamePalette()
{
    Effect::PaletteManager* palettes = manager();
    if (!palettes || !palette)
        return;
    const std::wstring oldKey = palette->key;
    auto [name, label] = Effect::PaletteDefine::splitKey(oldKey);
    const std::vector<std::wstring> labels = palettes->getPaletteLabelList();
    while (true) {
        if (!askNameLabel(L"パレット名を変更", L"パレット名", name, label, labels))
            return;
        const std::wstring key = keyOf(name, label);
        const std::wstring oldPath = Effect::PaletteManager::makePalettePath(oldKey);
        const std::wstring newPath = Effect::PaletteManager::makePalettePath(key);
        // Paths compare exactly: on this file system names differing in
        // case are different files, so such a file is another palette.
        if (newPath != oldPath && System::FileName::exists(newPath)
            && !Dialog::showConfirm(L"同名のパレットが存在しています\n上書きしますか？", false))
            continue;
        System::Log::info("Component::EffectColorPaletteControl::renamePalette", L"rename palette : %ls",
                          key.c_str());
        // Confirming an unchanged name ends here, with nothing renamed or announced.
        if (newPath == oldPath)
            return;
        {
            Edit::UpdateSection edit(editService_);
            edit.notifyObject = edit.refreshTimeSetting = true;
            palettes->renamePalette(oldKey, key);
        }
        // Finds the palette again under its new key and passes that key on to the panel.
        setPalette(key);
        return;
    }
}

// Paints the background, then the cells row by row, with the name marker and the hover frame on
// top of the colour.
void EffectColorPaletteControl::procPaint()
{
    if (!canPaint())
        return;
    ControlScope scope(*this);
    auto& brushes = *styleBrushes;
    const int32_t w = controlRect.width, h = controlRect.height;
    fillRectangle(0, 0, static_cast<float>(w), static_cast<float>(h), brushes[StyleBrush::Grouping]);
    if (w < minimumSize || h < minimumSize || !palette)
        return;
    auto format = textFormats->formats[Resource::TextFormatList::Control].format.createResource();
    Resource::TextLayout probe;
    probe.layout.set(Resource::TextLayout::create(format, L"0"));
    // Twice the rounded-up text height is the limit for writing names into cells. A text height of
    // 15.2 gives 32, so cells 33 pixels high show the name and cells of 32 just a frame.
    const int32_t line = 2 * static_cast<int32_t>(std::ceil(probe.getMetrics().height));
    const int32_t cellH = h / side;
    for (int32_t r = 0; r < side; ++r)
        for (int32_t c = 0; c < side; ++c) {
            const Effect::PaletteEntry& entry = palette->entries[size_t(r * side + c)];
            // Each edge is computed from the full size, which spreads the remainder and makes the
            // last cell end exactly at the border. If side were 4, a width of 103 would give edges
            // at 0, 25, 51, 77 and 103.
            const int32_t x0 = c * w / side, x1 = (c + 1) * w / side, y0 = r * h / side, y1 = (r + 1) * h / side;
            const ColorValue color{entry.color.r, entry.color.g, entry.color.b, 1.0f};
            // Starting one pixel in leaves the background visible as a grid line at the left and
            // top.
            fillRectangle(static_cast<float>(x0 + 1), static_cast<float>(y0 + 1), static_cast<float>(x1),
                          static_cast<float>(y1), Platform::Draw2D::SolidColorBrush({color[0], color[1], color[2], 1}));
            if (!entry.name.empty()) {
                if (cellH > line) {
                    const std::wstring shown = Effect::shownPresetColorName(entry.name);
                    Resource::TextLayout text;
                    text.layout.set(Resource::TextLayout::create(format, shown));
                    const int32_t th = static_cast<int32_t>(std::ceil(text.getMetrics().height));
                    // A half-transparent black band, as high as the measured text, keeps the name
                    // readable on any cell colour.
                    fillRectangle(static_cast<float>(x0 + 1), static_cast<float>(y1 - th - 1), static_cast<float>(x1),
                                  static_cast<float>(y1), Platform::Draw2D::SolidColorBrush({0, 0, 0, bandAlpha}));
                    drawText(shown, format, brushes[StyleBrush::Text], x0 + 2, y1 - th - 1, x1 - x0 - 2, th + 1);
                } else {
                    // A cell too low for text shows that it is named by a frame in a grey that
                    // contrasts with its colour.
                    const ColorValue grey = contrastGrey(color);
                    drawRectangle(x0 + 2, y0 + 2, x1 - 1, y1 - 1,
                                  Platform::Draw2D::SolidColorBrush({grey[0], grey[1], grey[2], 1}), 2);
                }
            }
            if (r * side + c == hoverIndex) {
                // Drawn last, so it covers the named-cell frame. The thinner second stroke leaves
                // the edge colour showing around it.
                drawRectangle(x0 + 2, y0 + 2, x1 - 1, y1 - 1, brushes[StyleBrush::AnchorEdge], 3);
                drawRectangle(x0 + 2, y0 + 2, x1 - 1, y1 - 1, brushes[StyleBrush::AnchorHover], 2);
            }
        }
}

} // namespace Component
