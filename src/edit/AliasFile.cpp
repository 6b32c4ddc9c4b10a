// Reading alias files: single-object aliases (section "Object"), multi-object
// aliases (sections 0, 1 ...) and effect aliases (sections Effect.0,
// Effect.1 ...). Alias files come from outside: every number is checked
// before it shapes the model, and a failing object leaves nothing behind.
#include "edit/GroupNumberMap.h"
#include "edit/LayerObjectManager.h"
#include "edit/ObjectList.h"
#include "edit/Scene.h"

#include "effect/EffectBase.h"
#include "effect/EffectDefine.h"
#include "effect/EffectService.h"
#include "system/Exception.h"
#include "system/Strings.h"

#include <algorithm>
#include <string>
#include <vector>

namespace Edit {

namespace {

constexpr const char* singlePlace = "Edit::LayerObjectManager::loadObjectAliasFile";
constexpr const char* effectObjectPlace = "Edit::LayerObjectManager::loadObjectAliasFileEffect";
constexpr const char* listPlace = "Edit::LayerObjectManager::pushObjectAliasFileToObjectList";
constexpr const char* effectPlace = "Edit::Object::loadEffectAliasFile";

[[noreturn]] void fail(const char* place, const char* message, const System::IniFile::VALUE* value = nullptr)
{
    const std::string note = value ? System::toUtf8(value->getPlaceText()) : std::string();
    throw System::Exception::message(place, message, note.empty() ? nullptr : note.c_str());
}

// The numbers of a "frame" key; fewer than two pieces give none.
std::vector<long long> readFrameNumbers(const System::IniFile::VALUE& value)
{
    std::vector<long long> numbers;
    const std::vector<System::IniFile::VALUE> pieces = value.split(",");
    if (pieces.size() < 2)
        return numbers;
    numbers.reserve(pieces.size());
    for (const System::IniFile::VALUE& piece : pieces)
        numbers.push_back(piece.toInt());
    return numbers;
}

// Moves the range [start, last] past the objects of the slot in its way.
// Without section points the range is cut before the next object it meets;
// with points it keeps its length and moves on until it fits.
void placeOnSlot(Scene& scene, int layer, long long& start, long long& last, bool hasPoints)
{
    const LayerObjectList& probe = scene.getLayer(layer);
    if (probe.needSort || probe.needPurge)
        scene.updateLayers();
    const LayerObjectList& slot = scene.getLayer(layer);
    const long long length = last - start;
    const int from = static_cast<int>(std::clamp<long long>(start, INT32_MIN, INT32_MAX));
    for (size_t i = slot.lowerBoundByEnd(from); i < slot.objects.size(); ++i) {
        const Object& other = *slot.objects[i];
        if (start < other.start) {
            if (!hasPoints) {
                last = std::min<long long>(last, other.start - 1);
                break;
            }
            if (last < other.start)
                break;
        }
        start = static_cast<long long>(other.end) + 1;
        last = start + length;
    }
}

bool overlapsSlot(const Scene& scene, int layer, long long start, long long last)
{
    const LayerObjectList& slot = scene.getLayer(layer);
    return std::any_of(slot.objects.begin(), slot.objects.end(), [&](const ObjectPtr& o) {
        return o->layer == layer && o->start <= last && o->end >= start;
    });
}

void checkFrames(const char* place, long long start, long long last, const System::IniFile::VALUE* value)
{
    if (last < start || start < 0 || last > Object::frameMax)
        fail(place, "invalid frame number list.", value);
}

// Adds a section point at every middle number, offset from the first number
// to the object's start; each must lie inside a section after its start.
void addMiddlePoints(const char* place, Object& object, const std::vector<long long>& numbers,
                     const System::IniFile::VALUE& value)
{
    for (size_t i = 1; i + 1 < numbers.size(); ++i) {
        const long long point = object.start + (numbers[i] - numbers.front());
        if (point <= object.start || point > object.end || !object.canCreateSection(static_cast<int>(point)))
            fail(place, "invalid frame number list.", &value);
        object.createSection(static_cast<int>(point), nullptr);
    }
}


} // namespace

ObjectPtr LayerObjectManager::loadObjectAliasFile(Scene& scene, const System::IniFile& file, int layer, int start,
                                                  int defaultLast, bool place)
{
    if (!file.hasSection("Object"))
        throw System::Exception::message(singlePlace, "no object section.");
    const System::IniFile::SectionRef section = file.getSection("Object");
    Scene::checkLayerIndex(layer, singlePlace);
    const System::IniFile::VALUE& frameValue = section.findValue("frame");
    const std::vector<long long> numbers = readFrameNumbers(frameValue);
    long long first = start;
    long long last = defaultLast;
    if (numbers.size() >= 2)
        last = std::max(first + (numbers.back() - numbers.front()), first + 1);
    const bool hasPoints = numbers.size() >= 3;
    if (!place) {
        if (overlapsSlot(scene, layer, first, last))
            fail(singlePlace, "object overlap", &frameValue);
    } else {
        scene.ensureLayer(layer);
        placeOnSlot(scene, layer, first, last, hasPoints);
    }
    checkFrames(singlePlace, first, last, &frameValue);

    ObjectPtr object = scene.createObject(layer, static_cast<int>(first), static_cast<int>(last));
    try {
        readObjectFlags(section, *object);
        addMiddlePoints(singlePlace, *object, numbers, frameValue);
        // Groups are not part of a single-object alias.
        object->loadEffectIniFile(file, section);
    } catch (...) {
        scene.discardObject(object);
        throw;
    }
    if (object->hasLayerRange)
        scene.layers[object->layer]->needRangeIndex = true;
    return object;
}

ObjectPtr LayerObjectManager::loadObjectAliasFileEffect(Scene& scene, const System::IniFile& file, int layer,
                                                        int start, int last)
{
    Scene::checkLayerIndex(layer, effectObjectPlace);
    scene.ensureLayer(layer);
    long long first = start;
    long long end = last;
    placeOnSlot(scene, layer, first, end, false);
    checkFrames(effectObjectPlace, first, end, nullptr);
    ObjectPtr object = scene.createObject(layer, static_cast<int>(first), static_cast<int>(end));
    try {
        object->loadEffectAliasFile(file, nullptr);
    } catch (...) {
        scene.discardObject(object);
        throw;
    }
    if (object->hasLayerRange)
        scene.layers[object->layer]->needRangeIndex = true;
    return object;
}

void LayerObjectManager::pushObjectAliasFileToObjectList(const System::IniFile& file,
                                                         const System::IniFile::SectionRef& section,
                                                         GroupNumberMap& groups, ObjectList& list)
{
    const System::IniFile::VALUE& layerValue = section.getValue("layer");
    const int layer = layerValue.toInt();
    if (layer < 0 || layer >= Scene::layerMax)
        fail(listPlace, "layer index out of range.", &layerValue);
    const System::IniFile::VALUE& frameValue = section.getValue("frame");
    const std::vector<long long> numbers = readFrameNumbers(frameValue);
    if (numbers.size() < 2)
        fail(listPlace, "not enough frame number list.", &frameValue);
    checkFrames(listPlace, numbers.front(), numbers.back(), &frameValue);

    auto object = std::make_shared<Object>(layer, static_cast<int>(numbers.front()), static_cast<int>(numbers.back()));
    readObjectFlags(section, *object);
    addMiddlePoints(listPlace, *object, numbers, frameValue);
    if (const int number = section.findValue("group").toInt(0))
        object->joinGroup(groups.getGroup(number));
    object->loadEffectIniFile(file, section);
    // The list holds the object itself: it stands on no layer, and its group
    // tells the paste which new group its copy joins.
    list.objects.push_back(std::move(object));
}

ObjectList ObjectList::loadObjectAliasFile(const System::IniFile& file)
{
    ObjectList list;
    GroupNumberMap groups;
    for (int n = 0;; ++n) {
        const System::IniFile::SectionRef section = file.getSection(std::to_string(n));
        if (section.keys().empty())
            break;
        LayerObjectManager::pushObjectAliasFileToObjectList(file, section, groups, list);
    }
    return list;
}

void Object::loadEffectAliasFile(const System::IniFile& file, const EffectPtr& reference)
{
    Effect::EffectService& registry = effectRegistry(effectPlace);
    // Work on the chain in place but keep the old one: any failure puts it
    // back, so a refused alias leaves the object as it was.
    const std::vector<EffectPtr> before = effects;
    const bool hadLayerRange = hasLayerRange;
    try {
        int count = 0;
        for (int i = 0;; ++i) {
            const System::IniFile::SectionRef section = file.getSection("Effect", i);
            if (section.keys().empty())
                break;
            // An alias added to an object in use: an output it brings keeps
            // what the object's output shares with it, then takes the
            // alias's own values.
            const EffectPtr effect = addEffectFromSection(registry, section, effectPlace, OutputValues::Carry);
            if (reference)
                moveLastEffectAfter(effect, reference);
            ++count;
        }
        if (count == 0)
            throw System::Exception::message(effectPlace, "no effect defined.");
        // An output the rules added along with an input needs one value per
        // section point too.
        for (const EffectPtr& effect : effects)
            setEffectSectionCount(effect->items, sectionCount());
    } catch (...) {
        effects = before;
        hasLayerRange = hadLayerRange;
        throw;
    }
}

} // namespace Edit
