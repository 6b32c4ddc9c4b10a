/*
 * Turns the current project and scene into short cached strings and puts them into the two footer
 * templates and the window title. A scene event refreshes everything, while frame and object
 * events refresh only the time values, and only if the frame or the length moved. Expansion reads
 * nothing but the cached strings, so the value updates must run before updateFooter.
 */
#include "component/StatusComponent.h"

#include "edit/FrameRate.h"
#include "event/EventService.h"
#include "setting/SettingService.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/Singleton.h"
#include "system/ShortDecimal.h"
#include "system/Strings.h"
#include "window/WindowService.h"

#include <QMainWindow>

namespace Component {

namespace {

using Event::EventList;

// Gives an empty template when there is no settings service. The constructor is the only caller,
// so each template is read once and kept for the component's lifetime.
std::wstring templateText(const char* key)
{
    auto* settings = System::Singleton<Setting::SettingService>::instance();
    if (!settings)
        return {};
    return System::fromUtf8(settings->format.value(key).text);
}

// A value formatted within its fixed buffer (at most 15 characters kept).
template <typename... Args>
std::wstring bounded(const wchar_t* format, Args... args)
{
    wchar_t buffer[StatusComponent::valueSize];
    System::String::formatBounded(buffer, StatusComponent::valueSize, format, args...);
    return buffer;
}

std::wstring timeText(double seconds)
{
    wchar_t buffer[StatusComponent::valueSize];
    System::String::formatTimeFraction(buffer, seconds);
    return buffer;
}

std::wstring expandedPath(const std::wstring& path)
{
    // expandVariable changes its argument in place, so it works on a copy of the caller's path.
    std::wstring expanded = path;
    System::FileName::expandVariable(expanded);
    return expanded;
}

} // namespace

StatusComponent::StatusComponent()
    : windowService_(Window::WindowService::instance()), leftTemplate_(templateText("FooterLeft")),
      rightTemplate_(templateText("FooterRight"))
{
    // Registering computes nothing: the footer texts stay empty until the first event or a direct
    // call to an update method.
    if (Event::EventService* events = eventService()) {
        events->addListener<EventList::CurrentScene>(this, [this](int) { updateAll(); });
        events->addListener<EventList::CurrentFrame>(this, [this](int) { updateFrame(); });
        events->addListener<EventList::ObjectChanged>(this, [this](const Event::ObjectPointer&) { updateFrame(); });
    }
}

StatusComponent::~StatusComponent() = default;

std::wstring StatusComponent::projectNameOf(const std::wstring& path)
{
    std::wstring name = System::FileName::getFileName(expandedPath(path));
    // Only the last dot counts: "clip.v2.ext" becomes "clip.v2", and a name without a dot stays
    // whole.
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos)
        name.resize(dot);
    return name;
}

std::wstring StatusComponent::titleOf(const std::wstring& path)
{
    std::wstring name = System::FileName::getFileName(expandedPath(path));
    return name.empty() ? std::wstring(productTitle) : name;
}

std::wstring StatusComponent::expandStatusVariable(const std::wstring& name)
{
    const std::pair<const wchar_t*, const std::wstring*> values[] = {
        {L"ProjectName", &projectName_}, {L"SceneName", &sceneName_},     {L"Resolution", &resolution_},
        {L"FrameRate", &frameRate_},     {L"SamplingRate", &samplingRate_}, {L"CurrentTime", &currentTime_},
        {L"TotalTime", &totalTime_},     {L"CurrentFrame", &currentFrame_}, {L"TotalFrame", &totalFrame_},
    };
    // The match is exact, including case, so "scenename" falls through to the warning and expands
    // to nothing.
    for (const auto& [key, value] : values)
        if (name == key)
            return *value;
    System::Log::warn("Component::StatusComponent::expandStatusVariable", "invalid footer text variable. {%s}",
                      System::toUtf8(name).c_str());
    return {};
}

void StatusComponent::updateAll()
{
    updateSceneValues();
    updateTimeValues();
    updateFooter();
    updateTitle();
}

void StatusComponent::updateFrame()
{
    const Edit::ScenePtr& scene = editService_ ? editService_->currentScene() : nullptr;
    if (!scene)
        return;
    // Both remembered numbers start out empty, and an empty optional equals no frame number, so
    // the first call with a scene always gets past this test.
    if (shownFrame_ == scene->cursorFrame && shownLastFrame_ == scene->lastFrame)
        return;
    updateTimeValues();
    updateFooter();
}

void StatusComponent::updateSceneValues()
{
    // The project name is renewed even without a scene; the scene texts below then keep their last
    // values.
    projectName_ = editService_ ? projectNameOf(editService_->project.path) : std::wstring();
    const Edit::ScenePtr& scene = editService_ ? editService_->currentScene() : nullptr;
    if (!scene)
        return;
    sceneName_ = scene->name;
    resolution_ = bounded(L"%dx%d", scene->width, scene->height);
    // The temporary string behind c_str() lives until the end of this statement, long enough for
    // bounded to copy its text.
    frameRate_ = bounded(L"%lsfps", Edit::formatFrameRate(scene->videoRate, scene->videoScale).c_str());
    samplingRate_ = bounded(L"%lskhz", System::String::shortDecimal(scene->audioRate / 1000.0).c_str());
}

void StatusComponent::updateTimeValues()
{
    const Edit::ScenePtr& scene = editService_ ? editService_->currentScene() : nullptr;
    // A rate of zero would divide by zero below. Leaving before the shown numbers are stored also
    // lets the next updateFrame try again.
    if (!scene || scene->videoRate <= 0)
        return;
    shownFrame_ = scene->cursorFrame;
    shownLastFrame_ = scene->lastFrame;
    // Frames count from 0 and lastFrame is itself part of the scene. At rate 30 and scale 1, a
    // lastFrame of 299 gives 300 frames and a total of 10 seconds; the cursor on frame 299 shows
    // as 300, but its time is that frame's start, about 9.97 seconds.
    const double secondsPerFrame = static_cast<double>(scene->videoScale) / scene->videoRate;
    currentTime_ = timeText(scene->cursorFrame * secondsPerFrame);
    totalTime_ = timeText((static_cast<double>(scene->lastFrame) + 1) * secondsPerFrame);
    currentFrame_ = bounded(L"%d", scene->cursorFrame + 1);
    totalFrame_ = bounded(L"%d", scene->lastFrame + 1);
}

std::wstring StatusComponent::expandTemplate(const std::wstring& text)
{
    std::wstring expanded = text;
    // Declared outside the lambda because the lambda returns a pointer into it; a string local to
    // the lambda would be gone before replaceBraces could read the text.
    std::wstring value;
    System::String::replaceBraces(expanded, [&](const std::wstring& name) {
        value = expandStatusVariable(name);
        return value.c_str();
    });
    return expanded;
}

void StatusComponent::updateFooter()
{
    leftText_ = expandTemplate(leftTemplate_);
    rightText_ = expandTemplate(rightTemplate_);
    // The footer receives the addresses of members, which stay valid after this call, unlike those
    // of local strings.
    if (windowService_)
        windowService_->footer().setSubText(&leftText_, &rightText_);
}

void StatusComponent::updateTitle()
{
    const std::wstring title = titleOf(editService_ ? editService_->project.path : std::wstring());
    if (!windowService_ || title == windowService_->title)
        return;
    // Stored even while there is no main frame; the test above then skips the window call as long
    // as the title stays the same.
    windowService_->title = title;
    if (QMainWindow* frame = windowService_->mainFrame())
        frame->setWindowTitle(QString::fromStdWString(title));
}

} // namespace Component
