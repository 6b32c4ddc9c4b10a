// The camera control's orbit handle driven with the mouse on the preview: a
// right drag that may edit the camera moves its eye with the move pointer;
// one inside a section of a moving camera cannot edit there, changes
// nothing and shows the unavailable pointer while it lasts.
#include "PreviewFixture.h"

#include "effect/builtin/CameraControl.h"
#include "support/WidgetDriver.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Test::PreviewFixture;
using Test::runUntil;

struct CameraPreview {
    PreviewFixture fx;
    Edit::ObjectPtr object;
    std::shared_ptr<Effect::CameraControl> camera;

    CameraPreview()
    {
        object = Edit::EditCommand(fx.editService()).createObject(Effect::CameraControl::Name, 0, 0);
        camera = std::dynamic_pointer_cast<Effect::CameraControl>(object->effects.at(0));
    }

    // A right drag from the middle of the shown frame, in steps past the
    // drag threshold; the pointer's shape is read at the last step, before
    // the release.
    Qt::CursorShape rightDrag(QPoint by)
    {
        EXPECT_TRUE(fx.showCurrentFrame());
        Component::PreviewEditComponent& panel = fx.panel();
        const auto r = panel.view->getImageRect();
        const Window::Rect& c = panel.view->imageControl.controlRect;
        const QPoint start(c.x + int((r.left + r.right) / 2) + 30, c.y + int((r.top + r.bottom) / 2) + 30);
        QWidget* canvas = fx.system.canvas();
        // A right press the image control does not take ends as a click:
        // the context menu, closed again here.
        auto menuOpened = std::make_shared<bool>(false);
        ::Test::whenPopupOpens([menuOpened](QWidget* popup) {
            *menuOpened = true;
            QTest::keyClick(popup, Qt::Key_Escape);
        });
        QTest::mouseMove(canvas, start);
        QTest::mousePress(canvas, Qt::RightButton, {}, start);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(canvas, start + by * step / 4);
        const Qt::CursorShape during = canvas->cursor().shape();
        QTest::mouseRelease(canvas, Qt::RightButton, {}, start + by);
        ::Test::cancelWindowWaits();
        EXPECT_FALSE(*menuOpened) << "the right drag did not reach the preview's handles";
        return during;
    }
};

TEST(PreviewCamera, OrbitDragThatCannotEditShowsTheUnavailablePointerAndChangesNothing)
{
    CameraPreview preview;
    Effect::CameraControl& camera = *preview.camera;
    ASSERT_GT(preview.object->end, 10);

    // A camera standing still: the drag orbits it.
    const Qt::CursorShape editing = preview.rightDrag(QPoint(40, 0));
    EXPECT_EQ(editing, Qt::SizeAllCursor);
    EXPECT_NE(camera.x.getPointValue(0), 0.0);

    // A moving camera, looked at inside its section: its eye cannot be set
    // there.
    preview.fx.edited([&] { camera.x.fromString("0,100,直線移動,0"); });
    preview.fx.editService().setCurrentFrame(preview.object->end / 2);
    const std::vector<int32_t> before = camera.x.values;
    const std::vector<int32_t> beforeZ = camera.z.values;
    const Qt::CursorShape refused = preview.rightDrag(QPoint(40, 0));
    EXPECT_EQ(refused, Qt::ForbiddenCursor);
    EXPECT_EQ(camera.x.values, before);
    EXPECT_EQ(camera.z.values, beforeZ);
    // After the drag the pointer is the plain one again.
    EXPECT_NE(preview.fx.system.canvas()->cursor().shape(), Qt::ForbiddenCursor);
}

} // namespace
