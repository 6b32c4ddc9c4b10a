/*
 * Builds, lays out and paints the header row of an effect block. The constructor makes the row,
 * collapse button, title and strip; setup then adds the buttons that suit the effect's role, media
 * and paired effect, and hands each to placeButton, which lays the whole row out again. The
 * callbacks keep a pointer to the block and read the panel's object when pressed, so they act on
 * the object followed at that moment. Painting chooses one background brush and gives it to the
 * buttons before they draw.
 */
#include "component/EffectSettingHeader.h"

#include "effect/EffectNames.h"
#include "media/IconLines.h"
#include "component/EffectCommands.h"
#include "component/EffectPopupMenus.h"
#include "component/EffectSetting.h"
#include "component/SettingComponent.h"
#include "component/StyleMetric.h"
#include "effect/EffectBase.h"
#include "effect/EffectPresetManager.h"
#include "effect/EffectService.h"
#include "window/StyleBrushList.h"
#include "window/Translation.h"
#include "window/WindowMouseService.h"

namespace Component {

using Window::StyleBitmap;
using Window::StyleBrush;

namespace {

constexpr uint8_t roleInput = 1;
constexpr uint8_t roleFilter = 3;
constexpr uint8_t roleControl = 4;
constexpr uint8_t mediaAudio = 2;
constexpr uint8_t typeCameraControl = 5;
constexpr int32_t stripTop = 4;
// Taken off each button's width; at the normal pitch it is also the gap between two buttons.
constexpr int32_t buttonInset = 6;
// In a narrow window the buttons close up to this gap between them, so
// that the title keeps at least this many button sizes.
constexpr int32_t closeButtonGap = 2;
constexpr int32_t leastTitleButtons = 3;

// Three x, y corners: two at x 0.3 and the tip at x 0.75, so the triangle points right. The
// expanded one has its tip at y 0.75 and points down.
const float collapsedTriangle[] = {0.3f, 0.2f, 0.3f, 0.8f, 0.75f, 0.5f};
const float expandedTriangle[] = {0.2f, 0.3f, 0.8f, 0.3f, 0.5f, 0.75f};

std::wstring tip(const wchar_t* text)
{
    return Window::translate(Translate::TranslateMap::Message, text);
}

// Compares the whole name; a null effect or one without a name matches nothing.
bool named(const Effect::EffectBase* e, const wchar_t* name)
{
    return e && e->name && std::wstring_view(e->name) == name;
}

} // namespace

// Built on the first call; each caller gets a reference to the same icon.
const Media::Icon& EffectSettingHeader::presetIcon()
{
    // A list of stored settings.
    static const Media::Icon icon{nullptr, nullptr, &Media::iconLines().list};
    return icon;
}

const Media::Icon& EffectSettingHeader::addIcon()
{
    static const Media::Icon icon{nullptr, nullptr, &Media::iconLines().plus};
    return icon;
}

// The inner container takes the clip and source rectangles by pointer and so sees their later
// changes, but its inner rectangle is a copy that procMove must refresh. The closing procMove does
// the first layout, when no button is placed yet.
EffectSettingHeader::EffectSettingHeader(EffectSetting& owner, Control::LayoutControl& area)
    : WindowControlRenderTarget(&area, 0, 2, 0, 0), block(owner), buttonSize(styleMetric("SettingItemHeight"))
{
    children.owner = container->owner;
    children.depth = depth;
    children.clip = &visibleRect;
    children.source = &controlRect;
    children.inner = controlRect;
    row = std::make_unique<Control::LayoutControl>(&children, 0, 0, 0, buttonSize);
    collapseButton = std::make_unique<Control::IconButtonControl>(row.get(), 0, 0, buttonSize, 0);
    // The left edge given here is provisional: placeButtons sets the title's place from the button
    // size.
    title = std::make_unique<Control::TextControl>(row.get(), controlRect.height, 0, 0, 0, L"",
                                                   Control::TextControl::Ellipsis);
    strip = std::make_unique<Control::LayoutControl>(row.get(), 0, stripTop, 0, -2);
    procMove();
}

// Controls go before the parents they were built in: the buttons before the strip, then the strip,
// title and collapse button before the row.
EffectSettingHeader::~EffectSettingHeader()
{
    cameraButton.reset();
    clippingButton.reset();
    presetButton.reset();
    switchButton.reset();
    lockButton.reset();
    enableButton.reset();
    strip.reset();
    title.reset();
    collapseButton.reset();
    row.reset();
}

// The order of the calls is the order on screen, the first button being the rightmost. All buttons
// are placed again each time, because one more button can change the pitch of the others.
void EffectSettingHeader::placeButton(Window::WindowControl& button)
{
    ++buttonCount;
    placedButtons.push_back(&button);
    placeButtons();
}

// With a button size of 24 the title starts at 26 and the pitch is 24. Four buttons in a row 190
// wide would leave 190 - 26 - 96 = 68 for the title, less than 3 * 24 = 72, so the pitch drops to
// 24 - 6 + 2 = 20 and the title gets 84. The buttons stay 18 wide either way; only the gap shrinks
// from 6 to 2.
void EffectSettingHeader::placeButtons()
{
    int32_t pitch = buttonSize;
    const int32_t titleLeft = buttonSize + 2;
    if (controlRect.width - titleLeft - pitch * buttonCount < leastTitleButtons * buttonSize)
        pitch = buttonSize - buttonInset + closeButtonGap;
    // Negative positions count from the right edge: at a pitch of 24 the first button starts at
    // -24, the second at -48.
    for (int32_t i = 0; i < static_cast<int32_t>(placedButtons.size()); ++i)
        placedButtons[size_t(i)]->setLayout(-(pitch * (i + 1)), 0, buttonSize - buttonInset, 0);
    title->setLayout(titleLeft, 0, -(pitch * buttonCount), 0);
}

// None hides the button as well as disabling it, and procPaint draws the leaf dot exactly when the
// button is not shown.
void EffectSettingHeader::setCollapseIcon(CollapseIcon icon)
{
    switch (icon) {
    case CollapseIcon::None:
        collapseButton->icon = {};
        collapseButton->enabled = false;
        collapseButton->shown = false;
        break;
    case CollapseIcon::Collapsed:
        collapseButton->icon = {collapsedTriangle, nullptr, nullptr};
        collapseButton->shown = true;
        collapseButton->enabled = true;
        break;
    case CollapseIcon::Expanded:
        collapseButton->icon = {expandedTriangle, nullptr, nullptr};
        collapseButton->shown = true;
        collapseButton->enabled = true;
        break;
    }
}

// The order of the placeButton calls below sets the order from the right edge, the enable button
// being outermost. Must run only once: a second run would destroy the first buttons while
// placedButtons still points to them.
void EffectSettingHeader::setup()
{
    const std::shared_ptr<Effect::EffectBase>& e = block.effect;
    const std::shared_ptr<Effect::EffectBase>& p = block.paired;
    SettingComponent& panel = block.panel;
    EffectSetting* owner = &block;
    title->setLayout(buttonSize + 2, 0, 0, 0);
    if (!e->items.empty())
        collapseButton->setClickCallback([owner](Control::ButtonControl*) {
            // The flag belongs to the effect, not to the block, so it survives when the block's
            // controls are rebuilt.
            owner->effect->hidden = owner->effect->hidden ? 0 : 1;
            // The button belongs to the block: rebuild after this handler.
            owner->panel.postAction([panel = &owner->panel, effect = owner->effect] {
                // The block is looked up again by its effect, since it may be gone or replaced
                // when the action runs. The captured shared pointer keeps the effect alive until
                // then, so its address cannot be reused by another one.
                for (auto& b : panel->blocks)
                    if (b->effect == effect)
                        b->createItemControls();
                panel->layoutEffectSettings();
                panel->procMove();
                panel->procPaint();
            });
        });

    enableButton = std::make_unique<Control::CheckButtonControl>(strip.get(), 0, 0, 0, 0);
    enableButton->checked = !e->disabled;
    // The tooltip speaks of the whole object only while the panel's block list is still empty and
    // the effect is no filter. Setup therefore has to run before the first block is added to that
    // list.
    enableButton->setToolTipText(tip(panel.blocks.empty() && e->role != roleFilter ? L"オブジェクトの表示・非表示"
                                                                                   : L"フィルタ効果の有効・無効"));
    enableButton->setCheckCallback([owner](Control::CheckButtonControl* button) {
        setEnableEffect(owner->panel.object, owner->effect, button->checked);
    });
    placeButton(*enableButton);

    // Audio effects and the filter object get no lock button, so lockButton can stay null and is
    // tested wherever it is used.
    if (e->media != mediaAudio && !named(e.get(), Effect::EffectName::FilterObject)) {
        lockButton = std::make_unique<Control::CheckBitmapButtonControl>(strip.get(), 0, 0, 0, 0);
        if (styleBitmaps) {
            lockButton->onBitmap = &(*styleBitmaps)[StyleBitmap::LockClosed];
            lockButton->offBitmap = &(*styleBitmaps)[StyleBitmap::LockOpen];
        }
        lockButton->checked = e->locked != 0;
        lockButton->setToolTipText(tip(L"プレビュー編集の操作をロック"));
        lockButton->setCheckCallback([owner](Control::CheckButtonControl* button) {
            setLockEffect(owner->panel.object, owner->effect, button->checked);
        });
        placeButton(*lockButton);
    }

    std::function<void(const Window::BaseMenu&, const Edit::ObjectPtr&, const std::shared_ptr<Effect::EffectBase>&)>
        switchMenu;
    std::wstring switchTip;
    // The first matching case wins: a filter is switched among filters even if the block has a
    // paired effect. When no case matches, switchMenu stays empty and no button is made.
    if (e->role == roleFilter) {
        switchMenu = createSwitchFilterMenu;
        switchTip = L"フィルタ効果を切替\n同じラベルのフィルタに切り替えます";
    } else if (p) {
        switchMenu = createSwitchInputMenu;
        switchTip = L"オブジェクトの切替\n同じラベルのオブジェクトに切り替えます";
    } else if (e->role == roleControl && e->type == typeCameraControl) {
        switchMenu = createSwitchControlMenu;
        switchTip = L"オブジェクトの切替\n同じラベルのオブジェクトに切り替えます";
    }
    if (switchMenu) {
        switchButton = std::make_unique<Control::BitmapButtonControl>(strip.get(), 0, 0, 0, 0);
        if (styleBitmaps)
            switchButton->bitmap = &(*styleBitmaps)[StyleBitmap::Loop];
        switchButton->setToolTipText(tip(switchTip.c_str()));
        // The menu function is copied into the callback because the local variable ends with
        // setup.
        switchButton->setClickCallback([owner, switchMenu](Control::ButtonControl*) {
            // A copy of the pointer, so the object stays alive while the menu is open even if the
            // panel turns to another one.
            const Edit::ObjectPtr object = owner->panel.object;
            if (!object)
                return;
            Window::PopupMenu menu;
            switchMenu(menu, object, owner->effect);
            menu.show();
        });
        placeButton(*switchButton);
    }

    if (!e->items.empty()) {
        presetButton = std::make_unique<Control::IconButtonControl>(strip.get(), 0, 0, 0, 0);
        presetButton->icon = presetIcon();
        // The icon is drawn in the text colour: the state colours are the
        // button's own body colours and would hide it.
        if (styleBrushes)
            presetButton->iconBrush = &(*styleBrushes)[StyleBrush::Text];
        presetButton->setToolTipText(tip(L"プリセットを適用"));
        presetButton->setClickCallback([owner](Control::ButtonControl*) {
            const Edit::ObjectPtr object = owner->panel.object;
            if (object)
                Effect::EffectPresetManager::showPresetMenu(object,
                                                            owner->effect, 0);
        });
        placeButton(*presetButton);
    }

    // Both buttons change the object rather than the effect, and appear only in a block with a
    // paired effect of a fitting media kind other than the simple output.
    if (p && (p->media == 1 || p->media == 3) && !named(p.get(), Effect::EffectName::SimpleOutput)) {
        const Edit::ObjectPtr& object = panel.object;
        clippingButton = std::make_unique<Control::CheckBitmapButtonControl>(strip.get(), 0, 0, 0, 0);
        if (styleBitmaps) {
            clippingButton->onBitmap = &(*styleBitmaps)[StyleBitmap::ClipWhite];
            clippingButton->offBitmap = &(*styleBitmaps)[StyleBitmap::ClipGrey];
        }
        // Without an object the button starts unchecked.
        clippingButton->checked = object && object->clipping;
        clippingButton->setToolTipText(tip(L"クリッピングオブジェクトの有効・無効\n下位レイヤーのオブジェクトを切り抜きする"));
        clippingButton->setCheckCallback([owner](Control::CheckButtonControl* button) {
            setEnableClippingObject(owner->panel.object, button->checked);
        });
        placeButton(*clippingButton);
        cameraButton = std::make_unique<Control::CheckBitmapButtonControl>(strip.get(), 0, 0, 0, 0);
        if (styleBitmaps) {
            cameraButton->onBitmap = &(*styleBitmaps)[StyleBitmap::CameraWhite];
            cameraButton->offBitmap = &(*styleBitmaps)[StyleBitmap::CameraGrey];
        }
        cameraButton->checked = object && object->camera;
        cameraButton->setToolTipText(tip(L"カメラ制御の対象"));
        cameraButton->setCheckCallback([owner](Control::CheckButtonControl* button) {
            setEnableCameraObject(owner->panel.object, button->checked);
        });
        placeButton(*cameraButton);
    }

    // The paired effect's name follows in brackets, as in "A [B]"; both names are translated
    // separately.
    std::wstring text = Window::translate(Translate::TranslateMap::Effect, e->name);
    if (p)
        text += L" [" + Window::translate(Translate::TranslateMap::Effect, p->name) + L"]";
    title->text = text;
}

// The clipping and camera buttons are not read again here; they keep the state given in setup or
// by a click. Before setup both pointers are null and nothing happens.
void EffectSettingHeader::refreshStates()
{
    if (enableButton)
        enableButton->checked = !block.effect->disabled;
    if (lockButton)
        lockButton->checked = block.effect->locked != 0;
}

void EffectSettingHeader::procLButtonDown(int32_t x, int32_t y)
{
    // The press belongs to the block: selecting it and dragging it.
    if (mouseService)
        mouseService->pressedReceiver = &block;
    // Converts from the header's coordinates to the block's: with the header at y 102 and the
    // block at y 100, a press at y 5 reaches the block as y 7.
    block.procLButtonDown(x + controlRect.x - block.controlRect.x, y + controlRect.y - block.controlRect.y);
}

// The background comes first, since it fills the row and would cover anything painted before it.
// Its scope ends before the controls paint; drawLeafDot opens one of its own.
void EffectSettingHeader::procPaint()
{
    if (!canPaint())
        return;
    {
        ControlScope scope(*this);
        EffectSetting::drawRowBackground(*this, block.effect.get());
    }
    auto& brushes = *styleBrushes;
    // Selection wins over hover: a block that is both shows the selected colour.
    const Platform::Draw2D::Brush* background =
        &brushes[block.selected ? StyleBrush::GroupingSelect : hovered ? StyleBrush::GroupingHover : StyleBrush::Grouping];
    // Buttons that were not made are null and skipped. The button classes keep their background
    // under different names, so each is tested for its class, and the brush must be set before the
    // button paints below.
    for (Control::ButtonControl* button :
         std::initializer_list<Control::ButtonControl*>{enableButton.get(), lockButton.get(), switchButton.get(),
                                                        presetButton.get(), clippingButton.get(), cameraButton.get()})
        if (button) {
            if (auto* check = dynamic_cast<Control::CheckButtonControl*>(button))
                check->plainBrush = background;
            if (auto* bitmap = dynamic_cast<Control::BitmapButtonControl*>(button))
                bitmap->backgroundBrush = background;
            if (auto* icon = dynamic_cast<Control::IconButtonControl*>(button))
                icon->backgroundBrush = background;
        }
    collapseButton->backgroundBrush = background;
    collapseButton->procPaint();
    if (!collapseButton->shown)
        drawLeafDot();
    title->procPaint();
    for (Control::ButtonControl* button :
         std::initializer_list<Control::ButtonControl*>{enableButton.get(), lockButton.get(), switchButton.get(),
                                                        presetButton.get(), clippingButton.get(), cameraButton.get()})
        if (button)
            button->procPaint();
}

void EffectSettingHeader::drawLeafDot()
{
    // A block with nothing to fold shows a dot where the collapse button
    // would be; the button itself stays out of mouse dispatch.
    static const Media::Icon dot{nullptr, nullptr, &Media::iconLines().dot};
    ControlScope scope(*this);
    const auto& button = collapseButton->controlRect;
    // Both rectangles share one coordinate system, so the difference gives the button's place
    // within this row, where the scope draws.
    drawIcon(dot, static_cast<float>(button.x - controlRect.x), static_cast<float>(button.y - controlRect.y),
             static_cast<float>(button.width), static_cast<float>(button.height),
             (*styleBrushes)[StyleBrush::TextDisable]);
}

// The buttons get their layout values first, then the container applies them within the new
// rectangle. The pitch depends on the row's width, so it is worked out again on each move or
// resize.
void EffectSettingHeader::procMove()
{
    placeButtons();
    children.inner = controlRect;
    children.updateLayout();
}

} // namespace Component
