#pragma once

#include "edit/CommandLinks.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Edit {

class EditService;

// The one way for text from outside the project (a file read into it,
// pasted text, an effect's default file, what a plug-in puts in) into the
// current project: before such text can run with every library, the user is
// asked, naming where it came from; until then, and after a refusal, the
// project's scripts run restricted. Every reader that brings outside text
// into a project hands it here, with its origin. Without a project script
// link nothing is asked and the script text runs restricted.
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

    // For the model's own operations, which know no command around them:
    // the text is held restricted at once and asked about when the edit
    // step of the main thread that holds it ends (`decideHeld`), or at once
    // on the main thread outside a step. Any thread.
    static void hold(EditService& edit, ScriptTextOrigin origin, const ScriptTexts& scripts);
    // Asks about the held text; the end of every edit step of the main
    // thread calls it, after the lock is released.
    static void decideHeld(EditService& edit);
    // For text entering a field (a paste, a dropped file, a chosen word):
    // held restricted at once, and asked about once the field's edit is
    // done: at the end of the edit step that takes the field's text into
    // the project, or at the main loop's next turn when no step comes. A
    // question in the middle of the edit would take the keyboard from the
    // field, and the selection the text replaces with it.
    static void holdForField(EditService& edit, ScriptTextOrigin origin, const ScriptTexts& scripts);

    // Whether the current project's script text runs with every library:
    // what is copied from it now counts as allowed when pasted. Without a
    // link nothing is.
    static bool allowedNow(const EditService& edit);
    // A text field copied `text` to the clipboard, which outlives the
    // project: kept with the project's path and whether its scripts run
    // allowed now.
    static void copied(EditService& edit, const std::wstring& text);
    // `text` from the clipboard is being pasted into the field of `item` of
    // `effect`. Unless it is the text a field copied from a project whose
    // scripts ran allowed, it is outside text, held for the field
    // (holdForField) and asked about naming where it came from: the
    // project it was copied from in this editor, else another program.
    static void pasted(EditService& edit, const std::wstring& text, const Effect::EffectBase& effect,
                       const Effect::EffectItem& item);

private:
    // Puts the text with scripts on the list of the held texts when the
    // project holds outside text now; whether it did.
    static bool queue(EditService& edit, ScriptTextOrigin origin, const ScriptTexts& scripts);

    EditService& edit_;
    ScriptTextOrigin origin_;
    ScriptTexts scripts_;
    bool due_ = false;
};

// The text the model's operations held, waiting for the end of the edit
// step. Any thread adds under the mutex; the main thread takes it.
struct HeldScriptTexts {
    std::mutex mutex;
    std::vector<std::pair<ScriptTextOrigin, ScriptTexts>> due;
};

} // namespace Edit
