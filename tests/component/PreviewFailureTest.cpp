// Frames a part of which cannot be drawn (the GPU out of memory, a failing
// filter), in the editor: the preview shows what was drawn and the user is
// told once what failed and why, not in an error box per object and per
// frame; copying such a frame copies nothing and says so.
#include "PreviewFixture.h"

#include "edit/UpdateSection.h"
#include "effect/EffectBase.h"
#include "render/RenderObjectContext.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using Test::PreviewFixture;
using Test::runUntil;

namespace {

// The reason of a failure of the device, as the program's errors give it:
// what failed, then the object it failed for.
constexpr const char* deviceFailure = "vkAllocateMemory() failed: VK_ERROR_OUT_OF_DEVICE_MEMORY";

// An input the device cannot draw.
class UndrawableInput : public Effect::EffectBase {
public:
    explicit UndrawableInput(int number)
        : EffectBase(L"描画できない入力", Effect::RoleInput, Effect::MediaVideo, Effect::MediaVideo), number_(number)
    {
    }
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }
    Effect::ImagePointer inputVideo(Render::RenderObjectContext&) override
    {
        throw std::runtime_error(std::string(deviceFailure) + "\n\n[Note]\nobject " + std::to_string(number_));
    }

private:
    int number_;
};

// Error boxes the program asks for while the object lives.
struct ShownErrors {
    explicit ShownErrors(PreviewFixture& fx) : targets(fx.events.instance()->targets()), previous(targets.showError)
    {
        targets.showError = [this](const std::wstring& text) { texts.push_back(text); };
    }
    ~ShownErrors() { targets.showError = previous; }
    ShownErrors(const ShownErrors&) = delete;
    ShownErrors& operator=(const ShownErrors&) = delete;

    std::string joined() const
    {
        std::wstring all;
        for (const std::wstring& text : texts)
            all += text + L"\n----\n";
        return System::toUtf8(all);
    }

    Event::EventCommandTargets& targets;
    std::function<void(const std::wstring&)> previous;
    std::vector<std::wstring> texts;
};

// Three squares whose input the device cannot draw, and one it can.
void addUndrawableSquares(PreviewFixture& fx)
{
    fx.addSquare(3, "20a0ff", 40);
    std::vector<Edit::ObjectPtr> objects;
    for (int layer = 0; layer < 3; ++layer)
        objects.push_back(fx.addSquare(layer, "ff2020", 60 + 10 * layer));
    Edit::UpdateSection edit(&fx.editService());
    for (size_t i = 0; i < objects.size(); ++i)
        objects[i]->effects.at(0) = std::make_shared<UndrawableInput>(int(i));
}

TEST(PreviewFailure, AFrameDrawnInPartIsToldOnceNotPerObjectOrFrame)
{
    PreviewFixture fx;
    ShownErrors errors(fx);
    addUndrawableSquares(fx);
    for (const int frame : {0, 1, 2, 1, 5}) {
        fx.editService().setCurrentFrame(frame);
        ASSERT_TRUE(fx.showCurrentFrame()) << frame;
    }
    // What the render threads posted has arrived.
    fx.renderService().video.sectionThread().waitAllTasks();
    QCoreApplication::processEvents();
    ASSERT_EQ(errors.texts.size(), 1u) << errors.joined();
    const std::wstring& text = errors.texts.front();
    EXPECT_EQ(text.rfind(L"フレーム", 0), 0u) << errors.joined();
    EXPECT_NE(text.find(L"描画できませんでした"), std::wstring::npos) << errors.joined();
    EXPECT_NE(text.find(System::fromUtf8(deviceFailure)), std::wstring::npos) << errors.joined();
}

TEST(PreviewFailure, CopyingAFrameThatCannotBeDrawnCopiesNothingAndSaysWhy)
{
    PreviewFixture fx;
    ShownErrors errors(fx);
    addUndrawableSquares(fx);
    ASSERT_TRUE(fx.showCurrentFrame());
    fx.renderService().video.sectionThread().waitAllTasks();
    QCoreApplication::processEvents();
    const size_t before = errors.texts.size();
    int copied = 0;
    fx.events.instance()->targets().setClipboardImage = [&](intptr_t) { ++copied; };
    fx.panel().copyImage(false);
    ASSERT_TRUE(runUntil([&] { return errors.texts.size() > before || copied > 0; }));
    fx.renderService().video.sectionThread().waitAllTasks();
    QCoreApplication::processEvents();
    fx.events.instance()->targets().setClipboardImage = nullptr;
    EXPECT_EQ(copied, 0);
    ASSERT_EQ(errors.texts.size(), before + 1) << errors.joined();
    EXPECT_NE(errors.texts.back().find(L"画像をコピーしませんでした"), std::wstring::npos) << errors.joined();
    EXPECT_NE(errors.texts.back().find(System::fromUtf8(deviceFailure)), std::wstring::npos) << errors.joined();
}

} // namespace
