// The render context bound to objects of a real scene: section times, the
// object chain over the layers, the order in which a chain's effects run
// and the frame's audio range.
#include "media/GpuServices.h"

#include "edit/Layer.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectBase.h"
#include "media/AudioBuffer.h"
#include "media/RenderBuffer.h"
#include "render/GroupParentLayer.h"
#include "render/RenderObjectContext.h"
#include "render/ViewMatrices.h"
#include "effect/ViewMatrix.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::wstring>;

// An effect of any role and media that writes each call into a shared log
// as "<tag>:<call>"; a filter tagged "drop" gives no image back.
class TraceEffect : public Effect::EffectBase {
public:
    // The name, role and media decide which context calls can reach the effect, while the tag
    // merely labels its log entries, apart from the special tag "drop". The log is held by
    // reference, so it has to outlive any call made on the effect.
    TraceEffect(const wchar_t* name, uint8_t role, uint8_t media, std::wstring tag, Log& log)
        : EffectBase(name, role, media, media), tag(std::move(tag)), log(log)
    {
    }
    // The tests put ready-made instances into the objects' effect lists themselves, so there is
    // nothing to create here.
    std::shared_ptr<EffectBase> createInstance() const override { return nullptr; }

    void preInputVideo(Render::RenderObjectContext&) override { note(L"pre"); }
    Effect::ImagePointer filterVideo(Render::RenderObjectContext&, Effect::ImagePointer image) override
    {
        // The call is logged before the image is withheld, so a dropping filter still shows up as
        // the last entry of a run.
        note(L"filter");
        return tag == L"drop" ? nullptr : std::move(image);
    }
    void controlVideo(Render::RenderObjectContext&) override { note(L"control"); }
    void outputVideo(Render::RenderObjectContext& context, Media::RenderBuffer&, Effect::ImagePointer) override
    {
        // The layer of the object bound at the time of the call goes into the log, with -1 for
        // none. This lets a test see which object the context had bound while it was drawing, not
        // just that it drew.
        note(L"output@" + std::to_wstring(context.object ? context.object->layer : -1));
    }
    void outputAnchor(Render::RenderObjectContext&, int32_t w, int32_t) override
    {
        // The width is part of the entry, so a 2 x 2 image shows up as "anchor2".
        note(L"anchor" + std::to_wstring(w));
    }
    Effect::OutputView getOutputView(Render::RenderObjectContext& context) override
    {
        Effect::OutputView view;
        // The position carries the bound object's layer, so the returned view reveals which object
        // was bound during the query.
        view.positionX = float(context.object ? context.object->layer : -1);
        return view;
    }
    void preInputAudio(Render::RenderObjectContext&) override { note(L"preAudio"); }
    Effect::AudioPointer filterAudio(Render::RenderObjectContext&, Effect::AudioPointer audio) override
    {
        note(L"filterAudio");
        return audio;
    }
    void outputAudio(Render::RenderObjectContext&, Media::AudioBuffer&, Effect::AudioPointer) override
    {
        note(L"outputAudio");
    }

    void note(const std::wstring& call) { log.push_back(tag + L":" + call); }

    std::wstring tag;
    Log& log;
};

// Adds the parentGroupLayer link that the walk from a group control to its enclosing group
// follows; the traced calls stay those of the base class.
class GroupTrace : public TraceEffect, public Render::GroupParentLayer {
public:
    using TraceEffect::TraceEffect;
};

constexpr uint8_t V = Effect::MediaVideo, A = Effect::MediaAudio;

class RenderContext : public ::testing::Test {
protected:
    // Declared ahead of the render target because members are initialised in declaration order,
    // and a target needs the device to be up.
    GpuTest::GpuServices& gpu = GpuTest::GpuServices::get();
    Edit::Scene scene{0, 0};
    Log log;
    Media::RenderBuffer target;

    void SetUp() override
    {
        // At these rates a frame holds 48000 * 1 / 30 = 1600 samples. FrameAudioRange replaces the
        // video rate with one that does not divide evenly.
        scene.videoRate = 30;
        scene.videoScale = 1;
        scene.audioRate = 48000;
    }

    template <typename T = TraceEffect>
    std::shared_ptr<T> effect(const wchar_t* name, uint8_t role, uint8_t media, const std::wstring& tag)
    {
        // All effects of a test write into the one fixture log, so the order of entries is the
        // order of calls across objects.
        return std::make_shared<T>(name, role, media, tag, log);
    }

    // A drawn object: input then output.
    Edit::ObjectPtr media(int layer, const std::wstring& tag, int start = 0, int end = 99)
    {
        // The output effect's tag gets an extra "o", which keeps its entries apart from those of
        // the input effect: "a:pre" against "ao:output@0".
        auto o = scene.createObject(layer, start, end);
        o->effects = {effect(L"in", Effect::RoleInput, V, tag), effect(L"out", Effect::RoleOutput, V, tag + L"o")};
        return o;
    }
    Edit::ObjectPtr filter(int layer, const std::wstring& tag, uint8_t m = V)
    {
        auto o = scene.createObject(layer, 0, 99);
        o->effects = {effect(L"f", Effect::RoleFilter, m, tag)};
        return o;
    }

    // Builds a context bound to the object but without a chain. A test that needs one calls
    // collectFilterObjects afterwards; several tests leave that out on purpose to check the
    // behaviour without a chain.
    Render::RenderObjectContext context(const Edit::ObjectPtr& object, int frame = 10)
    {
        // Tests keep adding objects between contexts, so the layers are brought up to date before
        // the object is bound.
        scene.updateLayers();
        Render::RenderObjectContext c;
        c.scene = &scene;
        c.frame = frame;
        c.time = frame;
        c.layer = object->layer;
        c.view.frameSizeSource = &target;
        // Binding comes last, once the scene, frame and time are filled in.
        c.bindObject(object);
        return c;
    }

    // Reads the chain through its pointer, so collectFilterObjects must have run on the context
    // first.
    static std::vector<int> layers(const Render::RenderObjectContext& c)
    {
        std::vector<int> out;
        for (const auto& o : *c.chain)
            out.push_back(o->layer);
        return out;
    }
    static Effect::ImagePointer image() { return std::make_unique<Media::ResourceBuffer>(2, 2); }
};

TEST(SectionTime, SectionsLengthsAndProgress)
{
    // Section starts count from the object's first frame: 10 and 20 mean frames 110 and 120, which
    // makes three sections. The last one runs to the end frame, 129 - 120 = 9 long.
    Edit::Object object(0, 100, 129);
    object.sectionStarts = {10, 20};
    struct Case {
        int frame;
        int index, length;
        double time;
    } cases[] = {{100, 0, 10, 0.0}, {115, 1, 10, 5.0}, {125, 2, 9, 5.0}, {129, 2, 9, 9.0}};
    // Frame 115 is 15 into the object; the second section starts at 10, so the index is 1 and the
    // time within the section 15 - 10 = 5. At the end frame 129 the time reaches the section's
    // full length, 9.
    for (const Case& c : cases) {
        Render::ObjectSectionTime t;
        Render::getObjectSectionTime(t, object, c.frame, c.frame);
        EXPECT_EQ(c.index, t.index) << c.frame;
        EXPECT_EQ(3, t.count);
        EXPECT_DOUBLE_EQ(c.time, t.time) << c.frame;
        EXPECT_EQ(c.length, t.length) << c.frame;
        // Progress spans the whole object, not the section: frame 115 gives 15 / 29, and the end
        // frame gives exactly 1.
        EXPECT_DOUBLE_EQ((c.frame - 100) / 29.0, t.progress);
    }
    // Start and end coincide, so the span is 0. The length is still reported as 1 and the progress
    // as 0 instead of the result of a division by zero.
    Edit::Object single(0, 7, 7);
    Render::ObjectSectionTime t;
    Render::getObjectSectionTime(t, single, 7, 7.0);
    EXPECT_EQ(1, t.length);
    EXPECT_EQ(0.0, t.progress);
}

TEST_F(RenderContext, ChainTakesFilterObjectsAcrossEmptyAndHiddenLayers)
{
    auto drawn = media(0, L"a");
    filter(2, L"f2");                       // layer 1 empty
    filter(3, L"f3");
    filter(4, L"hidden");                   // on a hidden layer: passed over
    filter(5, L"audio", A);                 // not video: passed over
    filter(6, L"f6");
    media(7, L"b");                         // the next drawn object ends the chain
    filter(8, L"f8");
    // The layer entry is dereferenced on the next line, so it has to exist first. The flag is set
    // before context() refreshes the layers and the chain is collected.
    scene.ensureLayer(4);
    scene.findLayer(4)->layer->hide = true;

    auto c = context(drawn);
    c.collectFilterObjects(V);
    EXPECT_EQ((std::vector<int>{0, 2, 3, 6}), layers(c));

    // A filter object outside the frame counts as an empty layer too.
    auto late = media(10, L"c");
    // The context looks at frame 10, well before this object's start at 50, so layer 11 is passed
    // over and the filter on layer 12 still joins.
    auto outside = scene.createObject(11, 50, 60);
    outside->effects = {effect(L"f", Effect::RoleFilter, V, L"late")};
    filter(12, L"f12");
    auto d = context(late);
    d.collectFilterObjects(V);
    EXPECT_EQ((std::vector<int>{10, 12}), layers(d));
}

TEST_F(RenderContext, FilterObjectContainerHoldsOnlyItself)
{
    // The filter on layer 1 would join the chain of a drawn object on layer 0; under this control
    // effect it does not.
    auto container = scene.createObject(0, 0, 99);
    container->effects = {effect(L"フィルタオブジェクト", Effect::RoleControl, V, L"fo")};
    filter(1, L"f1");
    auto c = context(container);
    c.collectFilterObjects(V);
    EXPECT_EQ((std::vector<int>{0}), layers(c));
}

TEST_F(RenderContext, GroupControlsWithFiltersFollowInnermostFirst)
{
    auto outer = scene.createObject(0, 0, 99);
    auto outerControl = effect<GroupTrace>(L"グループ制御", Effect::RoleControl, V, L"g0");
    outer->effects = {outerControl, effect(L"blur", Effect::RoleFilter, V, L"g0f")};
    auto inner = scene.createObject(1, 0, 99);
    auto innerControl = effect<GroupTrace>(L"グループ制御", Effect::RoleControl, V, L"g1");
    inner->effects = {innerControl, effect(L"blur", Effect::RoleFilter, V, L"g1f")};
    innerControl->parentGroupLayer = 0;
    auto bare = scene.createObject(2, 0, 99);
    auto bareControl = effect<GroupTrace>(L"グループ制御", Effect::RoleControl, V, L"g2");
    bare->effects = {bareControl};
    // The links lead from layer 2 to 1 to 0. The walk starts at the view's group object, so the
    // innermost group's filters come first.
    bareControl->parentGroupLayer = 1;
    auto drawn = media(3, L"a");
    filter(4, L"f4");

    auto c = context(drawn);
    c.view.groupObject = bare;
    c.collectFilterObjects(V);
    // Must follow collectFilterObjects: the groups are appended behind the filter objects already
    // in the chain, giving 3, 4 and then 1, 0.
    c.collectGroupControls();
    // The group without filters is passed, its enclosing groups are not.
    EXPECT_EQ((std::vector<int>{3, 4, 1, 0}), layers(c));

    // A parent layer that does not lie below ends the walk.
    outerControl->parentGroupLayer = 1;
    // The inner group on layer 1 is still added, but its parent 5 is not below it, so the walk
    // stops there. Layer 0 is not reached, and its own link back to 1 is never followed.
    innerControl->parentGroupLayer = 5;
    auto d = context(drawn);
    d.view.groupObject = inner;
    d.collectFilterObjects(V);
    d.collectGroupControls();
    EXPECT_EQ((std::vector<int>{3, 4, 1}), layers(d));
}

TEST_F(RenderContext, FiltersRunInChainOrderAfterTheStartEffect)
{
    auto drawn = media(0, L"a");
    auto filters = filter(1, L"f1");
    auto second = effect(L"f", Effect::RoleFilter, V, L"f1b");
    filters->effects.push_back(second);
    auto off = effect(L"f", Effect::RoleFilter, V, L"off");
    off->disabled = 1;
    filters->effects.push_back(off);
    filters->effects.push_back(effect(L"f", Effect::RoleFilter, A, L"sound"));
    filter(2, L"f2");

    auto c = context(drawn);
    c.collectFilterObjects(V);
    c.preInputVideo();
    // The disabled effect gets no call, but the audio filter does: this pass does not select by
    // media, unlike the filter pass below. The drawn object's output effect is not called either.
    EXPECT_EQ((Log{L"a:pre", L"f1:pre", L"f1b:pre", L"sound:pre", L"f2:pre"}), log);

    log.clear();
    EXPECT_TRUE(c.filterVideo(image()));
    EXPECT_EQ((Log{L"f1:filter", L"f1b:filter", L"f2:filter"}), log);

    log.clear();
    // The start effect itself is excluded: f1 and f1b are both skipped, and the run resumes with
    // the next object in the chain.
    EXPECT_TRUE(c.filterVideo(image(), second.get()));
    EXPECT_EQ((Log{L"f2:filter"}), log);

    // A filter that gives no image ends the run.
    log.clear();
    // The chain refers to the objects rather than to copies of their effects, so the swapped
    // effect is seen without collecting again. f1b and f2 would have followed had an image come
    // back.
    filters->effects[0] = effect(L"f", Effect::RoleFilter, V, L"drop");
    EXPECT_FALSE(c.filterVideo(image()));
    EXPECT_EQ((Log{L"drop:filter"}), log);

    // Without a chain the image passes untouched.
    log.clear();
    Render::RenderObjectContext bare = context(drawn);
    EXPECT_TRUE(bare.filterVideo(image()));
    EXPECT_TRUE(log.empty());
}

TEST_F(RenderContext, OutputGoesThroughTheChainHeadAndRestoresTheBinding)
{
    auto drawn = media(0, L"a");
    auto filters = filter(1, L"f1");
    auto c = context(drawn);
    c.collectFilterObjects(V);

    c.bindObject(filters); // as while a filter of the chain runs
    c.outputVideo(image());
    // Layer 0 in the entry shows that the head was bound during the call although the filter
    // object was bound before it; the next check shows that binding put back.
    EXPECT_EQ((Log{L"ao:output@0"}), log);
    EXPECT_EQ(filters, c.object);
    EXPECT_EQ(0.0f, c.getOutputView().positionX); // the head's output view
    EXPECT_EQ(filters, c.object);

    // Nothing to draw, or no chain: no call.
    log.clear();
    c.outputVideo(nullptr);
    Render::RenderObjectContext bare = context(drawn);
    bare.outputVideo(image());
    EXPECT_TRUE(log.empty());

    // A head without an output effect draws nothing rather than failing.
    drawn->effects.resize(1);
    c.outputVideo(image());
    EXPECT_TRUE(log.empty());
}

TEST_F(RenderContext, PartialFilterDrawsNothing)
{
    auto partial = scene.createObject(0, 0, 99);
    // Unlike the head without an output effect in the test above, this object has one, so the
    // empty log comes from the control effect in front of it.
    partial->effects = {effect(L"部分フィルタ", Effect::RoleControl, V, L"p"),
                        effect(L"out", Effect::RoleOutput, V, L"po")};
    auto c = context(partial);
    c.collectFilterObjects(V);
    Anchor::AnchorList* anyList = reinterpret_cast<Anchor::AnchorList*>(&log);
    c.anchors = anyList; // never dereferenced by the context itself
    c.outputVideo(image());
    c.outputAnchor(4, 4);
    EXPECT_TRUE(log.empty());
}

TEST_F(RenderContext, SubImagesPublishAnchorsOnlyForPieceZero)
{
    auto drawn = media(0, L"a");
    filter(1, L"f1");
    auto c = context(drawn);
    c.collectFilterObjects(V);
    c.anchors = reinterpret_cast<Anchor::AnchorList*>(&log);
    Render::RenderObjectContext parent = context(drawn);

    c.index = 0;
    c.applyFilterEffects(image(), nullptr, &parent);
    // The anchor call goes to the filter after it has run and carries the width of the image, 2.
    EXPECT_EQ((Log{L"f1:filter", L"f1:anchor2"}), log);
    EXPECT_EQ(nullptr, c.parent); // restored

    log.clear();
    c.index = 2;
    // The piece's drawn mark has to reach the parent context, which is checked at the end.
    c.drawn = 1;
    c.applyFilterEffects(image(), nullptr, &parent);
    EXPECT_EQ((Log{L"f1:filter"}), log);
    EXPECT_NE(nullptr, c.anchors); // the list comes back for later pieces
    EXPECT_EQ(1, parent.drawn);
}

TEST_F(RenderContext, ExtendedColourAndControlCalls)
{
    auto drawn = media(0, L"a");
    auto filters = filter(1, L"f1");
    auto c = context(drawn);
    c.collectFilterObjects(V);
    c.checkExtendedColor();
    EXPECT_EQ(0, c.extendedColor);
    auto colour = effect(L"拡張色設定", Effect::RoleFilter, V, L"x");
    // The setting counts only while its effect is enabled, and the check reads the chain's current
    // effects, so enabling it later flips the result from 0 to 1.
    colour->disabled = 1;
    filters->effects.push_back(colour);
    c.checkExtendedColor();
    EXPECT_EQ(0, c.extendedColor);
    colour->disabled = 0;
    c.checkExtendedColor();
    EXPECT_EQ(1, c.extendedColor);

    c.controlVideo();
    // The control pass reaches the effects of the filter object but not the drawn object's own
    // input and output effects.
    EXPECT_EQ((Log{L"f1:control", L"x:control"}), log);
}

TEST_F(RenderContext, AudioChainFiltersAndMixes)
{
    auto sound = scene.createObject(0, 0, 99);
    sound->effects = {effect(L"in", Effect::RoleInput, A, L"s"), effect(L"out", Effect::RoleOutput, A, L"so")};
    filter(1, L"video", V);
    filter(2, L"fa", A);
    auto c = context(sound);
    c.collectFilterObjects(A);
    EXPECT_EQ((std::vector<int>{0, 2}), layers(c));

    auto buffer = std::make_unique<Media::AudioBuffer>();
    buffer->allocate(16, 2);
    // Ownership goes in with the call and comes back with the result, so the buffer has to be
    // assigned again.
    buffer = c.filterAudio(std::move(buffer));
    EXPECT_EQ((Log{L"fa:filterAudio"}), log);

    // No mix buffer, or no samples: nothing is mixed.
    log.clear();
    // This hands the buffer over even though nothing is mixed, which is why the later calls create
    // new ones.
    c.outputAudio(std::move(buffer));
    EXPECT_TRUE(log.empty());
    Media::AudioBuffer mix;
    c.mixBuffer = &mix;
    c.outputAudio(std::make_unique<Media::AudioBuffer>());
    EXPECT_TRUE(log.empty());
    auto more = std::make_unique<Media::AudioBuffer>();
    more->allocate(16, 2);
    c.outputAudio(std::move(more));
    EXPECT_EQ((Log{L"so:outputAudio"}), log);
}

TEST_F(RenderContext, FrameAudioRange)
{
    scene.videoRate = 30000;
    scene.videoScale = 1001;
    auto drawn = media(0, L"a", 1, 99);
    auto c = context(drawn, 1);
    // A frame lasts 48000 * 1001 / 30000 = 1601.6 samples, and its bounds are rounded to the
    // nearest sample. Frame 1 starts at 1602 and frame 2 at 3203 (from 3203.2), so the count is
    // 3203 - 1602 = 1601. The offset is 0 because the object itself starts at frame 1.
    Render::AudioSampleRange range = c.getFrameAudioRange();
    EXPECT_EQ(1602, range.sampleStart);
    EXPECT_EQ(1601, range.sampleCount);
    EXPECT_EQ(0, range.sampleOffset);
    EXPECT_EQ(48000u, range.audioRate);

    // Far into a long project the figures stay exact.
    c.frame = 2000000000;
    range = c.getFrameAudioRange();
    EXPECT_EQ(3203200000000LL, range.sampleStart); // 48000 * 2e9 * 1001 / 30000
    EXPECT_EQ(1602, range.sampleCount);

    // The video rate is the divisor, so a rate of 0 must yield an empty range instead of a
    // division by zero.
    scene.videoRate = 0;
    range = c.getFrameAudioRange();
    EXPECT_EQ(0, range.sampleCount);
}

} // namespace

namespace {

TEST(LayerMatrix, ShiftsProjectedPointsByTheLayerOffset)
{
    // A frame target needs the device, whichever tests ran before.
    GpuTest::GpuServices::get();
    // A zero offset yields no matrix at all rather than an identity matrix.
    EXPECT_EQ(nullptr, Render::makeLayerMatrix(0, 0, 1920, 1080));
    auto shift = Render::makeLayerMatrix(96, -54, 1920, 1080);
    ASSERT_NE(nullptr, shift);
    Effect::OutputView view;
    Media::RenderBuffer frame;
    frame.width = 1920;
    frame.height = 1080;
    view.frameSizeSource = &frame;
    view.extraViewMatrix = shift;
    // The frame's centre moves 96 pixels right and 54 up: 0.1 in both
    // device coordinates.
    auto p = Effect::ViewMatrix::transformPoint(view.getCameraMatrix(), 0, 0, 0);
    // Dividing by the fourth component turns the homogeneous point into device coordinates. Half
    // the frame is 960 x 540 pixels, so 96 / 960 = 0.1; -54 / 540 = -0.1 changes sign because y
    // points down in the frame and up in device coordinates.
    EXPECT_NEAR(0.1f, p[0] / p[3], 1e-6);
    EXPECT_NEAR(0.1f, p[1] / p[3], 1e-6);
}

} // namespace
