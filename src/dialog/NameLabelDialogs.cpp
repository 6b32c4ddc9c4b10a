/*
 * Asks for a name and a menu label in one modal dialog and writes both back on OK. The show method
 * adds its items to the dialog object on each call, so one object serves one question; AliasDialog
 * changes nothing but the title.
 */
#include "dialog/NameLabelDialogs.h"

#include "dialog/DialogItemComboBox.h"
#include "dialog/DialogItemText.h"
#include "window/Translation.h"

namespace Dialog {

bool InputNameLabelFolderDialog::show(const wchar_t* nameLabel, std::wstring& name, std::wstring& label,
                                      const std::vector<std::wstring>& labels)
{
    DialogItemNameText* nameItem = addNameText(nameLabel, name);
    nameItem->required = true;
    auto* labelItem = addItem(std::make_unique<DialogItemNameFolderComboBox>(label));
    labelItem->label = L"ラベル";
    labelItem->choices = labels;
    if (!create(0))
        return false;
    name = nameItem->text;
    label = labelItem->text;
    return true;
}

// The base is built before titleText_, so it starts with an empty title and receives the composed
// one in the body.
AliasDialog::AliasDialog(const std::wstring& displayName)
    : InputNameLabelFolderDialog(L""),
      titleText_(Window::translate(Translate::TranslateMap::Dialog, L"エイリアスを作成") + L" - " + displayName)
{
    title = titleText_;
}

} // namespace Dialog
