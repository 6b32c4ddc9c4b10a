#pragma once

#include "dialog/DialogTemplate.h"

#include <string>
#include <vector>

namespace Dialog {

// A name and a menu label (single backslashes nest submenus), for new
// presets, palette entries and aliases. Each question builds a new dialog,
// filled with the values typed so far.
class InputNameLabelFolderDialog : public DialogTemplate {
public:
    using DialogTemplate::DialogTemplate;

    // True on OK, with the name and the label replaced by the typed texts;
    // Cancel leaves both.
    bool show(const wchar_t* nameLabel, std::wstring& name, std::wstring& label,
              const std::vector<std::wstring>& labels);
};

// The name dialog titled for making an alias of what the display name
// names.
class AliasDialog : public InputNameLabelFolderDialog {
public:
    explicit AliasDialog(const std::wstring& displayName);

    const std::wstring& titleText() const { return titleText_; }

private:
    std::wstring titleText_;
};

} // namespace Dialog
