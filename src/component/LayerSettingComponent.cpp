/*
 * Shows one layer's values in four sliders and a lock button and writes slider changes back
 * through the edit service. Data flows in through update(), which picks the target layer and
 * copies its values to the controls after scene, layer or visibility changes. It flows out through
 * a gesture: beginGesture() opens an undo step, writeValue() queues each new value and
 * endGesture() closes the step. Queued edits hold their own shared pointer to the layer, so it
 * stays alive until they have run.
 */
#include "component/LayerSettingComponent.h"

#include "component/PanelSupport.h"
#include "component/StyleMetric.h"
#include "edit/EditCommand.h"
#include "edit/Layer.h"
#include "edit/UpdateSection.h"
#include "event/EventService.h"
#include "setting/SettingService.h"
#include "setting/StyleValue.h"
#include "system/GlobalSetting.h"
#include "system/Singleton.h"
#include "window/StyleBrushList.h"
#include "window/Translation.h"
#include "window/WindowService.h"

#include <QMenu>

#include <algorithm>
#include <cmath>

namespace Component {

namespace {

using Window::StyleBrush;
using Window::StyleBitmap;

// The panel's default place: in the bottom area, hidden.
const Window::WindowClientPlacement& defaultPlacement = System::panelPlacement(System::PanelKind::LayerSettings);

// Each slider row: its label and the range of its value.
struct RowRange {
    const wchar_t* label;
    double defaultValue, minimum, maximum, step;
};

// Indexed by Row, so the order must match that enum: RowVolume is 2 and takes the third entry,
// with default 100, range 0 to 1000 and step 0.1.
constexpr RowRange rowRanges[LayerSettingComponent::RowCount] = {
    {L"X", 0, -10000, 10000, 1},
    {L"Y", 0, -10000, 10000, 1},
    {L"音量", 100, 0, 1000, 0.1},
    {L"左右", 0, -100, 100, 0.1},
};

// The fallback also serves when there is no setting service.
int layoutValue(const char* key, int fallback)
{
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    return settings ? settings->layout.value(key).toInt(fallback) : fallback;
}

// The slider options of the object settings window, which every settings
// slider follows. That window writes a change to the settings file at once,
// so they are read there each time they are used.
struct SliderOptions {
    int mouseHidden = 0;
    int cursorHidden = 0;

    // Both parameters must be attached to the section before it is loaded, since loading fills the
    // members through them. Without a settings file both options stay 0.
    SliderOptions()
    {
        System::Config::Section section("Setting");
        System::Config::Int mouse(section, "SlideMouseHidden", &mouseHidden, 0);
        System::Config::Int cursor(section, "SliderCursorHidden", &cursorHidden, 0);
        if (System::IniFile* file = System::GlobalSetting::find())
            section.load(*file);
    }
};

} // namespace

LayerSettingComponent::LayerSettingComponent()
    : WindowClientRenderTarget(panelTitle, sectionName, defaultPlacement, Window::KindSetting)
{
    contextMenu = true;
    options_.load(System::GlobalSetting::get());
    // The binding is the last member of the class, so it is destroyed before the section it refers
    // to.
    optionsBinding_.emplace(options_, System::GlobalSetting::get());

    const int32_t margin = layoutValue("SettingItemMarginWidth", 8);
    const int32_t height = Setting::Style::settingItemHeight;
    const int32_t labelWidth = layoutValue("SettingItemHeaderWidth", 128);
    // Row k starts at k * pitch: with a height of 24 and the gap of 2 the rows begin at 0, 26, 52
    // and 78. The label width used here is a starting value; placeRows() sets the final one when
    // the panel is laid out.
    const int32_t pitch = height + gap;

    attachContainer(container, *this);
    titleBar = std::make_unique<WindowTitleControl>(&container, height, panelTitle, &(*styleBitmaps)[StyleBitmap::Stack]);
    titleBar->addCloseButton(this);
    lockButton = titleBar->addCheckBitmapButton(&(*styleBitmaps)[StyleBitmap::LockClosed],
                                                &(*styleBitmaps)[StyleBitmap::LockOpen]);
    lockButton->setToolTipText(Window::translate(Translate::TranslateMap::Message, L"レイヤーのロック"));
    lockButton->setCheckCallback([this](Control::CheckButtonControl*) {
        // The lock command acts on the current layer; the after-edit
        // notice then shows the target's flag again.
        if (editService_)
            Edit::EditCommand(*editService_).toggleLayerLock();
        // Sets the button from the target's lock flag, so it shows the layer's real state even if
        // the command changed nothing.
        update(false);
        procPaint();
    });
    separator = std::make_unique<Control::RectControl>(&container, 0, height, 0, gap);
    separator->fillBrush = &(*styleBrushes)[StyleBrush::Background];
    form = std::make_unique<Control::LayoutControl>(&container, margin, margin + height + gap, -margin, -margin);

    // The number fields of all four sliders are given the same group object.
    auto focusGroup = std::make_shared<std::vector<Control::EditFocusGroup*>>();
    for (int k = 0; k < RowCount; ++k) {
        const RowRange& range = rowRanges[k];
        auto label = std::make_unique<Control::TextControl>(
            form.get(), 0, k * pitch, labelWidth, height,
            Window::translate(Translate::TranslateMap::Dialog, range.label), Control::TextControl::Centered);
        label->backgroundBrush = &(*styleBrushes)[StyleBrush::ButtonBody];
        labels[k] = std::move(label);
        auto slider = std::make_unique<Control::SliderInputControl>(form.get(), labelWidth + margin, k * pitch, height);
        slider->setRange(range.defaultValue, range.minimum, range.maximum, range.step);
        slider->editor.setGroup(focusGroup);
        // A copy for the callback: k changes with each pass and is gone after the loop.
        const Row row = static_cast<Row>(k);
        // The three callbacks depend on their order: a value is accepted only between the start,
        // which opens the undo step, and the end, which closes it.
        slider->changeBeganCallback = [this](Control::SliderInputControl*) {
            // Before the press takes the pointer.
            applySliderOptions();
            beginGesture();
        };
        slider->valueChangedCallback = [this, row](Control::SliderInputControl*) { writeValue(row); };
        slider->changeEndedCallback = [this](Control::SliderInputControl*) { endGesture(); };
        sliders[k] = std::move(slider);
    }

    if (Event::EventService* events = eventService()) {
        // With the option off, the panel stays on its layer when another one becomes current.
        events->addListener<Event::EventList::CurrentLayer>(this, [this](int) {
            if (clickLayerChangeTarget == 0)
                return;
            update(true);
            procPaint();
        });
        // Retargets whatever the option says, because the old target belongs to the scene that was
        // left.
        events->addListener<Event::EventList::CurrentScene>(this, [this](int) {
            update(true);
            procPaint();
        });
        // Keeps the target unless it is no longer in its slot, in which case update() picks the
        // current layer.
        events->addListener<Event::EventList::LayerChanged>(this, [this] {
            update(false);
            procPaint();
        });
    }
    update(true);
}

LayerSettingComponent::~LayerSettingComponent()
{
    // The labels and sliders have the form as their parent, so they are released before it.
    for (auto& slider : sliders)
        slider.reset();
    for (auto& label : labels)
        label.reset();
    form.reset();
    separator.reset();
    titleBar.reset();
}

LayerSettingComponent* LayerSettingComponent::instance()
{
    return System::Singleton<LayerSettingComponent>::instance();
}

// Checks the index range before using it on the scene, then compares the pointer in that slot. An
// index of 3 in a scene of three layers fails the first test; a different layer in the same slot
// fails the second.
bool LayerSettingComponent::targetValid() const
{
    if (!target_ || !editService_ || !editService_->currentScene())
        return false;
    const Edit::Scene& scene = *editService_->currentScene();
    const int index = target_->index;
    return index >= 0 && index < scene.layerCount() && scene.layers[index]->layer == target_;
}

void LayerSettingComponent::update(bool retarget)
{
    // A hidden panel is not kept up to date; setVisible() retargets it when it is shown again.
    if (isHidden() || !editService_ || !editService_->currentScene())
        return;
    const Edit::Scene& scene = *editService_->currentScene();
    if (retarget || !targetValid()) {
        // Must come before the clamp: without layers the upper bound would be -1, below the lower
        // bound 0, which std::clamp does not allow. Dropping the target also turns the gesture
        // methods into no-ops.
        if (scene.layers.empty()) {
            target_.reset();
            return;
        }
        // A cursor outside the scene falls back to the nearest layer: cursor 7 with four layers
        // gives index 3.
        const int index = std::clamp(scene.cursorLayer, 0, scene.layerCount() - 1);
        target_ = scene.layers[index]->layer;
    }
    if (!target_)
        return;
    // The lock and the name are refreshed even while an edit is waiting; only the slider values
    // are held back below.
    lockButton->checked = target_->lock;
    titleBar->label->text = layerDisplayName(target_.get(), target_->index);
    titleBar->label->textBrush = &(*styleBrushes)[StyleBrush::Text];
    // While a change of the layer waits for the edit lock the sliders are
    // ahead of the layer and keep their values.
    if (editService_->typedEdits.holds(target_.get()))
        return;
    sliders[RowX]->setValue(target_->x);
    sliders[RowY]->setValue(target_->y);
    sliders[RowVolume]->setValue(target_->volume);
    sliders[RowBalance]->setValue(target_->balance);
}

void LayerSettingComponent::applySliderOptions()
{
    // The options are read once per call and applied to all sliders. The second one is inverted: a
    // value of 1 hides the bar, so positionBar becomes false.
    const SliderOptions options;
    for (const auto& slider : sliders) {
        slider->hidePointerWhileDragging = options.mouseHidden != 0;
        slider->positionBar = options.cursorHidden == 0;
    }
}

void LayerSettingComponent::beginGesture()
{
    if (!target_ || !editService_)
        return;
    // Records the layer's state before the gesture's first value is written, so that one undo
    // brings back the state before the drag. Without an undo service nothing is recorded, and
    // writeValue() then drops the values.
    editService_->typedEdits.openGesture(target_.get(), [layer = target_](Edit::UpdateSection& edit) {
        if (Undo::UndoService* undo = edit.editService->undoService())
            undo->pushLayerUpdate(layer);
    });
}

void LayerSettingComponent::writeValue(Row row)
{
    if (!target_ || !editService_)
        return;
    // Queued as every change of a control is; only a gesture's values go
    // in, inside the step the gesture holds open.
    editService_->typedEdits.post(target_.get(), [layer = target_, row, value = sliders[row]->getValue()](
                                                     Edit::UpdateSection& edit) {
        Undo::UndoService* undo = edit.editService->undoService();
        // Values that arrive outside a gesture are dropped here; applying them would change the
        // layer without an undo record.
        if (!undo || !undo->isStepOpen())
            return;
        edit.refreshTimeSetting = edit.notifyObject = edit.notifyObjectList = true;
        switch (row) {
        case RowX:
            // The offsets are whole numbers, and lround rounds halves away from zero: 12.5 becomes
            // 13 and -12.5 becomes -13. Volume and balance keep their fractions.
            layer->x = static_cast<int>(std::lround(value));
            break;
        case RowY:
            layer->y = static_cast<int>(std::lround(value));
            break;
        case RowVolume:
            layer->volume = static_cast<float>(value);
            break;
        case RowBalance:
            layer->balance = static_cast<float>(value);
            break;
        default:
            break;
        }
    });
}

// Closing the step here lets the next drag have an undo step of its own.
void LayerSettingComponent::endGesture()
{
    if (target_ && editService_)
        editService_->typedEdits.closeGesture(target_.get());
}

void LayerSettingComponent::procPaint()
{
    if (!canPaint())
        return;
    // Read again at each paint, so a changed option shows at the next repaint.
    applySliderOptions();
    ClientScope scope(*this);
    fillRectangle(0, 0, static_cast<float>(clientRect.width), static_cast<float>(clientRect.height),
                  (*styleBrushes)[StyleBrush::Grouping]);
    for (Window::WindowControl* child : container.children)
        child->procPaint();
}

void LayerSettingComponent::procMove()
{
    // The form must have its new size first, because placeRows() computes the label width from it.
    container.updateLayout();
    placeRows();
}

void LayerSettingComponent::placeRows()
{
    // The labels give way in a narrow panel; the sliders keep room for the
    // widest number.
    const int32_t margin = layoutValue("SettingItemMarginWidth", 8);
    const int32_t height = Setting::Style::settingItemHeight;
    const int32_t pitch = height + gap;
    // The labels are short words without icons: one square keeps their
    // first letters.
    constexpr int32_t leastLabelSquares = 1;
    // The label column gets at most what the form leaves after the margin and the number field: a
    // form 400 wide with margin 8 and number width 60 passes 332. The X slider's number width
    // stands for all rows, so their columns line up.
    const int32_t labelWidth =
        labelColumnWidth(form->controlRect.width - margin - sliders[RowX]->numberWidth, leastLabelSquares);
    for (int k = 0; k < RowCount; ++k) {
        labels[k]->setLayout(0, k * pitch, labelWidth, height);
        sliders[k]->setLayout(labelWidth + margin, k * pitch, 0, height);
    }
}

void LayerSettingComponent::buildContextMenu(QMenu& menu)
{
    QMenu* options = addSubMenu(menu, L"オプション");
    // Switches between 0 and 1. The target does not move at once; the new value counts from the
    // next change of the current layer.
    addCheckItem(*options, L"レイヤー選択時に設定対象レイヤーを変更", clickLayerChangeTarget != 0,
                 [this] { clickLayerChangeTarget = clickLayerChangeTarget ? 0 : 1; });
    WindowClient::buildContextMenu(menu);
}

void LayerSettingComponent::showForCurrentLayer()
{
    LayerSettingComponent* panel = instance();
    if (!panel)
        return;
    if (panel->isHidden()) {
        // Showing retargets to the current layer.
        if (panel->service)
            panel->service->showClient(panel);
        else
            panel->setVisible(true);
        return;
    }
    // Retargets even when the option for following layer clicks is off, since the panel was asked
    // for explicitly.
    panel->update(true);
    panel->procPaint();
}

void LayerSettingComponent::setVisible(bool visible)
{
    // The base class goes first: update() returns at once while the panel still counts as hidden.
    WindowClient::setVisible(visible);
    if (visible)
        update(true);
}

void LayerSettingComponent::recreateClient()
{
    // Deletes this panel: nothing of it may be touched afterwards.
    recreatePanel<LayerSettingComponent>();
}

} // namespace Component
