#include "dialog/FileDialog.h"

#include "dialog/DialogItem.h"
#include "dialog/MessageBox.h"
#include "dialog/ModalRun.h"
#include "system/FileName.h"
#include "window/Subclass.h"
#include "window/ToolTips.h"
#include "window/Translation.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cwchar>
#include <vector>

namespace Dialog {

namespace {

// The panel's resize and destruction reach the caller's template.
class PanelWatcher : public QObject {
public:
    explicit PanelWatcher(FileDialogTemplate& panel) : panel_(panel) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            panel_.procSize();
        return false;
    }

private:
    FileDialogTemplate& panel_;
};

// The save dialog's own name field (Qt's widget dialog).
constexpr const char* fileNameEditName = "fileNameEdit";

// A save dialog that completes the typed name with the chosen filter's
// first extension unless it already ends in one of that filter's
// extensions ("clip" and "2024.12.15 take" become "clip.avi" and
// "2024.12.15 take.avi", "clip.AVI" stays), before the overwrite question
// sees the name. A filter of "*.*" adds nothing; a typed folder is entered.
class SaveFileDialog : public QFileDialog {
public:
    SaveFileDialog(QWidget* parent, const wchar_t* filter, bool addExtension)
        : QFileDialog(parent), filter_(filter), addExtension_(addExtension)
    {
    }

    void accept() override
    {
        if (addExtension_)
            completeTypedName();
        QFileDialog::accept();
    }

private:
    void completeTypedName()
    {
        auto* edit = findChild<QLineEdit*>(fileNameEditName);
        if (!edit || edit->text().isEmpty())
            return;
        QString typed = edit->text();
        if (QFileInfo(directory().filePath(typed)).isDir())
            return;
        const int selected = static_cast<int>(nameFilters().indexOf(selectedNameFilter()));
        const std::vector<std::wstring> extensions =
            System::FileName::getFilterExtensions(filter_, std::max(selected, 0));
        if (extensions.empty())
            return;
        const std::wstring extension = System::FileName::getExtension(typed.toStdWString());
        if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end())
            return;
        // A name ending in a point gets the extension after that point.
        if (!typed.endsWith(QLatin1Char('.')))
            typed += QLatin1Char('.');
        edit->setText(typed + QString::fromStdWString(extensions.front()));
    }

    const wchar_t* filter_;
    bool addExtension_;
};

struct Filters {
    QStringList names;
    std::wstring defaultExtension;
    int selected = 0; // 0-based, -1 when none
};

Filters prepareFilters(const wchar_t* filter, const std::wstring& path)
{
    Filters filters;
    if (!filter)
        return filters;
    int count = 0;
    const std::wstring joined = toNameFilters(filter, count);
    filters.names = QString::fromStdWString(joined).split(";;", Qt::SkipEmptyParts);
    const int index = System::FileName::findFilterIndex(filter, path);
    filters.selected = index - 1;
    if (index > 0)
        filters.defaultExtension = System::FileName::getFilterExtension(filter, index - 1);
    return filters;
}

bool runDialog(QFileDialog& dialog, std::wstring& path)
{
    Window::ToolTips::hide();
    if (!boxesAreShown())
        return false;
    const int result = runModal(dialog, dialog.parentWidget());
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    path = dialog.selectedFiles().first().toStdWString();
    return true;
}

void setUp(QFileDialog& dialog, const std::wstring& path, const Filters& filters)
{
    // Qt's own dialog: the same on every desktop and drivable in tests.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setObjectName("FileDialog");
    std::wstring initial = path;
    if (initial.size() > maxDialogPath)
        initial.resize(maxDialogPath);
    if (!filters.names.isEmpty())
        dialog.setNameFilters(filters.names);
    if (filters.selected >= 0 && filters.selected < filters.names.size())
        dialog.selectNameFilter(filters.names[filters.selected]);
    // A path that ends with a separator names a folder only (a project read
    // in part, an opened backup): the dialog starts there with an empty
    // name. Handed to selectFile it would offer the folder's own name as
    // the file name, one level up.
    if (!initial.empty() && System::FileName::isSeparator(initial.back()))
        dialog.setDirectory(QString::fromStdWString(initial));
    else if (!initial.empty())
        dialog.selectFile(QString::fromStdWString(initial));
}

} // namespace

std::wstring toNameFilters(const wchar_t* filter, int& count)
{
    std::wstring joined;
    count = 0;
    if (!filter)
        return joined;
    const wchar_t* p = filter;
    while (*p) {
        const std::wstring name = p;
        p += name.size() + 1;
        if (!*p)
            break;
        std::wstring patterns = p;
        p += patterns.size() + 1;
        for (wchar_t& c : patterns) {
            if (c == L';')
                c = L' ';
        }
        // The display name often lists its patterns already.
        std::wstring entry = name.find(L'(') != std::wstring::npos ? name.substr(0, name.find(L'(')) : name;
        while (!entry.empty() && entry.back() == L' ')
            entry.pop_back();
        entry = Window::translate(Translate::TranslateMap::Dialog, entry);
        if (!joined.empty())
            joined += L";;";
        joined += entry + L" (" + patterns + L")";
        ++count;
    }
    return joined;
}

bool showOpenFileDialog(std::wstring& path, const wchar_t* filter)
{
    const Filters filters = prepareFilters(filter, path);
    QFileDialog dialog(Window::findMainWindow());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    setUp(dialog, path, filters);
    if (!filters.defaultExtension.empty() && filters.defaultExtension != L"*")
        dialog.setDefaultSuffix(QString::fromStdWString(filters.defaultExtension));
    return runDialog(dialog, path);
}

bool showSaveFileDialog(std::wstring& path, const wchar_t* filter, const wchar_t* title,
                        FileDialogTemplate* panel, bool setDefaultExtension, bool overwritePrompt)
{
    const Filters filters = prepareFilters(filter, path);
    SaveFileDialog dialog(Window::findMainWindow(), filter, setDefaultExtension);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    setUp(dialog, path, filters);
    if (title)
        dialog.setWindowTitle(QString::fromStdWString(DialogItem::dialogText(title)));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !overwritePrompt);

    std::unique_ptr<PanelWatcher> watcher;
    if (panel) {
        auto* host = new QWidget(&dialog);
        host->setObjectName("FileDialogPanel");
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(host, grid->rowCount(), 0, 1, grid->columnCount());
        panel->hookDialog = host;
        panel->fileDialog = &dialog;
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        panel->okButton = buttons ? buttons->button(QDialogButtonBox::Save) : nullptr;
        if (!panel->okButton && buttons)
            panel->okButton = buttons->button(QDialogButtonBox::Open);
        panel->procInitDialog();
        watcher = std::make_unique<PanelWatcher>(*panel);
        host->installEventFilter(watcher.get());
    }
    const bool chosen = runDialog(dialog, path);
    if (panel) {
        panel->procDestroy();
        if (panel->hookDialog)
            panel->hookDialog->removeEventFilter(watcher.get());
        panel->hookDialog = nullptr;
        panel->fileDialog = nullptr;
        panel->okButton = nullptr;
    }
    return chosen;
}

} // namespace Dialog
