#include "dialog/OutputPluginPanel.h"

#include "dialog/DialogItem.h"
#include "dialog/MessageBox.h"
#include "plugin/OutputPlugin.h"

#include <QFileDialog>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <exception>

namespace Dialog {

namespace {

// Where the label starts in the panel, in pixels.
constexpr int LabelLeft = 15;

} // namespace

OutputPluginPanel::OutputPluginPanel(Plugin::OutputPlugin& plugin, Plugin::OutputService& service)
    : plugin_(plugin), service_(service)
{
}

void OutputPluginPanel::procInitDialog()
{
    if (!hookDialog)
        return;
    label_ = new QLabel(hookDialog);
    label_->setObjectName(LabelName);
    label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    button_ = new QPushButton(hookDialog);
    button_->setObjectName(SettingButtonName);
    // Clicking the button must not accept the file dialog.
    button_->setAutoDefault(false);
    if (okButton) {
        label_->setFont(okButton->font());
        button_->setFont(okButton->font());
    }
    label_->setText(QString::fromStdWString(plugin_.getPanelText()));
    button_->setText(QString::fromStdWString(DialogItem::dialogText(L"設定")));

    // The button is as large as the dialog's OK button, the label as high,
    // and the panel that height and a margin.
    const QSize ok = okButton ? okButton->sizeHint() : button_->sizeHint();
    button_->resize(ok);
    label_->setGeometry(LabelLeft, 0, std::max(0, hookDialog->width() - LabelLeft), ok.height());
    hookDialog->setFixedHeight(ok.height() + PanelExtraHeight);
    QObject::connect(button_, &QPushButton::clicked, button_, [this] { procCommand(SettingButtonId); });
    procSize();
}

void OutputPluginPanel::procSize()
{
    if (!hookDialog || !button_ || !label_)
        return;
    // The button stands under the OK button; the label reaches to just
    // before it.
    int x = hookDialog->width() - button_->width();
    if (okButton && okButton->isVisible())
        x = hookDialog->mapFromGlobal(okButton->mapToGlobal(QPoint(0, 0))).x();
    x = std::clamp(x, LabelLeft + LabelGap, std::max(LabelLeft + LabelGap, hookDialog->width() - button_->width()));
    button_->move(x, button_->y());
    label_->resize(std::max(0, x - LabelGap - label_->x()), label_->height());
}

void OutputPluginPanel::procDestroy()
{
    label_ = nullptr;
    button_ = nullptr;
}

void OutputPluginPanel::procCommand(int id)
{
    if (id != SettingButtonId || !label_)
        return;
    // The plug-in's settings open over the save dialog, which is their owner
    // window while they run.
    plugin_.panelWindow = nativeWindow();
    try {
        const std::wstring text = plugin_.pressSettingButton(service_);
        if (label_)
            label_->setText(QString::fromStdWString(text));
    } catch (const std::exception& e) {
        showExceptionBox(e);
    }
    plugin_.panelWindow = 0;
}

uintptr_t OutputPluginPanel::nativeWindow() const
{
    return fileDialog ? static_cast<uintptr_t>(fileDialog->winId()) : 0;
}

} // namespace Dialog
