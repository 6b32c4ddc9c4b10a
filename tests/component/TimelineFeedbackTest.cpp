// The object area's feedback and the input it takes from around it: the
// pointer's shape over edges and during presses, the ruler handing its
// presses and wheel turns to the area, the focus given and taken by double
// clicks, dropped files on consecutive layers, the wheel by layers, and the
// arrow keys during edge drags.
#include "TimelineFixture.h"

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWheelEvent>

namespace TimelineTest {
namespace {

using TimelineFeedback = TimelineFixture;

// A move with no button, carrying the modifier keys (QTest's own moves drop
// them).
void hover(QWidget* canvas, QPoint at, Qt::KeyboardModifiers keys = {})
{
    QMouseEvent event(QEvent::MouseMove, at, canvas->mapToGlobal(at), Qt::NoButton, Qt::NoButton, keys);
    QApplication::sendEvent(canvas, &event);
}

TEST_F(TimelineFeedback, PointerShowsSizingOverEdgesOnlyWithoutCtrlAndOnUnlockedLayers)
{
    addObject(1, 20, 39);
    addObject(2, 20, 39);
    scene().getLayer(2).layer->lock = 1;
    struct Case {
        QPoint at;
        Qt::KeyboardModifiers keys;
        Qt::CursorShape shape;
    };
    // Two pixels inside the right edge, the middle, the edge with Ctrl, the
    // edge of an object on a locked layer.
    const Case cases[] = {{at(1, 39, 3), {}, Qt::SizeHorCursor},
                          {at(1, 30), {}, Qt::ArrowCursor},
                          {at(1, 20, 1), {}, Qt::SizeHorCursor},
                          {at(1, 39, 3), Qt::ControlModifier, Qt::ArrowCursor},
                          {at(2, 39, 3), {}, Qt::ArrowCursor}};
    for (const Case& c : cases) {
        hover(canvas(), c.at, c.keys);
        EXPECT_EQ(canvas()->cursor().shape(), c.shape) << c.at.x() << "," << c.at.y();
    }
    // A right press pans with the four-way arrows; an edge press keeps the
    // sizing pointer while it trims.
    QTest::mousePress(canvas(), Qt::RightButton, {}, at(4, 30));
    hover(canvas(), at(4, 40));
    EXPECT_EQ(canvas()->cursor().shape(), Qt::SizeAllCursor);
    QTest::mouseRelease(canvas(), Qt::RightButton, {}, at(4, 40));
    QTest::mousePress(canvas(), Qt::LeftButton, {}, at(1, 39, 3));
    hover(canvas(), at(1, 45, 3));
    EXPECT_EQ(canvas()->cursor().shape(), Qt::SizeHorCursor);
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, at(1, 45, 3));
}

TEST_F(TimelineFeedback, RulerHandsItsWheelAndPressesToTheObjectArea)
{
    addObject(1, 0, 2999);
    const Component::TimeGaugeControl& ruler = *panel().timeGauge;
    const QPoint point(ruler.controlRect.x + 100, ruler.controlRect.y + ruler.controlRect.height / 2);
    // A wheel turn scrolls by 100 pixels' worth of frames.
    QWheelEvent wheel(point, canvas()->mapToGlobal(point), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas(), &wheel);
    EXPECT_EQ(scene().displayFrame, 1000000 / zoom);
    // A press puts the current frame under the pointer.
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, point);
    EXPECT_EQ(scene().cursorFrame, scene().displayFrame + 100 * 10000 / zoom);
}

TEST_F(TimelineFeedback, DoubleClickGivesTheFocusAndASecondOneTakesItBack)
{
    service.settings.singleClickFocusLayerObject = 0;
    const Edit::ObjectPtr object = addObject(1, 20, 39);
    QTest::mouseClick(canvas(), Qt::LeftButton, {}, at(1, 30));
    EXPECT_FALSE(scene().focusObject);
    QTest::mouseDClick(canvas(), Qt::LeftButton, {}, at(1, 30));
    EXPECT_EQ(scene().focusObject, object);
    EXPECT_EQ(area().focusTracker.object, object);
    QTest::mouseDClick(canvas(), Qt::LeftButton, {}, at(1, 30));
    EXPECT_FALSE(scene().focusObject);
    EXPECT_FALSE(area().focusTracker.object);
}

TEST_F(TimelineFeedback, DroppedFilesGoOnConsecutiveLayersAtOneFrame)
{
    QList<QUrl> urls;
    for (int i = 0; i < 3; ++i) {
        const std::filesystem::path file = dir / ("mark" + std::to_string(i) + ".svg");
        ::Test::writeFile(file, "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
                                "<rect width='8' height='8' fill='red'/></svg>");
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    }
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint point = at(2, 40);
    QDragEnterEvent enter(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas(), &enter);
    QDragMoveEvent move(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas(), &move);
    QDropEvent dropped(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(canvas(), &dropped);
    for (int layer = 2; layer <= 4; ++layer) {
        ASSERT_EQ(scene().getLayer(layer).objects.size(), 1u) << layer;
        EXPECT_EQ(scene().getLayer(layer).objects[0]->start, 40) << layer;
    }
}

TEST_F(TimelineFeedback, WheelScrollsOneLayerInTheLayerWheelMode)
{
    addObject(50, 0, 10);
    panel().layerWheelMode = 1;
    ::Test::turnWheel(canvas(), at(1, 10), -120);
    EXPECT_EQ(scene().displayLayer, 1);
    ::Test::turnWheel(canvas(), at(1, 10), 120);
    ::Test::turnWheel(canvas(), at(1, 10), 120);
    EXPECT_EQ(scene().displayLayer, 0);
    panel().layerWheelMode = 0;
}

TEST_F(TimelineFeedback, ArrowKeysMoveTheDraggedEdgeByOneFrame)
{
    const Edit::ObjectPtr object = addObject(1, 20, 39);
    service.settings.layerObjectMoveSnap = 0;
    expectOneUndoStep([&] {
        QTest::mousePress(canvas(), Qt::LeftButton, {}, at(1, 39, 3));
        QTest::keyClick(canvas(), Qt::Key_Right);
        QTest::keyClick(canvas(), Qt::Key_Right);
        QTest::mouseRelease(canvas(), Qt::LeftButton, {}, at(1, 39, 3));
    });
    EXPECT_EQ(object->end, 41);
    QTest::mousePress(canvas(), Qt::LeftButton, {}, at(1, 20, 1));
    QTest::keyClick(canvas(), Qt::Key_Left);
    QTest::mouseRelease(canvas(), Qt::LeftButton, {}, at(1, 20, 1));
    EXPECT_EQ(object->start, 19);
    EXPECT_EQ(object->end, 41);
}

} // namespace
} // namespace TimelineTest
