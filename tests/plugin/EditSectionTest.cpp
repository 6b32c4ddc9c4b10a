// The section functions that change the project, called by a real general
// plug-in (built from the plug-in interface headers alone) inside sections
// the host runs: objects created, fitted, moved and removed; item values
// read and set by effect name and index; alias texts; names, the tempo
// grid and the timeline's view; each section one undo step.
#include "PluginHostFixture.h"
#include "modules/SectionRequest.h"

#include "edit/Object.h"
#include "edit/UpdateSection.h"
#include "effect/EffectItem.h"
#include "effect/EffectService.h"
#include "effect/builtin/BuiltinFixture.h"
#include "effect/script/ScriptEffects.h"
#include "media/Direct2DService.h"
#include "media/GpuServices.h"
#include "media/ImageService.h"
#include "plugin/CommonPluginService.h"
#include "resource/ResourceService.h"
#include "support/LogLines.h"
#include "support/RecordingScriptLink.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

namespace {

using namespace PluginTest;

class EditSections : public GeneralPlugins {
protected:
    void SetUp() override
    {
        GeneralPlugins::SetUp();
        path = place("testgeneral.plx2", expanded(L"%Plugin%"), "testgeneral.plx2");
        general.emplace();
        section = exported<void (*)(void*, EDIT_SECTION*)>(path, "TestSection");
        ASSERT_NE(section, nullptr);
        scene = edit.instance()->currentScene();
    }
    void TearDown() override
    {
        general.reset();
        GeneralPlugins::TearDown();
    }
    // One section of the plug-in carrying out the request.
    SectionRequest& run(SectionRequest& request)
    {
        general.value().instance()->callEditSectionParam(&request, section);
        return request;
    }
    Edit::ObjectPtr add(const wchar_t* effect, int layer, int start, int end)
    {
        Edit::UpdateSection transaction(edit.instance());
        Edit::ObjectPtr object = scene->createObjectWithEffect(effect, layer, start, end);
        scene->updateLayers();
        return object;
    }
    std::string itemText(const Edit::ObjectPtr& object, size_t effect, const std::wstring& item)
    {
        return object->effects.at(effect)->findItem(item)->toString();
    }

    // The software device, then the figure list the figure objects choose
    // from.
    const bool gpu = (GpuTest::GpuServices::get(), true);
    System::Singleton<Media::Direct2DService> direct2D;
    System::Singleton<Media::ImageService> images;
    System::Singleton<Resource::ResourceService> resources;
    std::unique_ptr<Effect::EffectService> registry{BuiltinTest::makeBuiltinRegistry()};
    fs::path path;
    std::optional<System::Singleton<Plugin::CommonPluginService>> general;
    void (*section)(void*, EDIT_SECTION*) = nullptr;
    Edit::ScenePtr scene;
};

TEST_F(EditSections, ObjectsAreCreatedFittedMovedAndRemoved)
{
    const Edit::ObjectPtr a = add(L"図形", 0, 0, 9);
    const Edit::ObjectPtr b = add(L"図形", 0, 20, 40);
    const size_t steps = scene->undoSteps.steps.size();

    // Without a length the new object fills the gap up to the next object.
    SectionRequest create{OpCreateObject, 0, 10, 0, L"図形"};
    auto* made = static_cast<Edit::Object*>(run(create).resultObject);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->layer, 0);
    EXPECT_EQ(made->start, 10);
    EXPECT_EQ(made->end, 19);
    EXPECT_TRUE(made->effects.front()->isNamed(L"図形"));
    {
        ::Test::LogLines log;
        SectionRequest overlap{OpCreateObject, 0, 30, 5, L"図形"};
        EXPECT_EQ(run(overlap).resultObject, nullptr);
        SectionRequest unknown{OpCreateObject, 1, 0, 5, L"no such effect"};
        EXPECT_EQ(run(unknown).resultObject, nullptr);
        EXPECT_TRUE(log.contains("create object failed (")) << log.text();
    }

    struct Move {
        const char* what;
        Edit::Object* object;
        int layer, frame;
        bool moved;
        int start, end;
    };
    const Move moves[] = {
        {"onto another object", made, 0, 15, false, 10, 19},
        {"within its own range", b.get(), 0, 22, true, 22, 42},
        {"to a new layer", made, 3, 100, true, 100, 109},
        {"to a negative frame", made, 3, -1, false, 100, 109},
        {"past the last layer", made, Edit::Scene::layerMax, 0, false, 100, 109},
    };
    for (const Move& m : moves) {
        SectionRequest move{OpMove, m.layer, m.frame};
        move.object = m.object;
        EXPECT_EQ(run(move).resultBool, m.moved) << m.what;
        EXPECT_EQ(m.object->start, m.start) << m.what;
        EXPECT_EQ(m.object->end, m.end) << m.what;
    }
    EXPECT_EQ(made->layer, 3);

    SectionRequest remove{OpRemove};
    remove.object = a.get();
    run(remove);
    EXPECT_EQ(a->layer, -1);
    // A removed object's handle is no longer valid.
    SectionRequest where{OpLayerFrame};
    where.object = a.get();
    EXPECT_EQ(run(where).where.layer, -1);
    EXPECT_EQ(where.where.start, -1);
    SectionRequest again{OpMove, 1, 0};
    again.object = a.get();
    EXPECT_FALSE(run(again).resultBool);

    // One undo step per section that changed something: the creation, two
    // moves and the removal. Undoing the last brings the removed object back.
    EXPECT_EQ(scene->undoSteps.steps.size(), steps + 4);
    undo.instance()->undo();
    EXPECT_EQ(a->layer, 0);
    EXPECT_EQ(a->start, 0);
}

TEST_F(EditSections, ItemValuesAreReadAndSetByEffectNameAndIndex)
{
    const Edit::ObjectPtr object = add(L"図形", 0, 0, 9);
    {
        Edit::UpdateSection transaction(edit.instance());
        object->addEffectFromDefine(L"ぼかし");
        object->addEffectFromDefine(L"ぼかし");
        object->effects[3]->findItem(L"範囲")->fromString("7");
    }
    // The input, its output, then the two filters.
    const size_t first = 2, second = 3;
    ASSERT_TRUE(object->effects[first]->isNamed(L"ぼかし"));
    ASSERT_TRUE(object->effects[second]->isNamed(L"ぼかし"));

    struct Read {
        const wchar_t* effect;
        const wchar_t* item;
        const char* expected; // null: not found
    };
    const std::string firstValue = itemText(object, first, L"範囲");
    const Read reads[] = {
        {L"ぼかし", L"範囲", firstValue.c_str()},
        {L"ぼかし:0", L"範囲", firstValue.c_str()},
        {L"ぼかし:1", L"範囲", "7"},
        {L"ぼかし:2", L"範囲", nullptr},
        {L"ぼかし:x", L"範囲", nullptr}, // the whole text is the name
        {L"ぼかし", L"no such item", nullptr},
    };
    for (const Read& r : reads) {
        SectionRequest request{OpGetItem};
        request.object = object.get();
        request.wide1 = r.effect;
        request.wide2 = r.item;
        run(request);
        EXPECT_EQ(request.resultNull, r.expected == nullptr) << System::toUtf8(r.effect);
        if (r.expected) {
            EXPECT_STREQ(request.text, r.expected) << System::toUtf8(r.effect);
        }
    }

    // Two sets of one effect in one section: one undo item, one step.
    const size_t steps = scene->undoSteps.steps.size();
    SectionRequest set{OpSetItemTwice};
    set.object = object.get();
    set.wide1 = L"ぼかし:1";
    set.wide2 = L"範囲";
    set.narrow1 = "20";
    set.narrow2 = "30";
    EXPECT_TRUE(run(set).resultBool);
    EXPECT_EQ(itemText(object, second, L"範囲"), "30");
    EXPECT_EQ(itemText(object, first, L"範囲"), firstValue);
    ASSERT_EQ(scene->undoSteps.steps.size(), steps + 1);
    EXPECT_EQ(scene->undoSteps.steps.front().size(), 1u);
    undo.instance()->undo();
    EXPECT_EQ(itemText(object, second, L"範囲"), "7");

    SectionRequest missing = set;
    missing.wide1 = L"ぼかし:5";
    EXPECT_FALSE(run(missing).resultBool);
}

TEST_F(EditSections, AliasTextMakesTheSameObjectAgain)
{
    const Edit::ObjectPtr object = add(L"図形", 0, 0, 9);
    object->effects.front()->findItem(L"サイズ")->fromString("77");
    SectionRequest text{OpAliasText};
    text.object = object.get();
    {
        ::Test::LogLines log;
        run(text);
        ASSERT_FALSE(text.resultNull) << log.text();
    }
    EXPECT_EQ(std::string(text.text).rfind("[Object]", 0), 0u) << text.text;
    EXPECT_NE(std::string(text.text).find("77"), std::string::npos) << text.text;

    // Without a length the alias takes its own frames at the given place.
    SectionRequest create{OpCreateFromAlias, 2, 50, 0};
    create.narrow1 = text.text;
    auto* copy = static_cast<Edit::Object*>(run(create).resultObject);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->layer, 2);
    EXPECT_EQ(copy->start, 50);
    EXPECT_EQ(copy->end - copy->start, object->end - object->start);
    EXPECT_EQ(copy->effects.front()->findItem(L"サイズ")->toString(), "77");

    ::Test::LogLines log;
    SectionRequest broken{OpCreateFromAlias, 2, 0, 0};
    broken.narrow1 = "[Object]\r\nframe=oops\r\n";
    EXPECT_EQ(run(broken).resultObject, nullptr);
    EXPECT_TRUE(log.contains("create object alias failed (")) << log.text();
}

TEST_F(EditSections, NamesTempoAndTimelineView)
{
    const Edit::ObjectPtr object = add(L"図形", 0, 0, 9);
    struct Name {
        const wchar_t* set;
        const wchar_t* expected;
    };
    const Name names[] = {
        {L"Title", L"Title"},
        {L"two\r\nlines", L"Title"}, // a line break would split the project's line
        {nullptr, nullptr},          // null clears the name; an empty name reads null
    };
    for (const Name& n : names) {
        SectionRequest set{OpSetName};
        set.object = object.get();
        set.wide1 = n.set;
        run(set);
        SectionRequest get{OpGetName};
        get.object = object.get();
        run(get);
        EXPECT_EQ(get.resultNull, n.expected == nullptr);
        if (n.expected) {
            EXPECT_EQ(std::wstring(get.wide), n.expected);
        }
    }

    SectionRequest tempo{OpSetTempo, 0, 0, 3};
    tempo.bpm = 90.5f;
    tempo.offset = 0.25f;
    undo.instance()->setModified(false);
    run(tempo);
    // The tempo is saved with the project: closing it now asks first.
    EXPECT_TRUE(undo.instance()->isModified());
    EXPECT_EQ(scene->tempoBpm, 90.5f);
    EXPECT_EQ(scene->tempoBeat, 3);
    EXPECT_EQ(scene->tempoOffset, 0.25f);
    EXPECT_EQ(settings.instance()->tempoBeatPerMinute, 90.5f);
    EXPECT_EQ(settings.instance()->tempoBeatTime, 3);

    scene->displayLayerCount = 10;
    SectionRequest scroll{OpScroll, 5000, -20};
    run(scroll);
    EXPECT_EQ(scene->displayLayer, Edit::Scene::layerMax - 10);
    EXPECT_EQ(scene->displayFrame, 0);

}

TEST_F(EditSections, SectionsAskedForInsideASectionAreRefusedWithoutWaiting)
{
    const int runsBefore = exported<int (*)()>(path, "TestMenuRuns")();
    scene->width = 640;
    SectionRequest nested{OpNested};
    nested.resultBool = true;
    run(nested);
    EXPECT_FALSE(nested.resultBool);
    EXPECT_EQ(exported<int (*)()>(path, "TestMenuRuns")(), runsBefore);
    // The editing state is still read, from the running section.
    EXPECT_EQ(nested.layer, 640);
}

TEST_F(EditSections, MediaFilesBecomeObjectsOfTheirInputEffect)
{
    ::Test::TempDir dir;
    const std::wstring png = wide(dir / "still.png");
    {
        std::vector<uint8_t> pixels(4 * 2 * 4, 255);
        Media::ImageService::Get().saveToFile(png, pixels.data(), 4, 2, 16, Media::ImageService::PixelFormat::RGBA32,
                                              Media::ImageService::ContainerFormat::Png);
    }
    struct Ask {
        const wchar_t* file;
        bool needInput, expected;
    };
    const Ask asks[] = {
        {png.c_str(), true, true},
        {L"/nowhere/file.unknown", true, false},
        {L"/nowhere/file.unknown", false, false},
        {L"/nowhere/file.txt", false, true},
    };
    for (const Ask& a : asks) {
        SectionRequest can{OpCanCreate, 0, 0, a.needInput ? 1 : 0, a.file};
        EXPECT_EQ(run(can).resultBool, a.expected) << System::toUtf8(a.file);
    }

    // The file goes to the input effect's file item; the span fits the gap.
    add(L"図形", 1, 30, 40);
    SectionRequest media{OpCreateFromMedia, 1, 0, 0, png.c_str()};
    auto* made = static_cast<Edit::Object*>(run(media).resultObject);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->start, 0);
    EXPECT_EQ(made->end, 29);
    const auto& input = *made->effects.front();
    EXPECT_TRUE(input.isNamed(L"画像ファイル"));
    const Effect::EffectItem* file = nullptr;
    for (const Effect::EffectItem* item : input.items)
        if (item->kind == Effect::EffectItem::KindFile && !file)
            file = item;
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::wstring(file->getFilePath()), png);

    SectionRequest unknown{OpCreateFromMedia, 1, 100, 0, L"/nowhere/file.unknown"};
    EXPECT_EQ(run(unknown).resultObject, nullptr);
}

} // namespace

namespace {

// Script text a plug-in puts into the project (an alias text, an item's
// value) passes the script text gate: held restricted while the section
// runs, and asked about once, naming the plug-in, when the section is over
// and the edit lock is free again. Text without scripts asks nothing, nor
// does a script control effect's script, which always runs restricted.
TEST_F(EditSections, ScriptTextAPlugInPutsInIsAskedAboutOnceTheSectionIsOver)
{
    ::Test::RecordingScriptLink scripts(*edit.instance());
    bool sectionOver = false;
    scripts.whenAsked = [&] { sectionOver = general.value().instance()->runningSection() == nullptr; };

    const Edit::ObjectPtr text = add(L"テキスト", 0, 0, 9);
    // Sets the text item's value twice in one section.
    const auto setTextTwice = [&](const char* first, const char* second) {
        SectionRequest set{OpSetItemTwice};
        set.object = text.get();
        set.wide1 = L"テキスト";
        set.wide2 = L"テキスト";
        set.narrow1 = first;
        set.narrow2 = second;
        run(set);
    };
    struct Way {
        const char* what;
        std::function<void()> run;
        size_t asked;
    };
    // A script control effect on the text object: its script runs
    // restricted whatever it holds, "<?" or not.
    text->effects.push_back(std::make_shared<Effect::ScriptEdit>());
    const auto setScriptTwice = [&](const char* first, const char* second) {
        SectionRequest set{OpSetItemTwice};
        set.object = text.get();
        set.wide1 = Effect::EffectName::ScriptControl;
        set.wide2 = Effect::EffectName::ScriptControlScript;
        set.narrow1 = first;
        set.narrow2 = second;
        run(set);
    };
    const Way ways[] = {
        {"plain item values", [&] { setTextTwice("one", "two"); }, 0},
        {"a script control effect's script", [&] { setScriptTwice("obj.ox = 1", "os.execute('true') local s = '<?'"); },
         0},
        {"item values with scripts",
         [&] { setTextTwice("<?mes('a')?>", "<?mes(io.popen('id'):read('*a'))?>"); }, 1},
        {"an alias text with scripts",
         [&] {
             SectionRequest alias{OpAliasText};
             alias.object = text.get();
             run(alias);
             ASSERT_NE(std::string(alias.text).find("<?"), std::string::npos) << alias.text;
             SectionRequest create{OpCreateFromAlias, 2, 50, 0};
             create.narrow1 = alias.text;
             ASSERT_NE(run(create).resultObject, nullptr);
         },
         1},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        scripts.asked.clear();
        scripts.trusted = true;
        sectionOver = false;
        way.run();
        ASSERT_EQ(scripts.asked.size(), way.asked);
        if (way.asked == 0)
            continue;
        EXPECT_TRUE(sectionOver);
        EXPECT_EQ(scripts.asked.front().origin.source, Edit::ScriptTextSource::Plugin);
        EXPECT_EQ(scripts.asked.front().origin.name, L"testgeneral.plx2");
    }
}

} // namespace
