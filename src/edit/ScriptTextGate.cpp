#include "edit/ScriptTextGate.h"

#include "edit/EditService.h"
#include "event/EventService.h"
#include "system/Singleton.h"

#include <utility>

namespace Edit {

ScriptTextGate::ScriptTextGate(EditService& edit, ScriptTextOrigin origin) : edit_(edit), origin_(std::move(origin)) {}

void ScriptTextGate::enter(const ScriptTexts& scripts)
{
    ProjectScriptLink* link = edit_.commandLinks.projectScripts;
    if (!scripts.holds || !link)
        return;
    if (link->holdText() || due_) {
        due_ = true;
        scripts_ = scripts;
    }
}

void ScriptTextGate::decide()
{
    ProjectScriptLink* link = edit_.commandLinks.projectScripts;
    if (!due_ || !link)
        return;
    due_ = false;
    link->askAboutText(origin_, scripts_, edit_.project.path);
}

void ScriptTextGate::admit(EditService& edit, ScriptTextOrigin origin, const ScriptTexts& scripts)
{
    ScriptTextGate gate(edit, std::move(origin));
    gate.enter(scripts);
    gate.decide();
}

bool ScriptTextGate::queue(EditService& edit, ScriptTextOrigin origin, const ScriptTexts& scripts)
{
    ProjectScriptLink* link = edit.commandLinks.projectScripts;
    if (!scripts.holds || !link)
        return false;
    std::lock_guard lock(edit.heldScriptTexts.mutex);
    // Once one text of the step is held, each after it is asked about
    // too: the first answer decides for its own text only.
    if (!link->holdText() && edit.heldScriptTexts.due.empty())
        return false;
    edit.heldScriptTexts.due.emplace_back(std::move(origin), scripts);
    return true;
}

void ScriptTextGate::hold(EditService& edit, ScriptTextOrigin origin, const ScriptTexts& scripts)
{
    if (queue(edit, std::move(origin), scripts) && edit.isMainThread() && !edit.isLockedByThisThread())
        decideHeld(edit);
}

void ScriptTextGate::decideHeld(EditService& edit)
{
    ProjectScriptLink* link = edit.commandLinks.projectScripts;
    std::vector<std::pair<ScriptTextOrigin, ScriptTexts>> due;
    {
        std::lock_guard lock(edit.heldScriptTexts.mutex);
        due.swap(edit.heldScriptTexts.due);
    }
    if (!link)
        return;
    for (const auto& [origin, scripts] : due) {
        link->askAboutText(origin, scripts, edit.project.path);
        // Refused, the project runs restricted: nothing more to ask.
        if (!link->scriptsTrusted())
            return;
    }
}

void ScriptTextGate::holdForField(EditService& edit, ScriptTextOrigin origin, const ScriptTexts& scripts)
{
    if (!queue(edit, std::move(origin), scripts))
        return;
    if (auto* events = System::Singleton<Event::EventService>::instance())
        events->postCommand(Event::EventCommandType::DecideScriptText);
}

bool ScriptTextGate::allowedNow(const EditService& edit)
{
    const ProjectScriptLink* link = edit.commandLinks.projectScripts;
    return link && link->scriptsTrusted();
}

void ScriptTextGate::copied(EditService& edit, const std::wstring& text)
{
    edit.copiedText = {text, allowedNow(edit), edit.project.path};
}

void ScriptTextGate::pasted(EditService& edit, const std::wstring& text, const Effect::EffectBase& effect,
                            const Effect::EffectItem& item)
{
    const bool copiedHere = text == edit.copiedText.text;
    if (copiedHere && edit.copiedText.allowed)
        return;
    ScriptTextOrigin origin = copiedHere ? ScriptTextOrigin{ScriptTextSource::ProjectCopy, edit.copiedText.project}
                                         : ScriptTextOrigin{ScriptTextSource::Clipboard, {}};
    holdForField(edit, std::move(origin), findInlineScripts(text, effect, item));
}

} // namespace Edit
