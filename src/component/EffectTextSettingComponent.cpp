/*
 * Edits the text item of the focused object in a panel with a title, an editor and a scroll bar.
 * The panel follows the focus: findTextTarget picks the item, followObject loads its text, and
 * hiding the panel or focusing another kind of object empties the editor. Changes go back through
 * commitText, which posts them as typed edits, so the editor can be ahead of the item for a while
 * and takeItemText then leaves it alone. Insertions, nudges and drops change the text and
 * selection directly and end in afterChange, which repaints and commits.
 */
#include "component/EffectTextSettingComponent.h"

#include "component/EffectPopupMenus.h"
#include "component/PanelSupport.h"
#include "component/StyleMetric.h"
#include "component/TextUndoKeys.h"
#include "dialog/MessageBox.h"
#include "edit/InlineScriptCheck.h"
#include "edit/ScriptTextGate.h"
#include "edit/TypedEdits.h"
#include "effect/EffectBase.h"
#include "effect/EffectEvent.h"
#include "effect/EffectItemText.h"
#include "effect/EffectNames.h"
#include "effect/PresetColorDefine.h"
#include "event/EventService.h"
#include "media/Color.h"
#include "media/FontDefine.h"
#include "setting/StyleValue.h"
#include "system/FileName.h"
#include "system/GlobalSetting.h"
#include "system/Singleton.h"
#include "system/Strings.h"
#include "undo/UndoService.h"
#include "window/DropRecord.h"
#include "window/Menu.h"
#include "window/MouseCursor.h"
#include "window/Shortcut.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"
#include "window/Translation.h"
#include "window/WindowMouseService.h"
#include "window/WindowService.h"

#include <QMenu>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>

namespace Component {

using Window::StyleBrush;

namespace {

constexpr int32_t paneInset = 8;
constexpr int32_t keySpace = 0x20;
constexpr int32_t keyLeft = 0x25;
constexpr int32_t keyUp = 0x26;
constexpr int32_t keyRight = 0x27;
constexpr int32_t keyDown = 0x28;
// Plus and minus of the numeric keypad; those of the main keys have other key codes.
constexpr int32_t keyAdd = 0x6B;
constexpr int32_t keySubtract = 0x6D;

const Window::WindowClientPlacement& textPlacement = System::panelPlacement(System::PanelKind::TextSettings);

bool controlHeld()
{
    return (Window::ShortcutManager::currentModifierBits() & Window::KeyCode::ctrl) != 0;
}

// The flag tells whether the file could be opened, so an empty file gives empty text with ok set.
// Binary mode hands the line ends on as they are in the file.
std::wstring readTextFile(const std::wstring& path, bool& ok)
{
    std::ifstream in(System::toUtf8(path), std::ios::binary);
    ok = static_cast<bool>(in);
    if (!ok)
        return {};
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::wstring text = System::fromUtf8(bytes);
    // Not UTF-8: the system code page.
    if (text.find(L'\uFFFD') != std::wstring::npos)
        text = System::fromAnsi(bytes);
    return text;
}

} // namespace

// ---- editor ----

EffectTextSettingControl::EffectTextSettingControl(Window::WindowControl* parent, EffectTextSettingComponent& owner,
                                                   int32_t w)
    : EditControl(parent, 0, w), panel(owner)
{
    drop = true;
    // Accepts any character except the Unicode variation selectors U+FE00 to U+FE0F.
    setInputFilter(L"[^\\uFE00-\\uFE0F]");
    // Reports changes made by the base editor; the methods below that change the text themselves
    // commit through afterChange instead.
    changeCallback = [this](Control::EditControl*) { commitText(); };
    keyCallback = [this](int32_t key) { return handleKey(key); };
    copyCallback = [this](const std::wstring& copied) {
        if (editService_)
            Edit::ScriptTextGate::copied(*editService_, copied);
    };
    pasteCallback = [this](const std::wstring& pasted) {
        if (editService_ && target.effect && target.item)
            Edit::ScriptTextGate::pasted(*editService_, pasted, *target.effect, *target.item);
    };
    // Stays disabled until followObject finds a text item.
    enabled = false;
}

// Tells whether there was a target, so that the callers grey the title only on a real change.
// Caret, selection and scroll position go back to zero with the text, as they would otherwise
// point past its end.
bool EffectTextSettingControl::clearTarget()
{
    const bool had = target.item != nullptr;
    target = {};
    text.clear();
    caret = anchor = selectStart = selectEnd = 0;
    scrollX = scrollY = 0;
    updateTextLayout();
    enabled = false;
    procPaint();
    return had;
}

void EffectTextSettingControl::commitText()
{
    if (!target.item)
        return;
    Edit::TypedEdits& typed = editService_->typedEdits;
    // Equal text is skipped only if no edit is waiting for the item. Say the item holds "a", "ab"
    // is waiting and the user deletes the "b": the texts are equal again, but without a new post
    // the waiting "ab" would still be written.
    if (target.item->text == text && !typed.holds(target.item))
        return;
    // The editor shows the change now; the item takes it as soon as no
    // render frame reads the project, each change its own undo step.
    typed.post(target.item, [changed = target, typedText = text](Edit::UpdateSection& edit) {
        // The object settings window's text row shows the new text at once.
        edit.notifyObject = edit.refreshTimeSetting = edit.refreshSetting = true;
        edit.object = changed.object;
        edit.beginUndo();
        if (Undo::UndoService* undo = edit.editService->undoService()) {
            // The effect is pushed while its item still holds the old text, so this must come
            // before the assignment below.
            undo->clearPendingItems();
            undo->pushEffectUpdate(changed.effect);
        }
        changed.item->text = typedText;
        // Sent after the assignment, so the effect finds the new text when it handles the event.
        if (changed.item->notify) {
            Effect::EffectEvent event;
            event.code = Effect::EffectEvent::ItemChanged;
            event.edit = &edit;
            event.object = changed.object.get();
            event.effect = changed.effect;
            event.argument = static_cast<Effect::EffectItem*>(changed.item);
            changed.effect->notifyEvent(event);
        }
    });
}

// Common end of the methods that change the text themselves; they must set caret and selection
// first. The text layout is renewed before scroll and input method positions are worked out from
// it, and the commit comes last.
void EffectTextSettingControl::afterChange()
{
    updateTextLayout();
    restartCaretBlink();
    updateScroll();
    updateImePosition();
    procPaint();
    if (mouseService) {
        mouseService->currentCursor = &Window::MouseCursor::arrow;
        mouseService->updateWindowCursor();
    }
    commitText();
}

// Wraps a selection or inserts at the caret; a selected text is kept, not replaced. In "abc" with
// "b" selected, "<s40>" and "<s>" give "a<s40>b<s>c". Without a selection the closing part is left
// out.
void EffectTextSettingControl::insertText(const std::wstring& inserted, const std::wstring& after)
{
    int32_t c = caret;
    if (selectStart < selectEnd) {
        // The closing part goes in first: inserting at the start would shift selectEnd.
        if (!after.empty())
            text.insert(size_t(selectEnd), after);
        text.insert(size_t(selectStart), inserted);
        c = selectStart;
    } else {
        text.insert(size_t(c), inserted);
    }
    static const std::wregex wholeTag(L"^<[#@srwcp?].*>$");
    const int32_t n = static_cast<int32_t>(inserted.size());
    // After a whole tag, what follows its letter is selected, ready to be typed over: for "<s40>"
    // inserted at 1 the selection runs from 3 to 5, the "40". Other insertions are selected
    // completely, with the caret at their start.
    if (std::regex_match(inserted, wholeTag)) {
        caret = c + 2;
        selectStart = anchor = c + 2;
        selectEnd = c + n - 1;
    } else {
        caret = c;
        anchor = c;
        selectStart = c;
        selectEnd = c + n;
    }
    afterChange();
}

// Puts a relative position tag on each side of the selection and steps them in opposite
// directions, dx in front and -dx behind, so that the two shifts cancel for the text after it.
// Does nothing without a selection.
void EffectTextSettingControl::nudgePosition(int32_t dx, int32_t dy)
{
    if (selectStart >= selectEnd)
        return;
    int32_t start = selectStart, end = selectEnd;
    // The helper returns how far the selection moved, and both ends follow before end is used as
    // the place of the closing tag.
    const int32_t n = insertTagBefore(text, L"<p+0,+0>", start);
    start += n;
    end += n;
    insertTagAt(text, L"<p+0,+0>", end);
    // start - 1 is the last character of the leading tag. Stepping a number can change its length,
    // from +9 to +10 for example, so start and end move by the returned change before the next
    // step uses them.
    int32_t change = stepTagField(text, L'p', 0, dx, start - 1);
    start += change;
    end += change;
    change = stepTagField(text, L'p', 1, dy, start - 1);
    start += change;
    end += change;
    // The closing tag lies behind the selection, so its length changes do not move start or end.
    stepTagField(text, L'p', 0, -dx, end);
    stepTagField(text, L'p', 1, -dy, end);
    selectStart = anchor = start;
    selectEnd = caret = end;
    afterChange();
}

// Works like nudgePosition with a size tag and a single field: the leading tag takes delta, the
// closing one -delta.
void EffectTextSettingControl::nudgeSize(int32_t delta)
{
    if (selectStart >= selectEnd)
        return;
    int32_t start = selectStart, end = selectEnd;
    const int32_t n = insertTagBefore(text, L"<s+0>", start);
    start += n;
    end += n;
    insertTagAt(text, L"<s+0>", end);
    const int32_t change = stepTagField(text, L's', 0, delta, start - 1);
    start += change;
    end += change;
    stepTagField(text, L's', 0, -delta, end);
    selectStart = anchor = start;
    selectEnd = caret = end;
    afterChange();
}

// False when the caret is not in the wanted field of the tag; handleKey then offers the word menu
// instead. The field is selected and painted before the menu opens, which shows the user what will
// be replaced.
bool EffectTextSettingControl::chooseFont(const TextTag& tag, int32_t wanted)
{
    int32_t from = 0, to = 0;
    if (findTagField(text, tag, caret, from, to) != wanted)
        return false;
    selectStart = anchor = from;
    selectEnd = caret = to;
    procPaint();
    Window::PopupMenu menu;
    createFontMenu(menu, [this](Media::FontDefine& font) {
        // The old name is erased and the selection collapsed first; with a selection insertText
        // would wrap the old name instead of replacing it.
        text.erase(size_t(selectStart), size_t(selectEnd - selectStart));
        caret = selectEnd = selectStart;
        insertText(font.getName(), {});
    }, Setting::Style::defaultFontFamily);
    menu.show();
    return true;
}

// Both the first and the second field of the tag take a colour; with the caret elsewhere the
// answer is false and nothing changes.
bool EffectTextSettingControl::choosePresetColor(const TextTag& tag)
{
    int32_t from = 0, to = 0;
    const int32_t field = findTagField(text, tag, caret, from, to);
    if (field != 0 && field != 1)
        return false;
    selectStart = anchor = from;
    selectEnd = caret = to;
    procPaint();
    Window::PopupMenu menu;
    createPresetColorMenu(menu, [this](Effect::PresetColorDefine& define) {
        const Media::RGB8 bytes = Media::RGB8::fromColorRGB({define.color.r, define.color.g, define.color.b});
        wchar_t hex[8];
        // Two digits for each channel, so 255, 128, 0 becomes "ff8000"; the eight characters leave
        // room for the terminator.
        std::swprintf(hex, 8, L"%02x%02x%02x", bytes.r, bytes.g, bytes.b);
        text.erase(size_t(selectStart), size_t(selectEnd - selectStart));
        caret = selectEnd = selectStart;
        insertText(hex, {});
    });
    menu.show();
    return true;
}

void EffectTextSettingControl::showWordMenu()
{
    // Loaded at the first use and kept for later menus; a list that came out empty is read again
    // next time. The file in the default folder goes before the one installed with the program.
    if (words.empty()) {
        wordsPath = System::FileName::makeExpandedPath(L"%Default%/default.word");
        if (!std::ifstream(System::toUtf8(wordsPath)))
            wordsPath = System::FileName::makeExpandedPath(L"%AppInstall%/default.word");
        words = loadWordList(wordsPath);
    }
    Window::PopupMenu menu;
    for (const WordEntry& word : words)
        menu.insertItem(Window::translate(Translate::TranslateMap::Menu, word.label) + L"\t" + word.text,
                        [this, word] {
                            // The word list is a file outside the project.
                            if (editService_ && target.effect && target.item)
                                Edit::ScriptTextGate::holdForField(
                                    *editService_, {Edit::ScriptTextSource::DefaultFile, wordsPath},
                                    Edit::findInlineScripts(word.text + word.after, *target.effect, *target.item));
                            // Has to follow the hold above, because insertText commits the new
                            // text at once.
                            insertText(word.text, word.after);
                        });
    menu.show();
}

// True means that the key was taken. Control combinations not listed here, and keys without
// Control, go on to the text undo keys.
bool EffectTextSettingControl::handleKey(int32_t key)
{
    if (!target.item)
        return false;
    if (controlHeld()) {
        switch (key) {
        case keySpace: {
            // With the caret directly in front of a "<" it stands before that tag, not inside it,
            // so no tag is looked for and the word menu opens.
            const TextTag tag = caret < static_cast<int32_t>(text.size()) && text[size_t(caret)] == L'<'
                                    ? TextTag{}
                                    : findTagAround(text, caret);
            bool chosen = false;
            if (tag.found()) {
                if (tag.letter == L'#')
                    chosen = choosePresetColor(tag);
                else if (tag.letter == L'@')
                    chosen = chooseFont(tag, 0);
                else if (tag.letter == L's')
                    chosen = chooseFont(tag, 1);
            }
            // Reached without a tag, with a tag of another letter, or with the caret in a field
            // that has no menu.
            if (!chosen)
                showWordMenu();
            return true;
        }
        case keyLeft: nudgePosition(-1, 0); return true;
        case keyUp: nudgePosition(0, -1); return true;
        case keyRight: nudgePosition(1, 0); return true;
        case keyDown: nudgePosition(0, 1); return true;
        case keyAdd: nudgeSize(1); return true;
        case keySubtract: nudgeSize(-1); return true;
        default: break;
        }
    }
    return runTextUndoKey(editService_, target.item, key);
}

// Looks at the first dropped file only. It also shows the tooltip, which is why procDrop hides it
// after calling this.
bool EffectTextSettingControl::procDragOver(int32_t, int32_t, Window::DropRecord* record)
{
    if (!target.item || !record || record->files.empty())
        return false;
    std::wstring path = record->files.front();
    const size_t dot = path.find_last_of(L'.');
    const size_t slash = path.find_last_of(L"/\\");
    // A dot before the last slash belongs to a folder name, as in "a.b/note", and is no extension.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return false;
    std::wstring extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), ::towlower);
    if (extension != L"txt")
        return false;
    Window::ToolTips::showAtCursor(Window::translate(Translate::TranslateMap::Message, L"テキストを追加"), 0);
    return true;
}

// Applies the same test as the drag, so a file refused there is refused here too.
bool EffectTextSettingControl::procDrop(int32_t x, int32_t y, Window::DropRecord* record)
{
    if (!procDragOver(x, y, record))
        return false;
    Window::ToolTips::hide();
    bool ok = false;
    const std::wstring content = readTextFile(record->files.front(), ok);
    if (!ok) {
        Dialog::postError(L"%ls", Window::translate(Translate::TranslateMap::Message, L"ファイルの読み込みに失敗しました").c_str());
        // The drop counts as handled although nothing was inserted; the user has been told.
        return true;
    }
    // Comes before the insertion, since afterChange commits the text. Without a target the scripts
    // are looked for in the content alone.
    if (editService_)
        Edit::ScriptTextGate::holdForField(*editService_,
                                    {Edit::ScriptTextSource::File, System::FileName::makeExpandedPath(record->files.front())},
                                    target.effect && target.item
                                        ? Edit::findInlineScripts(content, *target.effect, *target.item)
                                        : Edit::findInlineScripts(content));
    // Goes in at the caret and leaves selected text in place. The caret ends behind the content:
    // 10 characters dropped at 3 leave it at 13, with nothing selected.
    text.insert(size_t(caret), content);
    caret += static_cast<int32_t>(content.size());
    anchor = selectStart = selectEnd = caret;
    afterChange();
    return true;
}

// ---- panel ----

EffectTextSettingComponent::EffectTextSettingComponent()
    : WindowClientRenderTarget(L"テキスト編集", "Window.setting.text", textPlacement, Window::KindSetting),
      itemHeight(styleMetric("SettingItemHeight"))
{
    contextMenu = true;
    wheel = true;
    section_.load(System::GlobalSetting::get());
    sectionBinding_.emplace(section_, System::GlobalSetting::get());
    root.owner = this;
    root.depth = depth;
    // Both point to the client rectangle itself, so updateLayout works with the current size after
    // a resize.
    root.clip = &clientRect;
    root.source = &clientRect;
    title = std::make_unique<WindowTitleControl>(&root, itemHeight, std::wstring(L"テキスト編集"),
                                                 styleBitmaps ? &(*styleBitmaps)[Window::StyleBitmap::LetterT] : nullptr);
    title->addCloseButton(this);
    // Negative values count from the right and bottom edges. With an item height of 24 the pane
    // starts at 32, and it keeps 8 pixels free at the sides and the bottom.
    pane = std::make_unique<Control::LayoutControl>(&root, paneInset, itemHeight + paneInset, -paneInset, -paneInset);
    pane->shown = false;
    const int32_t bar = styleMetric("ScrollBarSize", 20);
    // The editor ends one bar width before the right edge, and the scroll bar fills that strip.
    editor = std::make_unique<EffectTextSettingControl>(pane.get(), *this, -bar);
    scrollBar = std::make_unique<Control::EditScrollBarControl>(pane.get(), editor.get(), -bar, bar);
    if (editService_) {
        windowLink_ = editService_->subscribeTextSettingWindow(this);
        editService_->commandLinks.textEdit = this;
    }
    if (Event::EventService* events = eventService()) {
        events->addListener<Event::EventList::FocusObject>(this, [this](const Edit::ObjectPtr& o) { onFocus(o); });
        // A scene change moves the focus as well: the new scene's focused object is taken, or none
        // if there is no scene.
        events->addListener<Event::EventList::CurrentScene>(this, [this](int) {
            const Edit::ScenePtr& scene = editService_ ? editService_->currentScene() : Edit::ScenePtr{};
            onFocus(scene ? scene->focusObject : Edit::ObjectPtr{});
        });
    }
    root.updateLayout();
}

// The link to the edit service ends first, while the controls still exist. The scroll bar goes
// before the editor it was given, and both before the pane they were built in.
EffectTextSettingComponent::~EffectTextSettingComponent()
{
    windowLink_.end();
    // Only this panel's own link is cleared.
    if (editService_ && editService_->commandLinks.textEdit == this)
        editService_->commandLinks.textEdit = nullptr;
    scrollBar.reset();
    editor.reset();
    pane.reset();
    title.reset();
    sectionBinding_.reset();
}

EffectTextSettingComponent* EffectTextSettingComponent::instance()
{
    return System::Singleton<EffectTextSettingComponent>::instance();
}

void EffectTextSettingComponent::recreateClient()
{
    // Typed text still on its way goes in first: the panel built in its
    // place shows what the project holds.
    Edit::TypedEdits::settleCurrent();
    recreatePanel<EffectTextSettingComponent>();
}

// Only the object's first effect counts, and it must be the text effect; its first text item is
// taken. In all other cases the result is empty, and callers test its item.
TextTarget EffectTextSettingComponent::findTextTarget(const Edit::ObjectPtr& object)
{
    if (!object || object->effects.empty())
        return {};
    const auto& first = object->effects.front();
    if (!first->name || std::wstring_view(first->name) != Effect::EffectName::Text)
        return {};
    for (Effect::EffectItem* item : first->items)
        if (item->kind == Effect::EffectItem::KindText)
            if (auto* text = dynamic_cast<Effect::EffectItemText*>(item))
                return {object, first, text};
    return {};
}

// A visible panel follows each focus change, even to an object without text. A hidden one is
// opened only if the option is set and there is text to edit; setVisible then loads the target.
void EffectTextSettingComponent::onFocus(const Edit::ObjectPtr& object)
{
    if (!isHidden()) {
        followObject(object);
        return;
    }
    if (showOnFocus && findTextTarget(object).item)
        if (auto* windows = Window::WindowService::instance())
            windows->showClient(this);
}

// A hidden panel is treated as having no target, so it has to be shown before this can load one.
void EffectTextSettingComponent::followObject(const Edit::ObjectPtr& object)
{
    const TextTarget found = isHidden() ? TextTarget{} : findTextTarget(object);
    if (found.item) {
        TextTarget& current = editor->target;
        // The same target announced again leaves text, caret and selection alone, so a repeated
        // focus event does not disturb typing.
        if (current.object != found.object || current.effect != found.effect || current.item != found.item) {
            current = found;
            editor->text = found.item->text;
            editor->caret = editor->anchor = editor->selectStart = editor->selectEnd = 0;
            editor->updateTextLayout();
            editor->updateScroll();
            editor->enabled = true;
            editor->procPaint();
        }
        if (styleBrushes)
            title->label->textBrush = &(*styleBrushes)[StyleBrush::Text];
        title->procPaint();
        return;
    }
    // The title is greyed only when a target was really dropped, which spares a repaint for each
    // focus change between objects without text.
    if (editor->clearTarget() && styleBrushes) {
        title->label->textBrush = &(*styleBrushes)[StyleBrush::TextDisable];
        title->procPaint();
    }
}

Edit::EffectItemTarget EffectTextSettingComponent::target() const
{
    return {editor->target.object, editor->target.effect, editor->target.item};
}

// Takes over a text changed elsewhere, such as by undo or in the settings window.
void EffectTextSettingComponent::takeItemText()
{
    const TextTarget& current = editor->target;
    if (!current.item)
        return;
    // An object whose layer is -1 is let go instead of being read.
    if (current.object->layer == -1) {
        clearTarget();
        return;
    }
    // Read again whenever the texts differ, not only their lengths; while
    // typed text waits for the edit lock the editor is ahead of the item.
    if (editor->text == current.item->text || (editService_ && editService_->typedEdits.holds(current.item)))
        return;
    editor->text = current.item->text;
    editor->updateTextLayout();
    editor->updateScroll();
    editor->procPaint();
}

void EffectTextSettingComponent::clearTarget()
{
    if (editor->clearTarget() && styleBrushes) {
        title->label->textBrush = &(*styleBrushes)[StyleBrush::TextDisable];
        title->procPaint();
    }
}

// Only the object of the target is used; effect and item are found again by followObject. An
// object without a text item leaves the panel shown but without the keyboard focus.
void EffectTextSettingComponent::startTextEdit(const Edit::EffectItemTarget& target)
{
    if (isHidden())
        if (auto* windows = Window::WindowService::instance())
            windows->showClient(this);
    followObject(target.object);
    if (!editor->target.item)
        return;
    // The keys of the command that asked for editing are not typed into
    // the text.
    Window::ShortcutManager::discardCharMessages();
    // With everything selected, the first typed character replaces the old text.
    editor->selectAll();
    editor->takeFocus(true);
}

// The base class goes first because followObject asks isHidden. Hiding drops the target, so the
// panel does not hold on to the object meanwhile.
void EffectTextSettingComponent::setVisible(bool visible)
{
    WindowClientRenderTarget::setVisible(visible);
    if (visible) {
        const Edit::ScenePtr& scene = editService_ ? editService_->currentScene() : Edit::ScenePtr{};
        followObject(scene ? scene->focusObject : Edit::ObjectPtr{});
    } else {
        clearTarget();
    }
}

void EffectTextSettingComponent::buildContextMenu(QMenu& menu)
{
    QMenu* options = menu.addMenu(QString::fromStdWString(Window::translate(Translate::TranslateMap::Menu, L"オプション")));
    QAction* item = options->addAction(QString::fromStdWString(
        Window::translate(Translate::TranslateMap::Menu, L"テキストオブジェクトのフォーカス時にウィンドウを表示")));
    item->setCheckable(true);
    item->setChecked(showOnFocus != 0);
    QObject::connect(item, &QAction::triggered, [this] { showOnFocus = showOnFocus ? 0 : 1; });
    // The common window entries come after the panel's own submenu.
    WindowClient::buildContextMenu(menu);
}

void EffectTextSettingComponent::procMouseWheel(int32_t x, int32_t y, int32_t delta)
{
    // The wheel scrolls the text wherever the pointer is over the panel, not just over the bar.
    scrollBar->procMouseWheel(x, y, delta);
}

void EffectTextSettingComponent::procMove()
{
    root.updateLayout();
}

// The fill covers the whole client area, so title, editor and scroll bar must all be painted again
// after it.
void EffectTextSettingComponent::procPaint()
{
    if (!canPaint())
        return;
    {
        ClientScope scope(*this);
        fillRectangle(0, 0, static_cast<float>(clientRect.width), static_cast<float>(clientRect.height),
                      (*styleBrushes)[StyleBrush::Background]);
    }
    title->procPaint();
    editor->procPaint();
    scrollBar->procPaint();
}

} // namespace Component
