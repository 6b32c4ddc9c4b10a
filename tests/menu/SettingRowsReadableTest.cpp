// Every row of the object settings window, for every built-in effect, at the
// width the editor's default window size gives the panel and at the least
// width of the panel's own window: every text a row shows (labels, numbers,
// check buttons, file fields, selects, hex fields, buttons, group labels) is
// drawn whole, or cut after a whole character and ended in an ellipsis (or
// not at all where not even the ellipsis fits), and stays inside the part of
// its control it was given; at the default width the texts of rows that have
// their line to themselves are whole, file names aside, and a colour's hex
// field is whole at any width.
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
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace {

using namespace ::Test;
using Window::WindowControlRenderTarget;

constexpr wchar_t ellipsis = L'\u2026';
// The height of the panel's own window while the rows are read: tall
// enough that most blocks show whole, so that few pages are painted.
constexpr int32_t panelWindowHeight = 1000;

std::string narrow(const std::wstring& text)
{
    return QString::fromStdWString(text).toStdString();
}

// The kind of text a row's control shows.
std::string kindOf(const Component::EffectItemBaseControl& row, const Window::WindowControl& control)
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
// row is drawn whole once, and hands each row on right after it was.
void paintEveryRow(const std::function<void(Component::EffectItemBaseControl&)>& read)
{
    auto* panel = Component::SettingComponent::instance();
    int32_t tallest = 1;
    for (auto& block : panel->blocks)
        for (auto& row : block->itemControls) {
            tallest = std::max(tallest, row->controlRect.height);
            for (Window::WindowControl* control : row->children.children)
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
                    read(*row);
        // The last page: the panel scrolls no further.
        if (panel->scrollPosition != position)
            break;
    }
    panel->setScrollPosition(0);
}

struct Pass {
    const char* name;
    bool defaultWidth;
};

// Checks each text the row's controls drew; `where` names the effect.
void expectTextsReadable(Component::EffectItemBaseControl& row, const std::wstring& where, const Pass& pass,
                         std::map<std::string, int>& kindsSeen, std::map<std::wstring, int>& rowsSeen)
{
    const Effect::EffectItem* item = row.getItem();
    const std::wstring label = item ? Window::translate(Translate::TranslateMap::Effect, item->name) : L"";
    // A row that shares its line with others (check and push buttons side
    // by side) may end its texts in an ellipsis at any width.
    const bool sharedLine = row.leftFraction > 0.0f || row.rightFraction < 1.0f;
    for (Window::WindowControl* control : row.children.children) {
        const auto* drawn = dynamic_cast<const WindowControlRenderTarget*>(control);
        if (!drawn || !drawn->shown || drawn->visibleRect.width <= 0)
            continue;
        for (const WindowControlRenderTarget::ShownText& text : drawn->shownTexts) {
            if (text.text.empty())
                continue;
            const std::string kind = kindOf(row, *control);
            ++kindsSeen[kind];
            ++rowsSeen[where];
            const std::string trace = std::string(pass.name) + ": " + narrow(where + L" / " + label) + " " + kind +
                                      " \"" + narrow(text.text) + "\" shown as \"" + narrow(text.shown) + "\" in " +
                                      std::to_string(text.span.width) + " px";
            ASSERT_TRUE(text.format) << trace;
            const QFontMetricsF metrics(text.format->font());
            // Inside its span, and the span inside the control.
            EXPECT_LE(std::ceil(metrics.horizontalAdvance(QString::fromStdWString(text.shown))), text.span.width)
                << trace;
            EXPECT_GE(text.span.x, 0) << trace;
            EXPECT_LE(text.span.x + text.span.width, control->controlRect.width) << trace;
            const bool whole = text.shown == text.text;
            if (text.shown.empty()) {
                // Nothing, only where not even the ellipsis fits.
                EXPECT_LT(text.span.width, std::ceil(metrics.horizontalAdvance(QString(QChar(ellipsis))))) << trace;
            } else if (!whole) {
                // Cut after a whole character, with the ellipsis after it.
                const bool ended = text.shown.back() == ellipsis &&
                                   text.text.compare(0, text.shown.size() - 1, text.shown, 0,
                                                     text.shown.size() - 1) == 0;
                EXPECT_TRUE(ended) << trace << " is cut without an ellipsis";
            }
            // A file name may be of any length: its field ends it in an
            // ellipsis at any width.
            if (pass.defaultWidth && !sharedLine && kind != "file field") {
                EXPECT_TRUE(whole) << trace << " is not whole at the default width";
            }
            // A colour's hex field is sized for the widest six digits it
            // shows, at any width.
            if (kind == "hex field") {
                EXPECT_TRUE(whole) << trace << " is not whole";
            }
        }
    }
}

} // namespace

TEST(SettingRowsReadable, EveryTextOfEveryRowIsWholeOrEndsInAnEllipsisAtTheDefaultAndTheLeastWidth)
{
    runEditor([] {
        Window::WindowService::instance()->mainFrame()->resize(1280, 720);
        ASSERT_TRUE(waitUntilEditorSettled());
        // The width the default layout gives the panel; then the panel in a
        // window of its own, which can be narrowed to its least width.
        const int32_t defaultWidth = Component::SettingComponent::instance()->clientRect.width;
        Component::SettingComponent::instance()->setFloating(true);
        ASSERT_TRUE(waitUntil([] {
            auto* panel = Component::SettingComponent::instance();
            return panel && panel->floating && panel->floating->window && panel->floating->window->isVisible();
        }));
        const int32_t leastWidth = Component::SettingComponent::instance()->floating->window->minimumWidth();
        ASSERT_LT(leastWidth, defaultWidth);
        const Pass passes[] = {{"default width", true}, {"least width", false}};

        auto& effects = Effect::EffectService::getInstance()->getEffects();
        std::map<std::wstring, int> rowsSeen;
        std::map<std::string, int> kindsSeen;
        // Every input effect on an object of its own, every filter on a
        // figure (video filters) or a sound (audio filters) of its own.
        int layer = 0;
        for (const auto& [name, define] : effects) {
            const auto& prototype = define.prototype;
            if (!prototype || (prototype->role != Effect::RoleInput && prototype->role != Effect::RoleFilter))
                continue;
            Edit::ObjectPtr object;
            try {
                Edit::UpdateSection section(&edit());
                section.updateLayer = true;
                if (prototype->role == Effect::RoleInput) {
                    object = section.scene->createObjectWithEffect(name, layer, 0, 29);
                } else {
                    const bool audio = prototype->media == Effect::MediaAudio;
                    object = section.scene->createObjectWithEffect(audio ? L"音声ファイル" : L"図形", layer, 0, 29);
                    object->addEffectFromDefine(name);
                }
            } catch (const std::exception&) {
                // An effect that cannot stand there has no rows to read.
                continue;
            }
            ++layer;
            edit().setFocusObject(object);
            for (const Pass& pass : passes) {
                ASSERT_TRUE(setPanelWidth(pass.defaultWidth ? defaultWidth : leastWidth)) << pass.name;
                paintEveryRow([&](Component::EffectItemBaseControl& row) {
                    std::wstring where;
                    for (const auto& effect : object->effects)
                        for (Effect::EffectItem* item : effect->items)
                            if (where.empty() && row.getItem() == item)
                                where = effect->name;
                    if (where.empty())
                        where = row.effect ? row.effect->name : L"";
                    expectTextsReadable(row, where, pass, kindsSeen, rowsSeen);
                });
            }
        }
        // The walk reached the effects the faults were seen on, and read
        // every kind of text.
        for (const wchar_t* effect : {L"テキスト", L"図形", L"グラデーション", L"縁取り", L"音声波形表示"})
            EXPECT_GT(rowsSeen[effect], 0) << narrow(effect);
        for (const char* kind : {"label", "number", "check button", "file field", "select", "hex field", "button",
                                 "group label"})
            EXPECT_GT(kindsSeen[kind], 0) << kind;
        Component::SettingComponent::instance()->setFloating(false);
        ASSERT_TRUE(waitUntil([] {
            auto* panel = Component::SettingComponent::instance();
            return panel && !panel->isFloating();
        }));
    });
}
