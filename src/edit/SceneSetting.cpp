// The scene and layer keys shared by the project, scene and alias files.
#include "edit/Layer.h"
#include "edit/Scene.h"

#include "edit/IntList.h"
#include "edit/SceneDefaults.h"
#include "media/Color.h"
#include "system/Exception.h"
#include "system/Strings.h"

#include <algorithm>
#include <cmath>

namespace Edit {

namespace {

std::string formatFloat(float value)
{
    return System::String::formatNarrow("%f", static_cast<double>(value));
}

std::string formatInt(int value)
{
    return std::to_string(value);
}

int colorByte(float channel)
{
    return static_cast<int>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
}

// A value that would later divide by zero or allocate without bound is
// refused like a number that does not parse.
int readPositive(const System::IniFile::SectionRef& section, const char* key)
{
    const System::IniFile::VALUE& value = section.getValue(key);
    const int number = value.toInt();
    if (number <= 0) {
        const std::string note = System::toUtf8(value.getPlaceText());
        throw System::Exception::message("Edit::Scene::loadSetting", "ini file parameter out of range.",
                                         note.c_str());
    }
    return number;
}

// A name with a line break would forge keys when the file is written again.
std::wstring readName(const System::IniFile::SectionRef& section, const char* key, const char* place)
{
    const System::IniFile::VALUE& value = section.findValue(key);
    std::wstring name = value.toString(std::wstring());
    if (System::String::hasLineBreak(name)) {
        const std::string note = System::toUtf8(value.getPlaceText());
        throw System::Exception::message(place, "name contains a line break.", note.c_str());
    }
    return name;
}

// A grid list whose text gives no number at all takes the default list, so
// that what is saved reopens as the same project.
std::vector<int> readGridList(const System::IniFile::VALUE& value, const std::wstring& defaultText)
{
    // A scene whose free lines were all removed writes the key with an empty
    // value, and reads back without lines.
    if (value.key && value.text.empty())
        return {};
    std::vector<int> list = parseIntList(value.text);
    if (list.empty())
        list = parseIntList(defaultText);
    return list;
}

} // namespace

void Scene::saveSetting(System::IniFile::Save& writer, int sceneId) const
{
    writer.writeText("scene", formatInt(sceneId));
    if (!name.empty())
        writer.writeValue("name", name);
    writer.writeText("video.width", formatInt(width));
    writer.writeText("video.height", formatInt(height));
    writer.writeText("video.rate", formatInt(videoRate));
    writer.writeText("video.scale", formatInt(videoScale));
    std::string color;
    if (background[3] > 0.0f)
        color = System::String::formatNarrow("%02x%02x%02x", colorByte(background[0]), colorByte(background[1]),
                                             colorByte(background[2]));
    writer.writeText("video.background", color);
    writer.writeText("audio.rate", formatInt(audioRate));
    writer.writeText("cursor.frame", formatInt(cursorFrame));
    writer.writeText("cursor.layer", formatInt(cursorLayer));
    writer.writeText("display.frame", formatInt(displayFrame));
    writer.writeText("display.layer", formatInt(displayLayer));
    writer.writeText("display.zoom", formatInt(zoom.value));
    writer.writeText("display.order", formatInt(displayOrder));
    std::string cameraText;
    if (camera != Scene::defaultCamera) {
        for (size_t i = 0; i < camera.size(); ++i)
            cameraText += (i ? "," : "") + formatFloat(camera[i]);
    }
    writer.writeText("display.camera", cameraText);
    writer.writeValue("display.grid.x", formatIntList(gridX));
    writer.writeValue("display.grid.y", formatIntList(gridY));
    writer.writeText("display.grid.width", formatInt(gridWidth));
    writer.writeText("display.grid.height", formatInt(gridHeight));
    writer.writeText("display.grid.step", formatFloat(gridStep));
    writer.writeText("display.grid.range", formatFloat(gridRange));
    writer.writeText("display.tempo.bpm", formatFloat(tempoBpm));
    writer.writeText("display.tempo.beat", formatInt(tempoBeat));
    writer.writeText("display.tempo.offset", formatFloat(tempoOffset));
}

void Scene::loadSetting(const System::IniFile::SectionRef& section)
{
    const SceneDefaults defaults = SceneDefaults::current();
    const std::wstring readText = readName(section, "name", "Edit::Scene::loadSetting");
    name = readText.empty() ? defaultSceneName(id) : readText;
    width = readPositive(section, "video.width");
    height = readPositive(section, "video.height");
    videoRate = readPositive(section, "video.rate");
    videoScale = readPositive(section, "video.scale");
    const System::IniFile::VALUE& color = section.findValue("video.background");
    if (color.text.empty()) {
        background = {0.0f, 0.0f, 0.0f, 0.0f};
    } else {
        const Media::ColorRGBA rgba = color.toRGBA();
        background = {rgba.r, rgba.g, rgba.b, rgba.a};
    }
    const System::IniFile::VALUE& rate = section.findValue("audio.rate");
    audioRate = rate.toInt(48000);
    if (audioRate <= 0) {
        const std::string note = System::toUtf8(rate.getPlaceText());
        throw System::Exception::message("Edit::Scene::loadSetting", "ini file parameter out of range.",
                                         note.c_str());
    }
    cursorFrame = section.findValue("cursor.frame").toInt(0);
    cursorLayer = section.findValue("cursor.layer").toInt(0);
    displayFrame = section.findValue("display.frame").toInt(0);
    displayLayer = section.findValue("display.layer").toInt(0);
    zoom.setValue(section.findValue("display.zoom").toInt(zoom.value));
    zoom.value = std::clamp<int>(zoom.value, FrameZoom::minimum, FrameZoom::maximum);
    displayOrder = section.findValue("display.order").toInt(id);
    // The camera and the grid lists never fail: a text that does not hold
    // what is expected leaves the value or keeps the numbers before it.
    const std::vector<System::IniFile::VALUE> pieces = section.findValue("display.camera").split(",");
    if (pieces.size() == camera.size()) {
        std::array<float, 6> read{};
        bool complete = true;
        for (size_t i = 0; i < pieces.size() && complete; ++i) {
            try {
                read[i] = pieces[i].toFloat();
            } catch (const std::exception&) {
                complete = false;
            }
        }
        if (complete)
            camera = read;
    }
    gridX = readGridList(section.findValue("display.grid.x"), defaults.gridX);
    gridY = readGridList(section.findValue("display.grid.y"), defaults.gridY);
    gridWidth = section.findValue("display.grid.width").toInt(defaults.gridWidth);
    gridHeight = section.findValue("display.grid.height").toInt(defaults.gridHeight);
    gridStep = section.findValue("display.grid.step").toFloat(defaults.gridStep);
    gridRange = section.findValue("display.grid.range").toFloat(defaults.gridRange);
    tempoBpm = section.findValue("display.tempo.bpm").toFloat(defaults.tempoBpm);
    tempoBeat = section.findValue("display.tempo.beat").toInt(defaults.tempoBeat);
    tempoOffset = section.findValue("display.tempo.offset").toFloat(defaults.tempoOffset);
}

void Layer::saveSetting(System::IniFile::Save& writer, int sceneId, int slot) const
{
    writer.writeText("layer", formatInt(slot));
    if (sceneId != 0)
        writer.writeText("scene", formatInt(sceneId));
    if (!name.empty())
        writer.writeValue("name", name);
    if (lock)
        writer.writeText("lock", "1");
    if (hide)
        writer.writeText("hide", "1");
    if (x != 0)
        writer.writeText("x", formatInt(x));
    if (y != 0)
        writer.writeText("y", formatInt(y));
    if (volume != 100.0f)
        writer.writeText("volume", formatFloat(volume));
    if (balance != 0.0f)
        writer.writeText("balance", formatFloat(balance));
}

void Layer::loadSetting(const System::IniFile::SectionRef& section)
{
    name = readName(section, "name", "Edit::Layer::loadSetting");
    lock = section.findValue("lock").toInt(0) != 0;
    hide = section.findValue("hide").toInt(0) != 0;
    x = section.findValue("x").toInt(0);
    y = section.findValue("y").toInt(0);
    volume = section.findValue("volume").toFloat(100.0f);
    balance = section.findValue("balance").toFloat(0.0f);
}

} // namespace Edit
