#pragma once

#include "edit/CommandLinks.h"

namespace Edit {

class EditService;

// The one way for text from outside the project (a file read into it,
// text another program put on the clipboard, what a plug-in puts in) into
// the current project: before such text can run with every library, the
// user is asked, naming where it came from; until then, and after a
// refusal, the project's scripts run restricted. Every reader that brings
// outside text into a project hands it here.
//
// Text that enters inside an edit step is held restricted at once
// (`enter`) and asked about once the step is over (`decide`): a question
// inside the step would keep the edit lock through a modal dialog. A gate
// whose question never comes leaves the project restricted. Main thread.
class ScriptTextGate {
public:
    ScriptTextGate(EditService& edit, ScriptTextOrigin origin);
    ScriptTextGate(const ScriptTextGate&) = delete;
    ScriptTextGate& operator=(const ScriptTextGate&) = delete;

    // Text holding `scripts` is entering; nothing happens for text without
    // script text or for a project whose scripts run restricted already.
    void enter(const ScriptTexts& scripts);
    // Asks about what entered, when a question is due; outside any edit
    // step.
    void decide();

    // enter and decide at once, for text that enters outside an edit step.
    static void admit(EditService& edit, ScriptTextOrigin origin, const ScriptTexts& scripts);

private:
    EditService& edit_;
    ScriptTextOrigin origin_;
    ScriptTexts scripts_;
    bool due_ = false;
};

} // namespace Edit
