/*
 * Adapts the controls of single rows in an effect block on behalf of the effects. The three
 * adjusting methods look the row's control up with the block's findItemControl and answer false,
 * changing nothing, when there is none or it is of another class. The YUV button also opens a menu
 * whose choices each become one undoable edit of the referenced YUV item.
 */
#include "component/EffectSettingControlLink.h"

#include "component/EffectItemBaseControl.h"
#include "component/EffectItemControls.h"
#include "component/EffectItemNumberControl.h"
#include "component/EffectSetting.h"
#include "component/SettingComponent.h"
#include "control/ButtonControl.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemYUV.h"
#include "window/Menu.h"
#include "window/StyleBrushList.h"
#include "window/Translation.h"

#include <QAction>
#include <QMenu>

namespace {

enum : int32_t { YuvRangeLimited = 0, YuvRangeFull = 1 };

// The YUV menu of a video input: the colour space ("自動" first, then the
// conversion's spaces) and the range. A choice is recorded for undo and
// tells the object it changed.
void showYuvMenu(const std::shared_ptr<Effect::EffectBase>& effect, Edit::ObjectPtr object, Effect::EffectItemYUV& yuv,
                 bool rangeFixed)
{
    // Without the edit service a choice could be neither recorded nor announced, so no menu opens.
    Edit::EditService* service = Edit::EditService::instance();
    if (!service)
        return;
    // Works in two stages: the outer call fixes the field and value while the menu is built, the
    // inner function runs when the entry is chosen. The field is a raw pointer into yuv, so yuv
    // must outlive the menu.
    auto choose = [service, effect, object, &yuv](int32_t* field, int32_t value) {
        return [service, effect, object, field, value] {
            Edit::UpdateSection edit(service);
            edit.notifyObject = true;
            edit.object = object;
            // The effect is pushed before the field is written; afterwards it would already hold
            // the new value and undo would have nothing to go back to.
            edit.beginUndo();
            if (Undo::UndoService* undo = service->undoService())
                undo->pushEffectUpdate(effect);
            *field = value;
        };
    };
    Window::PopupMenu menu;
    {
        Window::BaseMenu spaces(menu, L"YUV色空間");
        spaces.insertItem(L"自動", choose(&yuv.colorSpace, 0)).setChecked(yuv.colorSpace == 0);
        for (size_t i = 0; i < yuv.colorSpaces.size(); ++i) {
            // 0 is taken by the automatic entry, so list position i is stored as i + 1: the first
            // listed space is 1.
            const int32_t value = static_cast<int32_t>(i) + 1;
            spaces.insertItem(yuv.colorSpaces[i], choose(&yuv.colorSpace, value)).setChecked(yuv.colorSpace == value);
        }
    }
    {
        Window::BaseMenu ranges(menu, L"YUVレンジ");
        ranges.insertItem(L"Limited", choose(&yuv.colorRange, YuvRangeLimited))
            .setChecked(yuv.colorRange == YuvRangeLimited);
        ranges.insertItem(L"Full", choose(&yuv.colorRange, YuvRangeFull)).setChecked(yuv.colorRange == YuvRangeFull);
        // A fixed range greys out the whole submenu.
        if (rangeFixed && ranges.menu())
            ranges.menu()->menuAction()->setEnabled(false);
    }
    menu.show();
}

} // namespace

namespace Component {

bool EffectSettingControlLink::bindEffectCallback(EffectSetting& block, const Effect::EffectItem& item)
{
    EffectItemBaseControl* control = block.findItemControl(&item);
    if (!control)
        return false;
    control->bindEffectCallback();
    return true;
}

bool EffectSettingControlLink::setValueConverter(EffectSetting& block, const Effect::EffectItem& item,
                                                 std::function<double(double, bool)> toDisplay,
                                                 std::function<double(double, bool)> fromDisplay, double step)
{
    // The cast of a null control is null too, so a missing row and a row of another kind both end
    // in false.
    auto* control = dynamic_cast<EffectItemNumberControl*>(block.findItemControl(&item));
    if (!control)
        return false;
    control->setValueConverter(std::move(toDisplay), std::move(fromDisplay), step);
    return true;
}

bool EffectSettingControlLink::addYuvButton(EffectSetting& block, const Effect::EffectItem& file,
                                            Effect::EffectItemYUV& yuv, bool rangeFixed)
{
    auto* control = dynamic_cast<EffectItemFileControl*>(block.findItemControl(&file));
    if (!control)
        return false;
    Control::TextIconButtonControl* label = control->label;
    // Without style bitmaps the button keeps its icon but still gets its tooltip and action.
    if (label->styleBitmaps)
        label->iconBitmap = &(*label->styleBitmaps)[Window::StyleBitmap::Gear];
    label->iconControl.toolTipText = Window::translate(Translate::TranslateMap::Message, L"YUVの設定");
    // The callback keeps the control pointer and the yuv reference, so both must live as long as
    // the button. The object is asked for at each press.
    label->iconControl.pressCallback = [control, &yuv, rangeFixed] {
        showYuvMenu(control->effect, control->targetObject(), yuv, rangeFixed);
    };
    label->procMove();
    label->procPaint();
    return true;
}

bool EffectSettingControlLink::displayPositionByFrame(const EffectSetting& block) const
{
    return block.panel.options.displayPositionByFrame != 0;
}

} // namespace Component
