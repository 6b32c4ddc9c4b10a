#include "edit/SkippedObjects.h"

#include "effect/EffectService.h"
#include "system/Strings.h"
#include "translate/TranslateService.h"

#include <exception>

namespace Edit {

namespace {

constexpr const wchar_t* partialLoadText = L"一部のオブジェクトの読み込みに失敗しました";
// One line per object: the place (scene, layer, frames), then the reason.
constexpr const wchar_t* placeFormat = L"レイヤー%ls フレーム %ls";
constexpr const wchar_t* sceneFormat = L"シーン「%ls」 ";
constexpr const wchar_t* missingEffectFormat = L"エフェクト「%ls」が見つかりません";
constexpr const wchar_t* unreadableText = L"オブジェクトの設定を読み込めません";
constexpr const wchar_t* moreFormat = L"… ほか %d 個のオブジェクト";
constexpr const wchar_t* cutShortText = L"ファイルが途中で終わっています";
constexpr const wchar_t* unknownNumber = L"?";

std::wstring translated(const wchar_t* text)
{
    return Translate::translateTableText(Translate::TranslateMap::Message, text);
}

// The decimal number a value starts with, or "?".
std::wstring numberText(const System::IniFile::VALUE& value, int offset)
{
    try {
        return std::to_wstring(static_cast<long long>(value.toInt()) + offset);
    } catch (const std::exception&) {
        return unknownNumber;
    }
}

std::wstring framesText(const System::IniFile::VALUE& value)
{
    const std::vector<System::IniFile::VALUE> pieces = value.split(",");
    if (pieces.size() < 2)
        return unknownNumber;
    return numberText(pieces.front(), 0) + L"-" + numberText(pieces.back(), 0);
}

std::wstring objectLine(const SkippedObject& object)
{
    std::wstring line;
    if (!object.scene.empty())
        line += System::String::format(translated(sceneFormat).c_str(), object.scene.c_str());
    line += System::String::format(translated(placeFormat).c_str(), object.layer.c_str(), object.frames.c_str());
    line += L": ";
    line += object.missingEffect.empty()
                ? translated(unreadableText)
                : System::String::format(translated(missingEffectFormat).c_str(), object.missingEffect.c_str());
    return line;
}

} // namespace

SkippedObject describeSkippedObject(const System::IniFile& file, const System::IniFile::SectionRef& section,
                                    const std::wstring& sceneName, Effect::EffectService* registry)
{
    SkippedObject object;
    object.scene = sceneName;
    // The timeline counts layers from 1.
    object.layer = numberText(section.findValue("layer"), 1);
    object.frames = framesText(section.findValue("frame"));
    if (registry)
        object.missingEffect = findMissingEffect(file, section.name(), *registry);
    return object;
}

std::wstring findMissingEffect(const System::IniFile& file, const std::string& base,
                               Effect::EffectService& registry)
{
    for (int i = 0;; ++i) {
        const System::IniFile::SectionRef section = file.getSection(base, i);
        if (section.keys().empty())
            return {};
        const std::wstring name = section.findValue("effect.name").toString(std::wstring());
        if (!name.empty() && !registry.findEffectIf(name))
            return name;
    }
}

std::wstring skippedLines(const SkippedReport& report)
{
    std::wstring lines;
    const auto append = [&lines](const std::wstring& line) {
        if (!lines.empty())
            lines += L"\n";
        lines += line;
    };
    for (size_t i = 0; i < report.objects.size() && i < skippedLineMax; ++i)
        append(objectLine(report.objects[i]));
    if (report.objects.size() > skippedLineMax)
        append(System::String::format(translated(moreFormat).c_str(),
                                      static_cast<int>(report.objects.size() - skippedLineMax)));
    if (report.cutShort)
        append(translated(cutShortText));
    return lines;
}

std::wstring skippedObjectsText(const SkippedReport& report)
{
    std::wstring text = translated(partialLoadText);
    const std::wstring lines = skippedLines(report);
    if (!lines.empty())
        text += L"\n\n" + lines;
    return text;
}

std::string skippedLogText(const SkippedObject& object)
{
    std::string text = "layer " + System::toUtf8(object.layer) + ", frames " + System::toUtf8(object.frames);
    if (!object.scene.empty())
        text = "scene [" + System::toUtf8(object.scene) + "], " + text;
    if (!object.missingEffect.empty())
        text += ": effect [" + System::toUtf8(object.missingEffect) + "] not found";
    return text;
}

} // namespace Edit
