// The media input mix-in: media facts, play positions with speed, sections,
// reverse play and looping, keeping the play range when an object is
// trimmed, fitting the object to the media and the information text.
#include "EffectTestSupport.h"

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

#include "edit/EditService.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectItemFile.h"
#include "effect/InputFileSource.h"
#include "effect/InputMovieEffect.h"
#include "effect/KnownMovements.h"
#include "system/Singleton.h"
#include "undo/UndoService.h"

using namespace Effect;

namespace {

// The media files the tests open, as the input service would report them.
// The input service itself belongs to the plug-in host.
class MediaFiles : public InputFileSource {
public:
    // Registers itself as the current source for the mix-in. The destructor clears the source
    // whatever it is by then, so keep just one of these alive at a time.
    MediaFiles() { setCurrent(this); }
    ~MediaFiles() override { setCurrent(nullptr); }

    // Fails for an unknown path and for a file without the kind of stream the mode asks for; `out`
    // is then left untouched. Failed calls count as opens too, since the counter goes up before
    // the lookup.
    bool getInputFile(const std::wstring& path, int32_t mode, InputFileFacts& out) override
    {
        // Several render threads may ask at once in the concurrency test. The tests change the
        // table themselves without the lock, which works because no worker runs at that moment.
        std::lock_guard lock(mutex);
        ++opens;
        auto found = files.find(path);
        if (found == files.end())
            return false;
        const uint32_t wanted = mode == ModeAudio ? InputFileFacts::FlagAudio : InputFileFacts::FlagVideo;
        if (!(found->second.flags & wanted))
            return false;
        out = found->second;
        return true;
    }
    // Read without the mutex, which is why the counter is atomic.
    int32_t mediaGeneration() const override { return generation.load(); }
    bool isMediaFileName(const std::wstring& path) const override { return files.count(path) != 0; }

    // A video of `frames` frames at rate / scale with stereo 16-bit sound.
    void addMovie(const std::wstring& path, int32_t frames, int32_t rate = 30, int32_t scale = 1)
    {
        InputFileFacts facts;
        facts.flags = InputFileFacts::FlagVideo | InputFileFacts::FlagAudio;
        facts.frameCount = frames;
        facts.videoFormat = InputFileFacts::FormatYUY2;
        facts.width = 640;
        facts.height = 360;
        facts.videoRate = rate;
        facts.videoScale = scale;
        // Gives the sound the same length as the video: 300 frames at 30/1 make 300 * 44100 / 30 =
        // 441000 samples, 10 seconds. The cast comes first so the product is computed in 64 bits,
        // and a rate of 0 divides by 1 instead.
        facts.audioSampleCount = static_cast<int64_t>(frames) * 44100 * scale / (rate > 0 ? rate : 1);
        facts.audioFormatTag = InputFileFacts::TagPcm;
        facts.bitsPerSample = 16;
        facts.channelCount = 2;
        facts.sampleRate = 44100;
        facts.pluginName = L"テスト入力プラグイン";
        files[path] = facts;
    }

    std::mutex mutex;
    std::map<std::wstring, InputFileFacts> files;
    // Raise this after changing a file in the table, or the mix-in goes on using the facts it
    // remembers.
    std::atomic<int32_t> generation{1};
    // Lets the tests prove that remembered facts are reused and not read again.
    int opens = 0;
};

constexpr const wchar_t* movieName = L"テスト動画";

// A video input as the built-in one hands its items to the mix-in.
class MovieInput : public EffectBase, public InputMultiTrackMovieEffect {
public:
    explicit MovieInput(int32_t mode = ModeVideo)
        : EffectBase(movieName, RoleInput, MediaVideoAudio, MediaVideoAudio), InputMultiTrackMovieEffect(mode)
    {
        // The mix-in sees the items only through these pointers. They are set in the body, when
        // the item members exist, and before setupPlayPosition, which prepares the position item.
        positionItem = &position;
        speedItem = &speed;
        fileItem = &file;
        loopItem = &loop;
        trackItem = &track;
        setupPlayPosition();
    }
    // Passes the mode on, so an instance made from an audio input is an audio input as well.
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<MovieInput>(mediaMode); }

    EffectItemNumber position{items, L"再生位置", 0, 0, 100000, 0.001, EffectItem::KindPlayPosition};
    EffectItemNumber speed{items, L"再生速度", 100, -2000, 2000, 0.01};
    EffectItemInteger track{items, L"トラック", 0, 0, 100};
    EffectItemCheck loop{items, L"ループ再生", false};
    EffectItemFile file{items, L"ファイル", L"", L""};
};

// The scene input: a scene item in place of the file.
class SceneInput : public EffectBase, public InputMovieEffect {
public:
    SceneInput() : EffectBase(L"テストシーン", RoleInput, MediaVideo, MediaVideo), InputMovieEffect(ModeVideo)
    {
        positionItem = &position;
        speedItem = &speed;
        // Takes the place of fileItem: the media length and rate then come from the scene with
        // this number. There is no track item here.
        sceneItem = &scene;
        loopItem = &loop;
        setupPlayPosition();
    }
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<SceneInput>(); }

    EffectItemNumber position{items, L"再生位置", 0, 0, 100000, 0.001};
    EffectItemNumber speed{items, L"再生速度", 100, -2000, 2000, 0.01};
    EffectItemScene scene{items, L"シーン", 0, 0, 49};
    EffectItemCheck loop{items, L"ループ再生", false};
};

// Answers false to every question and keeps the tooltip texts in order, so a test can check what
// the user would see.
class Tooltips : public Edit::DialogLink {
public:
    bool showSceneDialog(const wchar_t*, Edit::SceneDialogValues&) override { return false; }
    bool inputString(const wchar_t*, std::wstring&) override { return false; }
    bool confirmWarning(const wchar_t*, bool) override { return false; }
    bool showSaveFileDialog(std::wstring&, const wchar_t*) override { return false; }
    bool showOpenFileDialog(std::wstring&, const wchar_t*) override { return false; }
    void showToolTip(const std::wstring& text) override { shown.push_back(text); }
    std::vector<std::wstring> shown;
};

class InputMovie : public EffectTest::RegistryTest {
protected:
    InputMovie()
    {
        // At 30 frames per second all expected figures follow one rule: 30 timeline frames are one
        // second of play at 100 %.
        scene().videoRate = 30;
        scene().videoScale = 1;
        files.addMovie(L"/media/ten.mp4", 300); // 10 seconds
    }

    Edit::Scene& scene() { return *service().currentScene(); }
    Edit::EditService& service() { return *Edit::EditService::instance(); }

    // An object of the effect on a layer from start to end.
    Edit::ObjectPtr place(const std::shared_ptr<EffectBase>& effect, int start, int end, int layer = 0)
    {
        // The section lasts until the function returns, so the object is in the scene and the edit
        // is closed before the caller goes on.
        Edit::UpdateSection edit(&service());
        edit.updateLayer = true;
        Edit::ObjectPtr object = edit.scene->createObject(layer, start, end);
        object->effects.push_back(effect);
        return object;
    }

    // Runs one event inside its own transaction.
    template <typename Action>
    bool inEdit(const Edit::ObjectPtr& object, const std::shared_ptr<EffectBase>& effect, int code,
                EffectEvent::Argument argument, Action action)
    {
        // The section closes after the action's result is taken, so a following undo() takes back
        // just this step. The event holds plain pointers to the section and the object, so an
        // action must not keep it.
        Edit::UpdateSection edit(&service());
        EffectEvent event;
        event.code = code;
        event.edit = &edit;
        event.object = object.get();
        event.effect = effect;
        event.argument = argument;
        return action(event);
    }

    // A render context of the object at a frame.
    Render::RenderObjectContext at(const Edit::ObjectPtr& object, double frame, int32_t offset = 0)
    {
        // Returned by value, unlike Timeline::at, so contexts of several frames can exist side by
        // side. The scene is set as well, because play positions depend on its frame rate. Binding
        // comes last, when frame, time and offset are known.
        Render::RenderObjectContext context;
        context.scene = &scene();
        context.frame = static_cast<int32_t>(frame);
        context.time = frame;
        context.frameOffset = offset;
        context.bindObject(object);
        return context;
    }

    // Declared first and so destroyed last of these members: the media source is still there while
    // the edit and undo services shut down.
    MediaFiles files;
    System::Singleton<Undo::UndoService> undoScope;
    System::Singleton<Edit::EditService> editScope;
};

} // namespace

TEST_F(InputMovie, PositionPlaysARangeOfferedInItsMenu)
{
    MovieInput input;
    EXPECT_EQ(input.position.movement, KnownMovements::movieRange);
    // Two values, start and end of the range; the pair 0, 0 plays the whole media.
    EXPECT_EQ(input.position.values, (std::vector<int32_t>{0, 0}));
    std::vector<MovementDefine*> menu;
    input.position.movementMenuHook(menu);
    // The second call must not add the entry again, since the hook may meet a menu that already
    // has it.
    input.position.movementMenuHook(menu);
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ(menu[0]->movement.get(), KnownMovements::movieRange);
}

TEST_F(InputMovie, FactsAreReadOncePerGeneration)
{
    MovieInput video;
    EXPECT_FALSE(video.updateMediaInfo()); // no file yet
    video.file.path = L"/media/ten.mp4";
    EXPECT_FALSE(video.updateMediaInfo()); // the failure is remembered
    // Setting the path did not lead to a new read, because the failure counts for the whole
    // generation. From here one new generation and two calls may cost one open only.
    const int before = files.opens;
    ++files.generation;
    ASSERT_TRUE(video.updateMediaInfo());
    EXPECT_TRUE(video.updateMediaInfo());
    EXPECT_EQ(files.opens, before + 1);
    const MediaFacts facts = video.getFacts();
    // 300 frames at 30 per second.
    EXPECT_DOUBLE_EQ(facts.mediaLength, 10.0);
    EXPECT_DOUBLE_EQ(facts.mediaFrameRate, 30.0);
    EXPECT_TRUE(facts.hasVideo && facts.hasAudio && facts.isYuy2);
    EXPECT_FALSE(facts.isYc48);
    EXPECT_EQ(facts.trackCount, 0);

    // Track information: the larger count in video mode, the audio count in
    // audio mode; audio mode measures samples.
    files.files[L"/media/ten.mp4"].flags |= InputFileFacts::FlagTrackInfo;
    files.files[L"/media/ten.mp4"].videoTrackCount = 1;
    files.files[L"/media/ten.mp4"].audioTrackCount = 3;
    files.files[L"/media/ten.mp4"].audioSampleCount = 44100 * 4;
    ++files.generation;
    ASSERT_TRUE(video.updateMediaInfo());
    EXPECT_EQ(video.trackCount, 3);
    MovieInput audio(InputMovieEffect::ModeAudio);
    audio.file.path = L"/media/ten.mp4";
    ASSERT_TRUE(audio.updateMediaInfo());
    // Audio mode divides samples by the sample rate, 176400 / 44100 = 4 seconds, while the video
    // length stays at 10. There is no frame rate in this mode, hence the 0 below.
    EXPECT_DOUBLE_EQ(audio.mediaLength, 4.0);
    EXPECT_DOUBLE_EQ(audio.mediaFrameRate, 0.0);
    EXPECT_EQ(audio.trackCount, 3);

    // Broken rates and missing kinds are unusable media, not divisions by 0.
    files.files[L"/media/zero.avi"] = files.files[L"/media/ten.mp4"];
    // The video rate breaks the video mode and the sample rate the audio mode, so the loop meets
    // one bad divisor in each.
    files.files[L"/media/zero.avi"].videoRate = 0;
    files.files[L"/media/zero.avi"].sampleRate = 0;
    for (int32_t mode : {InputMovieEffect::ModeVideo, InputMovieEffect::ModeAudio}) {
        MovieInput broken(mode);
        broken.file.path = L"/media/zero.avi";
        EXPECT_FALSE(broken.updateMediaInfo()) << mode;
        // A failed read leaves no stream marked as present, so later code cannot take half-read
        // facts for media.
        EXPECT_FALSE(broken.hasVideo || broken.hasAudio);
    }
    files.files[L"/media/silent.mp4"] = files.files[L"/media/ten.mp4"];
    // The copy keeps its sample figures but loses the audio flag; the flag alone decides.
    files.files[L"/media/silent.mp4"].flags = InputFileFacts::FlagVideo;
    MovieInput sound(InputMovieEffect::ModeAudio);
    sound.file.path = L"/media/silent.mp4";
    EXPECT_FALSE(sound.updateMediaInfo());
}

TEST_F(InputMovie, SceneFactsAreReadOnEveryCall)
{
    Edit::Scene& clip = *service().project.getScene(1);
    clip.videoRate = 30;
    clip.videoScale = 1;
    // The last frame is counted in: 299 means 300 frames, 10 seconds, and 59 further down means 60
    // frames, 2 seconds.
    clip.lastFrame = 299;
    SceneInput input;
    EXPECT_FALSE(input.updateMediaInfo()); // scene 0 is not played
    input.scene.value = 1;
    ASSERT_TRUE(input.updateMediaInfo());
    EXPECT_DOUBLE_EQ(input.mediaLength, 10.0);
    EXPECT_DOUBLE_EQ(input.mediaFrameRate, 30.0);
    clip.lastFrame = 59;
    // The new length shows without a new generation; a scene can be edited at any time, so its
    // facts are not remembered.
    ASSERT_TRUE(input.updateMediaInfo());
    EXPECT_DOUBLE_EQ(input.mediaLength, 2.0);
    input.scene.value = 7; // no such scene
    EXPECT_FALSE(input.updateMediaInfo());
}

TEST_F(InputMovie, PlayRangeStaysInsideTheMedia)
{
    MovieInput input;
    input.file.path = L"/media/ten.mp4";
    ASSERT_TRUE(input.updateMediaInfo());
    struct Case {
        double first, second, start, end;
    };
    // An end of 0 means the end of the media. Values past the media are cut to it, so 2 to 12
    // gives 2 to 10 and a start of 12 gives 10 to 10. An end before the start is raised to it, so
    // 5 to 3 becomes the empty range 5 to 5.
    for (const Case& c : {Case{0, 0, 0, 10}, Case{2, 5, 2, 5}, Case{2, 12, 2, 10}, Case{12, 0, 10, 10},
                          Case{5, 3, 5, 5}, Case{0, 10, 0, 10}}) {
        input.position.setValueAt(c.first, 0);
        input.position.setValueAt(c.second, 1);
        const PlayRange range = input.getPlayRange();
        EXPECT_DOUBLE_EQ(range.first, c.start) << c.first << "," << c.second;
        EXPECT_DOUBLE_EQ(range.second, c.end) << c.first << "," << c.second;
    }
    // Without the range movement the item holds a start value and no end, so with a value of 0 the
    // range is the whole media.
    input.position.setMovement(KnownMovements::noMove);
    EXPECT_EQ(input.getPlayRange(), (PlayRange{0.0, 10.0}));
}

TEST_F(InputMovie, VideoAndAudioPositions)
{
    auto input = std::make_shared<MovieInput>();
    input->file.path = L"/media/ten.mp4";
    ASSERT_TRUE(input->updateMediaInfo());
    // 300 frames, exactly the length of the media at 100 %, so frame 400 is the first one past a
    // full play.
    const Edit::ObjectPtr object = place(input, 100, 399);
    struct Case {
        double speed;
        bool loop;
        double frame;
        double video, audio;
    };
    // One second more than the media lasts. Video holds the picture at the edge of the range,
    // while audio gets a position outside the media, where there is nothing to play.
    const double pastEnd = 11.0;
    // Frame 145 is 45 frames in, 1.5 seconds. Frame 430 is 11 seconds in, past the end. With
    // looping, frame 445 is 11.5 seconds in and wraps to 1.5, or in reverse to 10 - 1.5 = 8.5. A
    // position exactly at the end already counts as past it for audio, which is why reverse play
    // starts with pastEnd.
    for (const Case& c : {
             Case{100, false, 100, 0, 0},
             Case{100, false, 145, 1.5, 1.5},
             Case{200, false, 160, 4, 4},
             Case{100, false, 430, 10, pastEnd}, // past the range end
             Case{100, true, 400, 0, 0},         // wraps to the range start
             Case{100, true, 445, 1.5, 1.5},
             Case{-100, false, 100, 10, pastEnd}, // reverse starts at the end
             Case{-100, false, 130, 9, 9},
             Case{-100, false, 430, 0, pastEnd}, // below the range start
             Case{-100, true, 400, 10, pastEnd}, // wraps back to the end
             Case{-100, true, 445, 8.5, 8.5},
         }) {
        // The item is in percent, with the sign giving the direction.
        input->speed.setValueAt(c.speed, 0);
        input->loop.value = c.loop;
        EXPECT_NEAR(input->getVideoPosition(at(object, c.frame)), c.video, 1e-9)
            << c.speed << " " << c.loop << " " << c.frame;
        EXPECT_NEAR(input->getAudioPosition(at(object, c.frame)), c.audio, 1e-9)
            << c.speed << " " << c.loop << " " << c.frame;
    }

    // A play range of 2 to 5 seconds; a frame offset lets the video run to
    // the end of the media instead of the end of the range.
    input->speed.setValueAt(100, 0);
    input->loop.value = false;
    input->position.setValueAt(2, 0);
    input->position.setValueAt(5, 1);
    EXPECT_NEAR(input->getVideoPosition(at(object, 160)), 4.0, 1e-9);
    // 120 frames are 4 seconds, and 2 + 4 = 6 is held at the range end, 5.
    EXPECT_NEAR(input->getVideoPosition(at(object, 220)), 5.0, 1e-9);
    EXPECT_NEAR(input->getVideoPosition(at(object, 220, 30)), 7.0, 1e-9);
    EXPECT_NEAR(input->getVideoPosition(at(object, 400, 30)), 10.0, 1e-9);
    // 90 frames after the start the position is exactly 5, the range end, and the sound has
    // stopped.
    EXPECT_NEAR(input->getAudioPosition(at(object, 190)), pastEnd, 1e-9);

    // A moving position reads the item's value, in single precision.
    input->position.fromString("0.1,0.2,直線移動,0");
    // Compared exactly on purpose: 0.1f widened to double differs from 0.1, so a change of
    // precision would fail here.
    EXPECT_EQ(input->getVideoPosition(at(object, 100)), static_cast<double>(0.1f));
}

TEST_F(InputMovie, SpeedChangesBySection)
{
    auto input = std::make_shared<MovieInput>();
    input->file.path = L"/media/ten.mp4";
    ASSERT_TRUE(input->updateMediaInfo());
    // Sections of 30 and 60 frames and the rest: 100 %, 200 %, -50 %.
    const Edit::ObjectPtr object = place(input, 0, 299);
    // Relative to the start of the object, which is 0 here, so they equal timeline frames.
    object->sectionStarts = {30, 90};
    // One speed for each section start and one for the end. A section keeps its starting speed
    // throughout and does not glide to the next: 30 frames at 100 % give 1.0, 60 at 200 % add 4.0,
    // and 60 at -50 % take 1.0 off, which leaves 4.0 at frame 150. The last value, 0, plays no
    // part.
    input->speed.fromString("100,200,-50,0,直線移動,0");
    const ObjectLayout layout = ObjectLayout::of(*object);
    EXPECT_NEAR(input->calcPlayPosition(&scene(), layout, 15), 0.5, 1e-9);
    // A frame on a middle point belongs to the section that begins there.
    EXPECT_NEAR(input->calcPlayPosition(&scene(), layout, 30), 1.0, 1e-9);
    // Half a frame into the second section counts at the new speed, 200 %, on top of the 1.0
    // already played.
    EXPECT_NEAR(input->calcPlayPosition(&scene(), layout, 30.5), 1.0 + 2.0 * 0.5 / 30, 1e-9);
    EXPECT_NEAR(input->calcPlayPosition(&scene(), layout, 90), 5.0, 1e-9);
    EXPECT_NEAR(input->calcPlayPosition(&scene(), layout, 150), 4.0, 1e-9);

    auto context = at(object, 120);
    EXPECT_EQ(context.sectionTime.index, 2);
    EXPECT_DOUBLE_EQ(input->getSectionSpeed(context), -0.5);
    // Unlike calcPlayPosition this does not add up sections: all 120 frames, 4 seconds, are taken
    // at the size of the current section's speed, 0.5, without its sign.
    EXPECT_NEAR(input->getSpeedElapsed(context), 0.5 * 4.0, 1e-9);
    // A moving position that falls within the section plays backwards.
    input->speed.fromString("100,100,100,100,直線移動,0");
    // With a constant speed the position decides the direction: it falls from 4 to 2 in the first
    // section, giving -1, and rises from 1 to 5 in the last, giving 1.
    input->position.fromString("4,2,1,5,直線移動,0");
    EXPECT_DOUBLE_EQ(input->getSectionSpeed(at(object, 10)), -1.0);
    EXPECT_DOUBLE_EQ(input->getSectionSpeed(at(object, 200)), 1.0);
}

TEST_F(InputMovie, SettingAFileFitsTheObjectToTheMedia)
{
    struct Case {
        double speed;
        int expectedEnd;
    };
    // The object gets media length / speed, starting at frame 10. At 200 % that is 150 frames, so
    // 10 + 150 - 1 = 159, and at 10 % it is 3000. The sign does not matter. At 5 % the object is
    // left at its old end, 99.
    for (const Case& c : {Case{100, 309}, Case{200, 159}, Case{-100, 309}, Case{10, 3009}, Case{5, 99}}) {
        auto input = std::make_shared<MovieInput>();
        input->speed.setValueAt(c.speed, 0);
        const Edit::ObjectPtr object = place(input, 10, 99);
        EXPECT_TRUE(inEdit(object, input, EffectEvent::FileCreated, {}, [&](const EffectEvent& event) {
            return input->setFile(event, L"/media/ten.mp4");
        }));
        EXPECT_EQ(input->file.path, L"/media/ten.mp4");
        EXPECT_EQ(object->start, 10) << c.speed;
        EXPECT_EQ(object->end, c.expectedEnd) << c.speed;
        // The range is the whole media, even when the speed is too slow to fit.
        EXPECT_EQ(input->getPlayRange(), (PlayRange{0.0, 10.0}));
        // Takes the object out again so that the next case finds the same frames on layer 0 free.
        Edit::UpdateSection edit(&service());
        edit.scene->removeObject(object);
        edit.updateLayer = true;
    }
}

TEST_F(InputMovie, ReloadingAnUnsupportedFileClearsThePath)
{
    auto input = std::make_shared<MovieInput>();
    const Edit::ObjectPtr object = place(input, 0, 99);
    // With an empty path there is nothing to load and the call fails; the capture below starts
    // later, so it counts the unsupported file alone.
    EXPECT_FALSE(inEdit(object, input, EffectEvent::ItemChanged, &input->file,
                        [&](const EffectEvent& event) { return input->reloadFile(event); }));
    input->file.path = L"/media/broken.mp4";
    EffectTest::LogCapture log;
    EXPECT_FALSE(inEdit(object, input, EffectEvent::ItemChanged, &input->file,
                        [&](const EffectEvent& event) { return input->reloadFile(event); }));
    EXPECT_TRUE(input->file.path.empty());
    EXPECT_EQ(log.count("このファイルには対応していません"), 1u);

    // A supported file fits the object and the step can be undone.
    input->file.path = L"/media/ten.mp4";
    EXPECT_TRUE(inEdit(object, input, EffectEvent::ItemChanged, &input->file,
                       [&](const EffectEvent& event) { return input->reloadFile(event); }));
    // 300 frames from frame 0.
    EXPECT_EQ(object->end, 299);
    Undo::UndoService::instance()->undo();
    EXPECT_EQ(object->end, 99);

    // A path with a line break is refused before it reaches the item.
    EXPECT_FALSE(inEdit(object, input, EffectEvent::FileCreated, {}, [&](const EffectEvent& event) {
        // The earlier path must survive the refusal, unlike the unsupported file above, which
        // clears it.
        return input->setFile(event, L"/media/a\nb.mp4");
    }));
    EXPECT_EQ(input->file.path, L"/media/ten.mp4");
}

TEST_F(InputMovie, DraggingAnEdgeKeepsTheMediaInPlace)
{
    auto input = std::make_shared<MovieInput>();
    input->file.path = L"/media/ten.mp4";
    const Edit::ObjectPtr object = place(input, 0, 299);
    ASSERT_TRUE(input->updateMediaInfo());
    // Frame 100 shows 3.33 seconds; the same frame must show the same picture after the drag.
    const double before = input->getVideoPosition(at(object, 100));

    // The start edge moves 30 frames right: the range starts a second later.
    object->start = 30;
    // The edge has already moved when the event arrives, and the argument is where it was. From 0
    // to 30 is one second at 100 %, so the range becomes 1 to 10. Frame 100 is now 70 frames in,
    // and 1 + 2.33 is again 3.33.
    EXPECT_TRUE(inEdit(object, input, EffectEvent::BeginDragged, int32_t{0},
                       [&](const EffectEvent& event) { return input->onSectionChanged(event); }));
    EXPECT_EQ(input->getPlayRange(), (PlayRange{1.0, 10.0}));
    EXPECT_NEAR(input->getVideoPosition(at(object, 100)), before, 1e-9);
    EXPECT_EQ(object->end, 299);
    Undo::UndoService::instance()->undo();
    // Undo brings back the stored 0, 0 and not the computed range 0 to 10. The start was moved
    // outside any edit section, so the test puts it back itself.
    EXPECT_EQ(input->position.values, (std::vector<int32_t>{0, 0}));

    // The end edge moves 150 frames left: the range ends at 5 seconds, and
    // a fit never lengthens the object.
    object->start = 0;
    object->end = 149;
    // 299 to 149 takes 150 frames off, 5 of the 10 seconds.
    EXPECT_TRUE(inEdit(object, input, EffectEvent::EndDragged, int32_t{299},
                       [&](const EffectEvent& event) { return input->onSectionChanged(event); }));
    EXPECT_EQ(input->getPlayRange(), (PlayRange{0.0, 5.0}));
    EXPECT_EQ(object->end, 149);

    // With "FixedMovieTimeRange" the play range stays.
    service().settings.fixedMovieTimeRange = 1;
    object->start = 60;
    EXPECT_FALSE(inEdit(object, input, EffectEvent::BeginDragged, int32_t{0},
                        [&](const EffectEvent& event) { return input->onSectionChanged(event); }));
    EXPECT_EQ(input->getPlayRange(), (PlayRange{0.0, 5.0}));
    // Switched off again so that the refusal below comes from looping alone.
    service().settings.fixedMovieTimeRange = 0;

    // Looping media is never re-ranged.
    input->loop.value = true;
    EXPECT_FALSE(inEdit(object, input, EffectEvent::BeginDragged, int32_t{0},
                        [&](const EffectEvent& event) { return input->onSectionChanged(event); }));
}

TEST_F(InputMovie, SplitPiecesShowTheSameMediaForwardAndBackward)
{
    // Forward, reverse and half speed. At 50 % the 300 frames show only 5 seconds, so a cut must
    // be converted by the speed and not frame for frame.
    for (double speed : {100.0, -100.0, 50.0}) {
        for (bool range : {true, false}) {
            auto input = std::make_shared<MovieInput>();
            input->file.path = L"/media/ten.mp4";
            input->speed.setValueAt(speed, 0);
            // The second pass uses an item with a single value, where a cut can move the start of
            // play but has no end value to set.
            if (!range)
                input->position.setMovement(KnownMovements::noMove);
            const Edit::ObjectPtr object = place(input, 0, 299);
            ASSERT_TRUE(input->updateMediaInfo());
            // What the uncut object shows: at 100 % frame 100 is at 3.33, at -100 % at 6.67 and at
            // 50 % at 1.67.
            std::vector<double> expected;
            for (int frame : {30, 100, 160, 250})
                expected.push_back(input->getVideoPosition(at(object, frame)));

            // Either piece of a cut, and a piece trimmed at both ends at once.
            for (auto [start, end] : {std::pair{0, 149}, std::pair{150, 299}, std::pair{30, 259}}) {
                auto piece = std::make_shared<MovieInput>();
                piece->setItemData(*input);
                piece->file.path = input->file.path;
                // Placed on layer 1, since the uncut object still fills these frames on layer 0.
                const Edit::ObjectPtr part = place(piece, start, end, 1);
                // The extent before the cut, with no middle points. The mix-in compares it with
                // the present frames, which lets it handle both ends in one event. The event
                // carries only a pointer to it, so it has to live until the call returns.
                ObjectFrameState frames{0, 299, {}};
                EXPECT_TRUE(inEdit(part, piece, EffectEvent::FramesChanged,
                                   static_cast<const ObjectFrameState*>(&frames),
                                   [&](const EffectEvent& event) { return piece->onSectionChanged(event); }));
                size_t i = 0;
                for (int frame : {30, 100, 160, 250}) {
                    // The index moves on before the skips below, so that value and frame stay
                    // paired even when a frame lies outside the piece.
                    const double value = expected[i++];
                    if (frame < start || frame > end)
                        continue;
                    // Reverse play with one value cannot show a piece that
                    // begins after the start of a full-length play: the
                    // value would have to be negative.
                    if (!range && speed < 0 && start > 0)
                        continue;
                    EXPECT_NEAR(piece->getVideoPosition(at(part, frame)), value, 1e-6)
                        << "speed " << speed << " range " << range << " piece " << start << "-" << end
                        << " frame " << frame;
                }
            }
        }
    }
}

TEST_F(InputMovie, ObjectLengthFollowsTheRange)
{
    auto input = std::make_shared<MovieInput>();
    input->file.path = L"/media/ten.mp4";
    input->position.setValueAt(2, 0);
    input->position.setValueAt(5, 1);
    const Edit::ObjectPtr object = place(input, 40, 49);
    EXPECT_TRUE(inEdit(object, input, EffectEvent::ItemChanged, &input->speed,
                       [&](const EffectEvent& event) { return input->setObjectLengthToMedia(event); }));
    EXPECT_EQ(object->start, 40);
    // The range of 3 seconds is 90 frames, so the end is 40 + 90 - 1; the start stays.
    EXPECT_EQ(object->end, 129);
    Undo::UndoService::instance()->undo();
    EXPECT_EQ(object->end, 49);
    // Middle points and moving speeds leave the length alone.
    input->speed.fromString("100,200,直線移動,0");
    EXPECT_FALSE(inEdit(object, input, EffectEvent::ItemChanged, &input->speed,
                        [&](const EffectEvent& event) { return input->setObjectLengthToMedia(event); }));

    // Media far longer than any timeline: the object stops at the last frame.
    files.addMovie(L"/media/endless.mp4", 2000000000, 1, 1000);
    // 2000000000 frames at one per 1000 seconds would need far more timeline frames than 32 bits
    // can hold, so the length must be limited before it is turned into an int.
    auto endless = std::make_shared<MovieInput>();
    const Edit::ObjectPtr big = place(endless, 5, 10, 1);
    EXPECT_TRUE(inEdit(big, endless, EffectEvent::FileCreated, {}, [&](const EffectEvent& event) {
        return endless->setFile(event, L"/media/endless.mp4");
    }));
    EXPECT_EQ(big->start, 5);
    // The end stops at the limit and does not wrap to a negative frame.
    EXPECT_EQ(big->end, Edit::Object::frameMax);
}

TEST_F(InputMovie, InformationText)
{
    MovieInput input;
    // Without a path there is no text at all, which is not the same as an empty text.
    EXPECT_FALSE(input.getInformationText());
    input.file.path = L"/media/ten.mp4";
    EXPECT_EQ(*input.getInformationText(), L"/media/ten.mp4\n長さ: 00:00:10\n"
                                           L"映像: 640 x 360 / 30fps / YUY2\n"
                                           L"音声: 44.1khz / 2ch / PCM16bit\n"
                                           L"プラグイン: テスト入力プラグイン");
    // 111750 frames at 30000/1001 last 3728.7 seconds, shown as 01:02:08 with the fraction
    // dropped. The %s and %n in the name must come out as they are, which fails if the path is
    // ever used as a format string.
    files.addMovie(L"/media/%s%n long.mp4", 30 * 3725, 30000, 1001);
    // A format with no known name leaves its place empty after the last slash.
    files.files[L"/media/%s%n long.mp4"].videoFormat = 99;
    files.files[L"/media/%s%n long.mp4"].audioFormatTag = 3;
    files.files[L"/media/%s%n long.mp4"].bitsPerSample = 32;
    input.file.path = L"/media/%s%n long.mp4";
    EXPECT_EQ(*input.getInformationText(), L"/media/%s%n long.mp4\n長さ: 01:02:08\n"
                                           L"映像: 640 x 360 / 29.97003fps / \n"
                                           L"音声: 44.1khz / 2ch / PCM(float)32bit\n"
                                           L"プラグイン: テスト入力プラグイン");
    input.file.path = L"/media/missing.mp4";
    // The path alone: none of the facts of the file shown before may remain.
    EXPECT_EQ(*input.getInformationText(), L"/media/missing.mp4");

    Tooltips tips;
    // The service keeps a pointer to this local object, so the link is taken off again before the
    // test ends.
    service().setDialogLink(&tips);
    EXPECT_TRUE(input.getInformation());
    SceneInput sceneInput;
    // No scene is chosen yet, so nothing is shown; that is why only two tooltips are expected.
    EXPECT_FALSE(sceneInput.getInformation());
    service().project.getScene(1)->name = L"素材";
    sceneInput.scene.value = 1;
    EXPECT_TRUE(sceneInput.getInformation());
    service().setDialogLink(nullptr);
    ASSERT_EQ(tips.shown.size(), 2u);
    EXPECT_EQ(tips.shown[0], L"/media/missing.mp4");
    // rfind with position 0 tests for a prefix: the name of the scene has to be the first line,
    // and the rest is left open.
    EXPECT_EQ(tips.shown[1].rfind(L"素材\n", 0), 0u);
}

TEST_F(InputMovie, ConcurrentRefreshesOpenTheFileOnce)
{
    auto input = std::make_shared<MovieInput>();
    input->file.path = L"/media/ten.mp4";
    const Edit::ObjectPtr object = place(input, 0, 299);
    for (int round = 0; round < 5; ++round) {
        // Makes the facts stale, so that every round has exactly one refresh for the four threads
        // to compete for.
        ++files.generation;
        const int before = files.opens;
        std::atomic<int> ready{0};
        std::atomic<int> failures{0};
        std::vector<std::thread> workers;
        for (int i = 0; i < 4; ++i)
            workers.emplace_back([&, i] {
                ++ready;
                // Holds each thread until all four are running, so their calls to updateMediaInfo
                // fall close together. Without this the first could be done before the others
                // start.
                while (ready.load() < 4) {
                }
                if (!input->updateMediaInfo())
                    ++failures;
                // Each worker asks for its own frame: 30 * i is i seconds in, so the expected
                // position is i itself.
                const double position = input->getVideoPosition(at(object, 30 * i));
                if (std::fabs(position - i) > 1e-9)
                    ++failures;
            });
        // The workers use locals of this round by reference, so they must all end before the
        // counters are read and go out of scope.
        for (auto& worker : workers)
            worker.join();
        EXPECT_EQ(failures.load(), 0);
        // Threads that come second have to use the facts the first one read, successfully, without
        // opening the file again.
        EXPECT_EQ(files.opens, before + 1);
    }
}
