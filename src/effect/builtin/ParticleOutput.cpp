/*
 * Draws an object's shape as a stream of particles. No particle state is kept between frames:
 * drawParticles works out which emissions exist at the current time, and drawParticle rebuilds
 * each from its index, from item values at its emission frame and from a seeded random sequence.
 * Transformed copies gather in the context's vertex list, which is then drawn in one go. Frames
 * can therefore be rendered in any order with the same result.
 */
#include "effect/builtin/ParticleOutput.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectNames.h"
#include "effect/EffectService.h"
#include "effect/SharedLists.h"
#include "effect/builtin/ShaderFilter.h"
#include "media/ResourceBuffer.h"
#include "media/VertexList.h"
#include "render/RenderObjectContext.h"
#include "system/HashRandom.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Effect {

namespace {

using Mat = std::array<double, 16>;

constexpr double DegreeToRadian = 0.017453292519943295;
constexpr double FullTurn = 360;
constexpr int32_t LargestBlend = 23;
// The float nearest below 1: the drawing then treats the object as
// translucent.
constexpr float AlmostOpaque = 0.999999f;

Mat identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Row-major product for row vectors, with the translation in the last row. multiply(m, x) thus
// applies x after whatever m already does.
Mat multiply(const Mat& a, const Mat& b)
{
    Mat r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[size_t(i * 4 + k)] * b[size_t(k * 4 + j)];
            r[size_t(i * 4 + j)] = s;
        }
    return r;
}

Mat translation(double x, double y, double z)
{
    Mat m = identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

Mat scaling(double s)
{
    Mat m = identity();
    m[0] = m[5] = m[10] = s;
    return m;
}

// The rotation by `a` radians about the unit axis n.
Mat rotation(const std::array<double, 3>& n, double a)
{
    const double c = std::cos(a), s = std::sin(a), t = 1 - c;
    return {c + t * n[0] * n[0],        t * n[0] * n[1] + s * n[2], t * n[2] * n[0] - s * n[1], 0,
            t * n[0] * n[1] - s * n[2], c + t * n[1] * n[1],        t * n[1] * n[2] + s * n[0], 0,
            t * n[2] * n[0] + s * n[1], t * n[1] * n[2] - s * n[0], c + t * n[2] * n[2],        0,
            0,                          0,                          0,                          1};
}

std::array<double, 3> normalise(const std::array<double, 3>& v)
{
    const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // The negated test also catches NaN. Exact zeros come back for a vector without length, which
    // is what isZero looks for.
    if (!(l > 0))
        return {0, 0, 0};
    return {v[0] / l, v[1] / l, v[2] / l};
}

bool isZero(const std::array<double, 3>& v) { return v[0] == 0 && v[1] == 0 && v[2] == 0; }

// Reads an item at a chosen frame instead of the current one, replacing infinities and NaN with
// the default so they cannot reach the matrix.
double at(const EffectItemNumber& item, const Render::RenderObjectContext& context, double frame)
{
    const double v = item.getValueAtPosition(context, frame);
    return std::isfinite(v) ? v : item.getDefault();
}

} // namespace

ParticleOutput::ParticleOutput()
    : EffectOf(Name, RoleOutput, MediaVideo, MediaVideo), blend(items, L"合成モード", 0, &getBlendModeList())
{
    positionGroup = &position;
    randomOrigin.shown = 1;
    followDirection.shown = 1;
    followRotation.shown = 1;
    randomSpin.shown = 1;
}

EffectDefine* ParticleOutput::getInputEffect()
{
    EffectService* registry = EffectService::getInstance();
    return registry ? registry->findEffectIf(EffectName::Figure) : nullptr;
}

OutputView ParticleOutput::getOutputView(Render::RenderObjectContext& context)
{
    OutputView view = context.view;
    view.positionX += float(x.getValue(context));
    view.positionY += float(y.getValue(context));
    view.positionZ += float(z.getValue(context));
    // Mode 0 keeps the blend mode the view already has.
    if (blend.value != 0)
        view.blendMode = std::clamp(blend.value, 0, LargestBlend);
    if (transparency.getValue(context) > 0)
        view.alpha *= AlmostOpaque;
    return view;
}

// Mixes layer and start frame into one base: layer 2 and start 100 give 131072 ^ 100 = 131172.
// Moving the object to another layer or start therefore reshuffles its particles.
uint64_t ParticleOutput::seedOf(int32_t layer, int32_t startFrame, int64_t k)
{
    const int32_t base = int32_t(uint32_t(layer) << 16) ^ startFrame;
    return System::HashRandom::seeding(base, k);
}

uint64_t ParticleOutput::nextRandom(uint64_t state) { return System::HashRandom::step(state); }

void ParticleOutput::outputVideo(Render::RenderObjectContext& context, Media::RenderBuffer& target, ImagePointer image)
{
    drawParticles(context, target, image.get());
}

void ParticleOutput::outputKeptVideo(Render::RenderObjectContext& context, Media::RenderBuffer& target,
                                     Media::ResourceBuffer* image)
{
    drawParticles(context, target, image);
}

void ParticleOutput::drawParticles(Render::RenderObjectContext& context, Media::RenderBuffer& target,
                                   Media::ResourceBuffer* image)
{
    // Set ahead of the early returns, so the object counts as drawn even when no particle appears.
    context.drawn = 1;
    const double f = std::min(ShaderFilter::clampedValue(rate, context), double(rate.maximum) / rate.scale);
    if (!(f > 0) || !context.object || !context.scene)
        return;
    const double dt = 1 / f;

    std::shared_ptr<Media::VertexList> shape = context.vertexList;
    if (!shape) {
        if (!image)
            return;
        auto quad = std::make_shared<Media::VertexListQuadPosUv>();
        const float w = float(image->width) / 2, h = float(image->height) / 2;
        // The quad is centred on the origin so that scaling and spinning happen about the
        // picture's middle; a 200 by 100 image spans -100 to 100 and -50 to 50.
        quad->vertices = {{-w, -h, 0, 0, 0, 1, 0}, {w, -h, 0, 1, 0, 1, 0}, {w, h, 0, 1, 1, 1, 0},
                          {-w, h, 0, 0, 1, 1, 0}};
        shape = quad;
    }
    // The local pointer keeps the source shape alive while the context receives an empty list of
    // the same kind to collect the copies.
    context.vertexList = shape->createEmpty();

    const double rateOfScene = context.scene->videoRate, scaleOfScene = context.scene->videoScale;
    if (!(rateOfScene > 0) || !(scaleOfScene > 0))
        return;
    // Seconds since the object's start. At 30 frames per second, 45 frames in, t is 1.5; with 5
    // particles per second t * f is 7.5, so the newest index n is 7 and r is 0.5.
    const double t = (context.time - context.object->start) * scaleOfScene / rateOfScene;
    double whole = 0;
    const double r = std::modf(t * f, &whole);
    const int64_t n = int64_t(whole);
    // Goes from the newest particle back to index 0, so the MaxParticles cap drops the oldest
    // ones.
    for (int64_t i = 0; n - i >= 0 && i < MaxParticles; ++i) {
        const int64_t k = n - i;
        // Continuing the example, k = 7 was emitted 7 * 0.2 * 30 = 42 frames after the start and
        // is 0.5 * 0.2 = 0.1 seconds old, matching the 3 frames since.
        const double emitFrame = context.object->start + double(k) * dt * rateOfScene / scaleOfScene;
        drawParticle(context, *shape, k, emitFrame, double(i) * dt + r * dt);
    }

    if (context.vertexList->isEmpty())
        return;
    // The vertices hold the emitter's position already; the view adds it
    // again, and this takes it out.
    const float px = context.view.positionX, py = context.view.positionY, pz = context.view.positionZ;
    context.view.positionX -= float(x.getValue(context));
    context.view.positionY -= float(y.getValue(context));
    context.view.positionZ -= float(z.getValue(context));
    drawObject(context, target, image);
    // The saved values are restored rather than added back, because float rounding could leave a
    // small difference.
    context.view.positionX = px;
    context.view.positionY = py;
    context.view.positionZ = pz;
}

// Items are read at the emission frame fe, so later keyframes do not alter particles already in
// flight. The position alone may come from another frame.
void ParticleOutput::drawParticle(Render::RenderObjectContext& context, const Media::VertexList& shape, int64_t k,
                                  double fe, double age)
{
    const double lifeTime = at(life, context, fe);
    // A lifetime of 0 means no limit.
    if (lifeTime > 0 && age > lifeTime)
        return;
    const double scale = at(zoom, context, fe) + at(zoomSpeed, context, fe) * age;
    if (scale <= 0)
        return;
    // Transparency 20 with a fade speed of 30 reaches 80 after 2 seconds, an opacity of 0.2; from
    // 100 on the particle is skipped.
    const double tr = at(transparency, context, fe) + at(fadeSpeed, context, fe) * age;
    if (tr >= 100)
        return;
    const double opacity = std::clamp(1 - tr * 0.01, 0.0, 1.0);
    // Distance under constant acceleration: speed 100, acceleration -20 and age 2 give 200 - 40 =
    // 160.
    const double d = at(speed, context, fe) * age + 0.5 * at(acceleration, context, fe) * age * age;
    const double g = 0.5 * at(gravity, context, fe) * age * age;

    const Edit::Object& object = *context.object;
    using namespace System::HashRandom;
    // The order of draws is part of the look: the first number sets the spread, the next the
    // random origin if that is on, and the following four the random spin. Inserting a draw
    // changes everything after it.
    const uint64_t s1 = nextRandom(seedOf(context.layer, object.start, k));
    uint64_t current = s1;
    // Subtracting 0.5 centres the spread on the direction: a spread of 90 and a random value of
    // 0.75 add 22.5 degrees.
    const double a = (at(direction, context, fe) + at(spread, context, fe) * (value(s1) - 0.5)) * DegreeToRadian;
    const double turns = at(spin, context, fe);
    const double rho = at(angle, context, fe) + turns * FullTurn * age;
    const double omega = turns * FullTurn;

    double fp = fe;
    if (randomOrigin.value) {
        current = nextRandom(s1);
        fp = double(value(current) * float(object.end - object.start) + float(object.start));
    }
    const std::array<double, 3> P{at(x, context, fp), at(y, context, fp), at(z, context, fp)};
    std::array<double, 3> v{0, 0, 0}, n{0, 0, 0};
    if (followDirection.value || followRotation.value) {
        const std::array<double, 3> Q{at(x, context, fp + 1), at(y, context, fp + 1), at(z, context, fp + 1)};
        // Points from the emitter's place one frame later back to the present one, so against its
        // motion. An emitter at rest gives zero vectors, and the turns based on n are then
        // skipped.
        v = normalise({P[0] - Q[0], P[1] - Q[1], P[2] - Q[2]});
        // Cross product of v and the Y axis, the axis for turning one onto the other. It is zero
        // when v runs along Y.
        n = normalise({v[1] * 0 - v[2] * 1, v[2] * 0 - v[0] * 0, v[0] * 1 - v[1] * 0});
    }

    // The order is scale, spin, alignment, travel and finally the emitter's position; turning
    // after that last step would swing particles around the scene's origin.
    Mat m = scaling(scale * 0.01);
    if (randomSpin.value) {
        const uint64_t sA = nextRandom(current), sB = nextRandom(sA), sC = nextRandom(sB), sD = nextRandom(sC);
        // A uniform height plus a uniform angle gives an axis spread evenly over the sphere.
        const double zc = 2.0 * value(sC) - 1, rr = std::sqrt(std::max(0.0, 1 - zc * zc));
        const double theta = (2.0 * value(sD) - 1) * std::numbers::pi;
        const auto axis = normalise({rr * std::cos(theta), rr * std::sin(theta), zc});
        // One random number scales the spin rate, another sets the starting angle; the angle item
        // plays no part here.
        const double degrees = value(sB) * omega * age + value(sA) * FullTurn;
        m = multiply(m, rotation(axis, degrees * DegreeToRadian));
    } else {
        m = multiply(m, rotation({0, 0, 1}, rho * DegreeToRadian));
    }
    if (followRotation.value && !isZero(n)) {
        const double phi = std::acos(std::clamp(v[1], -1.0, 1.0));
        // Turns the Y axis onto v. For v = (1, 0, 0), n is the Z axis and phi is 90 degrees, so
        // the turn of -90 takes Y to X.
        m = multiply(m, rotation(n, -phi));
    }
    if (followDirection.value) {
        m = multiply(m, translation(d * v[0], d * v[1], d * v[2]));
        // Turns the travelled offset, and the picture with it, by the spread angle. Flipping the
        // sign when n points to negative Z keeps the sense of rotation the same for emitters
        // moving left and right.
        if (!isZero(n))
            m = multiply(m, rotation(n, n[2] < 0 ? -a : a));
        m = multiply(m, translation(P[0], P[1] + g, P[2]));
    } else {
        // Direction 0 travels along positive Y and 90 degrees along negative X, while gravity adds
        // to Y regardless of the direction.
        m = multiply(m, translation(P[0] - d * std::sin(a), P[1] + g + d * std::cos(a), P[2]));
    }
    float matrix[16];
    for (size_t i = 0; i < 16; ++i)
        matrix[i] = float(m[i]);
    context.vertexList->appendTransformed(shape, matrix, float(opacity));
}

} // namespace Effect
