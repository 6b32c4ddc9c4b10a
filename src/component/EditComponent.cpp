/*
 * Lays out, scrolls, zooms and repaints the timeline panel, whose controls are all descendants of
 * one container. The view itself (first layer, first frame, zoom, cursor) is stored in the current
 * scene, while the panel keeps the scroll extents and the last shown and drawn values to tell what
 * has changed. Bar callbacks and service events lead to setScrollLayer and setScrollFrame, which
 * clamp and store the view, and then to a repaint of the affected parts. Construction depends on
 * its order: options and metrics, controls, row geometry, height limits, listeners, bar placement,
 * and the scene last.
 */
#include "component/EditComponent.h"

#include "component/EditLayerHeaderControl.h"
#include "component/EditLayerObjectControl.h"
#include "component/PanelSupport.h"
#include "component/TimeGaugeControl.h"
#include "control/ScrollBarControl.h"
#include "control/TextControl.h"
#include "control/TrackBarControl.h"
#include "dialog/DialogItemNumber.h"
#include "dialog/DialogTemplate.h"
#include "edit/UpdateSection.h"
#include "event/EventService.h"
#include "render/RenderTaskType.h"
#include "setting/SettingService.h"
#include "setting/StyleValue.h"
#include "system/GlobalSetting.h"
#include "system/Log.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "window/Menu.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"
#include "window/Translation.h"
#include "window/VirtualKey.h"

#include <QCursor>
#include <QMenu>

#include <algorithm>

namespace Component {

namespace {

// The keys run from LayerHeightMenu0 to LayerHeightMenu9.
constexpr int layerHeightMenuKeys = 10;

std::wstring menuText(const wchar_t* text)
{
    return Window::translate(Translate::TranslateMap::Menu, text);
}

Setting::SettingService& settings()
{
    auto* service = System::Singleton<Setting::SettingService>::instance();
    if (!service)
        throw System::Exception::message("Component::EditComponent::EditComponent", "settings service not created.");
    return *service;
}

// A required [Layout] metric; a value below one pixel fails like a missing
// key, since rows and rulers of no height divide by it.
int32_t requiredMetric(const char* key, bool positive)
{
    auto& value = settings().layout.value(key);
    const int32_t result = value.toInt();
    // Only callers that pass positive get the lower bound; the others accept zero and negative
    // values.
    if (positive && result < 1) {
        const std::string note = System::toUtf8(value.getPlaceText());
        throw System::Exception::message("System::IniFile::VALUE::toInt",
                                         "ini file parameter invalid format(int) or undefined.",
                                         note.empty() ? nullptr : note.c_str());
    }
    return result;
}

} // namespace

// Reads entries of the form "name,pixels" until the first key that is empty or malformed, so a bad
// LayerHeightMenu3 keeps entries 0 to 2 and drops all later ones. The result keeps the file's
// order and is empty without a settings service.
std::vector<LayerHeightEntry> readLayerHeightMenu()
{
    std::vector<LayerHeightEntry> menu;
    auto* service = System::Singleton<Setting::SettingService>::instance();
    if (!service)
        return menu;
    const auto section = service->layout.section();
    for (int i = 0; i < layerHeightMenuKeys; ++i) {
        const std::string key = "LayerHeightMenu" + std::to_string(i);
        const auto* value = &section.findValue(key);
        if (value->text.empty())
            break;
        const std::vector<std::string> parts = System::String::split(value->text, ',');
        if (parts.size() != 2)
            break;
        // A height that is not a number throws in toInt; it ends the list here instead of failing
        // the panel's construction.
        try {
            System::IniFile::VALUE height{parts[1]};
            const int32_t pixels = height.toInt();
            if (pixels < 1)
                break;
            menu.push_back({System::fromUtf8(parts[0]), pixels});
        } catch (const std::exception&) {
            break;
        }
    }
    return menu;
}

// A left click lists the scenes to switch to, through the panel; the context menu offers the
// commands for the current scene.
EditComponent::SceneButtonControl::SceneButtonControl(Window::WindowControl* parent, EditComponent& owner)
    : TextButtonControl(parent, 0, 2, -3, -4, Ellipsis), panel(owner)
{
    contextMenu = true;
    setClickCallback([this](ButtonControl*) { panel.showSceneMenu(); });
}

void EditComponent::SceneButtonControl::procContextMenu(int32_t, int32_t)
{
    // Adapts the service's menu description to a popup menu: the service supplies untranslated
    // texts, and the translation happens here.
    struct Sink : Edit::SceneMenuSink {
        Window::PopupMenu* menu;
        void insertItem(const wchar_t* text, bool enabled, std::function<void()> action) override
        {
            menu->insertItem(menuText(text), std::move(action)).setEnabled(enabled);
        }
        void insertSeparator() override { menu->insertSeparator(); }
    };
    Window::PopupMenu menu;
    Sink sink;
    sink.menu = &menu;
    Edit::EditService* edit = Edit::EditService::instance();
    edit->buildSceneMenu(edit->currentScene(), sink, -1);
    menu.show();
}

void EditComponent::SceneButtonControl::procHover()
{
    Edit::EditService* edit = Edit::EditService::instance();
    // Set on every hover before the base class handles it, so the tip describes the scene that is
    // current now.
    setToolTipText(edit->currentScene()->getInfoText());
    TextButtonControl::procHover();
}

EditComponent* EditComponent::instance()
{
    return System::Singleton<EditComponent>::instance();
}

// The controls must exist before applyRowGeometry, applyScrollBarPosition and reloadScene, which
// all use them. The options come first because the bar placement depends on them.
EditComponent::EditComponent()
    : WindowClientRenderTarget(panelTitle, placementSection, System::panelPlacement(System::PanelKind::Timeline),
                               Window::KindFloatable)
{
    contextMenu = true;
    options.load(System::GlobalSetting::get());
    optionsBinding.emplace(options, System::GlobalSetting::get());
    readLayout();
    buildControls();
    applyRowGeometry();
    layerHeightMenu = readLayerHeightMenu();
    for (const LayerHeightEntry& entry : layerHeightMenu) {
        // Widens the range that readLayout started at the style's own layer height, so both that
        // height and every menu entry pass the clamp in setLayerHeight.
        minLayerHeight = std::min(minLayerHeight, entry.height);
        maxLayerHeight = std::max(maxLayerHeight, entry.height);
    }
    registerListeners();
    applyScrollBarPosition();
    reloadScene();
}

// The controls are destroyed while their container still exists, and the scene button before the
// area that is its parent. The listeners capture this panel, so they have to be removed before it
// is gone.
EditComponent::~EditComponent()
{
    Window::ToolTips::hide();
    horizontalBar.reset();
    zoomGauge.reset();
    verticalBar.reset();
    objectArea.reset();
    header.reset();
    timeGauge.reset();
    sceneButton.reset();
    sceneArea.reset();
    if (Event::EventService* events = eventService())
        events->removeListener(this);
}

void EditComponent::readLayout()
{
    timeGaugeHeight = requiredMetric("TimeGaugeHeight", false);
    layerHeaderWidth = requiredMetric("LayerHeaderWidth", false);
    layerHeight = requiredMetric("LayerHeight", true);
    // Both limits start at the style's height; with an empty height menu they stay there and the
    // layer height is fixed.
    minLayerHeight = maxLayerHeight = layerHeight;
    scrollBarSize = Setting::Style::scrollBarSize > 0 ? Setting::Style::scrollBarSize : 20;
}

// Creates the controls with the scroll bar row at the bottom; applyScrollBarPosition lays them out
// again according to the option. Coordinates that depend on the panel's size are given as negative
// distances from its far edge.
void EditComponent::buildControls()
{
    container.owner = this;
    container.depth = 200;
    container.clip = &clientRect;
    container.source = &clientRect;
    const int32_t s = scrollBarSize;
    sceneArea = std::make_unique<Control::RectControl>(&container, 0, 0, layerHeaderWidth, timeGaugeHeight);
    sceneArea->fillBrush = &(*sceneArea->styleBrushes)[Window::StyleBrush::Background];
    sceneButton = std::make_unique<SceneButtonControl>(sceneArea.get(), *this);
    timeGauge = std::make_unique<TimeGaugeControl>(&container, *this, layerHeaderWidth, 0, -s, timeGaugeHeight);
    header = std::make_unique<EditLayerHeaderControl>(&container, *this, 0, timeGaugeHeight, layerHeaderWidth, -s);
    objectArea = std::make_unique<EditLayerObjectControl>(&container, *this, layerHeaderWidth, timeGaugeHeight, -s, -s);
    // Linked afterwards, because the gauge is created before the object area.
    timeGauge->objectArea = objectArea.get();
    verticalBar = std::make_unique<Control::ScrollBarControl>(&container, -s, 0, s, 0);
    zoomGauge = std::make_unique<Control::ZoomGaugeControl>(&container, 0, -s, layerHeaderWidth, s);
    horizontalBar = std::make_unique<Control::ScrollBarControl>(&container, layerHeaderWidth, -s, -s, s);
    // Each bar changes its own axis and passes the scene's stored position for the other one.
    verticalBar->positionCallback = [this](Control::ScrollBarControl*, int32_t p) {
        setScrollPosition(std::clamp(p, 0, maxFirstLayer()), scene().displayFrame);
    };
    horizontalBar->positionCallback = [this](Control::ScrollBarControl*, int32_t p) {
        setScrollPosition(scene().displayLayer, std::clamp(p, 0, maxFirstFrame()));
    };
    zoomGauge->zoomCallback = [this](Control::ZoomGaugeControl*, const Edit::FrameZoom& zoom) {
        // Only the value is taken from the gauge; the rest of the zoom keeps its defaults. The
        // cursor frame is the fixed point, so it stays at about the same pixel.
        Edit::FrameZoom value = Edit::FrameZoom::makeDefault();
        value.setValue(zoom.value);
        setFrameZoom(value, scene().cursorFrame, false);
    };
}

// Centres the text in the rows. With a row of 30 and a text line of 16, the header offset is (30 -
// 16) / 2 = 7, and the object name, which has 6 pixels reserved above it, starts at 6 + (30 - 6 -
// 16) / 2 = 10. Must run again after each change of layerHeight.
void EditComponent::applyRowGeometry()
{
    const float headerLine = header->textFormats->formats[Resource::TextFormatList::Control].getLineHeight();
    const float objectLine = objectArea->textFormats->formats[Resource::TextFormatList::LayerObject].getLineHeight();
    header->rowHeight = layerHeight;
    header->textOffset = static_cast<int32_t>((static_cast<float>(layerHeight) - headerLine) * 0.5f);
    objectArea->rowHeight = layerHeight;
    objectArea->nameOffset = 6 + static_cast<int32_t>((static_cast<float>(layerHeight) - 6.0f - objectLine) / 2.0f);
}

// Ties the panel to the edit and playback events. Without an event service nothing is registered,
// and the panel repaints only through its own calls.
void EditComponent::registerListeners()
{
    Event::EventService* events = eventService();
    if (!events)
        return;
    using Event::EventList;
    events->addListener<EventList::CurrentFrame>(this, [this](int frame) {
        // A frame that is already drawn must not reach the selection update, which could move the
        // selection anchor.
        if (frame != lastDrawnFrame)
            updateCursorRangeSelection(frame);
        // The result can be ignored: the repaint below covers the horizontal bar, the gauge and
        // the object area whether or not the view scrolled.
        followFrame(frame, false);
        repaintParts(false, false, false, true, -1);
    });
    events->addListener<EventList::CurrentLayer>(this, [this](int layer) {
        if (layer == lastDrawnLayer)
            return;
        Edit::Scene& current = scene();
        // Scrolls only when the layer lies outside the view, and then puts it near the middle:
        // with 10 visible layers, layer 30 makes layer 25 the first one.
        if (layer < current.displayLayer || layer > current.displayLayer + visibleLayerCount)
            setScrollLayer(layer - visibleLayerCount / 2, false);
        repaintParts(false, true, false, false, -1);
    });
    events->addListener<EventList::CurrentScene>(this, [this](int) {
        reloadScene();
        procPaint();
    });
    events->addListener<EventList::RenderedFrame>(this, [this](Render::RenderTaskType type, int frame) {
        // Other render tasks also report frames, but those say nothing about the playback
        // position.
        if (type != Render::RenderTaskType::Playback)
            return;
        objectArea->playbackFrame = frame;
        // After a page turn the saved image shows the old frame range, so it is dropped and the
        // area is painted anew. Otherwise restoring it is enough to clear the previous player
        // cursor.
        if (followFrame(frame, true)) {
            objectArea->savedImageHeld = false;
            repaintParts(false, false, true, false, -1);
        } else if (objectArea->savedImageHeld) {
            objectArea->restoreSavedImage();
        } else {
            objectArea->procPaint();
        }
        // Drawn last, on top of whichever image the branches above produced.
        objectArea->drawPlayerCursor();
    });
    events->addListener<EventList::ObjectChanged>(this, [this](const Event::ObjectPointer&) { refreshView(-1); });
    events->addListener<EventList::LayerChanged>(this, [this] { refreshView(-1); });
    events->addListener<EventList::PlaybackChanged>(this, [this](bool playing) {
        if (playing)
            return;
        if (objectArea->savedImageHeld)
            objectArea->restoreSavedImage();
        objectArea->procPaint();
    });
}

// Takes over the view stored in the scene that is now current. The extents are reset, since those
// of the previous scene do not apply, and the selection anchor starts at this scene's cursor. It
// does not paint; the CurrentScene listener does that afterwards.
void EditComponent::reloadScene()
{
    Edit::Scene& current = scene();
    zoomGauge->setZoom(current.zoom.value);
    setScrollLayer(current.displayLayer, true);
    setScrollFrame(current.displayFrame, true);
    sceneButton->text = current.name;
    current.frameSelectionAnchor = current.cursorFrame;
    lastDrawnFrame = current.cursorFrame;
    lastDrawnLayer = current.cursorLayer;
    objectArea->setFocusTracker(current.focusObject);
}

void EditComponent::procPaint()
{
    if (!canPaint())
        return;
    // Requested before drawing, so the slots may already exist for this paint if the step can run
    // at once.
    ensureLayerSlots();
    ClientScope scope(*this);
    fillBounds((*styleBrushes)[Window::StyleBrush::Background]);
    for (Window::WindowControl* control : container.children)
        control->procPaint();
}

void EditComponent::procMove()
{
    sizeChanged();
}

// Recomputes everything derived from the client size. The extents are reset so that a smaller
// panel does not keep the larger range, and the saved image is dropped because it has the old
// size.
void EditComponent::sizeChanged()
{
    container.updateLayout();
    objectArea->position = {objectArea->controlRect.x, objectArea->controlRect.y};
    objectArea->savedImageHeld = false;
    Edit::Scene& current = scene();
    setScrollLayer(current.displayLayer, true);
    setScrollFrame(current.displayFrame, true);
    zoomGauge->setZoom(current.zoom.value);
}

void EditComponent::recreateClient()
{
    recreatePanel<EditComponent>();
}

void EditComponent::procContextMenu(int32_t, int32_t)
{
    Window::PopupMenu menu;
    buildOptionMenu(menu);
    menu.show();
}

void EditComponent::toggleOption(int32_t& option, bool repaint)
{
    // Any nonzero value counts as on and becomes 0.
    option = option ? 0 : 1;
    if (repaint)
        procPaint();
}

// Builds the menu from the current option values; the check marks are a snapshot, and the actions
// change the live values. Options that alter the drawing pass a follow-up action, the others just
// flip.
void EditComponent::buildOptionMenu(Window::BaseMenu& menu)
{
    Edit::EditSettings& edit = editService_->settings;
    auto check = [&menu](const wchar_t* text, bool checked, std::function<void()> action) {
        menu.insertItem(menuText(text), std::move(action)).setChecked(checked);
    };
    check(L"グリッド(BPM)の表示", tempoGrid != 0, [this] {
        // Logged before the toggle, hence the inverted value: it is the state about to be set.
        System::Log::info("Edit::EditCommand::setTempoGrid", "set tempo grid enable=%d", tempoGrid ? 0 : 1);
        toggleOption(tempoGrid, true);
    });
    check(L"音声波形の表示", displayWaveform != 0, [this] {
        System::Log::info("Edit::EditCommand::setWaveform", "set waveform enable=%d", displayWaveform ? 0 : 1);
        toggleOption(displayWaveform, true);
    });
    menu.insertSeparator();
    Window::BaseMenu sub(menu, L"オプション");
    sub.insertItem(menuText(L"グリッド(BPM)の設定"), [this] { showTempoDialog(); });
    sub.insertSeparator();
    auto flip = [&sub](const wchar_t* text, int& value, std::function<void()> after = {}) {
        // The action keeps the address of the option, not its value, so the option must outlive
        // the menu. That holds for the members of this panel and of the edit settings used below.
        int* target = &value;
        sub.insertItem(menuText(text), [target, after] {
            *target = *target ? 0 : 1;
            if (after)
                after();
        }).setChecked(value != 0);
    };
    auto repaint = [this] { procPaint(); };
    flip(L"選択オブジェクトの追従", edit.moveFrameFollowFocusObject);
    flip(L"シングルクリックでオブジェクトをフォーカス(レイヤー)", edit.singleClickFocusLayerObject);
    flip(L"クリック時にオブジェクトのグループを選択(レイヤー)", edit.clickLayerObjectSelectGroup);
    flip(L"オブジェクトのスナップ(レイヤー)", edit.layerObjectMoveSnap);
    flip(L"マウスホイールで縦スクロール(レイヤー)", layerWheelMode);
    flip(L"中間点追加・分割を現在のフレームで行う", edit.addSectionSplitByCursorFrame);
    flip(L"動画ファイルのドラッグ＆ドロップ時に音声を分離", edit.separateVideoAudio);
    flip(L"空のシーンへのドラッグ＆ドロップ時にシーン設定を合わせる", edit.adjustSceneByDropFile);
    flip(L"音声波形を絶対値で表示", displayAbsoluteWaveform, repaint);
    flip(L"音声波形表示時はオブジェクト名を非表示", hideObjectNameWaveform, repaint);
    flip(L"オブジェクト名を常に先頭から表示", displayObjectNameFromHead);
    flip(L"オブジェクトの区間変更時に時間を表示", showMoveObjectTime);
    flip(L"対象レイヤー範囲を表示", displayLayerRange, repaint);
    // Moving the bar row shifts the other controls, so the layout comes first, then the sizes
    // derived from it, then the full paint.
    flip(L"スクロールバーを上側に表示", displayScrollBarUp, [this] {
        applyScrollBarPosition();
        sizeChanged();
        procPaint();
    });
    if (menu.menu())
        WindowClient::buildContextMenu(*menu.menu());
}

// Edits the tempo grid of the scene. A cancelled dialog returns before the update section opens,
// so nothing is marked as modified.
void EditComponent::showTempoDialog()
{
    Edit::Scene& current = scene();
    Dialog::DialogTemplate dialog(menuText(L"グリッド(BPM)の設定"));
    Dialog::DialogItemNumber* tempo = dialog.addNumber(L"テンポ", current.tempoBpm, 1.0, 1000.0);
    Dialog::DialogItemInteger* beat = dialog.addInteger(L"拍子", current.tempoBeat, 0, 100);
    Dialog::DialogItemNumber* offset = dialog.addNumber(L"基準時間", current.tempoOffset, -3600.0, 3600.0);
    if (!dialog.create(0))
        return;
    {
        // The block closes the update section before the repaint that follows it.
        Edit::UpdateSection edit(editService_);
        edit.updateLayer = true;
        edit.notifyObjectList = true;
        edit.markModified();
        edit.scene->tempoBpm = static_cast<float>(tempo->value);
        edit.scene->tempoBeat = beat->value;
        edit.scene->tempoOffset = static_cast<float>(offset->value);
        Setting::SettingService& store = settings();
        // The same values are also kept in the settings, read back from the scene so both hold the
        // same rounded floats.
        store.tempoBeatPerMinute = edit.scene->tempoBpm;
        store.tempoBeatTime = edit.scene->tempoBeat;
        store.tempoOffsetTime = edit.scene->tempoOffset;
    }
    procPaint();
}

// Places the bar row above or below the content. With a bar size of 20, the upper position gives
// top 20, bottom 0 and rowY 0; the lower one gives top 0, bottom -20 and rowY -20. The vertical
// bar keeps its place in both cases.
void EditComponent::applyScrollBarPosition()
{
    const int32_t s = scrollBarSize;
    const int32_t top = displayScrollBarUp ? s : 0;
    const int32_t bottom = displayScrollBarUp ? 0 : -s;
    const int32_t rowY = displayScrollBarUp ? 0 : -s;
    sceneArea->setLayout(0, top, layerHeaderWidth, timeGaugeHeight);
    timeGauge->setLayout(layerHeaderWidth, top, -s, timeGaugeHeight);
    header->setLayout(0, top + timeGaugeHeight, layerHeaderWidth, bottom);
    objectArea->setLayout(layerHeaderWidth, top + timeGaugeHeight, -s, bottom);
    verticalBar->setLayout(-s, 0, s, 0);
    zoomGauge->setLayout(0, rowY, layerHeaderWidth, s);
    horizontalBar->setLayout(layerHeaderWidth, rowY, -s, s);
    container.updateLayout();
    // The object area keeps its own copy of its origin, which has to follow every layout update.
    objectArea->position = {objectArea->controlRect.x, objectArea->controlRect.y};
}

// Sets changed when the bar's range or window differs from what it already shows, so a resized
// view is reported even if the first layer stayed the same. It leaves changed alone otherwise.
void EditComponent::updateVerticalBar(int32_t first, bool& changed)
{
    const int32_t end = first + visibleLayerCount;
    if (verticalBar->visibleStart == first && verticalBar->visibleEnd == end && verticalBar->rangeMaximum == layerExtent)
        return;
    verticalBar->setRange(0, layerExtent);
    verticalBar->setPosition(first, end);
    changed = true;
}

void EditComponent::updateHorizontalBar(int32_t first)
{
    horizontalBar->setRange(0, frameExtent);
    horizontalBar->setPosition(first, first + visibleFrameCount);
    horizontalBar->step = horizontalScrollStep;
}

bool EditComponent::hasArea() const
{
    return clientRect.width > 0 && clientRect.height > 0;
}

// Stores the first visible layer after clamping and returns whether a repaint is needed. The layer
// height must be final before the call, because the visible count is derived from it.
bool EditComponent::setScrollLayer(int32_t first, bool resetExtent)
{
    Edit::Scene& current = scene();
    // Without a size (not laid out yet, or hidden) nothing fits: the scene
    // keeps its view for when the panel is shown.
    if (!hasArea())
        return false;
    // One row is added for the partly visible one at the bottom: 460 free pixels at a height of 40
    // give 11 full rows and a count of 12.
    const int32_t q = (clientRect.height - timeGaugeHeight - scrollBarSize) / layerHeight;
    visibleLayerCount = q >= 0 ? q + 1 : 0;
    // Leaves half a view of room below the highest layer: 12 visible rows and highest layer 30
    // give 6 + 30 = 36. Without a reset the extent can only grow, so scrolling does not shrink the
    // range being scrolled.
    const int32_t candidate = std::max(visibleLayerCount, visibleLayerCount / 2 + current.highestLayer);
    if (candidate > layerExtent || resetExtent)
        layerExtent = std::min(candidate, Edit::Scene::layerMax);
    first = std::clamp(first, 0, maxFirstLayer());
    // Compared with the panel's own value as well, because the scene may already hold the new
    // position, as after a scene change, while the panel still shows the old one.
    const bool moved = first != current.displayLayer || first != shownFirstLayer;
    current.displayLayer = first;
    shownFirstLayer = first;
    current.displayLayerCount = visibleLayerCount;
    bool changed = false;
    updateVerticalBar(first, changed);
    return changed || moved;
}

// The frame counterpart of setScrollLayer. It also announces the visible range, after the scene
// has been updated, so listeners that read the scene find the new values.
bool EditComponent::setScrollFrame(int32_t first, bool resetExtent)
{
    Edit::Scene& current = scene();
    if (!hasArea())
        return false;
    const int64_t zoom = std::max<int>(current.zoom.value, 1);
    const int64_t pixels = clientRect.width - layerHeaderWidth - scrollBarSize;
    // A zoom of 10000 is one pixel per frame: 800 pixels at zoom 5000 show 1600 frames, plus one
    // for the partial frame. The cap at half the int32 range leaves room for the additions done
    // with this count.
    visibleFrameCount = pixels > 0 ? static_cast<int32_t>(std::min<int64_t>(pixels * 10000 / zoom + 1, INT32_MAX / 2))
                                   : 0;
    const int32_t candidate = std::max(visibleFrameCount, visibleFrameCount / 2 + current.lastFrame);
    if (candidate >= frameExtent || resetExtent)
        frameExtent = candidate;
    first = std::clamp(first, 0, maxFirstFrame());
    // A changed frame count counts too, so zooming or resizing notifies listeners even when the
    // first frame stays.
    const bool changed = first != current.displayFrame || first != shownFirstFrame ||
                         visibleFrameCount != current.displayFrameCount;
    current.displayFrame = first;
    shownFirstFrame = first;
    current.displayFrameCount = visibleFrameCount;
    if (changed) {
        if (Event::EventService* events = eventService())
            events->notify<Event::EventList::VisibleRange>(first, visibleFrameCount);
    }
    // Updated even without a change of view, since the extent alone may have grown.
    updateHorizontalBar(first);
    return changed;
}

void EditComponent::setScrollPosition(int32_t firstLayer, int32_t firstFrame)
{
    const bool layerChanged = setScrollLayer(firstLayer, false);
    const bool frameChanged = setScrollFrame(firstFrame, false);
    if (layerChanged || frameChanged)
        repaintParts(false, layerChanged, frameChanged, false, -1);
}

// Moves the view, the cursor and the current layer together with a single repaint, and returns
// whether anything changed. A layer of -1 keeps the current one.
bool EditComponent::setViewAndCursor(int32_t firstLayer, int32_t firstFrame, int32_t cursorFrame, int32_t layer)
{
    Edit::Scene& current = scene();
    const bool layerScrolled = setScrollLayer(firstLayer, false);
    const bool frameScrolled = setScrollFrame(firstFrame, false);
    // The inner maximum keeps the clamp's bounds valid when the scene's last frame is negative.
    const int32_t frame = std::clamp(cursorFrame, 0, std::max(current.lastFrame, 0));
    const bool cursorMoved = frame != current.cursorFrame;
    if (cursorMoved) {
        current.cursorFrame = frame;
        updateCursorRangeSelection(frame);
    }
    bool layerMoved = false;
    if (layer != -1)
        layerMoved = editService_->setCurrentLayer(layer);
    if (!layerScrolled && !frameScrolled && !cursorMoved && !layerMoved)
        return false;
    repaintParts(layerMoved, layerScrolled || layerMoved, frameScrolled, cursorMoved, -1);
    return true;
}

// Brings the panel in line with a scene whose content changed. The extents may shrink, and a
// cursor past the new last frame is pulled back. This happens even when the panel cannot paint, so
// the scene's state does not depend on its visibility. A negative layer repaints the whole object
// area.
void EditComponent::refreshView(int32_t layer)
{
    objectArea->dropRemovedHover();
    Edit::Scene& current = scene();
    setScrollLayer(current.displayLayer, true);
    setScrollFrame(current.displayFrame, true);
    const int32_t frame = std::clamp(current.cursorFrame, 0, std::max(current.lastFrame, 0));
    if (frame != current.cursorFrame) {
        current.cursorFrame = frame;
        updateCursorRangeSelection(frame);
    }
    if (!canPaint())
        return;
    PaintGroup group(*this);
    verticalBar->procPaint();
    horizontalBar->procPaint();
    timeGauge->procPaint();
    header->procPaint();
    if (layer < 0)
        objectArea->procPaint();
    else
        objectArea->drawLayer(layer);
}

// Repaints as little as the flags allow, and the object area at most once. A scroll or cursor move
// needs the whole area, so rows and layer matter only when neither happened. The last drawn layer
// and frame are recorded here for the listeners, and stay unchanged if the panel cannot paint.
void EditComponent::repaintParts(bool rows, bool layerScrolled, bool frameScrolled, bool cursorMoved, int32_t layer)
{
    if (!canPaint())
        return;
    Edit::Scene& current = scene();
    PaintGroup group(*this);
    bool areaPainted = false;
    if (layerScrolled) {
        verticalBar->procPaint();
        header->procPaint();
        lastDrawnLayer = current.cursorLayer;
        objectArea->procPaint();
        areaPainted = true;
    }
    if (frameScrolled || cursorMoved) {
        horizontalBar->procPaint();
        timeGauge->procPaint();
        if (!areaPainted)
            objectArea->procPaint();
        lastDrawnFrame = current.cursorFrame;
    } else if (rows && !areaPainted) {
        if (layer < 0)
            objectArea->procPaint();
        else
            objectArea->drawLayer(layer);
    }
}

// Changes the zoom around a frame. With frameIsFirst the frame becomes the left edge; otherwise it
// keeps its pixel. With first frame 100, frame 300 and zoom 5000 it sits at pixel 100, so at zoom
// 10000 the new first frame is 300 - 100 = 200.
void EditComponent::setFrameZoom(const Edit::FrameZoom& zoom, int32_t frame, bool frameIsFirst)
{
    Edit::Scene& current = scene();
    const int64_t oldZoom = std::max<int>(current.zoom.value, 1);
    Edit::FrameZoom next = current.zoom;
    next.setValue(zoom.value);
    int64_t first = frame;
    if (!frameIsFirst) {
        // Computed in 64 bits, as frame distance times zoom can exceed int32; the 5000 rounds to
        // the nearest pixel for frames right of the edge.
        const int64_t pixel = ((frame - static_cast<int64_t>(current.displayFrame)) * oldZoom + 5000) / 10000;
        first = frame - pixel * 10000 / std::max<int>(next.value, 1);
    }
    current.zoom.setValue(next.value);
    zoomGauge->setZoom(current.zoom.value);
    setScrollFrame(static_cast<int32_t>(std::clamp<int64_t>(first, 0, INT32_MAX)), false);
    if (!canPaint())
        return;
    PaintGroup group(*this);
    zoomGauge->procPaint();
    horizontalBar->procPaint();
    timeGauge->procPaint();
    objectArea->procPaint();
}

// The scroll position is recomputed after the height changes, because the number of visible rows
// depends on it; the text offsets follow before the paint.
void EditComponent::setLayerHeight(int32_t height)
{
    layerHeight = std::clamp(height, minLayerHeight, maxLayerHeight);
    setScrollLayer(scene().displayLayer, false);
    applyRowGeometry();
    procPaint();
}

void EditComponent::stepLayerHeight(int32_t steps)
{
    if (layerHeightMenu.empty())
        return;
    // The walk needs the entries in ascending height; the shipped style
    // file lists them from the largest.
    std::vector<LayerHeightEntry> entries = layerHeightMenu;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const LayerHeightEntry& a, const LayerHeightEntry& b) { return a.height < b.height; });
    const int32_t count = static_cast<int32_t>(entries.size());
    // Stays at count when the current height exceeds every entry, so one step down reaches the
    // largest.
    int32_t index = count;
    for (int32_t i = 0; i < count; ++i) {
        if (entries[static_cast<size_t>(i)].height == layerHeight) {
            index = i;
            break;
        }
        if (entries[static_cast<size_t>(i)].height > layerHeight) {
            // Between two entries, the next larger one already counts as one step up. With entries
            // 20, 30 and 40 and a height of 25, a step of 1 gives 30 and a step of -1 gives 20.
            index = i;
            if (steps > 0)
                --steps;
            break;
        }
    }
    setLayerHeight(entries[static_cast<size_t>(std::clamp(index + steps, 0, count - 1))].height);
}

// Sets the selected range, where a negative bound means "not given". Two negative bounds clear the
// selection; a single one is completed from the present selection or the scene's limits.
void EditComponent::setFrameSelection(int32_t start, int32_t end)
{
    Edit::Scene& current = scene();
    if (start >= 0 && end < 0) {
        // With a selection of 10 to 50, a new start of 20 keeps the end at 50, while a start of 60
        // lies past it and takes the last frame instead.
        end = current.frameSelectionEnd;
        if (end < 0 || end < start)
            end = current.lastFrame;
    } else if (start < 0 && end >= 0) {
        // The present start is kept only if it does not lie after the new end; otherwise the range
        // begins at 0.
        start = current.frameSelectionStart >= 0 && current.frameSelectionStart <= end ? current.frameSelectionStart.load() : 0;
    }
    if (start >= 0 && end >= 0 && end < start)
        std::swap(start, end);
    if (start == current.frameSelectionStart && end == current.frameSelectionEnd)
        return;
    current.frameSelectionStart = start;
    current.frameSelectionEnd = end;
    timeGauge->procPaint();
    if (Event::EventService* events = eventService())
        events->notify<Event::EventList::FrameSelection>(start, end);
}

// Extends the selection from the anchor while Shift is held and the range mode is on; otherwise
// the anchor just follows the cursor. With the anchor at 100, moving to 150 selects 100 to 150,
// and moving on to 80 selects 80 to 100. It does not repaint; its callers in this class do so
// afterwards.
void EditComponent::updateCursorRangeSelection(int32_t frame)
{
    Edit::Scene& current = scene();
    if (!editService_->settings.moveFrameSelectRangeMode || !Window::VirtualKey::isKeyDown(Window::VirtualKey::Shift)) {
        current.frameSelectionAnchor = frame;
        return;
    }
    const int32_t start = std::min(current.frameSelectionAnchor, frame);
    const int32_t end = std::max(current.frameSelectionAnchor, frame);
    if (start == current.frameSelectionStart && end == current.frameSelectionEnd)
        return;
    current.frameSelectionStart = start;
    current.frameSelectionEnd = end;
    if (Event::EventService* events = eventService())
        events->notify<Event::EventList::FrameSelection>(start, end);
}

// Gives the first frame to scroll to when the pointer is at x, relative to the object area. Inside
// the area the view stays; outside, the distance in pixels is converted to frames, so 50 pixels
// left of the edge at zoom 5000 means 100 frames back.
int32_t EditComponent::getAutoScrollFrame(int32_t x) const
{
    const Edit::Scene& current = scene();
    const int64_t zoom = std::max<int>(current.zoom.value, 1);
    const int32_t width = objectArea->controlRect.width;
    if (x < 0)
        return static_cast<int32_t>(std::max<int64_t>(0, current.displayFrame - static_cast<int64_t>(-x) * 10000 / zoom));
    if (x < width)
        return current.displayFrame;
    return static_cast<int32_t>(std::min<int64_t>(current.displayFrame + static_cast<int64_t>(x - width + 1) * 10000 / zoom,
                                                  maxFirstFrame()));
}

// Scrolls only if the frame is out of view. With 1000 visible frames, frame 1500 becomes the left
// edge when paging and lands in the middle otherwise, with 1000 as the first frame.
bool EditComponent::followFrame(int32_t frame, bool page)
{
    Edit::Scene& current = scene();
    if (frame >= current.displayFrame && frame <= current.displayFrame + visibleFrameCount)
        return false;
    return setScrollFrame(page ? frame : frame - visibleFrameCount / 2, false);
}

void EditComponent::ensureLayerSlots()
{
    Edit::Scene& current = scene();
    // This is the highest slot index wanted, not a count, which is why the count must exceed it.
    const int32_t needed = std::min(layerExtent, Edit::Scene::layerMax - 1);
    if (current.layerCount() > needed)
        return;
    // Painting never waits for a frame that reads the project: rows beyond
    // the scene's slots draw as empty slots meanwhile, and the slots are
    // made as a queued step, at once when nobody reads, else as soon as the
    // frame lets go. The step records no undo.
    if (editService_->typedEdits.holds(this) && queuedLayerSlots >= needed)
        return;
    // Remembered so that repeated paints do not queue the same step again while one is pending; a
    // larger need still queues another.
    queuedLayerSlots = needed;
    // Held weakly, since the scene may be gone by the time the queued step runs.
    std::weak_ptr<Edit::Scene> target = editService_->currentScene();
    editService_->typedEdits.postHousekeeping(this, [target, needed](Edit::UpdateSection&) {
        if (Edit::ScenePtr scene = target.lock())
            scene->ensureLayer(needed);
    });
}

void EditComponent::showSceneMenu()
{
    Window::PopupMenu menu;
    const int currentId = scene().id;
    for (const Edit::ScenePtr& entry : editService_->project.getSceneList()) {
        const int id = entry->id;
        // The action keeps the id rather than the scene, so the menu does not extend a scene's
        // lifetime.
        Window::MenuItem item = menu.insertItem(entry->name, [this, id] { editService_->updateScene(id); });
        item.setRadioCheck();
        item.setChecked(id == currentId);
    }
    menu.show();
}

} // namespace Component
