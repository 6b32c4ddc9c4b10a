/*
 * Saves still images: the frame at the cursor as one PNG or JPEG, or a range of frames as numbered
 * files. The plugin objects hold the settings and tie them to the settings file; createOutputFile
 * asks for a name and returns a job, whose save reads frames back and writes them. Jobs refer back
 * to their plugin for the settings, so the plugin must outlive them, and a setting changed before
 * save still counts. A sequence job must pass prepare before save, since prepare fixes the file
 * kind and the parts of the names.
 */
#include "plugin/ImageFileSave.h"

#include "edit/Scene.h"
#include "media/ImageService.h"
#include "plugin/OutputService.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/GlobalSetting.h"
#include "system/Strings.h"

#include <algorithm>

namespace Plugin {

namespace {

const wchar_t* const PngWithAlpha = L"PNGファイル(透過付き)";
const wchar_t* const PngWithoutAlpha = L"PNGファイル(透過無し)";
const wchar_t* const JpgQuality = L"JPEG品質";
const wchar_t* const PngTransparentColor = L"PNG透明色";

// Sections of the same name as the base's: each reads and writes only its
// own keys.
void loadAndBind(std::unique_ptr<System::Config::Section>& section,
                 std::unique_ptr<System::Config::SectionBinding>& binding)
{
    // Callers attach their parameters to the section first, so that the load finds them.
    auto& file = System::GlobalSetting::get();
    section->load(file);
    binding = std::make_unique<System::Config::SectionBinding>(*section, file);
}

// An empty pointer is fine here, as when bindSettings never ran or the binding was released
// before.
void releaseBinding(std::unique_ptr<System::Config::SectionBinding>& binding)
{
    try {
        binding.reset();
    } catch (...) {
        // No settings file left to save to.
    }
}

// Gives 1 for 0 to 9, 2 for 10 and 3 for 100.
int digitCount(int count)
{
    int digits = 1;
    for (int rest = count; rest >= 10; rest /= 10)
        ++digits;
    return digits;
}

std::shared_ptr<Media::ImageBuffer> currentFrame(OutputFile& job, Edit::EditService* edit, uint32_t format)
{
    // Without an edit service or an open scene, frame 0 is taken.
    const int frame = edit && edit->currentScene() ? edit->currentScene()->cursorFrame : 0;
    return job.getVideoFrame(frame, format, 0);
}

} // namespace

// Whether the PNG has alpha follows the format of the image, not the setting; anything but BGRA is
// written without it.
void writePngImage(const std::wstring& path, const Media::ImageBuffer& image)
{
    // Frames read back without straight alpha are premultiplied.
    const auto pixelFormat = image.format == ImageFormatBGRA ? Media::ImageService::PixelFormat::PBGRA32
                                                             : Media::ImageService::PixelFormat::BGR32;
    Media::ImageService::Get().saveToFile(path, image.data(), image.width, image.height, image.pitch, pixelFormat,
                                          Media::ImageService::ContainerFormat::Png);
}

void writeJpgImage(const std::wstring& path, const Media::ImageBuffer& image, int quality)
{
    // The number may come straight from the settings file, so it is brought into range here: 0
    // becomes 1 and 250 becomes 100.
    image.saveToJpegFile(path, static_cast<uint32_t>(std::clamp(quality, 1, 100)));
}

// --- the current frame ---

CurrentFrameFile::CurrentFrameFile(std::wstring path, OutputService& service, std::function<uint32_t()> format,
                                   Writer write)
    : OutputFile(std::move(path), false, service.videoCache(), service.audioCache()), format_(std::move(format)),
      write_(std::move(write))
{
}

bool CurrentFrameFile::save()
{
    // format_ is asked now rather than when the job was made, so the frame is read back under the
    // setting in force at the time of saving.
    auto image = currentFrame(*this, editService_, format_());
    if (!image)
        return false;
    write_(filePath, *image);
    return true;
}

// --- one current frame with one setting ---

CurrentFrameSave::CurrentFrameSave(const char* key, int* value, int defaultValue)
    : key_(key), value_(value), defaultValue_(defaultValue)
{
}

// PngFileSave and JpgFileSave have released the binding by now, so this finds nothing to do. It
// could not save their value here, because the member value_ points at is already gone.
CurrentFrameSave::~CurrentFrameSave()
{
    releaseSettings();
}

void CurrentFrameSave::releaseSettings()
{
    releaseBinding(binding_);
}

void CurrentFrameSave::bindSettings(const std::string& sectionName)
{
    section_ = std::make_unique<System::Config::Section>(sectionName.c_str());
    parameter_ = std::make_unique<System::Config::Int>(*section_, key_, value_, defaultValue_);
    loadAndBind(section_, binding_);
}

std::shared_ptr<OutputFile> CurrentFrameSave::createOutputFile(OutputService& service)
{
    std::wstring path;
    if (!askSaveFileName(service, path, true))
        return {};
    // Both functions capture the plugin itself, not a copy of its setting.
    return std::make_shared<CurrentFrameFile>(
        std::move(path), service, [this] { return frameFormat(); },
        [this](const std::wstring& target, const Media::ImageBuffer& image) { writeFrame(target, image); });
}

// --- PNG ---

PngFileSave::PngFileSave() : CurrentFrameSave("transparent", &transparent, 1)
{
    // The base was given the address of transparent before that member was initialised. That works
    // because its constructor stores the pointer without reading through it.
    name = L"PNGファイル出力";
    fileFilter = L"PNGファイル (*.png)";
    flags = FlagVideo | FlagSetting | FlagSingleImage;
}

PngFileSave::~PngFileSave()
{
    releaseSettings();
}

void PngFileSave::showSetting(OutputService& service)
{
    if (OutputWindowLink* window = service.windowLink()) {
        // Item 0 is with alpha and item 1 without. Any other result, such as a closed menu, leaves
        // the setting alone.
        const int chosen = window->choosePopupItem({PngWithAlpha, PngWithoutAlpha}, transparent != 0 ? 0 : 1);
        if (chosen == 0)
            transparent = 1;
        else if (chosen == 1)
            transparent = 0;
    }
}

std::wstring PngFileSave::getSettingText() const
{
    return transparent != 0 ? PngWithAlpha : PngWithoutAlpha;
}

uint32_t PngFileSave::frameFormat() const
{
    // This choice also decides the alpha of the file, since writePngImage goes by the format of
    // the frame it gets.
    return transparent != 0 ? ImageFormatBGRA : ImageFormatBGRX;
}

void PngFileSave::writeFrame(const std::wstring& path, const Media::ImageBuffer& image) const
{
    writePngImage(path, image);
}

// --- JPEG ---

JpgFileSave::JpgFileSave() : CurrentFrameSave("quality", &quality, 90)
{
    name = L"JPEGファイル出力";
    fileFilter = L"JPEGファイル (*.jpg;*.jpeg)";
    flags = FlagVideo | FlagSetting | FlagSingleImage;
}

JpgFileSave::~JpgFileSave()
{
    releaseSettings();
}

void JpgFileSave::showSetting(OutputService& service)
{
    if (OutputWindowLink* window = service.windowLink()) {
        // The dialog edits a copy, so quality changes only when the input is accepted. Clamping
        // first lets it open on a valid number.
        int value = std::clamp(quality, 1, 100);
        if (window->inputInteger(name, JpgQuality, value, 1, 100))
            quality = std::clamp(value, 1, 100);
    }
}

std::wstring JpgFileSave::getSettingText() const
{
    return std::wstring(JpgQuality) + L":" + std::to_wstring(quality);
}

uint32_t JpgFileSave::frameFormat() const
{
    // JPEG has no alpha channel, so the frame is read back without one.
    return ImageFormatBGRX;
}

void JpgFileSave::writeFrame(const std::wstring& path, const Media::ImageBuffer& image) const
{
    writeJpgImage(path, image, quality);
}

// --- numbered sequence ---

SequentialFileSave::SequentialFileSave()
{
    name = L"連番ファイル出力";
    fileFilter = L"画像ファイル (*.png;*.jpg)";
    flags = FlagVideo | FlagSetting;
}

SequentialFileSave::~SequentialFileSave()
{
    // Done in the destructor body, while the section, its parameters and both numbers still exist.
    releaseBinding(binding_);
}

void SequentialFileSave::bindSettings(const std::string& sectionName)
{
    section_ = std::make_unique<System::Config::Section>(sectionName.c_str());
    transparentParameter_ = std::make_unique<System::Config::Int>(*section_, "transparent", &transparent, 1);
    qualityParameter_ = std::make_unique<System::Config::Int>(*section_, "quality", &quality, 90);
    loadAndBind(section_, binding_);
}

void SequentialFileSave::showSetting(OutputService& service)
{
    if (OutputWindowLink* window = service.windowLink()) {
        // Works on copies, so a cancelled dialog changes neither value.
        int chosenTransparent = transparent != 0 ? 1 : 0;
        int chosenQuality = std::clamp(quality, 1, 100);
        if (window->imageSaveSetting(name, chosenTransparent, chosenQuality)) {
            transparent = chosenTransparent != 0 ? 1 : 0;
            quality = std::clamp(chosenQuality, 1, 100);
        }
    }
}

std::wstring SequentialFileSave::getSettingText() const
{
    return std::wstring(PngTransparentColor) + (transparent != 0 ? L"あり" : L"なし") + L" / " + JpgQuality + L":" +
           std::to_wstring(quality);
}

std::shared_ptr<OutputFile> SequentialFileSave::createOutputFile(OutputService& service)
{
    std::wstring path;
    // The dialog comes back with the name just chosen, to be corrected.
    do {
        if (!askSaveFileName(service, path, false))
            return {};
        // The path is copied, not moved, because the next round of the loop shows it in the dialog
        // again. A refused job is dropped and a new one made.
        auto job = std::make_shared<SequentialFileSaveFile>(path, service, *this);
        if (job->prepare(service))
            return job;
    } while (asksAgainAfterRefusal(service));
    return {};
}

SequentialFileSaveFile::SequentialFileSaveFile(std::wstring path, OutputService& service,
                                               const SequentialFileSave& plugin)
    : OutputFile(std::move(path), true, service.videoCache(), service.audioCache()), plugin_(plugin)
{
}

bool SequentialFileSaveFile::prepare(OutputService& service)
{
    OutputWindowLink* window = service.windowLink();
    // Without a window a notice counts as accepted and a question as refused, so existing files
    // are not overwritten unasked.
    auto warn = [window](const wchar_t* text, bool question) {
        return window ? window->showWarning(text, question, question) : !question;
    };

    const std::wstring lowered = System::FileName::getExtension(filePath);
    // Only png and jpg pass; a name ending in jpeg is refused.
    kind = lowered == L"png" ? Kind::Png : lowered == L"jpg" ? Kind::Jpg : Kind::None;
    if (kind == Kind::None) {
        warn(L"対応していないファイル拡張子です", false);
        return false;
    }
    if (System::String::hasLineBreak(filePath)) {
        warn(L"ファイル名に改行は使えません", false);
        return false;
    }

    // The width comes from the number of frames, so names sort in frame order: 150 frames give
    // "%03d.", hence "000." to "149.". The dot belongs to the number, and extension is kept
    // without one.
    numberFormat = L"%0" + std::to_wstring(digitCount(std::max(frameCount, 1))) + L"d.";

    // Only "/" separates folders, and only the folder part has its
    // variables expanded (which also turns "\" into "/"): whatever else the
    // typed name holds stays inside the last element, so every image lands
    // in the folder the dialog chose.
    const size_t slash = filePath.rfind(L'/');
    const std::wstring folder =
        slash == std::wstring::npos ? std::wstring() : System::FileName::makeExpandedPath(filePath.substr(0, slash));
    const std::wstring element = slash == std::wstring::npos ? filePath : filePath.substr(slash + 1);
    // Splits at the last dot: "C:/out/shot.v2.png" gives the prefix "C:/out/shot.v2" and the
    // extension "png", so the first of 150 files is "C:/out/shot.v2000.png".
    const size_t point = element.rfind(L'.');
    const std::wstring base = point == std::wstring::npos ? element : element.substr(0, point);
    extension = point == std::wstring::npos ? std::wstring() : element.substr(point + 1);
    prefix = (slash == std::wstring::npos ? std::wstring() : folder + L"/") + base;

    // Of the names taken already, none may be a file the project reads;
    // the others are replaced only when the user agrees.
    bool taken = false;
    std::vector<Edit::ProjectInput> inputs;
    for (int i = 0; i < frameCount; ++i) {
        const std::wstring name = makeFileName(i);
        if (!System::FileName::exists(name))
            continue;
        // The list of project inputs is fetched once, at the first name that exists, and not at
        // all when none does.
        if (!taken)
            inputs = OutputPlugin::currentProjectInputs();
        taken = true;
        if (OutputPlugin::refusesInputFile(service, name, inputs))
            return false;
    }
    // The question comes after the whole range was checked, so the user is asked once and not for
    // each file.
    return !taken || warn(L"同名のファイルが存在しています\n上書きしますか？", true);
}

std::wstring SequentialFileSaveFile::makeFileName(int index) const
{
    // Room enough for the ten digits of the largest int, the dot and the NUL. The prefix stays out
    // of the format, so a "%" in the typed name is plain text.
    wchar_t number[16];
    System::String::formatBounded(number, 16, numberFormat.c_str(), index);
    return prefix + number + extension;
}

bool SequentialFileSaveFile::save()
{
    // The transparency setting has no effect on JPEG. The format is fixed for the whole run.
    const uint32_t format = kind == Kind::Jpg ? ImageFormatBGRX
                            : plugin_.transparent != 0 ? ImageFormatBGRA
                                                       : ImageFormatBGRX;
    for (int i = 0; i < frameCount; ++i) {
        // Checked between frames, so a frame under way is finished. Stopping keeps the files
        // already written and still returns true.
        if (abort.load(std::memory_order_relaxed))
            break;
        progress.done.store(static_cast<uint32_t>(i), std::memory_order_relaxed);
        progress.total.store(static_cast<uint32_t>(frameCount), std::memory_order_relaxed);
        currentName = makeFileName(i);
        // File numbers start at 0 whatever the range: with firstFrame 100, frame 100 goes to
        // number 0.
        auto image = getVideoFrame(firstFrame + i, format, 0);
        if (!image)
            return false;
        if (kind == Kind::Jpg)
            writeJpgImage(currentName, *image, plugin_.quality);
        else
            writePngImage(currentName, *image);
    }
    return true;
}

} // namespace Plugin
