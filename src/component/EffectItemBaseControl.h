#pragma once

#include "control/TextControl.h"
#include "edit/EditService.h"
#include "event/EventInstance.h"
#include "effect/EffectItem.h"
#include "undo/UndoService.h"
#include "window/WindowControl.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Effect {
class EffectBase;
class EffectItemNumber;
} // namespace Effect

namespace Component {

class SettingComponent;

// The characters a slider's editor takes where it evaluates arithmetic.
inline constexpr wchar_t expressionInputFilter[] = L"[0-9+-.*/%^()]";
// What a layer-range slider shows for 0, the range without a limit.
inline constexpr wchar_t unlimitedLayerRangeText[] = L"---";

// The row of the object settings window that edits one parameter item of
// one effect. Concrete controls put their widgets into the inner area; the
// row keeps a horizontal span of its parent row (left and right fractions)
// so that several controls can share one row. Main thread only.
class EffectItemBaseControl : public Window::WindowControlRenderTarget,
                              public Edit::EditInstance,
                              public Event::EventInstance {
public:
    // Placed at the top of `parent`, across its width, `height` tall.
    // `effect` is the block's own reference: it must outlive the control.
    EffectItemBaseControl(Control::LayoutControl& parent, const std::shared_ptr<Effect::EffectBase>& effect,
                          int32_t height);
    ~EffectItemBaseControl() override;

    void procLButtonDown(int32_t x, int32_t y) override;
    void procMouseEnter() override;
    void procMouseLeave() override;
    void procHover() override;
    void procPaint() override;
    void procMove() override;
    void procLayout() override;

    // The edited item; none for rows that edit no item (group labels).
    virtual Effect::EffectItem* getItem() { return nullptr; }
    // A file dropped on the row; only file-like controls take one.
    virtual void updateFile(const std::vector<std::wstring>& files);
    // The window's current section changed.
    virtual void updateCurrentSection() {}
    // The model changed: the widgets show the item's value again, unless a
    // change the row made still waits for the edit lock: the row is then
    // ahead of the model and keeps what it shows.
    virtual void updateValue();

    // Paints the row again over its own background, for rows whose widgets
    // (value texts) draw no background of their own and would otherwise be
    // drawn over what they showed before.
    void repaintRow();

    // A press on the row sends the effect its file action.
    void bindEffectCallback();

    // The widgets of the row, owned and painted in creation order. Made in
    // the inner area unless another parent control is given.
    template <typename W, typename... Args>
    W* addWidget(Args&&... args)
    {
        auto widget = std::make_unique<W>(inner.get(), std::forward<Args>(args)...);
        W* raw = widget.get();
        widgets.push_back(std::move(widget));
        return raw;
    }
    template <typename W, typename P, typename... Args>
    W* addChildWidget(P* parent, Args&&... args)
    {
        auto widget = std::make_unique<W>(parent, std::forward<Args>(args)...);
        W* raw = widget.get();
        widgets.push_back(std::move(widget));
        return raw;
    }

    // The object the settings window follows (empty without one).
    Edit::ObjectPtr targetObject() const;

    // Places a widget by the header column: `columnsBefore` header-wide
    // columns stand left of it (its x moves with their width) and, when
    // `headerWide`, it is as wide as the header column. Its layout as given
    // is the one at the full header width.
    void followHeaderColumn(Window::WindowControl* widget, int32_t columnsBefore, bool headerWide);
    // The one widget of a row that shares its row with others (a check,
    // select or push button): it fills the row's span less a right margin,
    // and a left margin only at the row's left edge, so that the buttons of
    // a shared row stand apart and the first lines up with the labels.
    void fillSpan(Window::WindowControl* widget);

    // The header column's width for the row's width now: the style's header
    // width, narrowed first in a narrow window so that the value part keeps
    // its reserved width and its text, but never below the least header
    // width nor below the label's own text.
    int32_t currentHeaderWidth() const;
    // The most that the shown texts of the widgets `columnsBefore` header
    // columns right of the row's start need to show whole.
    int32_t neededColumnWidth(int32_t columnsBefore) const;

    const std::shared_ptr<Effect::EffectBase>& effect;
    SettingComponent* setting;
    int32_t headerWidth;
    int32_t marginWidth;
    Window::WindowControlContainer children;
    std::unique_ptr<Control::LayoutControl> inner;
    float leftFraction = 0.0f;
    float rightFraction = 1.0f;
    std::function<void()> clickAction;
    std::function<void()> hoverTipAction;
    std::vector<std::unique_ptr<Window::WindowControl>> widgets;

protected:
    // What the row keeps for all but its header-wide columns (margins, the
    // value widgets' least width); the header column gives way first.
    virtual int32_t reservedWidth() const;
    // Header-wide columns of the row (the label, and a field as wide).
    int32_t headerColumns = 1;

    // The same item of the same effect in every other selected object: the
    // effect stands at the same place of the chain and is of the same
    // definition, the item at the same place with the same kind and name.
    struct SameItem {
        Edit::ObjectPtr object;
        std::shared_ptr<Effect::EffectBase> effect;
        Effect::EffectItem* item;
    };
    std::vector<SameItem> findSameItems(const Effect::EffectItem& edited) const;

    // Shows the item's value as the model holds it.
    virtual void showValue() {}
    // A change of the row's item waits for the edit lock.
    bool holdsChange();

    // Sends the effect its item-changed event when the item asks for it.
    static void tellEffect(Edit::UpdateSection& edit, const Edit::ObjectPtr& object,
                           const std::shared_ptr<Effect::EffectBase>& effect, Effect::EffectItem& item);

    // What a change records in its undo step.
    enum class Record {
        Nothing,       // a value of a gesture, whose undo step the gesture holds open
        Edited,        // a step of its own with the edited effect
        EditedAndSame, // a step of its own with the edited effect and every matching one
    };
    using Flags = std::function<void(Edit::UpdateSection&)>;
    // Every change a row makes to the model goes through here: it is queued
    // (Edit::TypedEdits) and goes in as soon as no render frame reads the
    // project, in the order the changes were made. The change sets the
    // transaction's flags for the edited object, records what `record` says,
    // writes the value with `write`, tells the effect when `tell`, with
    // `copy` writes it into the same item of the other selected objects (as
    // they were when the change was made), and last runs `flags`, which may
    // look at what was written. Everything the change needs is taken now:
    // the row may be gone when it goes in. The row shows the new value
    // itself, before it posts.
    void postChange(Effect::EffectItem& edited, std::function<void(Effect::EffectItem&)> write, Record record,
                    bool tell, bool copy, Flags flags = {});

    // The continuous protocol: the undo step opens when a gesture begins
    // (with the effects recorded, or what `record` pushes), each value is
    // written without undo, the step is committed when it ends. Queued as
    // every change is.
    void beginGesture(const std::vector<std::shared_ptr<Effect::EffectBase>>& recorded);
    void beginGestureWith(std::function<void(Undo::UndoService&)> record);
    void endGesture();

private:
    struct ColumnPlace {
        Window::WindowControl* widget;
        int32_t x;
        int32_t width;
        int32_t columnsBefore;
        bool headerWide;
    };
    std::vector<ColumnPlace> columnPlaces;
    Window::WindowControl* spanWidget = nullptr;
    void placeColumns();
};

// A row whose item is of the class T.
template <typename T>
class EffectItemControl : public EffectItemBaseControl {
public:
    EffectItemControl(Control::LayoutControl& parent, const std::shared_ptr<Effect::EffectBase>& effect, T& edited,
                      int32_t height)
        : EffectItemBaseControl(parent, effect, height), item(edited)
    {
    }

    Effect::EffectItem* getItem() override { return &item; }

    // Pairs of (object, item) for the edited item, then every matching item
    // of the class T in the other selected objects.
    void forEachSameItem(const std::function<void(const Edit::ObjectPtr&, T&)>& callback)
    {
        callback(targetObject(), item);
        for (SameItem& same : findSameItems(item))
            if (auto* typed = dynamic_cast<T*>(same.item))
                callback(same.object, *typed);
    }

    // The immediate protocol: one change in an undo step of its own that
    // records the edited effect and every matching one, writes the value
    // into each and tells the effect (postChange).
    void setValue(std::function<void(T&)> write, Flags flags = {})
    {
        postChange(item, typed(std::move(write)), Record::EditedAndSame, true, true, std::move(flags));
    }

    // The effect of the edited item and of every matching item.
    std::vector<std::shared_ptr<Effect::EffectBase>> sameEffects()
    {
        std::vector<std::shared_ptr<Effect::EffectBase>> list{effect};
        for (SameItem& same : findSameItems(item))
            if (dynamic_cast<T*>(same.item))
                list.push_back(same.effect);
        return list;
    }

    // One value of a gesture, recording nothing.
    void setValueInGesture(std::function<void(T&)> write, bool tell, bool copy, Flags flags = {})
    {
        postChange(item, typed(std::move(write)), Record::Nothing, tell, copy, std::move(flags));
    }

    // One change in an undo step of its own that records the edited effect
    // only (file, scene and text rows).
    void setValueInOwnStep(std::function<void(T&)> write, bool tell, Flags flags = {})
    {
        postChange(item, typed(std::move(write)), Record::Edited, tell, false, std::move(flags));
    }

    T& item;

private:
    // The matching items are of the class T as the edited one is.
    static std::function<void(Effect::EffectItem&)> typed(std::function<void(T&)> write)
    {
        return [write = std::move(write)](Effect::EffectItem& target) { write(static_cast<T&>(target)); };
    }
};

// `formatDecimal`: "%f", then trailing zeros and a trailing point dropped.
std::wstring formatDecimal(double x);

} // namespace Component
