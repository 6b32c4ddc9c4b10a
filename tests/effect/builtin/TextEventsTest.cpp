// The text object's editing side: the object's length fitted to the time
// its text takes to appear, dropped text files, the items shown and the
// timeline's name.
#include "effect/builtin/BuiltinFixture.h"
#include "effect/builtin/InputServiceScopes.h"
#include "support/TempDir.h"

#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectEvent.h"
#include "effect/builtin/TextInput.h"
#include "setting/SettingService.h"

#include <gtest/gtest.h>

namespace {

class TextEvents : public BuiltinTest::BuiltinRegistry {
protected:
    TextEvents()
    {
        scene = Edit::EditService::instance()->currentScene();
        scene->videoRate = 10;
        scene->videoScale = 1;
        text = std::make_shared<Effect::TextInput>();
        object = scene->createObject(0, 20, 99);
        object->effects = {text};
        scene->updateLayers();
    }

    bool send(int code, Effect::EffectEvent::Argument argument)
    {
        Edit::UpdateSection section(Edit::EditService::instance());
        Effect::EffectEvent event;
        event.code = code;
        event.edit = &section;
        event.object = object.get();
        event.effect = text;
        event.argument = argument;
        return text->notifyEvent(event);
    }

    int length() const { return object->end - object->start + 1; }

    ::Test::TempDir dir;
    System::Singleton<Setting::SettingService> settingScope;
    BuiltinTest::InputServiceScopes services;
    Edit::ScenePtr scene;
    std::shared_ptr<Effect::TextInput> text;
    std::shared_ptr<Edit::Object> object;
};

} // namespace

TEST_F(TextEvents, TheObjectTakesTheTimeItsTextNeedsToAppear)
{
    // Ten characters at ten a second: one second, ten frames.
    text->text.text = L"0123456789";
    text->displaySpeed.setValueAt(10, 0);
    EXPECT_FALSE(send(Effect::EffectEvent::ItemChanged, &text->text)) << "off until asked for";
    EXPECT_EQ(length(), 80);

    text->autoLength.value = 1;
    EXPECT_TRUE(send(Effect::EffectEvent::ItemChanged, &text->text));
    EXPECT_EQ(object->start, 20);
    EXPECT_EQ(length(), 10);

    // A dragged start keeps the end where it is.
    text->text.text = L"01234567890123456789";
    EXPECT_TRUE(send(Effect::EffectEvent::BeginDragged, int32_t(20)));
    EXPECT_EQ(object->end, 29);
    EXPECT_EQ(length(), 20);

    // Inline scripts count as nothing for the measure.
    text->text.text = L"01234<?mes('abcdefghij')?>";
    EXPECT_TRUE(send(Effect::EffectEvent::EndDragged, int32_t(29)));
    EXPECT_EQ(length(), 5);

    // Not with several sections, nor without a display speed.
    object->sectionStarts = {2};
    EXPECT_FALSE(send(Effect::EffectEvent::ItemChanged, &text->text));
    object->sectionStarts.clear();
    text->displaySpeed.setValueAt(0, 0);
    EXPECT_FALSE(send(Effect::EffectEvent::ItemChanged, &text->text));
    EXPECT_EQ(length(), 5);
}

TEST_F(TextEvents, DroppedTextFilesBecomeTheText)
{
    ::Test::writeFile(dir / "words.txt", "dropped words");
    const std::wstring path = (dir / "words.txt").wstring();
    EXPECT_TRUE(text->canAcceptFile(nullptr, path));
    EXPECT_TRUE(send(Effect::EffectEvent::FileCreated, &path));
    EXPECT_EQ(text->text.text, L"dropped words");
    EXPECT_EQ(text->getDisplayName(), L"dropped words");
    const std::wstring missing = (dir / "missing.txt").wstring();
    EXPECT_FALSE(send(Effect::EffectEvent::FileCreated, &missing));
    EXPECT_EQ(text->text.text, L"dropped words");
}

TEST_F(TextEvents, ItemsAndNameFollowTheSettings)
{
    text->updateItems();
    EXPECT_EQ(text->onPath.shown, 0);
    EXPECT_EQ(text->autoScroll.shown, 1);
    text->perCharacter.value = 1;
    text->updateItems();
    EXPECT_EQ(text->onPath.shown, 1);
    EXPECT_EQ(text->autoScroll.shown, 0);

    // An empty text shows the effect's name; a text shows as soon as the
    // item holds it, with or without an item-changed event (undo changes
    // the item without one).
    EXPECT_EQ(text->getDisplayName(), text->Effect::EffectBase::getDisplayName());
    text->text.text = L"first";
    EXPECT_EQ(text->getDisplayName(), L"first");
    text->text.text = L"second";
    EXPECT_EQ(text->getDisplayName(), L"second");
    send(Effect::EffectEvent::ItemChanged, &text->text);
    EXPECT_EQ(text->getDisplayName(), L"second");
}
