// A click on the label of a figure's 色 row in the running editor, with the
// colour window opened from that row: the preset colour menu opens and no
// other row takes the click; while the row is out of view, its icon takes
// no press over the colour window.
#include "EditorFixture.h"
#include "EditorInput.h"

#include "component/EffectColorSettingComponent.h"
#include "component/EffectItemControls.h"
#include "component/EffectSetting.h"
#include "component/SettingComponent.h"
#include "edit/Object.h"
#include "edit/TypedEdits.h"
#include "edit/UpdateSection.h"
#include "effect/builtin/FigureLoad.h"
#include "window/WindowMouseService.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenu>

namespace {

using namespace ::Test;

template <typename Row>
Row* rowOf(const Effect::EffectItem& item)
{
    for (auto& block : Component::SettingComponent::instance()->blocks)
        if (auto* found = dynamic_cast<Row*>(block->findItemControl(&item)))
            return found;
    return nullptr;
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // What the clicks changed goes into the project, after a frame that
    // reads it.
    Edit::TypedEdits::settleCurrent();
}

} // namespace

TEST(ColourRowClick, TheLabelOpensThePresetMenuWithTheColourWindowOpen)
{
    runEditor([] {
        Window::WindowService::instance()->mainFrame()->resize(1280, 720);
        {
            Edit::UpdateSection section(&edit());
            section.updateLayer = true;
            section.scene->createObjectWithEffect(L"図形", 0, 0, 29);
        }
        const Edit::ObjectPtr object = scene().getLayer(0).objects.front();
        edit().setFocusObject(object);
        Window::WindowService::instance()->updateLayout();
        settle();
        auto& figure = dynamic_cast<Effect::FigureLoad&>(*object->effects.front());
        auto* colour = rowOf<Component::EffectItemColorControl>(figure.color);
        ASSERT_NE(colour, nullptr);
        // The row shown, then the colour window opened from its icon.
        Component::SettingComponent::instance()->setScrollPosition(1 << 20);
        settle();
        colour = rowOf<Component::EffectItemColorControl>(figure.color);
        ASSERT_NE(colour, nullptr);
        const Window::Rect icon = colour->label->iconControl.rect;
        QTest::mouseMove(mainCanvas(), centreOf(icon));
        QTest::mouseClick(mainCanvas(), Qt::LeftButton, {}, centreOf(icon));
        settle();
        auto* colours = Component::EffectColorSettingComponent::instance();
        ASSERT_FALSE(colours->isHidden()) << "the colour window did not open";
        // The settings window is smaller now and the 色 row is out of its
        // view, under the colour window: where its icon stood before, the
        // colour window takes the press.
        colour = rowOf<Component::EffectItemColorControl>(figure.color);
        ASSERT_NE(colour, nullptr);
        const Window::Rect& hiddenLabel = colour->label->controlRect;
        const QPoint formerIcon(hiddenLabel.x + hiddenLabel.width - hiddenLabel.height / 2,
                                hiddenLabel.y + hiddenLabel.height / 2);
        const Window::Rect& colourPanel = colours->clientRect;
        ASSERT_EQ(colour->label->visibleRect.height, 0) << "the 色 row is still in view";
        ASSERT_TRUE(QRect(colourPanel.x, colourPanel.y, colourPanel.width, colourPanel.height).contains(formerIcon));
        auto* mouse = Window::WindowMouseService::instance();
        QTest::mouseMove(mainCanvas(), formerIcon);
        QTest::mousePress(mainCanvas(), Qt::LeftButton, {}, formerIcon);
        EXPECT_NE(mouse->pressedReceiver, &colour->label->iconControl)
            << "the icon of a row out of view took a press over the colour window";
        QTest::mouseRelease(mainCanvas(), Qt::LeftButton, {}, formerIcon);
        settle();
        // Its last rows are scrolled into view again.
        Component::SettingComponent::instance()->setScrollPosition(1 << 20);
        settle();
        colour = rowOf<Component::EffectItemColorControl>(figure.color);
        ASSERT_NE(colour, nullptr);
        auto* rounded = rowOf<Component::EffectItemCheckControl>(figure.rounded);
        ASSERT_NE(rounded, nullptr);
        const Window::Rect& label = colour->label->visibleRect;
        ASSERT_GT(label.height, 0) << "the 色 row is not shown";
        // Left of the icon, on the label's text.
        const Window::Rect& labelIcon = colour->label->iconControl.rect;
        const QPoint at(labelIcon.x - 6, label.y + label.height / 2);
        for (int click = 0; click < 3; ++click) {
            SCOPED_TRACE(click);
            bool menuOpened = false;
            whenPopupOpens([&](QWidget* popup) {
                menuOpened = qobject_cast<QMenu*>(popup) != nullptr;
                popup->close();
            });
            QTest::mouseMove(mainCanvas(), at);
            QTest::mouseClick(mainCanvas(), Qt::LeftButton, {}, at);
            settle();
            EXPECT_TRUE(menuOpened) << "the preset menu did not open";
            EXPECT_FALSE(figure.rounded.value) << "the click toggled 角を丸くする";
            cancelWindowWaits();
        }
    });
}
