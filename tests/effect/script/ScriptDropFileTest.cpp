// Every script effect made from a script file takes files through its
// first file parameter: a set file goes into it, the file action is taken,
// and a script without one refuses both.
#include "effect/EffectEvent.h"
#include "effect/EffectItemFile.h"
#include "effect/script/ScriptEffects.h"
#include "ScriptEffectFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using Resource = std::shared_ptr<Effect::ScriptEffect::CommonResource>;
using Make = std::function<std::shared_ptr<Effect::ScriptEffect>(Resource)>;

template <typename T>
Make maker()
{
    return [](Resource resource) { return std::make_shared<T>(std::move(resource)); };
}

// An instance of the class for the script text, as a new object gets it.
std::shared_ptr<Effect::EffectBase> instanceOf(const Make& make, const std::string& body)
{
    auto prototype = make(std::make_shared<Effect::ScriptEffect::CommonResource>(L"drop file script"));
    prototype->setScriptData({L"drop file script", body}, L"/scripts", nullptr, nullptr);
    auto instance = prototype->createInstance();
    instance->shareResource(*prototype);
    return instance;
}

Effect::EffectEvent event(int code, const std::wstring* path = nullptr)
{
    Effect::EffectEvent made;
    made.code = code;
    if (path)
        made.argument = path;
    return made;
}

TEST(ScriptDropFile, TheFirstFileParameterTakesFilesInEveryScriptClass)
{
    ScriptTest::ScriptEffectServices services;
    const struct {
        const char* name;
        Make make;
    } classes[] = {
        {"input", maker<Effect::ScriptInput>()},
        {"filter", maker<Effect::ScriptFilter>()},
        {"camera", maker<Effect::CameraScript>()},
        {"scene change", maker<Effect::SceneChangeScript>()},
    };
    const std::wstring path = L"/media/any.type";
    for (const auto& c : classes) {
        auto withFile = instanceOf(c.make, "--track0:Size,0,100,10\n--file@first:\n--file@second:\nreturn\n");
        Effect::EffectItemFile* first = Effect::findFirstFileItem(withFile->items);
        ASSERT_NE(first, nullptr) << c.name;
        EXPECT_TRUE(withFile->canAcceptFile(nullptr, path)) << c.name;
        EXPECT_TRUE(withFile->notifyEvent(event(Effect::EffectEvent::FileCreated, &path))) << c.name;
        EXPECT_EQ(first->path, path) << c.name;
        // The file action is taken; without a settings window nothing shows.
        EXPECT_TRUE(withFile->notifyEvent(event(Effect::EffectEvent::FileAction))) << c.name;
        EXPECT_FALSE(withFile->notifyEvent(event(Effect::EffectEvent::ItemChanged))) << c.name;
        for (Effect::EffectItem* item : withFile->items)
            if (item != first) {
                EXPECT_NE(item->getFilePath() ? std::wstring(item->getFilePath()) : L"", path) << c.name;
            }

        auto plain = instanceOf(c.make, "--track0:Size,0,100,10\nreturn\n");
        EXPECT_FALSE(plain->canAcceptFile(nullptr, path)) << c.name;
        EXPECT_FALSE(plain->notifyEvent(event(Effect::EffectEvent::FileCreated, &path))) << c.name;
        EXPECT_FALSE(plain->notifyEvent(event(Effect::EffectEvent::FileAction))) << c.name;
    }
}

} // namespace
