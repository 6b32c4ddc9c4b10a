/*
 * Implements the drop-down rows: editable ones that yield text and a fixed list that yields an
 * index. The editable rows share readText, which copies the control's text and applies the general
 * text rule; the name and folder variants run their own rule only after that one accepts. Each
 * create fills the choices first and sets the shown value last.
 */
#include "dialog/DialogItemComboBox.h"

#include "dialog/DialogRules.h"

#include <QComboBox>
#include <QLineEdit>

namespace Dialog {

void DialogItemComboBox::create(QWidget* dialog, int x, int y, int width, int height)
{
    auto* combo = new QComboBox(dialog);
    combo->setEditable(true);
    // Typed text must not become a new list entry when Enter is pressed.
    combo->setInsertPolicy(QComboBox::NoInsert);
    controlWindow = combo;
    placeControl(combo, x, y, width, height);
    applyMessageFilter(combo);
    for (const std::wstring& choice : choices)
        combo->addItem(QString::fromStdWString(choice));
    // Set after the choices, because adding the first item to an empty combo box selects it and
    // would show its text instead.
    combo->setEditText(QString::fromStdWString(text));
}

QComboBox* DialogItemComboBox::comboBox() const
{
    return static_cast<QComboBox*>(controlWindow);
}

bool DialogItemComboBox::readText()
{
    // The text is stored before it is checked, so it holds the typed value even after a refusal.
    text = comboBox()->currentText().toStdWString();
    return acceptOrTip(controlWindow, Rules::text(text, required));
}

bool DialogItemComboBox::submit()
{
    return readText();
}

void DialogItemComboBox::update()
{
    if (!controlWindow)
        return;
    if (choiceProvider) {
        choiceProvider(choices);
        comboBox()->clear();
        for (const std::wstring& choice : choices)
            comboBox()->addItem(QString::fromStdWString(choice));
    }
    comboBox()->setEditText(QString::fromStdWString(text));
}

bool DialogItemNameComboBox::submit()
{
    if (!readText())
        return false;
    return acceptOrTip(controlWindow, Rules::name(text));
}

bool DialogItemNameFolderComboBox::submit()
{
    if (!readText())
        return false;
    return acceptOrTip(controlWindow, Rules::folder(text));
}

void DialogItemListBox::create(QWidget* dialog, int x, int y, int width, int height)
{
    auto* combo = new QComboBox(dialog);
    controlWindow = combo;
    placeControl(combo, x, y, width, height);
    applyMessageFilter(combo);
    for (const std::wstring& choice : choices)
        combo->addItem(QString::fromStdWString(dialogText(choice)));
    // An index outside the choices shows an empty selection instead of a wrong entry.
    combo->setCurrentIndex(selected >= 0 && selected < combo->count() ? selected : -1);
}

QComboBox* DialogItemListBox::comboBox() const
{
    return static_cast<QComboBox*>(controlWindow);
}

bool DialogItemListBox::submit()
{
    const int index = comboBox()->currentIndex();
    // With nothing selected the index is -1, and the earlier value is kept.
    if (index >= 0)
        selected = index;
    return true;
}

void DialogItemListBox::selectString(const std::wstring& text)
{
    for (size_t i = 0; i < choices.size(); ++i) {
        if (choices[i] == text) {
            selected = static_cast<int>(i);
            return;
        }
    }
}

} // namespace Dialog
