// Typing into a text field of the running editor while the preview's render
// frame holds the project: the field shows each key at once, the project
// takes the keys once the frame lets go (each key its own undo step), and a
// shortcut right after the keys acts on them.
#include "EditorFixture.h"
#include "EditorInput.h"
#include "SettingsFields.h"

#include "component/EffectItemControls.h"
#include "component/EffectTextSettingComponent.h"
#include "edit/UpdateSection.h"
#include "effect/builtin/TextInput.h"
#include "system/Log.h"
#include "undo/UndoService.h"
#include "window/WindowService.h"

#include "support/TempDir.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace {

using namespace ::Test;
namespace fs = std::filesystem;

// Keeps the render thread inside its frame (inside its read section of the
// project): the text's script prints the mark, and while the hold is armed
// that print returns only when the test lets go. It becomes the log's sink
// for the rest of this editor run. The hold gives up after a generous bound,
// so that a key that waits for the frame shows as a failure, not a hang.
class RenderHold {
public:
    static constexpr const char* mark = "hold the frame";
    static constexpr std::chrono::seconds giveUpAfter{20};

    RenderHold() : state_(std::make_shared<State>())
    {
        std::shared_ptr<State> state = state_;
        System::Log::setSink([state](const System::Log::Type&, const char*, const char* text) {
            if (std::string(text) == mark)
                state->hold();
        });
    }
    ~RenderHold()
    {
        release();
        System::Log::resetSink();
    }
    RenderHold(const RenderHold&) = delete;
    RenderHold& operator=(const RenderHold&) = delete;

    // The next frame that runs the script stops in it.
    void arm()
    {
        std::lock_guard lock(state_->mutex);
        state_->armed = true;
        state_->entered = state_->released = state_->ranOut = false;
    }
    void release()
    {
        {
            std::lock_guard lock(state_->mutex);
            state_->released = true;
        }
        state_->changed.notify_all();
    }
    // A frame stopped in the script and still waits there.
    bool holding() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->entered && !state_->released && !state_->ranOut;
    }
    bool ranOut() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->ranOut;
    }

private:
    struct State {
        void hold()
        {
            std::unique_lock lock(mutex);
            if (!armed)
                return;
            armed = false;
            entered = true;
            if (!changed.wait_for(lock, giveUpAfter, [this] { return released; }))
                ranOut = true;
        }
        mutable std::mutex mutex;
        std::condition_variable changed;
        bool armed = false, entered = false, released = false, ranOut = false;
    };
    std::shared_ptr<State> state_;
};

// The text of the object on layer 0 becomes `value`, as a command sets it.
void setText(Effect::TextInput& input, const std::wstring& value)
{
    Edit::UpdateSection section(&edit());
    section.object = scene().getLayer(0).objects.front();
    section.notifyObject = section.refreshSetting = section.refreshTextSetting = true;
    input.text.text = value;
}

// A field that sends what is typed into it to the text item.
struct Field {
    const char* name;
    // Shows the field and gives its editor.
    std::function<Control::EditControl*(Effect::TextInput&)> show;
};

size_t undoSteps()
{
    return scene().undoSteps.steps.size();
}

} // namespace

// A render frame that runs a slow script holds the project: keys typed
// meanwhile show in the field at once and go into the project as soon as the
// frame lets go, one undo step per key; Ctrl+S right after keys that still
// wait saves them. Every field that sends typed text to the project.
TEST(TypingDuringRender, KeysShowAtOnceAndReachTheProjectWhenTheFrameLetsGo)
{
    const Field fields[] = {
        {"text row of the object settings",
         [](Effect::TextInput& input) -> Control::EditControl* {
             auto* row = rowOf<Component::EffectItemTextControl>(input.text);
             if (!row || !scrollSettingsTo(*row->editor))
                 return static_cast<Control::EditControl*>(nullptr);
             return row->editor;
         }},
        {"text window",
         [](Effect::TextInput&) -> Control::EditControl* {
             auto* window = Component::EffectTextSettingComponent::instance();
             if (!window)
                 return nullptr;
             Window::WindowService::instance()->showClient(window);
             Window::WindowService::instance()->updateLayout();
             QCoreApplication::processEvents();
             return window->editor.get();
         }},
    };
    TempDir folder("typing-render");
    runEditor([&] {
        for (const Field& field : fields) {
            SCOPED_TRACE(field.name);
            const fs::path file = folder / "text.plp2";
            openProjectWith(L"テキスト", file);
            auto* input = inputOnLayer0<Effect::TextInput>();
            ASSERT_NE(input, nullptr);
            Control::EditControl* editor = field.show(*input);
            ASSERT_NE(editor, nullptr);
            ASSERT_TRUE(editor->visibleRect.width > 0 && editor->visibleRect.height > 0);

            // The text's script keeps the next frame in the render.
            RenderHold hold;
            const std::wstring script = L"<?debug_print(\"hold the frame\")?>";
            hold.arm();
            setText(*input, script);
            ASSERT_TRUE(waitUntil([&] { return hold.holding(); })) << "no frame ran the script";

            QTest::mouseClick(mainCanvas(), Qt::LeftButton, {}, centreOf(editor->visibleRect));
            ASSERT_TRUE(editor->focused);
            typeKey(Qt::Key_End, Qt::ControlModifier);
            const size_t stepsBefore = undoSteps();
            typeText("typed");
            EXPECT_TRUE(hold.holding()) << "a key waited for the frame";
            EXPECT_EQ(editor->text, script + L"typed");
            EXPECT_EQ(input->text.text, script) << "the project changed while the frame read it";
            // Repainting the field keeps the keys.
            QCoreApplication::processEvents();
            EXPECT_EQ(editor->text, script + L"typed");

            hold.release();
            ASSERT_TRUE(waitUntil([&] { return input->text.text == script + L"typed"; }))
                << "the keys did not reach the project after the frame";
            EXPECT_FALSE(hold.ranOut());
            EXPECT_EQ(undoSteps(), stepsBefore + 5) << "one undo step per key";
            // The field's undo takes back the last key only.
            typeKey(Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(input->text.text, script + L"type");
            EXPECT_EQ(editor->text, script + L"type");

            // Keys that still wait when Ctrl+S is pressed are saved.
            hold.arm();
            typeText("X");
            ASSERT_TRUE(waitUntil([&] { return hold.holding(); }));
            typeText("YZ");
            EXPECT_EQ(editor->text, script + L"typeXYZ");
            EXPECT_NE(input->text.text, script + L"typeXYZ");
            hold.release();
            typeKey(Qt::Key_S, Qt::ControlModifier);
            EXPECT_EQ(input->text.text, script + L"typeXYZ");
            EXPECT_FALSE(Undo::UndoService::instance()->isModified()) << "Ctrl+S did not save the keys";
            EXPECT_FALSE(hold.ranOut());

            ASSERT_TRUE(edit().loadProject(file.wstring(), false, true, false));
            input = inputOnLayer0<Effect::TextInput>();
            ASSERT_NE(input, nullptr);
            EXPECT_EQ(input->text.text, script + L"typeXYZ");
        }
    });
}
