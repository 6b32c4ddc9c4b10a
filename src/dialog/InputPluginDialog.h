#pragma once

#include "dialog/DialogTemplate.h"

#include <memory>
#include <string>
#include <vector>

class QTreeWidget;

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

    struct InputPluginItem {
        std::wstring name;
        std::wstring extensions;
        std::shared_ptr<Plugin::InputPlugin> plugin;
    };

    using DialogTemplate::DialogTemplate;

    bool open();

    // Only the characters of "[0-9a-zA-Z,_-]" of the text, lower-cased.
    static std::wstring filterExtensions(const std::wstring& text);
    // The extensions of the plug-in's own file filter, joined with ",".
    static std::wstring filterOwnExtensions(const Plugin::InputPlugin& plugin);

    // The rows in their displayed order, read from the list while it is
    // shown.
    std::vector<InputPluginItem> rows() const;
    // Keeps the rows as shown when the dialog is confirmed.
    void takeRows() { chosen_ = rows(); }
    QTreeWidget* list() const { return list_; }
    void setList(QTreeWidget* list) { list_ = list; }

private:
    std::vector<InputPluginItem> items_;
    std::vector<InputPluginItem> chosen_;
    // The shown list; null once the dialog has closed.
    QTreeWidget* list_ = nullptr;
};

} // namespace Dialog
