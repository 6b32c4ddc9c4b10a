/*
 * Builds and paints the strip with the section gauge on the left and two icon buttons on the
 * right. The controls form a tree: the area holds the gauge and the button row, and the row holds
 * the buttons. Callbacks read the panel at the moment they run, but the gauge's object and frame
 * range are copies, so updateTarget has to run again after the panel's object changes.
 */
#include "component/SettingHeader.h"

#include "component/EffectPopupMenus.h"
#include "component/EffectSettingHeader.h"
#include "component/SettingComponent.h"
#include "edit/EffectManager.h"
#include "effect/EffectBase.h"
#include "effect/EffectNames.h"
#include "effect/EffectPresetManager.h"
#include "window/Menu.h"
#include "window/StyleBrushList.h"
#include "window/Translation.h"

#include <algorithm>

namespace Component {

using Window::StyleBrush;

namespace {

constexpr uint8_t roleInput = 1;
constexpr int32_t codeFilterEffect = 201;
constexpr int32_t codeFilterInFilterObject = 203;

} // namespace

SettingHeader::SettingHeader(Window::WindowControlContainer* owner, SettingComponent& settings, int32_t width,
                             int32_t height)
    : WindowControlRenderTarget(owner, 0, 0, width, height), panel(settings)
{
    contextMenu = true;
    wheel = true;
    // Filled in before the controls below are built on it. Clip and source point at this control's
    // own rectangles and so follow them; inner is a copy, which procMove renews.
    children.owner = container->owner;
    children.depth = depth;
    children.clip = &visibleRect;
    children.source = &controlRect;
    children.inner = controlRect;
    // The gauge leaves q + 2h free at the right and the button row starts there. For a height of
    // 40, q is 10 and h is 20: of those 50, the buttons take 0 to 20 and 25 to 45.
    const int32_t q = height / 4;
    const int32_t h = height / 2;
    area = std::make_unique<Control::LayoutControl>(&children, 0, 0, 0, 0);
    area->shown = false;
    gauge = std::make_unique<Control::SettingHeaderGaugeControl>(area.get(), 0, 0, -(q + 2 * h), 0);
    // The header takes the wheel and the context menu for the gauge too.
    gauge->source.currentSection = [this] { return panel.currentSection; };
    gauge->source.sectionCount = [this] { return panel.sectionCount; };
    gauge->source.showsSectionRange = [this] { return panel.options.sectionViewMode == SectionViewRange; };
    gauge->source.appendOptions = [this](Window::PopupMenu& menu) { panel.appendOptionMenu(menu); };
    buttonRow = std::make_unique<Control::LayoutControl>(area.get(), -(q + 2 * h), q, 0, -q);
    buttonRow->shown = false;
    presetButton = std::make_unique<Control::IconButtonControl>(buttonRow.get(), 0, 0, h, 0);
    presetButton->icon = EffectSettingHeader::presetIcon();
    presetButton->setToolTipText(Window::translate(Translate::TranslateMap::Message, L"プリセットを適用"));
    setButtonEnabled(*presetButton, false);
    presetButton->setClickCallback([this](Control::ButtonControl*) {
        // The local copy keeps this click on one object even if the panel's target changes
        // meanwhile. The check for an empty list must come before front().
        const Edit::ObjectPtr object = panel.object;
        if (object && !object->effects.empty())
            Effect::EffectPresetManager::showPresetMenu(object, object->effects.front(), 1);
    });
    addFilterButton = std::make_unique<Control::IconButtonControl>(buttonRow.get(), h + q / 2, 0, h, 0);
    addFilterButton->icon = EffectSettingHeader::addIcon();
    addFilterButton->setToolTipText(Window::translate(Translate::TranslateMap::Message, L"フィルタ効果を追加"));
    setButtonEnabled(*addFilterButton, false);
    addFilterButton->setClickCallback([this](Control::ButtonControl*) {
        const Edit::ObjectPtr object = panel.object;
        if (!object || object->effects.empty())
            return;
        const auto& first = object->effects.front();
        const bool filterObject =
            first->name && std::wstring_view(first->name) == Effect::EffectName::FilterObject;
        // Normally the first effect's type goes to the menu as the media. If that effect is an
        // input of type 3 and a second effect exists, the second one's media is passed instead; a
        // lone first effect passes its own type.
        int32_t media = first->type;
        if (first->role == roleInput && first->type == 3 && object->effects.size() >= 2)
            media = object->effects[1]->media;
        Window::PopupMenu menu;
        createFilterEffectMenu(menu, object, filterObject ? codeFilterInFilterObject : codeFilterEffect, media,
                               nullptr);
        menu.show();
    });
    procMove();
}

SettingHeader::~SettingHeader()
{
    // Each control goes before the one it was built on.
    addFilterButton.reset();
    presetButton.reset();
    buttonRow.reset();
    gauge.reset();
    area.reset();
}

void SettingHeader::updateTarget()
{
    const Edit::ObjectPtr& object = panel.object;
    gauge->object = object;
    if (object) {
        // Both end frames belong to the object, so 10 to 19 gives a length of 10. Without an
        // object these two numbers keep their last values.
        gauge->start = object->start;
        gauge->length = object->end - object->start + 1;
    }
    const bool on = object != nullptr;
    for (Control::IconButtonControl* button : {presetButton.get(), addFilterButton.get()})
        if (button->enabled != on) {
            setButtonEnabled(*button, on);
            button->procPaint();
        }
    gauge->procPaint();
}

void SettingHeader::setButtonEnabled(Control::IconButtonControl& button, bool on)
{
    // Flat on the strip, the icon in the text colour (greyed while there is
    // no object), as the buttons of the block headers show theirs.
    button.enabled = on;
    if (!styleBrushes)
        return;
    button.backgroundBrush = &(*styleBrushes)[StyleBrush::Grouping];
    button.iconBrush = &(*styleBrushes)[on ? StyleBrush::Text : StyleBrush::TextDisable];
}

void SettingHeader::procMouseWheel(int32_t, int32_t, int32_t delta)
{
    const Edit::ObjectPtr object = panel.object;
    Edit::EditService* edit = Edit::EditService::instance();
    if (!object || !edit || !edit->currentScene())
        return;
    const int32_t current = edit->currentScene()->cursorFrame;
    // A positive delta steps back one frame, zero or less steps forward. The clamp also pulls in a
    // cursor outside the object: with frames 100 to 199 and the cursor at 50, a forward step gives
    // 51 and lands on 100.
    const int32_t next = std::clamp(current + (delta <= 0 ? 1 : -1), object->start, object->end);
    if (next != current)
        edit->setCurrentFrame(next);
}

void SettingHeader::procContextMenu(int32_t, int32_t)
{
    gauge->showContextMenu();
}

void SettingHeader::procPaint()
{
    if (!canPaint())
        return;
    {
        // The inner block ends this scope before the children paint, and the fill comes first
        // because it would otherwise cover them.
        ControlScope scope(*this);
        fillRectangle(0, 0, static_cast<float>(controlRect.width), static_cast<float>(controlRect.height),
                      (*styleBrushes)[StyleBrush::Grouping]);
    }
    gauge->procPaint();
    presetButton->procPaint();
    addFilterButton->procPaint();
}

void SettingHeader::procMove()
{
    children.inner = controlRect;
    children.updateLayout();
}

} // namespace Component
