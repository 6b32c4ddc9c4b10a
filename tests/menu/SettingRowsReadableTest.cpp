// Every row of the object settings window: every text a row shows (labels,
// numbers, check buttons, file fields, selects, hex fields, buttons, group
// labels) is drawn whole, or cut after a whole character and ended in an
// ellipsis (or not at all where not even the ellipsis fits), inside the part
// of its control the panel shows: a control reaching past its row, its
// block or the panel's content area (left of the scroll bar, below the
// header), or lying under a neighbour, shows only part of its span, and a
// text fitted to the whole span would be cut there through a character.
// Read for every built-in effect at the width the editor's default window
// size gives the panel and at the least width of the panel's own window, and
// for a set of objects that hold every kind of item at every width between.
#include "EditorFixture.h"

#include "component/EffectItemBaseControl.h"
#include "component/EffectItemGroupLabelControl.h"
#include "component/EffectSetting.h"
#include "component/SettingComponent.h"
#include "control/ButtonControl.h"
#include "control/ButtonInputControl.h"
#include "control/SliderInputControl.h"
#include "control/TextClearButtonControl.h"
#include "control/TextControl.h"
#include "edit/Object.h"
#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "effect/EffectService.h"
#include "platform/text/TextFormat.h"
#include "window/Translation.h"
#include "window/WindowFloating.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QMainWindow>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace ::Test;
using Window::Rect;
using Window::WindowControl;
using Window::WindowControlRenderTarget;

constexpr wchar_t ellipsis = L'\u2026';
// The height of the panel's own window while the rows are read: tall
// enough that most blocks show whole, so that few pages are painted.
constexpr int32_t panelWindowHeight = 1000;

std::string narrow(const std::wstring& text)
{
    return QString::fromStdWString(text).toStdString();
}

std::string describe(const Rect& r)
{
    return "[" + std::to_string(r.x) + ", " + std::to_string(r.x + r.width) + ")";
}

Rect intersect(const Rect& a, const Rect& b)
{
    const int32_t left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const int32_t right = std::min(a.x + a.width, b.x + b.width);
    const int32_t bottom = std::min(a.y + a.height, b.y + b.height);
    return {left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

bool overlaps(const Rect& a, const Rect& b)
{
    const Rect both = intersect(a, b);
    return both.width > 0 && both.height > 0;
}

// The kind of text a row's control shows.
std::string kindOf(const Component::EffectItemBaseControl& row, const WindowControl& control)
{
    if (dynamic_cast<const Component::EffectItemGroupLabelControl*>(&row))
        return "group label";
    if (dynamic_cast<const Control::ButtonInputControl::Button*>(&control))
        return "hex field";
    if (dynamic_cast<const Control::SliderInputControl::SliderButton*>(&control))
        return "number";
    if (dynamic_cast<const Control::CheckTextButtonControl*>(&control))
        return "check button";
    if (dynamic_cast<const Control::TextClearButtonControl*>(&control))
        return "file field";
    if (dynamic_cast<const Control::TextButtonWheelControl*>(&control))
        return "select";
    if (dynamic_cast<const Control::TextIconButtonControl*>(&control) ||
        dynamic_cast<const Control::TextButtonControl*>(&control))
        return "button";
    if (dynamic_cast<const Control::TextControl*>(&control))
        return "label";
    return "other";
}

// The controls of the row that `control` lies in, nearest first: a control
// placed inside another is clipped to that one's visible rectangle.
std::vector<const WindowControl*> enclosing(const Component::EffectItemBaseControl& row, const WindowControl& control)
{
    std::vector<const WindowControl*> chain;
    const WindowControl* at = &control;
    for (;;) {
        const WindowControl* parent = nullptr;
        for (const WindowControl* other : row.children.children)
            if (other != at && at->clipRect == &other->visibleRect)
                parent = other;
        if (!parent || std::find(chain.begin(), chain.end(), parent) != chain.end())
            return chain;
        chain.push_back(parent);
        at = parent;
    }
}

// What of a control of a row the panel shows, worked out from the
// rectangles the controls were laid out at: the control's own, cut by every
// control it lies in, its row, its block, the panel's content area and the
// panel itself.
Rect shownPart(const Component::SettingComponent& panel, const Component::EffectSetting& block,
               const Component::EffectItemBaseControl& row, const WindowControl& control)
{
    Rect part = control.controlRect;
    for (const WindowControl* parent : enclosing(row, control))
        part = intersect(part, parent->controlRect);
    part = intersect(part, row.controlRect);
    part = intersect(part, block.controlRect);
    part = intersect(part, panel.contentArea->controlRect);
    return intersect(part, panel.clientRect);
}

// Gives the settings panel's own window the width and waits until the panel
// is laid out for it.
bool setPanelWidth(int32_t width)
{
    auto* panel = Component::SettingComponent::instance();
    if (!panel || !panel->floating || !panel->floating->window)
        return false;
    panel->floating->window->resize(width, panelWindowHeight);
    return waitUntil([&] {
        auto* live = Component::SettingComponent::instance();
        return live && live->clientRect.width == width && live->clientRect.height == panelWindowHeight;
    });
}

// Paints the panel page by page from its top to its bottom, so that every
// row is drawn whole once, and hands each row on with its block right after
// it was.
void paintEveryRow(const std::function<void(Component::EffectSetting&, Component::EffectItemBaseControl&)>& read)
{
    auto* panel = Component::SettingComponent::instance();
    int32_t tallest = 1;
    for (auto& block : panel->blocks)
        for (auto& row : block->itemControls) {
            tallest = std::max(tallest, row->controlRect.height);
            for (WindowControl* control : row->children.children)
                if (auto* drawn = dynamic_cast<WindowControlRenderTarget*>(control))
                    drawn->shownTexts.clear();
        }
    // Pages overlap by the tallest row, so a row cut at one page's end is
    // whole on the next.
    const int32_t page = std::max(tallest, panel->panelHeight() - panel->headerHeight - tallest);
    std::set<const Component::EffectItemBaseControl*> done;
    for (int32_t position = 0;; position += page) {
        panel->setScrollPosition(position);
        for (auto& block : panel->blocks)
            for (auto& row : block->itemControls)
                if (row->shown && row->controlRect.width > 0 && row->visibleRect.height == row->controlRect.height &&
                    done.insert(row.get()).second)
                    read(*block, *row);
        // The last page: the panel scrolls no further.
        if (panel->scrollPosition != position)
            break;
    }
    panel->setScrollPosition(0);
}

struct Pass {
    std::string name;
    bool defaultWidth;
};

struct Seen {
    std::map<std::string, int> kinds;
    std::map<std::wstring, int> effects;
};

int32_t advanceOf(const QFontMetricsF& metrics, const std::wstring& text)
{
    return static_cast<int32_t>(std::ceil(metrics.horizontalAdvance(QString::fromStdWString(text))));
}

// Checks each text the row's controls drew; `where` names the effect.
void expectTextsReadable(const Component::SettingComponent& panel, const Component::EffectSetting& block,
                         Component::EffectItemBaseControl& row, const std::wstring& where, const Pass& pass,
                         Seen& seen)
{
    const Effect::EffectItem* item = row.getItem();
    const std::wstring label = item ? Window::translate(Translate::TranslateMap::Effect, item->name) : L"";
    // A row that shares its line with others (check and push buttons side
    // by side) may end its texts in an ellipsis at any width.
    const bool sharedLine = row.leftFraction > 0.0f || row.rightFraction < 1.0f;
    // The controls that draw something over the row, each with its part on
    // screen.
    std::vector<std::pair<const WindowControl*, Rect>> painted;
    for (const WindowControl* control : row.children.children)
        if (dynamic_cast<const WindowControlRenderTarget*>(control) && control->shown)
            painted.emplace_back(control, shownPart(panel, block, row, *control));
    for (const auto& [control, visible] : painted) {
        const auto* drawn = dynamic_cast<const WindowControlRenderTarget*>(control);
        if (visible.width <= 0)
            continue;
        const std::vector<const WindowControl*> around = enclosing(row, *control);
        for (const WindowControlRenderTarget::ShownText& text : drawn->shownTexts) {
            if (text.text.empty())
                continue;
            const std::string kind = kindOf(row, *control);
            ++seen.kinds[kind];
            ++seen.effects[where];
            // The part of the text's span the panel shows.
            const Rect span{control->controlRect.x + text.span.x, text.drawn.y, text.span.width, text.drawn.height};
            const Rect room = intersect(span, {visible.x, span.y, visible.width, span.height});
            const std::string trace = pass.name + ": " + narrow(where + L" / " + label) + " " + kind + " \"" +
                                      narrow(text.text) + "\" shown as \"" + narrow(text.shown) + "\" at " +
                                      describe(text.drawn) + " in the span " + describe(span) + ", shown " +
                                      describe(room);
            ASSERT_TRUE(text.format) << trace;
            const QFontMetricsF metrics(text.format->font());
            const bool whole = text.shown == text.text;
            if (text.shown.empty()) {
                // Nothing, only where not even the ellipsis fits.
                EXPECT_LT(room.width, advanceOf(metrics, std::wstring(1, ellipsis))) << trace;
            } else {
                if (!whole) {
                    // Cut after a whole character, with the ellipsis after it.
                    const bool ended = text.shown.back() == ellipsis &&
                                       text.text.compare(0, text.shown.size() - 1, text.shown, 0,
                                                         text.shown.size() - 1) == 0;
                    EXPECT_TRUE(ended) << trace << " is cut without an ellipsis";
                }
                // Drawn where the panel shows it, inside its span.
                EXPECT_LE(advanceOf(metrics, text.shown), text.drawn.width) << trace;
                EXPECT_GE(text.drawn.x, room.x) << trace << " starts outside what is shown";
                EXPECT_LE(text.drawn.x + text.drawn.width, room.x + room.width)
                    << trace << " ends outside what is shown";
                // No neighbour lies over it.
                for (const auto& [other, otherVisible] : painted) {
                    if (other == control || std::find(around.begin(), around.end(), other) != around.end())
                        continue;
                    const std::vector<const WindowControl*> inside = enclosing(row, *other);
                    if (std::find(inside.begin(), inside.end(), control) != inside.end())
                        continue;
                    EXPECT_FALSE(overlaps(otherVisible, text.drawn))
                        << trace << " lies under a neighbour at " << describe(otherVisible);
                }
            }
            // Cut only where the whole does not fit what is shown.
            if (!whole) {
                EXPECT_GT(advanceOf(metrics, text.text), room.width) << trace << " is cut though it fits";
            }
            // A button's one letter shows whenever the button has room for
            // it.
            if (text.text.size() == 1) {
                EXPECT_TRUE(whole || advanceOf(metrics, text.text) > visible.width)
                    << trace << " is not shown in a button " << visible.width << " px wide";
            }
            // A file name may be of any length: its field ends it in an
            // ellipsis at any width.
            if (pass.defaultWidth && !sharedLine && kind != "file field") {
                EXPECT_TRUE(whole) << trace << " is not whole at the default width";
            }
        }
    }
}

// Reads every row of the object's settings at each width.
void readObjectAtWidths(const Edit::ObjectPtr& object, const std::vector<Pass>& passes,
                        const std::vector<int32_t>& widths, Seen& seen)
{
    edit().setFocusObject(object);
    for (size_t i = 0; i < passes.size(); ++i) {
        ASSERT_TRUE(setPanelWidth(widths[i])) << passes[i].name;
        auto* panel = Component::SettingComponent::instance();
        paintEveryRow([&](Component::EffectSetting& block, Component::EffectItemBaseControl& row) {
            std::wstring where;
            for (const auto& effect : object->effects)
                for (Effect::EffectItem* item : effect->items)
                    if (where.empty() && row.getItem() == item)
                        where = effect->name;
            if (where.empty())
                where = row.effect ? row.effect->name : L"";
            expectTextsReadable(*panel, block, row, where, passes[i], seen);
        });
    }
}

// An object that shows the effect's settings: an input effect on an object
// of its own, a filter on a figure (video filters) or a sound (audio
// filters) of its own; none for an effect that cannot stand there.
Edit::ObjectPtr objectShowing(const std::wstring& name, int layer)
{
    const auto& effects = Effect::EffectService::getInstance()->getEffects();
    const auto found = effects.find(name);
    if (found == effects.end() || !found->second.prototype)
        return {};
    const auto& prototype = found->second.prototype;
    if (prototype->role != Effect::RoleInput && prototype->role != Effect::RoleFilter)
        return {};
    try {
        Edit::UpdateSection section(&edit());
        section.updateLayer = true;
        if (prototype->role == Effect::RoleInput)
            return section.scene->createObjectWithEffect(name, layer, 0, 29);
        const bool audio = prototype->media == Effect::MediaAudio;
        Edit::ObjectPtr object = section.scene->createObjectWithEffect(audio ? L"音声ファイル" : L"図形", layer, 0, 29);
        object->addEffectFromDefine(name);
        return object;
    } catch (const std::exception&) {
        return {};
    }
}

// Runs `read` with the settings panel in a window of its own, given the
// width the default layout gives the panel and the least width of that
// window.
void withFloatingPanel(const std::function<void(int32_t defaultWidth, int32_t leastWidth)>& read)
{
    Window::WindowService::instance()->mainFrame()->resize(1280, 720);
    ASSERT_TRUE(waitUntilEditorSettled());
    const int32_t defaultWidth = Component::SettingComponent::instance()->clientRect.width;
    Component::SettingComponent::instance()->setFloating(true);
    ASSERT_TRUE(waitUntil([] {
        auto* panel = Component::SettingComponent::instance();
        return panel && panel->floating && panel->floating->window && panel->floating->window->isVisible();
    }));
    const int32_t leastWidth = Component::SettingComponent::instance()->floating->window->minimumWidth();
    ASSERT_LT(leastWidth, defaultWidth);
    read(defaultWidth, leastWidth);
    Component::SettingComponent::instance()->setFloating(false);
    ASSERT_TRUE(waitUntil([] {
        auto* panel = Component::SettingComponent::instance();
        return panel && !panel->isFloating();
    }));
}

const char* const everyTextKind[] = {"label",  "number", "check button", "file field", "select", "hex field",
                                     "button", "group label"};

} // namespace

TEST(SettingRowsReadable, EveryTextOfEveryRowIsWholeOrEndsInAnEllipsisAtTheDefaultAndTheLeastWidth)
{
    runEditor([] {
        withFloatingPanel([](int32_t defaultWidth, int32_t leastWidth) {
            const std::vector<Pass> passes = {{"default width", true}, {"least width", false}};
            const std::vector<int32_t> widths = {defaultWidth, leastWidth};
            Seen seen;
            int layer = 0;
            for (const auto& [name, define] : Effect::EffectService::getInstance()->getEffects()) {
                const Edit::ObjectPtr object = objectShowing(name, layer);
                if (!object)
                    continue;
                ++layer;
                readObjectAtWidths(object, passes, widths, seen);
            }
            // The walk reached the effects the faults were seen on, and read
            // every kind of text.
            for (const wchar_t* effect : {L"テキスト", L"図形", L"グラデーション", L"縁取り", L"音声波形表示"})
                EXPECT_GT(seen.effects[effect], 0) << narrow(effect);
            for (const char* kind : everyTextKind)
                EXPECT_GT(seen.kinds[kind], 0) << kind;
        });
    });
}

// Every width from the least to the default, over the effects whose colour
// fields and one-letter toggles were seen cut or empty in a narrow window
// and as few other effects as hold, with them, every kind of item there is.
TEST(SettingRowsReadable, EveryTextStaysReadableAtEveryWidthFromTheLeastToTheDefault)
{
    runEditor([] {
        withFloatingPanel([](int32_t defaultWidth, int32_t leastWidth) {
            std::vector<std::wstring> chosen = {L"テキスト", L"音声波形表示", L"特定色域変換", L"グラデーション"};
            // Each further effect adds the most kinds not held yet.
            const auto& effects = Effect::EffectService::getInstance()->getEffects();
            auto kindsOf = [&](const std::wstring& name) {
                std::set<int> kinds;
                const auto found = effects.find(name);
                if (found != effects.end() && found->second.prototype)
                    for (const Effect::EffectItem* item : found->second.prototype->items)
                        kinds.insert(static_cast<int>(item->kind));
                return kinds;
            };
            std::set<int> held, every;
            for (const auto& [name, define] : effects)
                if (define.prototype && (define.prototype->role == Effect::RoleInput ||
                                         define.prototype->role == Effect::RoleFilter))
                    for (int kind : kindsOf(name))
                        every.insert(kind);
            for (const std::wstring& name : chosen)
                for (int kind : kindsOf(name))
                    held.insert(kind);
            while (held.size() < every.size()) {
                std::wstring best;
                size_t gain = 0;
                for (const auto& [name, define] : effects) {
                    if (!define.prototype || (define.prototype->role != Effect::RoleInput &&
                                              define.prototype->role != Effect::RoleFilter))
                        continue;
                    size_t added = 0;
                    for (int kind : kindsOf(name))
                        added += held.count(kind) == 0 ? 1 : 0;
                    if (added > gain) {
                        gain = added;
                        best = name;
                    }
                }
                ASSERT_GT(gain, 0u);
                chosen.push_back(best);
                for (int kind : kindsOf(best))
                    held.insert(kind);
            }
            std::vector<Pass> passes;
            std::vector<int32_t> widths;
            for (int32_t width = leastWidth; width <= defaultWidth; ++width) {
                passes.push_back({std::to_string(width) + " px", width == defaultWidth});
                widths.push_back(width);
            }
            Seen seen;
            int layer = 0;
            const auto started = std::chrono::steady_clock::now();
            for (const std::wstring& name : chosen) {
                const Edit::ObjectPtr object = objectShowing(name, layer++);
                EXPECT_TRUE(object) << narrow(name);
                if (object)
                    readObjectAtWidths(object, passes, widths, seen);
            }
            std::printf("%zu objects at %zu widths read in %lld ms\n", chosen.size(), widths.size(),
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                   std::chrono::steady_clock::now() - started)
                                                   .count()));
            for (const std::wstring& name : chosen)
                EXPECT_GT(seen.effects[name], 0) << narrow(name);
            for (const char* kind : everyTextKind)
                EXPECT_GT(seen.kinds[kind], 0) << kind;
        });
    });
}
