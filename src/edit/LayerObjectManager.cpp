/*
 * Turns timeline objects into ini sections and back. Saving writes the object's own keys first and
 * then hands over to the object, which adds one numbered section per effect. Loading checks the
 * layer and the frame list before it touches the scene, then creates the object and fills it in a
 * fixed order: flags, section points, group, effects. An error in that second half discards the
 * object from the scene and passes on. The GroupNumberMap handed through both paths ties groups to
 * the numbers that stand for them in the file.
 */
#include "edit/LayerObjectManager.h"

#include "edit/Group.h"
#include "edit/GroupNumberMap.h"
#include "edit/Scene.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/Strings.h"

#include <algorithm>
#include <cstdint>

namespace Edit {

namespace {

constexpr const char* loadPlace = "Edit::LayerObjectManager::loadObjectIniFile";

[[noreturn]] void fail(const char* message, const System::IniFile::VALUE& value)
{
    const std::string note = System::toUtf8(value.getPlaceText());
    throw System::Exception::message(loadPlace, message, note.empty() ? nullptr : note.c_str());
}

} // namespace

void LayerObjectManager::writeObjectFrames(System::IniFile::Save& writer, const Object& object)
{
    // Offsets are stored relative to the start while the file holds absolute frames: start 10,
    // offsets 20 and 50 and end 99 give "10,30,60,99".
    std::string frames = std::to_string(object.start);
    for (int offset : object.sectionStarts)
        frames += "," + std::to_string(object.start + offset);
    frames += "," + std::to_string(object.end);
    writer.writeText("frame", frames);
}

void LayerObjectManager::writeObjectFlags(System::IniFile::Save& writer, const Object& object)
{
    // Only values that differ from the reader's defaults (camera 1, clipping 0, empty name) are
    // written, so changing a default there changes what existing files mean.
    if (!object.camera)
        writer.writeText("camera", "0");
    if (object.clipping)
        writer.writeText("clipping", "1");
    if (!object.name.empty())
        writer.writeValue("name", object.name);
}

void LayerObjectManager::readObjectFlags(const System::IniFile::SectionRef& section, Object& object)
{
    object.camera = section.findValue("camera").toInt(1) != 0;
    object.clipping = section.findValue("clipping").toInt(0) != 0;
    const System::IniFile::VALUE& name = section.findValue("name");
    std::wstring text = name.toString(std::wstring());
    // A line break in a name would split the line when the file is saved.
    if (text.find_first_of(L"\r\n") != std::wstring::npos) {
        const std::string note = System::toUtf8(name.getPlaceText());
        throw System::Exception::message("Edit::LayerObjectManager::readObjectFlags", "name contains a line break.",
                                         note.c_str());
    }
    object.name = std::move(text);
}

void LayerObjectManager::saveObjectIniFile(System::IniFile::Save& writer, int sceneId, const std::string& sectionName,
                                           const Object& object, GroupNumberMap& groups,
                                           const ObjectPtr& focusObject)
{
    writer.writeSection(sectionName);
    writer.writeText("layer", std::to_string(object.layer));
    if (sceneId != 0)
        writer.writeText("scene", std::to_string(sceneId));
    if (focusObject.get() == &object)
        writer.writeText("focus", "1");
    writeObjectFrames(writer, object);
    writeObjectFlags(writer, object);
    // Zero means no group here and on loading, so no key is written for it.
    if (const int number = groups.getNumber(object.group()))
        writer.writeText("group", std::to_string(number));
    object.saveEffectIniFile(writer, sectionName);
}

ObjectPtr LayerObjectManager::loadObjectIniFile(Scene& scene, const System::IniFile& file,
                                                const System::IniFile::SectionRef& section, GroupNumberMap& groups)
{
    const System::IniFile::VALUE& layerValue = section.getValue("layer");
    const int layer = layerValue.toInt();
    const System::IniFile::VALUE& frameValue = section.getValue("frame");
    const std::vector<System::IniFile::VALUE> pieces = frameValue.split(",");
    if (pieces.size() < 2)
        fail("not enough frame number list.", frameValue);
    const int first = pieces.front().toInt();
    const int last = pieces.back().toInt();
    // A span beyond the integer range would overflow every frame count.
    if (last < first || static_cast<long long>(last) - first > INT32_MAX)
        fail("invalid frame number list.", frameValue);
    std::vector<int> points;
    // At least two pieces are certain by now, so the subtraction cannot wrap; "10,99" leaves no
    // points.
    points.reserve(pieces.size() - 2);
    for (size_t i = 1; i + 1 < pieces.size(); ++i)
        points.push_back(pieces[i].toInt());
    // A layer outside the scene's range would allocate a slot per number.
    if (layer < 0 || layer >= Scene::layerMax) {
        System::Log::warn(loadPlace, "skipped object [%s] on layer %d (0 to %d).", section.name().c_str(), layer,
                          Scene::layerMax - 1);
        fail("layer index out of range.", layerValue);
    }

    ObjectPtr object = scene.createObject(layer, first, last);
    try {
        readObjectFlags(section, *object);
        for (int point : points) {
            // createSection would shift a point that does not fit to a later place, so it is
            // refused first. In "10,30,30,99" the second 30 falls at offset 0 of the section the
            // first one opened and fails.
            if (!object->canCreateSection(point))
                fail("invalid frame number list.", frameValue);
            object->createSection(point, nullptr);
        }
        if (const int number = section.findValue("group").toInt(0))
            object->joinGroup(groups.getGroup(number));
        // Effects come last because each one is sized to the section count, which must be final by
        // then.
        object->loadEffectIniFile(file, section);
    } catch (...) {
        scene.discardObject(object);
        throw;
    }
    return object;
}

} // namespace Edit
