/*
 * Turns the text item into an image, or into one image per character, after replacing inline
 * scripts with their output. inputVideo expands the text, builds a TextDraw, lays out the lines
 * and then either draws a whole image, which scroll may crop, or lets drawCharacters send the
 * pieces through the filters and output itself. The alignment table supplies the anchors and the
 * writing direction for these steps. Outside rendering, the same TextDraw measures the display
 * time so that fitObjectLength can set the object's length.
 */
#include "effect/builtin/TextInput.h"

#include "effect/SharedLists.h"
#include "edit/EditErrors.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectEvent.h"
#include "effect/InputMovieEffect.h"
#include "effect/KnownMovements.h"
#include "effect/PaletteManager.h"
#include "effect/script/ScriptRunLink.h"
#include "media/Color.h"
#include "media/ResourceBuffer.h"
#include "media/TextDecoration.h"
#include "media/TextDraw.h"
#include "plugin/ScriptService.h"
#include "render/ObjectSectionTime.h"
#include "render/RenderObjectContext.h"
#include "system/Exception.h"
#include "system/File.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <stdexcept>

namespace Effect {

namespace {

constexpr const wchar_t* ScriptOpen = L"<?";
constexpr const wchar_t* ScriptClose = L"?>";
constexpr size_t MarkLength = 2;
constexpr size_t DisplayTextLimit = 100;
constexpr wchar_t ReturnSymbol = L'\u23CE';
constexpr double RadiansToDegrees = 57.295776;
constexpr double Pi = 3.14159265358979323846;
// The path length used when the text has no extent along its direction.
constexpr double UnmeasuredPathLength = 1000000.0;

// Indexed by the alignment item's value: rows 0 to 8 are horizontal text, 9 to 17 vertical,
// beginning at the right side. The anchors run from -0.5 to 0.5 of the text's size. The third
// number follows the horizontal anchor for horizontal text and the vertical anchor for vertical
// text. The row order is therefore part of what a stored alignment value means.
const TextInput::Alignment alignments[TextInput::AlignmentCount] = {
    {-0.5f, -0.5f, 0.0f, false}, {0.0f, -0.5f, 0.5f, false}, {0.5f, -0.5f, 1.0f, false},
    {-0.5f, 0.0f, 0.0f, false},  {0.0f, 0.0f, 0.5f, false},  {0.5f, 0.0f, 1.0f, false},
    {-0.5f, 0.5f, 0.0f, false},  {0.0f, 0.5f, 0.5f, false},  {0.5f, 0.5f, 1.0f, false},
    {0.5f, -0.5f, 0.0f, true},   {0.5f, 0.0f, 0.5f, true},   {0.5f, 0.5f, 1.0f, true},
    {0.0f, -0.5f, 0.0f, true},   {0.0f, 0.0f, 0.5f, true},   {0.0f, 0.5f, 1.0f, true},
    {-0.5f, -0.5f, 0.0f, true},  {-0.5f, 0.0f, 0.5f, true},  {-0.5f, 0.5f, 1.0f, true},
};

// An instance made by createInstance passes in the resource of its source and so shares it; a new
// resource is made when none is given. Without a script service its engine is left unset here.
std::shared_ptr<ScriptEffect::CommonResource> textResource(std::shared_ptr<ScriptEffect::CommonResource> given)
{
    if (given)
        return given;
    auto made = std::make_shared<ScriptEffect::CommonResource>(TextInput::Name);
    if (Plugin::ScriptService* scripts = Plugin::ScriptService::instance())
        made->engine = scripts->findScriptPlugin(nullptr);
    return made;
}

// Returns 0 without a scene or a positive rate. Callers that divide by the result or need a real
// duration test for that.
double secondsPerFrame(const Edit::Scene* scene)
{
    if (!scene || scene->videoRate <= 0)
        return 0.0;
    return static_cast<double>(scene->videoScale) / static_cast<double>(scene->videoRate);
}

Media::ColorRGBA toColor(const std::array<float, 4>& rgba) { return {rgba[0], rgba[1], rgba[2], rgba[3]}; }

bool isNoMove(const EffectItemNumber& item)
{
    return !item.movement || item.movement == KnownMovements::noMove;
}

} // namespace

const TextInput::Alignment& TextInput::alignmentOf(int32_t value)
{
    // Clamping keeps a value outside the table from reading past it: -1 gives row 0 and 99 gives
    // row 17.
    return alignments[std::clamp(value, 0, AlignmentCount - 1)];
}

const EffectItemSelect::SharedList& TextInput::getDecorationList()
{
    return listOf(System::NameTable::textDecoration());
}

const EffectItemSelect::SharedList& TextInput::getAlignmentList()
{
    return listOf(System::NameTable::textAlignment());
}

TextInput::TextInput(std::shared_ptr<CommonResource> resource)
    : ScriptEffect(textResource(std::move(resource)), RoleInput, MediaVideo)
{
    displaySpeed.notify = 1;
    text.notify = 1;
    perCharacter.notify = 1;
    autoLength.notify = 1;
    // The path option starts hidden; updateItems shows it when characters are drawn separately.
    onPath.shown = 0;
}

std::shared_ptr<EffectBase> TextInput::createInstance() const { return std::make_shared<TextInput>(resource()); }

std::wstring TextInput::expandText(Render::RenderObjectContext& context)
{
    return expandInlineScripts(text.text, [&](const std::wstring& script) { return expandScript(context, script); });
}

// Copies the text and replaces every closed script mark with what run returns. For "a<?=1?>b" the
// opening is at 1 and the closing at 5, so run gets "=1", and copying goes on from 7 with "b". An
// opening without a closing stays in the text as typed.
std::wstring TextInput::expandInlineScripts(const std::wstring& source,
                                            const std::function<std::wstring(const std::wstring&)>& run)
{
    std::wstring out;
    size_t done = 0;
    size_t search = 0;
    while (search < source.size()) {
        const size_t open = source.find(ScriptOpen, search);
        if (open == std::wstring::npos)
            break;
        const size_t close = source.find(ScriptClose, open + MarkLength);
        if (close == std::wstring::npos)
            break;
        // With no null character, find returns npos, which is not below close, so the script is
        // accepted.
        const size_t nul = source.find(L'\0', open + MarkLength);
        if (nul < close) {
            // This opening has no script; a later one may.
            search = open + 1;
            continue;
        }
        out.append(source, done, open - done);
        out += run(source.substr(open + MarkLength, close - open - MarkLength));
        done = search = close + MarkLength;
    }
    // Any replacement moves done past at least four mark characters, so 0 means that nothing was
    // replaced and the source can be returned whole.
    if (done == 0)
        return source;
    out.append(source, done, std::wstring::npos);
    return out;
}

std::wstring TextInput::expandScript(Render::RenderObjectContext& context, const std::wstring& script)
{
    constexpr const char* place = "Effect::TextInput::expandScript";
    std::wstring body = script;
    if (!body.empty() && body.front() == L'=')
        body = L"mes(" + body.substr(1) + L")";
    try {
        const ScriptRunLink::RunText run = scriptRunLink().runText;
        if (!run)
            throw System::Exception::message(place, "script engine not installed.");
        return run(*this, context, System::toUtf8(body));
    } catch (const std::exception& e) {
        // A failing script is logged and yields empty text, so the rest of the text is still
        // drawn.
        System::Log::warn(place, "script exception: %s", e.what());
    }
    return {};
}

// Builds the drawing from the items at the context's time, or from their first point values when
// there is no context, as when measuring the length. The caller still has to call layoutLines
// before asking for sizes or the elapsed time.
std::unique_ptr<Media::TextDraw> TextInput::makeTextDraw(const std::wstring& expanded,
                                                         const Render::RenderObjectContext* context) const
{
    const auto number = [&](const EffectItemNumber& item) {
        return context ? item.getValue(*context) : item.getPointValue(0);
    };
    const EffectItemSelect::SharedList& fonts = *font.list;
    const auto found = fonts.options.find(font.value);
    // A font name that is not in the list throws, and neither inputVideo nor fitObjectLength
    // catches it.
    if (found == fonts.options.end())
        throw std::out_of_range("invalid map<K, T> key");
    const Media::TextDecoration& decor = Media::TextDecoration::of(decoration.value);
    const Alignment& align = alignmentOf(alignment.value);
    double seconds = 0.0;
    if (context && context->object)
        seconds = (context->time - context->object->start) * secondsPerFrame(context->scene);
    const Media::ColorRGBA textRgba = toColor(textColor.getColor(context));
    // Without a decoration the text colour fills both colour arguments, so the hidden choice of a
    // decoration colour has no effect.
    const Media::ColorRGBA decorationRgba =
        decoration.value != 0 ? toColor(decorationColor.getColor(context)) : textRgba;
    auto draw = std::make_unique<Media::TextDraw>(
        expanded.c_str(), found->second, static_cast<float>(number(size)), decor.outlineFactor, decor.shadowAlpha,
        decor.rounded, bold.value != 0, italic.value != 0, align.vertical, align.line,
        static_cast<float>(number(characterSpacing)), static_cast<float>(number(lineSpacing)), seconds,
        number(displaySpeed), textRgba, decorationRgba);
    PaletteManager::attachTo(*draw);
    return draw;
}

ImagePointer TextInput::inputVideo(Render::RenderObjectContext& context)
{
    if (text.text.empty())
        return nullptr;
    // The text is held in a member, so the string whose c_str() goes to the TextDraw outlives the
    // local drawing.
    expanded_ = expandText(context);
    std::unique_ptr<Media::TextDraw> draw = makeTextDraw(expanded_, &context);
    draw->layoutLines(nullptr);
    const Alignment& align = alignmentOf(alignment.value);
    // drawCharacters outputs the pieces itself; returning an image as well would draw the text a
    // second time.
    if (perCharacter.value) {
        drawCharacters(context, *draw, align);
        return nullptr;
    }
    const int32_t width = draw->imageWidth();
    const int32_t height = draw->imageHeight();
    if (width == 0 || height == 0)
        return nullptr;
    auto image = std::make_unique<Media::ResourceBuffer>(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    const float transparent[4] = {0, 0, 0, 0};
    image->clear(transparent);
    // The centre moves by the anchor's share of the size: a width of 200 with an anchor of -0.5
    // gives -100.
    context.view.centerX = static_cast<float>(width) * align.anchorX;
    context.view.centerY = static_cast<float>(height) * align.anchorY;
    draw->drawToResourceBuffer(*image);
    if (autoScroll.value)
        return scroll(context, std::move(image), align);
    return image;
}

// Shortens the image in proportion to the time passed, along the height for horizontal text and
// the width for vertical text. The view's centre is computed again from what remains, so the
// anchor fits the smaller image.
ImagePointer TextInput::scroll(Render::RenderObjectContext& context, ImagePointer image, const Alignment& align) const
{
    if (!context.object)
        return image;
    const double perFrame = secondsPerFrame(context.scene);
    const double t = (static_cast<double>(context.frame) - context.object->start) * perFrame;
    // The end frame belongs to the object, hence the + 1. Frames 0 to 99 make 100, so at frame 25
    // an image 400 high loses 400 * 25 / 100 = 100 rows.
    const double total = (static_cast<double>(context.object->end) - context.object->start + 1.0) * perFrame;
    // A missing frame rate makes the total 0; the image is then returned whole instead of dividing
    // by zero.
    if (!(total > 0.0))
        return image;
    const double width = image->width, height = image->height;
    if (!align.vertical) {
        const double w = std::round(height * t / total);
        // Once the amount reaches the full height nothing is left to show, and a crop to zero rows
        // is avoided.
        if (!(w < height))
            return nullptr;
        // A frame before the object's start gives a negative amount, which must become 0 before
        // the unsigned cast.
        const auto rows = static_cast<uint32_t>(std::max(w, 0.0));
        context.view.centerY = static_cast<float>((height - rows) * align.anchorY);
        return image->createCropped(image->width, image->height - rows, 0, -static_cast<int32_t>(rows));
    }
    const double w = std::round(width * t / total);
    if (!(w < width))
        return nullptr;
    const auto columns = static_cast<uint32_t>(std::max(w, 0.0));
    context.view.centerX = static_cast<float>((width - columns) * align.anchorX);
    return image->createCropped(image->width - columns, image->height, 0, 0);
}

// Draws the characters into one cell image, then gives each piece its own copy of the context,
// places it, runs the filters on it and outputs it. Pieces are placed either in the text block or
// along the path the object travels during its length.
void TextInput::drawCharacters(Render::RenderObjectContext& context, Media::TextDraw& draw, const Alignment& align)
{
    const double W = draw.imageWidth();
    const double H = draw.imageHeight();
    // Set before the per-character copies are taken, so each piece carries the total beside its
    // own index.
    context.count = draw.characterCount;
    draw.perCharacter = true;
    const int32_t cellWidth = draw.cellImageWidthPixels();
    const int32_t cellHeight = draw.cellImageHeightPixels();
    if (cellWidth == 0 || cellHeight == 0 || draw.characterCount == 0)
        return;
    Media::ResourceBuffer cells(static_cast<uint32_t>(cellWidth), static_cast<uint32_t>(cellHeight));
    const float transparent[4] = {0, 0, 0, 0};
    cells.clear(transparent);
    draw.drawToResourceBuffer(cells);

    const double framesPerSecond = secondsPerFrame(context.scene) > 0.0 ? 1.0 / secondsPerFrame(context.scene) : 0.0;
    const bool path = onPath.value != 0 && context.object;
    const double along = align.vertical ? H : W;
    // An extent of 1 or less would make the divisions below useless or impossible. With the large
    // length, the fractions stay near 0 and the characters stand at the path's start.
    const double pathLength = along <= 1.0 ? UnmeasuredPathLength : along;
    // Moves the text sideways to the path by its anchor: for horizontal text an anchorY of -0.5
    // gives 0, 0 gives -H / 2 and 0.5 gives -H.
    const double sideOffset = align.vertical ? -(align.anchorX + 0.5) * W : -(align.anchorY + 0.5) * H;

    // The object's drawn view at a point of its length (0 start, 1 end).
    const auto viewAt = [&](double part) {
        // Works on a copy, so looking at another time leaves the caller's context alone. For an
        // object from 0 to 100 a part of 0.25 is frame 25; frame is rounded down while time keeps
        // the fraction.
        Render::RenderObjectContext at = context;
        const double frame = context.object->start + (context.object->end - context.object->start) * part;
        at.frame = static_cast<int32_t>(std::floor(frame));
        at.time = frame;
        at.bindObject(context.object);
        return at.getOutputView();
    };

    draw.forEachCharacterImage(cells, [&](std::unique_ptr<Media::ResourceBuffer>& image, int32_t index, float time,
                                          float x, float y, float z) {
        Render::RenderObjectContext piece = context;
        piece.index = index;
        // A character's display time becomes a delay in frames: 0.5 seconds at 30 frames per
        // second is 15. Without a frame rate the delay is 0.
        piece.frameOffset = static_cast<int32_t>(std::round(time * framesPerSecond));
        Effect::OutputView& view = piece.view;
        view.centerX = view.centerY = view.centerZ = 0.0f;
        if (!path) {
            // Replaces the position so that the anchor falls on the origin: with W = 200, a
            // centred text starts at -100 and a left-aligned one at 0.
            view.positionX = static_cast<float>(-(0.5 + align.anchorX) * W + x);
            view.positionY = static_cast<float>(-(0.5 + align.anchorY) * H + y);
            view.positionZ = z;
        } else {
            const double w = image->width, h = image->height;
            double d, c, s;
            if (!align.vertical) {
                // The two edges of the character become fractions of the object's length. With x =
                // 50, a width of 20 and a path of 200 they are 0.25 and 0.35; clamping holds them
                // between the object's start and end.
                d = std::clamp(x / pathLength, 0.0, 1.0);
                c = std::clamp((x + w) / pathLength, 0.0, 1.0);
                s = y + sideOffset;
            } else {
                d = std::clamp(y / pathLength, 0.0, 1.0);
                c = std::clamp((y + h) / pathLength, 0.0, 1.0);
                s = x + sideOffset;
            }
            const Effect::OutputView p1 = viewAt(d);
            const Effect::OutputView p2 = viewAt(c);
            double b = 0.0, dx, dy;
            // The line between the two edge positions gives the character's direction. Two equal
            // points have no direction, so that case keeps an angle of 0 and a plain sideways
            // offset.
            if (p2.positionX != p1.positionX || p2.positionY != p1.positionY) {
                b = std::atan2(p2.positionY - p1.positionY, p2.positionX - p1.positionX);
                if (!align.vertical) {
                    // The offset s is applied at right angles to the path: for a path to the
                    // right, b = 0 gives (0, s).
                    dx = -std::sin(b) * s;
                    dy = std::cos(b) * s;
                } else {
                    // Vertical text runs downwards, so a path straight down, b = Pi / 2, gives the
                    // offset (s, 0) and, less the quarter turn, no rotation.
                    dx = std::sin(b) * s;
                    dy = -std::cos(b) * s;
                    b -= Pi / 2;
                }
            } else {
                dx = align.vertical ? s : 0.0;
                dy = align.vertical ? 0.0 : s;
            }
            view.positionX += static_cast<float>(p1.positionX + dx);
            view.positionY += static_cast<float>(p1.positionY + dy);
            view.positionZ += p1.positionZ + z;
            view.rotationZ += static_cast<float>(b * RadiansToDegrees);
            // p1 already contains the object's drawn position, so the output must not add its own
            // position items again.
            piece.skipPosition = 1;
        }
        ImagePointer filtered = piece.applyFilterEffects(std::move(image), this, &context);
        // The filters may leave no image, in which case nothing is output for this character.
        if (filtered)
            piece.outputVideo(std::move(filtered));
    });

    if (path) {
        context.drawn = 1;
        context.outputAnchor(0, 0);
    } else {
        // The pieces were output one by one, so the context itself gets the centre and anchor size
        // of the whole text block. On a path there is no such block, and the anchor has size 0.
        context.view.centerX = static_cast<float>(W * align.anchorX);
        context.view.centerY = static_cast<float>(H * align.anchorY);
        context.divided = 1;
        context.outputAnchor(static_cast<int32_t>(W), static_cast<int32_t>(H));
    }
}

// Makes a single-line label. Text of up to 100 characters without control characters is returned
// as it is; otherwise line feeds become a visible symbol, other control characters become spaces,
// and longer text is cut to 100 characters plus three dots.
std::wstring TextInput::displayText(const std::wstring& source)
{
    const bool plain = source.size() <= DisplayTextLimit &&
                       std::none_of(source.begin(), source.end(), [](wchar_t c) { return c < L' ' || c == 0x7f; });
    if (plain)
        return source;
    std::wstring shown = source.substr(0, DisplayTextLimit);
    for (wchar_t& c : shown) {
        if (c == L'\n')
            c = ReturnSymbol;
        else if (c < L' ' || c == 0x7f)
            c = L' ';
    }
    if (source.size() > DisplayTextLimit)
        shown += L"...";
    return shown;
}

std::wstring TextInput::getDisplayName() const
{
    if (text.text.empty())
        return EffectBase::getDisplayName();
    // Made from the item on every call: the text also changes without an
    // item-changed event (undo, redo, the text window, pasted settings).
    return displayText(text.text);
}

void TextInput::updateItems()
{
    // Scrolling needs one whole image and the path needs separate characters, so exactly one of
    // the two items is shown.
    onPath.shown = perCharacter.value ? 1 : 0;
    autoScroll.shown = perCharacter.value ? 0 : 1;
}

bool TextInput::canAcceptFile(EffectItem*, const std::wstring& path)
{
    const size_t dot = path.find_last_of(L'.');
    const size_t slash = path.find_last_of(L"\\/");
    // A dot before the last separator belongs to a folder name: "a.b\file" has no extension.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return false;
    std::wstring extension = path.substr(dot + 1);
    for (wchar_t& c : extension)
        c = static_cast<wchar_t>(std::towlower(c));
    return extension == FileExtension;
}

// Sets the object's length to the time the text takes to appear, and returns whether it did so. It
// holds back when the speed item has a movement or the object is divided into sections, since one
// measured time would not describe those.
bool TextInput::fitObjectLength(const EffectEvent& event)
{
    if (!autoLength.value || !isNoMove(displaySpeed) || !event.object || !event.object->sectionStarts.empty())
        return false;
    // Without a render there is no script to run: inline scripts count as
    // empty for the measure.
    const std::wstring plain = expandInlineScripts(text.text, [](const std::wstring&) { return std::wstring(); });
    std::unique_ptr<Media::TextDraw> draw = makeTextDraw(plain, nullptr);
    draw->layoutLines(nullptr);
    const double seconds = draw->elapsedTime;
    const Edit::Scene* scene = event.edit && event.edit->scene ? event.edit->scene.get() : nullptr;
    if (!scene)
        if (Edit::EditService* edit = Edit::EditService::instance())
            scene = edit->currentScene().get();
    const double perFrame = secondsPerFrame(scene);
    // Text without a display time, or a scene without a frame rate, leaves the object untouched;
    // this is tested before any undo is recorded.
    if (!(seconds > 0.0) || !(perFrame > 0.0))
        return false;
    // The undo state has to be recorded before the object is marked and its length changed. It is
    // done here for item changes, not for the drag events.
    if (event.code == EffectEvent::ItemChanged)
        InputMovieEffect::recordObjectUndo(event);
    InputMovieEffect::markObjectChanged(event);
    // The length is in whole frames: 3.2 seconds at 30 frames per second become 96.
    InputMovieEffect::applyObjectLength(event, std::round(seconds / perFrame), event.code == EffectEvent::BeginDragged);
    return true;
}

bool TextInput::notifyEvent(const EffectEvent& event)
{
    switch (event.code) {
    case EffectEvent::FileCreated: {
        const std::wstring* path = event.getPath();
        std::wstring read;
        // The file is read into a local string, so a failed read leaves the present text as it
        // was.
        if (!path || !System::File::read(*path, read)) {
            Edit::postError(L"ファイルの読み込みに失敗しました");
            return false;
        }
        text.text = std::move(read);
        return true;
    }
    case EffectEvent::ItemChanged:
        // Drawing by character does not alter the display time; it changes which items are shown,
        // so the setting window is rebuilt instead of the length being fitted.
        if (event.getItem() == &perCharacter) {
            if (event.edit) {
                event.edit->updateLayer = true;
                event.edit->rebuildSetting = true;
                event.edit->notifyObject = true;
            }
            return true;
        }
        return fitObjectLength(event);
    case EffectEvent::BeginDragged:
    case EffectEvent::EndDragged:
        return fitObjectLength(event);
    default:
        return false;
    }
}

} // namespace Effect
