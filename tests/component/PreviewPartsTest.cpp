// The preview's parts on their own: the level meter's zones and marks, the
// levels measured from a sound block, the XY grid lines, where the image
// goes at a zoom, the zoom menu, and the frame copied to the clipboard.
#include "PreviewFixture.h"

#include "media/AudioBuffer.h"
#include "support/WidgetDriver.h"
#include "window/ControlPanel.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Test::PreviewFixture;
using Test::runUntil;

TEST(LevelMeterControl, ZonesAndMarkSizeFollowTheHeightAndThresholds)
{
    ::Test::WindowSystem system(400, 1100);
    ::Test::ControlPanel panel(system, L"meter");
    auto* meter = panel.add<Component::LevelMeterControl>(10, 0, 28, 1000);
    system.service().updateLayout();
    EXPECT_EQ(meter->meterLength, 1000);
    EXPECT_EQ(meter->barWidth, 11);
    EXPECT_EQ(meter->rightBarX, 15);
    // One mark pixel per 200 of height, but 3 below 4.
    EXPECT_EQ(meter->markHeight, 5);
    // Without the player: yellow from -20 dB, red from -3 dB.
    EXPECT_EQ(meter->yellowPosition, 667);
    EXPECT_EQ(meter->redPosition, 950);
    meter->setLayout(10, 0, 28, 400);
    EXPECT_EQ(meter->markHeight, 3);

    struct Case {
        float decibel;
        int32_t position;
    };
    // Below -60 nothing, above 0 the whole bar.
    for (const Case c : {Case{-80, 0}, Case{-60, 0}, Case{-30, 500}, Case{-10, 833}, Case{0, 1000}, Case{12, 1000}})
        EXPECT_EQ(Component::LevelMeterControl::levelPosition(1000, c.decibel), c.position) << c.decibel;
}

TEST(LevelMeterControl, APeakOfMinus10LightsGreenAndPartOfYellow)
{
    ::Test::WindowSystem system(200, 500);
    ::Test::ControlPanel panel(system, L"meter");
    auto* meter = panel.add<Component::LevelMeterControl>(0, 0, 28, 300);
    system.service().updateLayout();
    meter->level.levels = {-10, -60, -60, -60, -60, -60, -60, -60};
    meter->procPaint();
    const QImage picture = system.canvas()->grab().toImage();
    ::Test::saveScreenshot(picture.copy(QRect(meter->controlRect.x, meter->controlRect.y, 28, 300)), "level-meter");
    const int x = meter->controlRect.x + 2 + 5, bottom = meter->controlRect.y + 300;
    // Lit green near the bottom, lit yellow just below the peak, unlit red
    // at the top; the right channel (silent) has its green unlit. Scale
    // lines lie every 25 pixels.
    const QRgb litGreen = picture.pixel(x, bottom - 40);
    const QRgb litYellow = picture.pixel(x, bottom - 240);
    const QRgb unlitYellow = picture.pixel(x, bottom - 265);
    const QRgb silentGreen = picture.pixel(meter->controlRect.x + meter->rightBarX + 5, bottom - 40);
    EXPECT_NE(litGreen, silentGreen);
    EXPECT_NE(litYellow, unlitYellow);
    EXPECT_NE(litYellow, litGreen);
}

TEST(PreviewLevel, PeakAndRmsOfABlockInDecibels)
{
    struct Case {
        std::vector<float> left;
        int channels;
        float peak, rms;
    };
    const float floor = Render::LevelRecord::floor;
    const float half = 20.0f * std::log10(0.5f);
    for (const Case& c : {Case{{0, 0, 0, 0}, 1, floor, floor}, Case{{0.5f, -0.5f, 0.5f, -0.5f}, 1, half, half},
                          Case{{-0.5f, -0.5f}, 2, floor, half}, Case{{}, 1, floor, floor}}) {
        Media::AudioBuffer buffer;
        buffer.allocate(uint32_t(std::max<size_t>(c.left.size(), 1)), c.channels);
        buffer.samples = uint32_t(c.left.size());
        for (size_t i = 0; i < c.left.size(); ++i)
            buffer.getChannel(false)[i] = c.left[i];
        if (c.channels == 2)
            for (size_t i = 0; i < c.left.size(); ++i)
                buffer.getChannel(true)[i] = 1.0f;
        Render::LevelRecord level;
        Component::measureLevel(buffer, level);
        using R = Render::LevelRecord;
        EXPECT_NEAR(level.levels[R::Level], c.peak, 1e-4) << c.left.size();
        EXPECT_NEAR(level.levels[R::Peak], c.peak, 1e-4);
        EXPECT_NEAR(level.levels[R::Rms], c.rms, 1e-4);
        EXPECT_NEAR(level.levels[R::Unused], c.rms, 1e-4);
        // Mono counts for both sides; a second channel for its own.
        const float right = c.channels == 2 ? 0.0f : c.peak;
        EXPECT_NEAR(level.levels[R::RightOffset + R::Level], right, 1e-4);
    }
}

TEST(PreviewGrid, LinesStartAtTheCentreAndSkipWhatLiesOutside)
{
    struct Case {
        int width;
        size_t vertical;
    };
    // 7 pixels or less draw nothing; half the image gives centre and edges.
    for (const Case c : {Case{7, 0}, Case{8, 41}, Case{160, 3}, Case{100, 3}, Case{400, 1}}) {
        Anchor::AnchorList list;
        Component::appendGridLines(list, c.width, 0, {}, {}, 320, 180);
        EXPECT_EQ(list.size(), c.vertical) << c.width;
        for (const auto& item : list.items) {
            EXPECT_EQ(item.kind, Anchor::KindGuide);
            EXPECT_EQ(item.flags, uint32_t(Anchor::FlagSnapSelected));
            EXPECT_EQ(item.points, item.extraPoints);
        }
    }
    // Free lines from the left (p >= 0) or the right edge; beyond the image none.
    Anchor::AnchorList free;
    Component::appendGridLines(free, 0, 0, {80, -80, 400}, {90}, 320, 180);
    ASSERT_EQ(free.size(), 3u);
    EXPECT_FLOAT_EQ(free.items[0].points[0][0], -0.5f);
    EXPECT_FLOAT_EQ(free.items[1].points[0][0], 0.5f);
    EXPECT_FLOAT_EQ(free.items[2].points[0][1], 0.0f);
}

TEST(PreviewControl, OnePixelWiderStartsAtTheLeftEdgeWithoutBars)
{
    PreviewFixture fx;
    auto& view = *fx.panel().view;
    const int wv = view.inner.controlRect.width, hv = view.inner.controlRect.height;
    struct Case {
        int width, height;
        float left; // unless scrolled: then from the horizontal bar
        bool scrolling;
    };
    // Zoom 100: the image exactly one pixel wider halves to 0 and keeps no
    // bars; two pixels wider scrolls horizontally and stays centred
    // vertically.
    for (const Case c : {Case{wv + 1, hv / 2, 0.0f, false}, Case{wv - 20, hv / 2, 10.0f, false},
                         Case{wv + 2, hv / 2, 1.0f, true}}) {
        view.setBitmap(std::make_shared<Platform::Draw2D::Bitmap>(QImage(c.width, c.height, QImage::Format_RGBX8888)));
        fx.panel().displayZoom = 100;
        const auto r = view.getImageRect();
        EXPECT_EQ(view.scrolling, c.scrolling) << c.width;
        EXPECT_FLOAT_EQ(r.left, c.scrolling ? -float(view.horizontalBar.visibleStart) : c.left) << c.width;
        EXPECT_FLOAT_EQ(r.top, float((hv - c.height) / 2)) << c.width;
        fx.panel().displayZoom = 0;
        view.getImageRect();
    }
    // No picture: nothing placed, no bars.
    view.setBitmap(nullptr);
    EXPECT_EQ(view.getImageRect(), Component::PreviewControl::ImageRect{});
    EXPECT_EQ(view.getFitZoom(), 100);
}

TEST(PreviewControl, ZoomMenuListsTheNumericStepsAndSetsTheChosenOne)
{
    PreviewFixture fx;
    fx.addSquare(0, "ffffff", 60);
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    settings->config.value("PreviewZoom").text = "0,25,x,100,-5,400";
    auto& panel = fx.panel();
    panel.displayZoom = 100;
    Window::PopupMenu menu;
    panel.view->addZoomMenuItems(menu);
    QStringList texts, checked;
    for (QAction* a : menu.menu()->actions()) {
        texts << a->text();
        if (a->isChecked())
            checked << a->text();
    }
    // Entries that are no number or negative give no item; 0 fits.
    EXPECT_EQ(texts, (QStringList{QString::fromStdWString(L"ウィンドウサイズ"), "25%", "100%", "400%"}));
    EXPECT_EQ(checked, (QStringList{"100%"}));
    menu.runCommand(menu.menu()->actions().at(3)->data().toInt());
    EXPECT_EQ(panel.displayZoom, 400);
}

TEST(PreviewEditComponent, CopiedFrameReachesTheClipboardWithoutARenderThreadWaiting)
{
    PreviewFixture fx;
    fx.addSquare(0, "20a0ff", 100);
    std::vector<std::pair<uint32_t, uint32_t>> images;
    std::vector<uint32_t> formats;
    fx.events.instance()->targets().setClipboardImage = [&](intptr_t image) {
        const auto& buffer = *reinterpret_cast<const Media::ImageBuffer*>(image);
        images.push_back({buffer.width, buffer.height});
        formats.push_back(buffer.format);
    };
    fx.panel().copyImage(false);
    fx.panel().copyImage(true);
    ASSERT_TRUE(runUntil([&] { return images.size() == 2; }));
    EXPECT_EQ(images[0], (std::pair<uint32_t, uint32_t>{PreviewFixture::SceneWidth, PreviewFixture::SceneHeight}));
    EXPECT_EQ(formats, (std::vector<uint32_t>{88, 87}));
    fx.events.instance()->targets().setClipboardImage = nullptr;
}

TEST(PreviewEditComponent, RebuiltWhileAFrameIsPendingTheLateFrameGoesToTheNewPanel)
{
    PreviewFixture fx;
    fx.addSquare(0, "20a0ff", 100);
    ASSERT_TRUE(fx.showCurrentFrame());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> blocking{true}, renderWaiting{false};
    fx.renderService().video.setFrameStartHook([&, released] {
        if (!blocking.exchange(false))
            return;
        renderWaiting = true;
        released.wait();
    });
    fx.editService().setCurrentFrame(3);
    ASSERT_TRUE(runUntil([&] { return renderWaiting.load(); }));
    // The old panel's record stays alive with the callback that holds it.
    std::weak_ptr<Component::PreviewRecord> oldRecord = fx.panel().record;
    fx.panel().displayZoom = 300;
    fx.panel().recreateClient();
    // The rebuilt panel keeps the zoom.
    EXPECT_EQ(fx.panel().displayZoom, 300);
    {
        const std::shared_ptr<Component::PreviewRecord> record = oldRecord.lock();
        ASSERT_NE(record, nullptr);
        EXPECT_FALSE(record->open);
    }
    release.set_value();
    fx.renderService().video.setFrameStartHook(nullptr);
    ASSERT_TRUE(runUntil([&] { return oldRecord.expired(); }));
    // The new panel shows frames of its own.
    ASSERT_TRUE(fx.showCurrentFrame());
    EXPECT_TRUE(fx.panel().view->bitmap);
}

} // namespace

namespace {

TEST(PreviewControl, ResizingWhileScrolledKeepsThePointAtTheCentre)
{
    PreviewFixture fx;
    fx.addSquare(0, "ffffff", 60);
    ASSERT_TRUE(fx.showCurrentFrame());
    auto& panel = fx.panel();
    auto& view = *panel.view;
    panel.displayZoom = 800;
    view.getImageRect();
    ASSERT_TRUE(view.scrolling);
    view.setScrollPosition(700, 300);
    // The image point at the centre of the view, in image pixels.
    auto centre = [&] {
        const auto r = view.getImageRect();
        const Window::Rect& c = view.imageControl.controlRect;
        return std::pair{(c.width / 2.0 - r.left) / 8.0, (c.height / 2.0 - r.top) / 8.0};
    };
    const auto before = centre();
    const int widthBefore = view.imageControl.controlRect.width;
    fx.system.service().mainFrame()->resize(700, 500);
    QCoreApplication::processEvents();
    fx.system.service().updateLayout();
    ASSERT_NE(view.imageControl.controlRect.width, 0);
    ASSERT_NE(view.imageControl.controlRect.width, widthBefore);
    const auto after = centre();
    // Within a pixel of the screen.
    EXPECT_NEAR(after.first, before.first, 1.0 / 8.0 + 0.5);
    EXPECT_NEAR(after.second, before.second, 1.0 / 8.0 + 0.5);
}

} // namespace
