/*
 * Builds and runs a modal dialog that puts a TrustQuestion to the user and returns the answer.
 * Anything but the accepting button counts as no, and so does a platform without a visible screen.
 * The dialog lives on the stack and owns its widgets through the layout, so they go when the
 * function returns.
 */
#include "dialog/TrustQuestionBox.h"

#include "plugin/ModuleService.h"
#include "system/Strings.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace Dialog {

namespace {

constexpr int smallMargin = 4;
constexpr int largeMargin = 8;

QString text(const std::wstring& value) { return QString::fromStdWString(value); }

bool headless()
{
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

} // namespace

bool askTrustQuestion(const Plugin::TrustQuestion& question)
{
    // qApp is tested first, since widgets need an application object. On a headless platform exec
    // would wait for an answer nobody can give.
    if (!qApp || headless())
        return false;
    QDialog dialog;
    dialog.setWindowTitle(text(question.title));
    auto* layout = new QVBoxLayout(&dialog);

    auto* headingRow = new QHBoxLayout;
    auto* icon = new QLabel;
    const int iconSize = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize);
    icon->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize, iconSize));
    headingRow->addWidget(icon);
    headingRow->addWidget(new QLabel(text(question.heading)), 1);
    layout->addLayout(headingRow);
    layout->addSpacing(smallMargin);

    auto* key = new QLabel(text(question.key));
    key->setFrameStyle(QFrame::Box | QFrame::Plain);
    // Shown literally; the label's default format would render text that looks like markup.
    key->setTextFormat(Qt::PlainText);
    layout->addWidget(key);
    layout->addSpacing(largeMargin);
    layout->addWidget(new QLabel(text(question.risk)));
    layout->addWidget(new QLabel(text(question.advice)));
    layout->addSpacing(smallMargin);
    layout->addWidget(new QLabel(text(question.note)));
    layout->addSpacing(largeMargin);

    auto* buttons = new QDialogButtonBox;
    QPushButton* accept = buttons->addButton(text(question.accept), QDialogButtonBox::AcceptRole);
    QPushButton* decline = buttons->addButton(text(question.decline), QDialogButtonBox::RejectRole);
    // Return declines. Without an explicit default, the button box would pick the first accepting
    // button when shown.
    decline->setDefault(true);
    QObject::connect(accept, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(decline, &QPushButton::clicked, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // Escape and closing the window also end in Rejected.
    return dialog.exec() == QDialog::Accepted;
}

} // namespace Dialog
