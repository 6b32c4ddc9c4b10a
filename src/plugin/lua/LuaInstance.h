#pragma once

#include "plugin/LuaLock.h"
#include "plugin/LuaTypes.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Effect {
class EffectItemNumber;
class ScriptEffect;
class ScriptMovement;
} // namespace Effect
namespace Media {
class ImageBuffer;
class ResourceBuffer;
} // namespace Media
namespace Render {
class RenderObjectContext;
struct ObjectSectionTime;
} // namespace Render

namespace Platform::Sync {
class ThreadAlarm;
} // namespace Platform::Sync

namespace Plugin {

class LuaBase;
class LuaModule;
class LuaResumeChain;
class ScriptPlugin;

// One run of one script: an effect script for one object at one frame, or
// a movement script for one parameter value. It holds the global Lua lock
// from construction to destruction, takes the Lua state of its nesting
// depth (or a restricted state of its own for the script control effect),
// and is the current instance while it lives: every script API function
// works on the current instance. Instances are made and deleted in stack
// order on one thread.
class LuaInstance {
public:
    // Where the text of an effect run comes from: the script files of the
    // data folders (trusted file by file when they are registered), or the
    // project itself (the inline scripts of a text), which runs in a
    // restricted state unless the user allowed the project's scripts.
    enum class TextSource { ScriptFile, Project };
    // An instance for one run of a script effect; the engine must be a Lua
    // engine ("not implement." otherwise). The script control effect always
    // runs restricted.
    static std::unique_ptr<LuaInstance> createEffectInstance(ScriptPlugin& engine, Effect::ScriptEffect& effect,
                                                             Render::RenderObjectContext& context,
                                                             TextSource source = TextSource::ScriptFile);
    // An instance for one value of a movement script.
    static std::unique_ptr<LuaInstance> createMovementInstance(ScriptPlugin& engine,
                                                               const Effect::ScriptMovement& movement,
                                                               const Effect::EffectItemNumber& item,
                                                               const Render::ObjectSectionTime& section,
                                                               const Render::RenderObjectContext& context);
    ~LuaInstance();
    LuaInstance(const LuaInstance&) = delete;
    LuaInstance& operator=(const LuaInstance&) = delete;

    // The innermost live instance of this thread's running script, or null.
    static LuaInstance* current();
    // The current instance; without one throws "<place>: no script is
    // running." (API functions called outside a script run).
    static LuaInstance& running(const char* place);
    // The module of the current instance's engine; throws when no script runs.
    static const LuaModule& currentModule();

    // Publishes the parameters and the object values, runs the script and
    // reads back the values the script may change. A compile or run error
    // is logged with the lines around it and thrown with the Lua message.
    // A run of the same text, values, frame and time as the one the
    // run-time limit last stopped for the effect does nothing (see
    // ScriptEffect::timedOutRun). Failed and skipped runs are noted in the
    // script error tally.
    void executeEffect(const std::string& body);
    // Runs a movement script and returns its first result as a number (0
    // for nothing or not a number).
    double executeMovement(const std::string& body);

    // The image the script works on; replaced and taken back by the effect.
    // A new object image drops the pixel read-back.
    void setObjectBuffer(std::unique_ptr<Media::ResourceBuffer> image);
    std::unique_ptr<Media::ResourceBuffer> takeObjectBuffer();
    Media::ResourceBuffer* objectBuffer() const { return objectImage_.get(); }

    // Each throws when the instance is not of the kind that has it.
    Effect::ScriptEffect& getEffect() const;
    Render::RenderObjectContext& getRenderVideoTarget() const;
    const Effect::ScriptMovement& getMovement() const;
    const Effect::EffectItemNumber& getEffectItem() const;
    const Render::ObjectSectionTime& getTargetSection() const;

    const Render::RenderObjectContext& evaluationContext() const { return *evaluation_; }
    bool hasRenderContext() const { return renderContext_ != nullptr; }
    bool hasEffectItem() const { return item_ != nullptr; }
    lua_State* state() const { return L_; }
    const LuaModule& module() const;
    const std::wstring& scriptName() const { return scriptName_; }
    const std::wstring& scriptFolder() const { return scriptFolder_; }
    bool isLegacy() const { return legacy_; }
    bool isRestricted() const { return restricted_; }
    // The seconds counter at the start of the protected call.
    double startTime() const { return startTime_; }
    // Whether the current run passed its run-time limit.
    bool timedOut() const { return timedOut_; }

    // How long one run may execute Lua code before it is stopped with
    // RunTimeExceeded; the time spent waiting with the lock released
    // counts too, and so does the time of the runs nested inside it (a
    // nested run ends at its outer run's limit at the latest). For all
    // threads; tests shorten it.
    //
    // The hook that stops a run looks at the clock every few thousand
    // instructions and calls, which is rare enough to cost nothing; but one
    // instruction may work through a whole string or table (`..`, `<`, a
    // table constructor taking a huge vararg), and thousands of those take
    // minutes. So each run also has an alarm at its limit (a second at the
    // earliest): when it rings, the hook comes at the next instruction of
    // every thread the run is executing, wherever it is, and the run ends
    // there.
    static constexpr double DefaultRunTimeLimit = 10.0;
    static void setRunTimeLimit(double seconds);
    static double runTimeLimit();
    // The earliest an alarm rings after its run started. The alarm is for
    // runs whose single instructions take long; a run shorter than this is
    // left to the hook's looks at the clock, which come every few thousand
    // instructions and calls, so that under a limit shorter than this (0
    // stops an endless loop at the first look) a run of a few instructions
    // still finishes. For all threads; tests that need the alarm under a
    // short limit shorten it too.
    static constexpr double DefaultAlarmFloor = 1.0;
    static void setAlarmFloor(double seconds);
    // The seconds counter the limit reads (a steady clock); for all
    // threads. Tests put in a clock of their own; null puts the steady
    // clock back.
    using Clock = double (*)();
    static void setRunTimeClock(Clock clock);
    static constexpr const char* RunTimeExceeded = "script run time limit exceeded";
    // A script whose calls nest (a function calling itself through
    // string.gsub, coroutines, metamethods) takes the C stack of the thread
    // it runs on; it ends with this error while StackReserveBytes of the
    // thread's stack are still left for the program and the API functions.
    static constexpr size_t StackReserveBytes = size_t{2} << 20;
    static constexpr const char* StackExceeded = "C stack overflow";
    // Whether this thread's running script has used up its run time (false
    // when no script runs). For API work that runs long inside one call.
    static bool pastRunTimeLimit();
    // The seconds of run time this thread's running script has left (0 when
    // past the limit; infinity when no script runs).
    static double runTimeLeft();
    // Ends the running script with the run-time limit's error, naming the
    // line of the Lua function `level` levels up (1: the caller of the
    // error function, so an API function passes 2 for its caller's line),
    // or the first of the script's own functions beyond it. Inside the
    // script the error is the run times' memory error, for which no
    // message handler runs; the run ends with the limit's message. From
    // then on every call of the run's hook raises it again. Never returns.
    static int raiseRunTimeExceeded(lua_State* L, int level);

    // The text `mes` collected; the text object reads it after the run.
    std::wstring message;
    // Set by a scene-change script effect before the run.
    float sceneChangeProgress = 0.0f;
    // Set once the script drew its object into the frame itself.
    bool drawn = false;
    // Where draw and drawpoly draw instead of the frame while set (an
    // image of the per-render cache, set by setoption "drawtarget").
    std::shared_ptr<Media::ResourceBuffer> drawTarget;

    // The pixel functions' options ("pixeloption"): how pixels are given
    // (colour integer and opacity, "rgb" or "yc"), whether reads and writes
    // go to the object image or the frame, and the blend of writes
    // (negative: replace).
    enum PixelType : int { PixelColor = 0, PixelRgb = 1, PixelYc = 2 };
    struct PixelOptions {
        int type = PixelColor;
        bool getFrame = false;
        bool putFrame = false;
        int32_t blend = -1;
    };
    PixelOptions pixelOptions;
    // The straight-alpha 8-bit copy (B, G, R, A) of the image pixel reads
    // come from, read back once and kept while the read target is the same
    // image at the same size. Pixel writes leave it as it was.
    struct PixelReadback {
        std::shared_ptr<Media::ImageBuffer> image;
        const void* source = nullptr;
        uint32_t width = 0;
        uint32_t height = 0;
    };
    PixelReadback pixelReadback;
    void dropPixelReadback() { pixelReadback = {}; }

    // The font `setfont` sets and the "text" load draws with: one record
    // for every script, put back to its first values at the start of each
    // script effect run. Used under the global Lua lock only.
    struct FontState {
        std::wstring name; // empty: the default font
        float size = 40.0f;
        int32_t decoration = 0;
        std::array<float, 4> color1{1, 1, 1, 1};
        std::array<float, 4> color2{0, 0, 0, 1};
    };
    static FontState& fontState();

    // Seconds from the object's start (less the piece's lag) to the
    // context's time, as scripts read "time"; 0 without a frame rate.
    double objectSeconds() const;

    // Publishes the object values to `obj` / reads the script's changes
    // back into the render context (API functions that draw or filter call
    // them around their work).
    void setObjectVariables();
    void getObjectVariables();

    // Runs `wait` with every level of the global Lua lock that this
    // thread's instances hold released, and takes them all back after
    // (also when `wait` throws). For waits on a thread that itself may need
    // the lock, such as the audio worker running movement scripts.
    static void waitWithoutLuaLock(const std::function<void()>& wait);

    // Field access on the table at the top of the stack, raw (see
    // ScriptValueAccess): they run before and after the script's protected
    // call, where no metamethod the script set may run.
    double getFieldNumber(const char* name) const;
    void setFieldNumber(const char* name, double value) const;
    void setFieldBoolean(const char* name, bool value) const;

    // The loaded text of the last effect run: the preamble and the body.
    const std::string& loadedText() const { return loadedText_; }

private:
    LuaInstance(LuaBase& engine, const Render::RenderObjectContext& evaluation);
    void acquireState(bool restricted);
    // Makes the run's hook come at every instruction of every thread the
    // run executes (and of `L`, when given). Safe inside the signal handler
    // of the run's alarm.
    void hookEveryInstruction(lua_State* L) const;
    // The action of the run's alarm.
    static void alarmRang(void* instance);
    // The position ("chunk:line: ") of the first of the script's own
    // functions on the stack of `L`, from `level` outwards; false when
    // there is none.
    bool scriptPosition(lua_State* L, int level, std::string& position) const;
    // The run has passed its limit: sets the message of the limit's error
    // (the position of the function `level` levels up from a call of
    // `error` on `L`, or without `L` that of the innermost thread of the
    // run that has a script's function, then RunTimeExceeded), and makes
    // the hook come at every instruction.
    void passLimit(lua_State* L, int level);
    // The action of the memory cap's deadline: a request for memory was
    // refused because the alarm rang.
    static void deadlineRefused(void* instance);

    // Pushes the global `obj` (read raw) for the scope; "obj table not
    // defined" when a script replaced it by something that is no table.
    class VariableAccessSection {
    public:
        explicit VariableAccessSection(const LuaInstance& instance);
        ~VariableAccessSection();

    private:
        const LuaInstance& instance_;
    };

    void setSearchPaths();
    std::string setScriptVariables();
    void runChunk(const std::string& text, int results, const char* place);
    // When the run about to start passes its limit: the limit from now,
    // or the outer run's limit when that comes first.
    std::chrono::steady_clock::time_point runDeadline() const;
    // What a timed-out run is remembered by: the parameter values, the
    // frame and time of the run, and the loaded text.
    std::string runKey(const std::string& text) const;

    LuaBase& engine_;
    const Render::RenderObjectContext* evaluation_;
    Render::RenderObjectContext* renderContext_ = nullptr;
    Effect::ScriptEffect* effect_ = nullptr;
    const Effect::ScriptMovement* movement_ = nullptr;
    const Effect::EffectItemNumber* item_ = nullptr;
    const Render::ObjectSectionTime* section_ = nullptr;
    std::unique_ptr<Media::ResourceBuffer> objectImage_;
    std::wstring scriptName_;
    std::wstring scriptFolder_;
    bool legacy_ = false;
    bool restricted_ = false;
    bool stateTaken_ = false;
    // Set when the run-time limit ended the run.
    bool timedOut_ = false;
    // The message of the limit's error, once the run passed the limit.
    std::string limitError_;
    lua_State* L_ = nullptr;
    // The threads the state runs (every script state has them).
    LuaResumeChain* chain_ = nullptr;
    // The alarm at the run's limit, while the run's protected call runs.
    Platform::Sync::ThreadAlarm* alarm_ = nullptr;
    LuaInstance* previous_ = nullptr;
    std::unique_lock<LuaLock> lock_;
    double startTime_ = 0.0;
    std::string loadedText_;
    // The parameter values setScriptVariables put into `obj` fields (the
    // others are in the preamble); with the loaded text, what a run's
    // outcome depends on besides the object.
    std::string fieldValues_;
};

// The script's number parameter a name means: "track" and the name for a
// name beginning with a digit, else the named parameter; null when the
// effect has none.
Effect::EffectItemNumber* findScriptNumberItem(const Effect::ScriptEffect& effect, const std::string& text);

// A path a script names: absolute as given, else inside the current
// instance's script folder.
std::wstring resolveScriptPath(const std::string& path);

} // namespace Plugin
