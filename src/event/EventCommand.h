#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

namespace Event {

// What another thread asks the main thread to do. Types 3 and 4 are sent
// (the sender waits until the main thread has run them, so their argument
// may point into the sender's memory); the others are posted. Type 9 is
// posted with the image as its payload: a render thread never waits for
// the main thread while it holds the edit lock.
enum class EventCommandType : int32_t {
    RenderedFrame = 0,     // notify list 7 with (edit preview, argument)
    RenderedAudio = 1,     // notify list 8 with (edit preview, argument)
    WaveformChanged = 2,   // notify list 9
    EditSection = 3,       // a plug-in callback inside an edit section (argument: the callback)
    EditSectionParam = 4,  // the same with a parameter (argument: the {param, callback} record)
    RethrowException = 5,  // rethrow `exception` on the main thread
    ShowException = 6,     // show `exception` in the exception box
    ShowError = 7,         // show `text` in an error box
    UpdateLayout = 8,      // lay the main window out again
    SetClipboardImage = 9, // put an image on the clipboard (payload: the read-back image)
    OutputFileEnd = 10,    // finish an export
    ApplyTypedEdits = 11,  // try again to put the controls' changes into the model (the edit lock was let go)
    DecideScriptText = 12, // ask about script text a field took in, unless an edit step's end did
};

// One message to the main thread. It owns what it carries, so a posted
// command that is never run (the loop ended first) still frees it.
struct EventCommand {
    EventCommandType type = EventCommandType::WaveformChanged;
    // A plain number (types 0, 1) or, for sent types, an address in the
    // sender's memory.
    intptr_t argument = 0;
    // Types 5 and 6.
    std::exception_ptr exception;
    // Type 7.
    std::wstring text;
    // Type 9: the Media::ImageBuffer, owned by the command.
    std::shared_ptr<const void> payload;
};

// The receivers of the commands that belong to later parts of the program:
// each registers its function when it is created and clears it when it is
// destroyed. A command whose receiver is absent does only what the event
// service itself does for it (the log line of 6, the text of 7 in the log).
struct EventCommandTargets {
    std::function<void(intptr_t callback)> callEditSection;    // 3
    std::function<void(intptr_t record)> callEditSectionParam; // 4
    std::function<void(const std::exception& e)> showException; // 6: logs and shows
    std::function<void(const std::wstring& text)> showError;   // 7
    std::function<void()> updateLayout;                        // 8
    std::function<void(intptr_t image)> setClipboardImage;     // 9
    std::function<void()> outputFileEnd;                       // 10
    std::function<void()> applyTypedEdits;                     // 11
    std::function<void()> decideScriptText;                    // 12
};

} // namespace Event
