#include "edit/ScriptTextGate.h"

#include "edit/EditService.h"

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

} // namespace Edit
