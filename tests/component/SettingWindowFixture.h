#pragma once

// The object settings window docked in a real main window, following the
// focus object of a real project whose effects carry every common item kind.
#include "edit/ProjectFixture.h"
#include "window/WindowTestServices.h"

#include "component/EffectItemBaseControl.h"
#include "component/EffectSetting.h"
#include "component/SettingComponent.h"
#include "component/SettingHeader.h"
#include "dialog/MessageBox.h"
#include "event/EventService.h"
#include "media/ImageService.h"
#include "support/Screenshots.h"
#include "support/WidgetDriver.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace SettingTest {

inline QPoint centreOf(const Window::Rect& r)
{
    return QPoint(r.x + r.width / 2, r.y + r.height / 2);
}

// Chooses the entry of the open popup with the text, opening the sub-menu
// that holds it first, as a user does with the keyboard.
inline void chooseFromPopup(const QString& text)
{
    ::Test::whenPopupOpens([text](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        ASSERT_NE(menu, nullptr);
        std::function<bool(QMenu*)> choose = [&](QMenu* current) -> bool {
            for (QAction* action : current->actions()) {
                if (action->text() == text && !action->menu()) {
                    EXPECT_TRUE(action->isEnabled()) << text.toStdString();
                    const QPoint at = current->actionGeometry(action).center();
                    QTest::mouseMove(current, at);
                    QTest::mouseClick(current, Qt::LeftButton, {}, at);
                    return true;
                }
            }
            for (QAction* action : current->actions())
                if (QMenu* sub = action->menu()) {
                    const auto found = [&](auto&& self, QMenu* m) -> bool {
                        for (QAction* a : m->actions())
                            if ((a->text() == text && !a->menu()) || (a->menu() && self(self, a->menu())))
                                return true;
                        return false;
                    };
                    if (!found(found, sub))
                        continue;
                    current->setActiveAction(action);
                    QTest::keyClick(current, Qt::Key_Right);
                    return choose(sub);
                }
            return false;
        };
        if (!choose(menu)) {
            ADD_FAILURE() << "no entry " << text.toStdString();
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
}

// The entries of the popup menu that a press at `at` on the canvas opens,
// and the marked one; the menu is closed with Escape.
struct OfferedEntries {
    QStringList texts;
    QString checked;
};
inline OfferedEntries offeredByPress(QWidget* canvas, QPoint at)
{
    OfferedEntries offered;
    ::Test::whenPopupOpens([&](QWidget* popup) {
        auto* menu = qobject_cast<QMenu*>(popup);
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions()) {
            offered.texts << action->text();
            if (action->isChecked())
                offered.checked = action->text();
        }
        QTest::keyClick(popup, Qt::Key_Escape);
    });
    QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    return offered;
}

// Presses at `at` on the canvas and answers the open-file dialog that the
// press opens with `path`; `look` sees the dialog first. False when no
// dialog opened.
inline bool chooseFileFromDialog(QWidget* canvas, QPoint at, const std::string& path,
                                 const std::function<void(QFileDialog&)>& look = {})
{
    // Dialogs open on the offscreen platform only while asked to.
    Dialog::setShowBoxesWithoutScreen(true);
    bool opened = false;
    ::Test::whenModalOpens([&](QWidget* window) {
        opened = true;
        auto* dialog = qobject_cast<QFileDialog*>(window);
        ASSERT_NE(dialog, nullptr);
        if (look)
            look(*dialog);
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(path));
        QTest::keyClick(name, Qt::Key_Return);
    });
    QTest::mouseClick(canvas, Qt::LeftButton, {}, at);
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    Dialog::setShowBoxesWithoutScreen(false);
    return opened;
}

// The name field and the label field of the name and label dialog.
inline std::pair<QLineEdit*, QComboBox*> nameLabelFields(QWidget* dialog)
{
    auto* combo = dialog->findChild<QComboBox*>();
    QLineEdit* nameEdit = nullptr;
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>())
        if (!combo || edit != combo->lineEdit())
            nameEdit = nameEdit ? nameEdit : edit;
    return {nameEdit, combo};
}

// Fills the name and label dialog and presses OK; `then` runs before the
// press (to meet a box the press brings up). A dialog that refuses the
// entry stays open: `refused` tells so (a failure without it) and the
// dialog is cancelled, so that no test waits on it.
inline void answerNameLabel(const QString& name, const QString& label, std::function<void(QWidget*)> then = {},
                     bool* refused = nullptr)
{
    ::Test::whenModalOpens([name, label, then, refused](QWidget* dialog) {
        auto [nameEdit, combo] = nameLabelFields(dialog);
        if (!nameEdit || !combo) {
            ADD_FAILURE() << "no name or label field";
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        nameEdit->setText(name);
        combo->setEditText(label);
        if (then)
            then(dialog);
        auto* ok = dialog->findChild<QPushButton*>("OK");
        if (!ok) {
            ADD_FAILURE() << "no OK button";
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        QTest::mouseClick(ok, Qt::LeftButton);
        // An accepting dialog hides at once; a refusing one stays shown.
        const bool kept = dialog->isVisible();
        if (refused)
            *refused = kept;
        else if (kept)
            ADD_FAILURE() << "the dialog refused " << name.toStdString() << " / " << label.toStdString();
        if (kept)
            QTest::keyClick(dialog, Qt::Key_Escape);
    });
}

struct SettingWindow : testing::Test {
    // One main window for the whole suite, gone with it, so that the
    // suites after it build a window service of their own.
    // The button pictures of the rows are decoded by the image service.
    static void SetUpTestSuite()
    {
        images = new System::Singleton<Media::ImageService>();
        shared = new ::Test::WindowSystem(1000, 900);
    }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
        delete images;
        images = nullptr;
    }
    static inline System::Singleton<Media::ImageService>* images = nullptr;
    static inline ::Test::WindowSystem* shared = nullptr;
    ::Test::WindowSystem& system = *shared;
    System::Singleton<Event::EventService> events;
    ProjectTest::Registry registry;
    System::Singleton<Undo::UndoService> undoScope;
    System::Singleton<Edit::EditService> editScope;
    Edit::EditService& service = *Edit::EditService::instance();
    Undo::UndoService& undo = *Undo::UndoService::instance();
    ::Test::TempDir dir;
    std::unique_ptr<System::Singleton<Component::SettingComponent>> panelScope;

    SettingWindow()
    {
        panelScope = std::make_unique<System::Singleton<Component::SettingComponent>>();
        panel().setArea(Window::AreaCenter);
        system.service().updateLayout();
        // Popups close at once unless the main window is the active one.
        canvas()->window()->activateWindow();
        QApplication::processEvents();
    }
    ~SettingWindow() override
    {
        panelScope.reset();
        QApplication::processEvents();
    }

    Component::SettingComponent& panel() { return *Component::SettingComponent::instance(); }
    Edit::Scene& scene() { return *service.currentScene(); }
    QWidget* canvas() { return system.canvas(); }

    Edit::ObjectPtr addObject(int layer, int start, int end, const wchar_t* effect = ProjectTest::richInput)
    {
        Edit::UpdateSection edit(&service);
        edit.updateLayer = true;
        return edit.scene->createObjectWithEffect(effect, layer, start, end);
    }
    void focus(const Edit::ObjectPtr& object)
    {
        service.setFocusObject(object);
        QApplication::processEvents();
    }
    void select(std::initializer_list<Edit::ObjectPtr> objects)
    {
        service.clearSelectObject(false);
        for (const Edit::ObjectPtr& object : objects)
            service.addSelectObject(object, false);
    }
    std::string saveText(const std::string& name = "state.plp2")
    {
        service.project.saveProjectFile(System::fromUtf8((dir / name).string()));
        return ::Test::readFile(dir / name);
    }
    // Runs posted rebuilds and repaints.
    void settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }

    // The row of the item in the panel's blocks.
    template <typename T = Component::EffectItemBaseControl>
    T* rowOf(const Effect::EffectItem& item)
    {
        for (auto& block : panel().blocks)
            if (auto* control = block->findItemControl(&item))
                return dynamic_cast<T*>(control);
        return nullptr;
    }
    ProjectTest::RichInput& input(const Edit::ObjectPtr& object)
    {
        return static_cast<ProjectTest::RichInput&>(*object->effects.at(0));
    }
};

} // namespace SettingTest
