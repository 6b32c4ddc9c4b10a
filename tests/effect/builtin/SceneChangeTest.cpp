// The scene change through the program's video render worker on the
// software device: a red picture before the object and a green one during
// it; each built-in transition at progress 0, 0.5 and 1 against the CPU
// picture it must show (at 2e-3, half floats), and a wipe from the
// transition list. Frames are 16 x 8.
#include "ProgramRenderFixture.h"

#include "effect/builtin/FigureLoad.h"
#include "effect/builtin/SceneChange.h"

#include <functional>
#include <set>

namespace {

using BuiltinTest::H;
using BuiltinTest::W;
using FrameFixture::Pixel;

const Pixel Red{1, 0, 0, 1}, Green{0, 1, 0, 1}, Clear{0, 0, 0, 0};

class SceneChangeRender : public BuiltinTest::ProgramRender {
protected:
    std::shared_ptr<Effect::FigureLoad> fill(const char* color)
    {
        auto figure = std::make_shared<Effect::FigureLoad>();
        figure->figure.value = 2; // "四角形"
        figure->size.setValueAt(W, 0);
        figure->color.fromString(color);
        return figure;
    }

    // Red before `start`, green from it to `start` + 10, and the scene
    // change over the green part.
    std::shared_ptr<Effect::SceneChange> block(int start, int kind)
    {
        place(*scene, 0, fill("ff0000"), 0, 0, start - 10, start - 1);
        place(*scene, 0, fill("00ff00"), 0, 0, start, start + 10);
        auto change = std::dynamic_pointer_cast<Effect::SceneChange>(registry->createEffect(L"シーンチェンジ"));
        change->kind.value = kind;
        auto object = scene->createObject(1, start, start + 10);
        object->effects = {change};
        scene->updateLayers();
        return change;
    }
};

using Expect = std::function<Pixel(int x, int y)>;

Expect all(const Pixel& p)
{
    return [p](int, int) { return p; };
}

} // namespace

TEST_F(SceneChangeRender, EachTransitionAtTheStartMiddleAndEnd)
{
    struct Case {
        const char* what;
        int kind;
        Expect middle; // null: checked below by its own rule
    };
    const Case cases[] = {
        {"クロスフェード", 0, all({0.5f, 0.5f, 0, 1})},
        {"暗転", 1, all({0, 0, 0, 1})},
        {"ホワイトアウト", 2, all({1, 1, 1, 1})},
        // Four strips of two rows (five asked, at most H / 2): odd strips
        // slide right, even ones left, by half the width.
        {"スライス", 3, [](int x, int y) { return ((y / 2) % 2 == 1) == (x < W / 2) ? Red : Green; }},
        {"ランダムライン", 4, nullptr},
        {"スライド", 5, [](int x, int) { return x < W / 2 ? Red : Green; }},
        {"押し出し", 6, [](int x, int) { return x < W / 2 ? Red : Green; }},
        {"スワップ", 7, nullptr},
        {"縮小回転", 8, nullptr},
        // Edge-on at the middle: nothing is left of either picture.
        {"回転", 9, all(Clear)},
        {"キューブ回転", 10, nullptr},
        // From the middle on the after picture is blurred; a plain picture
        // stays plain.
        {"放射ブラー", 11, all(Green)},
        {"ぼかし", 12, all(Green)},
    };
    int start = 20;
    std::vector<int> starts;
    for (const Case& c : cases) {
        block(start, c.kind);
        starts.push_back(start);
        start += 30;
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        auto check = [&](int frame, const Expect& want, const char* when) {
            const auto got = renderProgram(frame);
            ASSERT_EQ(size_t(W * H), got.size());
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const Pixel w = want(x, y);
                    for (size_t ch = 0; ch < 4; ++ch)
                        ASSERT_NEAR(w[ch], got[size_t(y * W + x)][ch], BuiltinTest::Tolerance)
                            << c.what << " " << when << " pixel " << x << "," << y << " channel " << ch;
                }
        };
        check(starts[i], all(Red), "start");
        check(starts[i] + 10, all(Green), "end");
        if (c.middle) {
            check(starts[i] + 5, c.middle, "middle");
            continue;
        }
        const auto got = renderProgram(starts[i] + 5);
        auto at = [&](int x, int y) { return got[size_t(y * W + x)]; };
        auto near = [](const Pixel& a, const Pixel& b) {
            for (size_t ch = 0; ch < 4; ++ch)
                if (std::fabs(a[ch] - b[ch]) > BuiltinTest::Tolerance)
                    return false;
            return true;
        };
        if (c.kind == 4) {
            // Every strip of two rows is wholly one picture.
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    ASSERT_TRUE(near(at(x, y), Red) || near(at(x, y), Green)) << c.what << " " << x << "," << y;
                    ASSERT_TRUE(near(at(x, y), at(0, y - y % 2))) << c.what << " " << x << "," << y;
                }
        } else if (c.kind == 7) {
            // Side by side at two thirds of their size: the before picture
            // left, the after picture right, nothing in the corner.
            EXPECT_TRUE(near(at(3, 4), Red)) << c.what;
            EXPECT_TRUE(near(at(12, 4), Green)) << c.what;
            EXPECT_TRUE(near(at(0, 0), Clear)) << c.what;
        } else if (c.kind == 8) {
            // A third of its size at three quarters opacity over the after
            // picture.
            EXPECT_TRUE(near(at(8, 4), {0.75f, 0.25f, 0, 1})) << c.what;
            EXPECT_TRUE(near(at(0, 0), Green)) << c.what;
        } else if (c.kind == 10) {
            // Two faces of the cube, one each side.
            std::set<int> seen;
            for (int x : {1, 14}) {
                if (near(at(x, 4), Red))
                    seen.insert(0);
                if (near(at(x, 4), Green))
                    seen.insert(1);
            }
            EXPECT_EQ(2u, seen.size()) << c.what;
        }
    }
}

// A wipe of the transition list reveals the after picture as its mask
// grows: all before at the start, all after at the end.
TEST_F(SceneChangeRender, WipeFromTheTransitionList)
{
    auto* resources = System::Singleton<Resource::ResourceService>::instance();
    if (!resources || resources->transitions.size() == 0)
        GTEST_SKIP() << "no transition list";
    auto change = block(20, Effect::SceneChange::BuiltinCount);
    // The registry of this fixture is made before the drawing resources,
    // so the wipes have no blur to soften them with.
    change->blur.setValueAt(0, 0);
    EXPECT_EQ(Effect::SceneChange::WipeFlags, Effect::SceneChange::itemFlags(change->kind.value));
    const auto first = renderProgram(20);
    const auto last = renderProgram(30);
    for (size_t i = 0; i < first.size(); ++i)
        for (size_t ch = 0; ch < 4; ++ch) {
            ASSERT_NEAR(Red[ch], first[i][ch], BuiltinTest::Tolerance) << i;
            ASSERT_NEAR(Green[ch], last[i][ch], BuiltinTest::Tolerance) << i;
        }
}

// Each transition shows exactly its items; a wipe hides all but "反転" and
// "縦横比固定".
TEST_F(SceneChangeRender, ItemsShownFollowTheTransition)
{
    auto change = std::dynamic_pointer_cast<Effect::SceneChange>(registry->createEffect(L"シーンチェンジ"));
    struct Case {
        int kind;
        bool invert, angle, divide, blur, keep, vertical;
    } cases[] = {
        {0, false, false, false, false, false, false}, {3, true, false, true, false, false, true},
        {4, false, false, true, false, false, true},    {5, true, true, false, false, false, false},
        {13, true, false, false, false, true, false},   {500, true, false, false, false, true, false},
    };
    for (const Case& c : cases) {
        change->kind.value = c.kind;
        change->updateItems();
        EXPECT_EQ(c.invert, change->invert.shown != 0) << c.kind;
        EXPECT_EQ(c.angle, change->angle.shown != 0) << c.kind;
        EXPECT_EQ(c.divide, change->divide.shown != 0) << c.kind;
        EXPECT_EQ(c.blur, change->blur.shown != 0) << c.kind;
        EXPECT_EQ(c.keep, change->keepAspect.shown != 0) << c.kind;
        EXPECT_EQ(c.vertical, change->vertical.shown != 0) << c.kind;
    }
}
