/*
 * Shows the settings of one object as a scrolling stack of blocks, built from the object's effect
 * chain. setTarget() drops the old blocks, finds the section at the cursor frame, then builds and
 * lays out new ones; the frame, focus, change and scene events lead there or to lighter refreshes.
 * Layout sets contentHeight, from which setScrollPosition() takes its limits, so it has to come
 * first. Work that replaces blocks or rows is often posted to the next turn of the event loop, and
 * cleared blocks wait in retired_, since a handler of theirs may still be running.
 */
#include "component/SettingComponent.h"

#include "component/EffectItemControls.h"
#include "component/EffectPopupMenus.h"
#include "component/EffectSetting.h"
#include "component/EffectSettingHeader.h"
#include "component/PanelSupport.h"
#include "component/SettingHeader.h"
#include "component/StyleMetric.h"
#include "dialog/DialogItemComboBox.h"
#include "dialog/DialogItemNumber.h"
#include "dialog/DialogTemplate.h"
#include "edit/EffectManager.h"
#include "edit/TypedEdits.h"
#include "effect/EffectBase.h"
#include "effect/EffectNames.h"
#include "event/EventService.h"
#include "system/GlobalSetting.h"
#include "system/Singleton.h"
#include "window/Menu.h"
#include "window/MouseCursor.h"
#include "window/StyleBrushList.h"
#include "window/WindowMouseService.h"

#include <QCoreApplication>
#include <QMenu>
#include <QTimer>

#include <algorithm>

namespace Component {

using Window::StyleBrush;

namespace {

constexpr uint8_t roleInput = 1;
constexpr uint8_t roleOutput = 2;
// The code procContextMenu() passes to the filter menu for ordinary objects; the next one is for
// an object whose first effect is the filter object.
constexpr int32_t codeFilterEffect = 201;
constexpr int32_t codeFilterInFilterObject = 203;
constexpr int32_t sliderRatioMin = 1;
constexpr int32_t sliderRatioMax = 1000;

const Window::WindowClientPlacement& defaultPlacement = System::panelPlacement(System::PanelKind::ObjectSettings);

// Also the measure for scrolling: the scroll bar steps by two rows, and the space left below the
// last block is one to four rows.
int32_t rowHeight()
{
    return styleMetric("SettingItemHeight") + 2;
}

} // namespace

SettingComponent::SettingComponent()
    : WindowClientRenderTarget(L"オブジェクト設定", "Window.setting", defaultPlacement, Window::KindFloatable)
{
    // The rows built from here on belong to this panel, also while it
    // replaces an old one in its singleton slot.
    current_ = this;
    contextMenu = true;
    rightButton = true;
    wheel = true;
    section_.load(System::GlobalSetting::get());
    sectionBinding_.emplace(section_, System::GlobalSetting::get());
    registerItemControls();
    headerHeight = styleMetric("SettingHeaderHeight");
    const int32_t bar = styleMetric("ScrollBarSize", 20);
    root.owner = this;
    root.depth = depth;
    root.clip = &clientRect;
    root.source = &clientRect;
    // Never shown; it only supplies the rectangle below the header and left of the scroll bar.
    // blockContainer takes its place and its clipping from it, so scrolled blocks do not paint
    // over either.
    contentArea = std::make_unique<Control::LayoutControl>(&root, 0, headerHeight, -bar, 0);
    contentArea->shown = false;
    blockContainer.owner = this;
    blockContainer.depth = depth + 1;
    blockContainer.clip = &contentArea->visibleRect;
    blockContainer.source = &contentArea->controlRect;
    header = std::make_unique<SettingHeader>(&root, *this, -bar, headerHeight);
    scrollBar = std::make_unique<Control::ScrollBarControl>(&root, -bar, 0, bar, 0);
    scrollBar->step = 2 * rowHeight();
    scrollBar->positionCallback = [this](Control::ScrollBarControl*, int32_t position) { setScrollPosition(position); };
    if (editService_)
        windowLink_ = editService_->subscribeSettingWindow(this);
    // Each of the two links is set only if its slot is free, and the destructor clears a slot only
    // if it still holds this panel's link.
    if (!Effect::getEffectPresetLink())
        Effect::setEffectPresetLink(&presetLink_);
    if (!Effect::getSettingControlLink())
        Effect::setSettingControlLink(&controlLink_);
    if (Event::EventService* events = eventService()) {
        events->addListener<Event::EventList::CurrentFrame>(this, [this](int frame) { onCurrentFrame(frame); });
        events->addListener<Event::EventList::FocusObject>(this,
                                                           [this](const Edit::ObjectPtr& o) { setTarget(o); });
        events->addListener<Event::EventList::ObjectChanged>(this,
                                                             [this](const Edit::ObjectPtr& o) { onObjectChanged(o); });
        events->addListener<Event::EventList::CurrentScene>(this, [this](int) {
            // Without a scene the target becomes empty. With one, the object is set first, because
            // onCurrentFrame() works on the object shown.
            const Edit::ScenePtr& scene = editService_ ? editService_->currentScene() : Edit::ScenePtr{};
            setTarget(scene ? scene->focusObject : Edit::ObjectPtr{});
            if (scene)
                onCurrentFrame(scene->cursorFrame);
        });
    }
    root.updateLayout();
    if (editService_ && editService_->currentScene())
        setTarget(editService_->currentScene()->focusObject);
}

// The alive flag goes false first, so a posted action that has not run yet does nothing. The
// blocks, retired ones included, go before the header and the content area, whose rectangles their
// container points to.
SettingComponent::~SettingComponent()
{
    *alive_ = false;
    windowLink_.end();
    int32_t shown = 0;
    // The shown section is withdrawn only if the service holds one for this object.
    if (editService_ && object && editService_->getShownSection(object.get(), shown))
        editService_->setShownSection(nullptr, 0);
    if (Effect::getEffectPresetLink() == &presetLink_)
        Effect::setEffectPresetLink(nullptr);
    if (Effect::getSettingControlLink() == &controlLink_)
        Effect::setSettingControlLink(nullptr);
    scrollBar.reset();
    retired_.clear();
    blocks.clear();
    header.reset();
    contentArea.reset();
    object.reset();
    effectClipboard.clear();
    sectionBinding_.reset();
    // The slot may already belong to the panel that replaces this one; then it is left alone.
    if (current_ == this)
        current_ = nullptr;
}

// Makes no panel: the result is null when none exists.
SettingComponent* SettingComponent::instance()
{
    return current_;
}

void SettingComponent::recreateClient()
{
    // Typed text still on its way goes in first: the panel built in its
    // place shows what the project holds.
    Edit::TypedEdits::settleCurrent();
    recreatePanel<SettingComponent>();
}

// Takes up the scene's focus object again; if it is already shown, setTarget() returns at once.
void SettingComponent::setVisible(bool visible)
{
    WindowClientRenderTarget::setVisible(visible);
    const Edit::ScenePtr& scene = editService_ ? editService_->currentScene() : Edit::ScenePtr{};
    setTarget(scene ? scene->focusObject : Edit::ObjectPtr{});
}

// The action may use the panel freely: it is skipped if the flag has gone or turned false, which
// the destructor sees to.
void SettingComponent::postAction(std::function<void()> action)
{
    std::weak_ptr<bool> alive = alive_;
    // A posted call: it runs at the next turn of the event loop.
    QMetaObject::invokeMethod(
        qApp,
        [alive, action = std::move(action)] {
            if (auto flag = alive.lock(); flag && *flag)
                action();
        },
        Qt::QueuedConnection);
}

// Several requests within one turn of the event loop lead to a single rebuild.
void SettingComponent::postRebuild()
{
    if (rebuildPosted_)
        return;
    rebuildPosted_ = true;
    postAction([this] {
        // Reset before the work, so that a request made during the rebuild is posted anew and not
        // lost.
        rebuildPosted_ = false;
        for (auto& block : blocks)
            block->createItemControls();
        layoutEffectSettings();
        procMove();
        procPaint();
    });
}

// Gives -1 for a block not in the list, which includes one still being constructed, as
// buildEffectSettings() adds it only afterwards.
int32_t SettingComponent::blockIndex(const EffectSetting* block) const
{
    for (size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i].get() == block)
            return static_cast<int32_t>(i);
    return -1;
}

// Makes next the shown object; null empties the panel. The same object again changes nothing, so a
// caller that wants new blocks for it has to clear them itself.
void SettingComponent::setTarget(const Edit::ObjectPtr& next)
{
    if (next == object)
        return;
    object.reset();
    if (editService_)
        editService_->setShownSection(nullptr, 0);
    contentHeight = 0;
    clearEffectSettings();
    setScrollPosition(0);
    if (next) {
        object = next;
        const Edit::ScenePtr& scene = editService_ ? editService_->currentScene() : Edit::ScenePtr{};
        // Before the blocks are built, so that currentSection already fits the new object. Without
        // a scene the object's first frame stands in for the cursor.
        updateSectionFromFrame(scene ? scene->cursorFrame : object->start);
        buildEffectSettings();
        layoutEffectSettings();
        // Needed a second time: the call above ran with a contentHeight of 0, and only now can the
        // scroll bar get its real range.
        setScrollPosition(0);
    }
    procMove();
    refreshHeader();
    procPaint();
}

// Makes one block for each effect that is neither null nor an output effect. An input effect also
// hands its block the effect that follows it. A chain of input, output and filter gives two
// blocks: the input paired with the output, and the filter alone.
void SettingComponent::buildEffectSettings()
{
    clearEffectSettings();
    if (!object)
        return;
    const auto& chain = object->effects;
    for (size_t i = 0; i < chain.size(); ++i) {
        const auto& e = chain[i];
        if (!e || e->role == roleOutput)
            continue;
        std::shared_ptr<Effect::EffectBase> paired;
        if (e->role == roleInput && i + 1 < chain.size())
            paired = chain[i + 1];
        // A block reads the block list while it is built (first block or not).
        auto block = std::make_unique<EffectSetting>(&blockContainer, *this, e, paired);
        blocks.push_back(std::move(block));
    }
}

void SettingComponent::clearEffectSettings()
{
    // A static plain pointer into the chain, so it is cleared even when there are no blocks to
    // remove.
    EffectSetting::selectedEffect = nullptr;
    contentHeight = 0;
    if (blocks.empty())
        return;
    // A transaction may end inside a handler of one of these blocks or of
    // one of their rows: they leave the window now (an empty place takes
    // no input and paints nothing) and are destroyed once the handler has
    // returned.
    for (auto& block : blocks) {
        block->setLayout(-1, -1, -1, -1);
        retired_.push_back(std::move(block));
    }
    blocks.clear();
    postAction([this] { retired_.clear(); });
}

void SettingComponent::refreshEffectBlocks()
{
    for (auto& block : blocks) {
        block->header->refreshStates();
        for (auto& control : block->itemControls)
            control->updateValue();
    }
    procPaint();
}

// Does nothing for an object other than the one shown. Listeners hear of the section only if the
// section or the nearest point has changed.
void SettingComponent::selectSectionAtFrame(const Edit::ObjectPtr& target, int32_t frame)
{
    if (!object || target != object)
        return;
    const int32_t sectionBefore = currentSection, nearestBefore = nearestPoint;
    updateSectionFromFrame(frame);
    updateItemSections();
    refreshHeader();
    if (header)
        header->gauge->procPaint();
    procPaint();
    if (currentSection == sectionBefore && nearestPoint == nearestBefore)
        return;
    if (Event::EventService* events = eventService())
        events->notify<Event::EventList::AnchorSection>(currentSection);
}

// Stacks the blocks from the top and leaves the total in contentHeight. A collapsed block gets
// only its header area.
void SettingComponent::layoutEffectSettings()
{
    contentHeight = 0;
    int32_t y = 0;
    const int32_t headerArea = styleMetric("SettingItemHeight") + 4;
    for (auto& block : blocks) {
        int32_t a = headerArea;
        if (!block->effect->hidden)
            for (auto& control : block->itemControls) {
                control->setLayout(0, a, 0, control->controlRect.height > 0 ? control->layoutH : control->layoutH);
                // Only a control that reaches the right edge ends its row; one before it shares
                // the same y. With a header area of 26, two controls of height 24 and fractions
                // 0.5 and 1 both sit at 26, and the next row starts at 50.
                if (control->rightFraction >= 1.0f)
                    a += control->layoutH;
            }
        block->setLayout(0, y, 0, a);
        y += a;
        contentHeight = y;
    }
}

// Clamps the position and brings the scroll bar and the block container into line with it. Callers
// also use it with an unchanged position to renew the limits after a change of size or content.
void SettingComponent::setScrollPosition(int32_t position)
{
    const int32_t h = clientRect.height;
    const int32_t m = rowHeight();
    // An eighth of the panel's height, but one to four rows. With h 800 and rows of 24, 100 is cut
    // to 96; content of 1000 under a header of 30 then scrolls to at most 1000 + 30 + 96 - 800 =
    // 326.
    const int32_t margin = std::clamp(h / 8, m, 4 * m);
    const int32_t maximum = std::max(0, contentHeight + headerHeight + margin - h);
    scrollPosition = std::clamp(position, 0, maximum);
    if (scrollBar) {
        // The bar leaves the header out of both its range and its page, so the two agree at the
        // end: in the example above, 326 + 800 - 30 is 1096, the same as 1000 + 96.
        scrollBar->setRange(0, std::max(0, contentHeight + margin));
        scrollBar->setPosition(scrollPosition, scrollPosition + h - headerHeight);
    }
    blockContainer.scrollY = scrollPosition;
    blockContainer.updateLayout();
    procPaint();
}

// Finds the section at a frame. The section starts are offsets from the object's start, and n of
// them make n + 1 sections; k counts those at or before the frame. Start 100, offsets 30 and 80,
// frame 160: the offset 60 gives k = 1, a section from 130 with length 50.
void SettingComponent::updateSectionFromFrame(int32_t frame)
{
    if (!object)
        return;
    const auto& points = object->sectionStarts;
    const int32_t n = static_cast<int32_t>(points.size());
    sectionCount = n + 1;
    int32_t k = 0;
    for (int32_t p : points)
        if (p <= frame - object->start)
            ++k;
    currentSection = k;
    nearestPoint = k;
    int32_t s = 0, l = 0;
    if (n == 0) {
        s = object->start;
        l = object->end - object->start;
    } else if (k == 0) {
        s = object->start;
        l = points[0];
    } else if (k < n) {
        s = object->start + points[size_t(k - 1)];
        l = points[size_t(k)] - points[size_t(k - 1)];
    } else {
        s = object->start + points.back();
        l = object->end - points.back() - object->start;
    }
    // In the second half of a section the next point is nearer: in the example 160 is past 130 +
    // 25, so nearestPoint is 2. Outside the range view currentSection moves along, and in the last
    // section it then equals sectionCount, so it is not always an index below that count.
    if (frame > s + l / 2) {
        nearestPoint = k + 1;
        if (options.sectionViewMode != SectionViewRange)
            currentSection = k + 1;
    }
    if (editService_)
        editService_->setShownSection(object.get(), currentSection);
}

void SettingComponent::updateItemSections()
{
    for (auto& block : blocks)
        for (auto& control : block->itemControls)
            control->updateCurrentSection();
}

// Runs at each change of frame, so it keeps the blocks and updates only the sections and the
// gauge.
void SettingComponent::onCurrentFrame(int32_t frame)
{
    if (!object)
        return;
    updateSectionFromFrame(frame);
    updateItemSections();
    if (header) {
        header->gauge->currentFrame = frame;
        header->gauge->procPaint();
    }
}

// A null argument stands for a change to any object, as applyOptions() sends it; a change to some
// other object is ignored.
void SettingComponent::onObjectChanged(const Edit::ObjectPtr& changed)
{
    if (!object)
        return;
    if (changed && changed != object)
        return;
    // A layer of -1 makes the panel let go of the object.
    if (object->layer == -1) {
        setTarget({});
        return;
    }
    const Edit::ScenePtr& scene = editService_ ? editService_->currentScene() : Edit::ScenePtr{};
    const int32_t frame = scene ? scene->cursorFrame : object->start;
    // Blocks are made only if they were cleared while the object stayed; otherwise the existing
    // ones are kept.
    if (blocks.empty()) {
        updateSectionFromFrame(frame);
        buildEffectSettings();
        layoutEffectSettings();
        procMove();
    }
    // updateSectionFromFrame() leaves at least 1 here, so 0 means that the sections have yet to be
    // worked out.
    if (sectionCount == 0) {
        updateSectionFromFrame(frame);
        updateItemSections();
    }
    refreshHeader();
    procPaint();
}

void SettingComponent::refreshHeader()
{
    if (!header)
        return;
    header->updateTarget();
    const Edit::ScenePtr& scene = editService_ ? editService_->currentScene() : Edit::ScenePtr{};
    if (scene)
        header->gauge->currentFrame = scene->cursorFrame;
}

void SettingComponent::toggleAllCollapsed()
{
    if (!object)
        return;
    // One open effect is enough to collapse them all; only when all are collapsed does the call
    // open them.
    const bool anyOpen = std::any_of(object->effects.begin(), object->effects.end(),
                                     [](const auto& e) { return e && !e->hidden; });
    for (const auto& e : object->effects)
        if (e)
            e->hidden = anyOpen ? 1 : 0;
    // The chain's flags change at once, but the rows are made anew at the next turn, when no
    // handler of theirs is running.
    postAction([this] {
        for (auto& block : blocks)
            block->createItemControls();
        layoutEffectSettings();
        procMove();
        procPaint();
    });
}

// If the selected effect has no block in this panel, the selection stays as it is.
void SettingComponent::clearSelectedEffect()
{
    if (!EffectSetting::selectedEffect)
        return;
    for (auto& block : blocks)
        if (block->effect.get() == EffectSetting::selectedEffect) {
            EffectSetting::selectedEffect = nullptr;
            block->selected = false;
            block->procPaint();
            return;
        }
}

// Saves the options and posts a full rebuild of the blocks. notifySection is set for a change of
// the section view, which others may have to redraw for.
void SettingComponent::applyOptions(bool notifySection)
{
    // The sliders read their options from the settings file as they work:
    // a change must reach it now, not when the panel goes.
    if (System::IniFile* file = System::GlobalSetting::find())
        section_.save(*file);
    const Edit::ScenePtr& scene = editService_ ? editService_->currentScene() : Edit::ScenePtr{};
    postAction([this, notifySection, frame = scene ? scene->cursorFrame : 0] {
        // First, because the section view mode decides whether currentSection moves to the nearer
        // point.
        updateSectionFromFrame(frame);
        clearEffectSettings();
        buildEffectSettings();
        layoutEffectSettings();
        procMove();
        procPaint();
        if (notifySection)
            if (Event::EventService* events = eventService())
                events->notify<Event::EventList::ObjectChanged>(Edit::ObjectPtr{});
    });
}

void SettingComponent::appendOptionMenu(Window::PopupMenu& menu)
{
    Window::BaseMenu options_(menu, L"オプション");
    {
        Window::BaseMenu sections(options_, L"区間表示");
        // Makes the action for one view mode. It holds the panel's address, as does toggle below,
        // so the panel must outlive the menu.
        auto mode = [this](int32_t value) {
            return [this, value] {
                options.sectionViewMode = value;
                applyOptions(true);
            };
        };
        sections.insertItem(L"区間表示しない", mode(SectionViewNone))
            .setChecked(options.sectionViewMode == SectionViewNone);
        sections.insertItem(L"区間表示する", mode(SectionViewRange))
            .setChecked(options.sectionViewMode == SectionViewRange);
        sections.insertItem(L"2点間のみ表示", mode(SectionViewTwoPoints))
            .setChecked(options.sectionViewMode == SectionViewTwoPoints);
    }
    options_.insertSeparator();
    options_.insertItem(L"スライダーの移動量の設定", [this] { showSliderDialog(); });
    options_.insertSeparator();
    // Flips an option between 0 and 1 through a pointer to the member; any value but 0 counts as
    // on.
    auto toggle = [this](int32_t* value) {
        return [this, value] {
            *value = *value ? 0 : 1;
            applyOptions(false);
        };
    };
    options_.insertItem(L"スライダーをクリックした位置に移動", toggle(&options.sliderDirectMove))
        .setChecked(options.sliderDirectMove != 0);
    // The option stores hiding while the text offers showing, so the check mark is inverted: 0 is
    // checked. The next item works alike.
    options_.insertItem(L"スライダーの増減ボタンを表示", toggle(&options.sliderButtonHidden))
        .setChecked(options.sliderButtonHidden == 0);
    options_.insertItem(L"スライダーの値の位置を表示", toggle(&options.sliderCursorHidden))
        .setChecked(options.sliderCursorHidden == 0);
    options_.insertItem(L"スライド時にマウスを移動しない", toggle(&options.slideMouseHidden))
        .setChecked(options.slideMouseHidden != 0);
    options_.insertItem(L"再生位置をフレーム番号で表示", toggle(&options.displayPositionByFrame))
        .setChecked(options.displayPositionByFrame != 0);
    options_.insertItem(L"サブグループ項目を表示", toggle(&options.visibleSubGroupLabel))
        .setChecked(options.visibleSubGroupLabel != 0);
    // The window entries go into the outer menu, not into the options submenu.
    WindowClient::buildContextMenu(*menu.menu());
}

bool SettingComponent::showSliderDialog()
{
    Dialog::DialogTemplate dialog(L"スライダーの移動量の設定");
    Dialog::DialogItemListBox* mode = dialog.addListBox(L"スライダーの移動量の基準", options.sliderMoveMode);
    // The position of an entry is the value stored in sliderMoveMode, so changing the order would
    // change the meaning of saved settings.
    mode->addString(L"固定の移動量");
    mode->addString(L"数値の範囲とスクリーンの幅");
    mode->addString(L"数値の範囲とスライダーの幅");
    Dialog::DialogItemInteger* ratio =
        dialog.addInteger(L"スライダーの移動量の感度", options.sliderMoveRatio, sliderRatioMin, sliderRatioMax);
    // If the dialog is not confirmed, the options stay untouched; they are written only below.
    if (!dialog.create(0))
        return false;
    options.sliderMoveMode = mode->selected;
    options.sliderMoveRatio = ratio->value;
    applyOptions(false);
    return true;
}

void SettingComponent::buildContextMenu(QMenu& menu)
{
    WindowClient::buildContextMenu(menu);
}

void SettingComponent::procContextMenu(int32_t, int32_t)
{
    if (!object || object->effects.empty())
        return;
    Window::PopupMenu menu;
    const auto& first = object->effects.front();
    const bool filterObject = first->name && std::wstring_view(first->name) == Effect::EffectName::FilterObject;
    // The media kind the filter menu is built for. It is the first effect's type, except for an
    // input effect of type 3, where the media of the effect after it counts.
    int32_t media = first->type;
    if (first->role == roleInput && first->type == 3 && object->effects.size() >= 2)
        media = object->effects[1]->media;
    {
        Window::BaseMenu sub(menu, L"フィルタ効果を追加");
        createFilterEffectMenu(sub, object, filterObject ? codeFilterInFilterObject : codeFilterEffect, media, nullptr);
    }
    // With no block given, the paste is not tied to a particular effect's block.
    menu.insertItem(L"貼り付け", [this] { EffectSetting::pasteClipboard(*this, nullptr); })
        .setEnabled(!effectClipboard.empty());
    menu.insertSeparator();
    menu.insertItem(L"全ての項目を折りたたみ/展開", [this] { toggleAllCollapsed(); });
    menu.insertSeparator();
    appendOptionMenu(menu);
    menu.show();
}

void SettingComponent::procRButtonDown(int32_t x, int32_t y)
{
    // Kept for the whole drag, since procMouseDrag() gets the distance from the press and not from
    // the last move.
    dragStartPosition = scrollPosition;
    startDrag(x, y, &Window::MouseCursor::move);
}

void SettingComponent::procMouseDrag(int32_t, int32_t dy)
{
    // Subtracted so that the content follows the mouse: from 200, a move down by 50 gives 150. The
    // limits are applied in the call.
    setScrollPosition(dragStartPosition - dy);
}

void SettingComponent::procMouseWheel(int32_t x, int32_t y, int32_t delta)
{
    // The bar does the scrolling and reports the new position back through positionCallback.
    if (scrollBar)
        scrollBar->procMouseWheel(x, y, delta);
}

// The root goes first, because the block container takes its place from the content area that the
// root lays out. The last call clamps the position again, as a taller panel allows less scrolling.
void SettingComponent::procMove()
{
    root.updateLayout();
    blockContainer.scrollY = scrollPosition;
    blockContainer.updateLayout();
    setScrollPosition(scrollPosition);
}

void SettingComponent::procPaint()
{
    if (!canPaint())
        return;
    {
        ClientScope scope(*this);
        const int32_t h = clientRect.height;
        const int32_t bar = scrollBar ? scrollBar->controlRect.width : 0;
        // Only the part below the last block is filled here: content of 300 under a header of 30,
        // not scrolled, leaves 330 to 500 in a panel of 500. The scope closes before the header,
        // bar and blocks paint themselves.
        if (contentHeight + headerHeight - scrollPosition - h < 0)
            fillRectangle(0, static_cast<float>(contentHeight + headerHeight - scrollPosition),
                          static_cast<float>(clientRect.width - bar), static_cast<float>(h),
                          (*styleBrushes)[StyleBrush::Background]);
    }
    if (header)
        header->procPaint();
    if (scrollBar)
        scrollBar->procPaint();
    for (auto& block : blocks)
        block->procPaint();
}

} // namespace Component
