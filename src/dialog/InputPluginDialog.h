#pragma once

#include "dialog/DialogItemListView.h"
#include "dialog/DialogTemplate.h"

#include <memory>
#include <string>
#include <vector>

namespace Plugin {
class InputPlugin;
}

namespace Dialog {

// The input plug-ins in the order they are tried, with the extensions each
// takes. Rows are dragged or moved by the list's menu; an extension cell
// keeps letters, digits, commas, underscores and hyphens, lower-cased, and
// an emptied cell goes back to the plug-in's own list. On OK the media
// caches are emptied and the open files closed, then the new priorities
// and lists stored, all inside one edit transaction.
class InputPluginDialog : public DialogTemplate {
public:
    static constexpr int listHeight = 400;
    static constexpr int nameColumnWidth = 300;
    static constexpr int extensionColumnWidth = 400;
    static constexpr int minimumDialogWidth = 700;
    static constexpr int nameColumn = 0;
    static constexpr int extensionColumn = 1;

    // One plug-in's row: its translated name and the extensions typed.
    class InputPluginItem : public DialogItemListViewBase::Item {
    public:
        InputPluginItem(std::wstring name, std::wstring extensions, std::shared_ptr<Plugin::InputPlugin> plugin)
            : name(std::move(name)), extensions(std::move(extensions)), plugin(std::move(plugin))
        {
        }
        std::wstring getText(int column) override;
        void beginEdit(int column, DialogItem* editor) override;
        void endEdit(int column, DialogItem* editor) override;
        // The extensions of the plug-in's own file filter.
        void resetExtensions();

        std::wstring name;
        std::wstring extensions;
        std::shared_ptr<Plugin::InputPlugin> plugin;
    };
    using ListView = DialogItemListView<InputPluginItem>;

    using DialogTemplate::DialogTemplate;

    bool open();

    void procInitDialog() override;

    // Only the characters of "[0-9a-zA-Z,_-]" of the text, lower-cased.
    static std::wstring filterExtensions(const std::wstring& text);
    // The extensions of the plug-in's own file filter, joined with ",".
    static std::wstring filterOwnExtensions(const Plugin::InputPlugin& plugin);

private:
    void fillContextMenu();

    ListView* list_ = nullptr;
};

} // namespace Dialog
