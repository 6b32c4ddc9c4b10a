#pragma once

#include "effect/EffectItemText.h"
#include "effect/EffectNames.h"
#include "effect/OutputShaderEffect.h"
#include "effect/script/ScriptEffect.h"
#include "effect/script/ScriptEffectDropFile.h"

namespace Effect {

// An object whose image a script makes (script files *.obj2, *.obj).
class ScriptInput : public ScriptEffectDropFile {
public:
    ScriptInput(std::shared_ptr<CommonResource> resource);
    std::shared_ptr<EffectBase> createInstance() const override;
    // A script that fails is logged and gives no image.
    ImagePointer inputVideo(Render::RenderObjectContext& context) override;
};

// A filter that is a script working on the object's image (*.anm2, *.anm).
class ScriptFilter : public ScriptEffectDropFile {
public:
    ScriptFilter(std::shared_ptr<CommonResource> resource);
    std::shared_ptr<EffectBase> createInstance() const override;
    // A script that fails is logged and passes the image on unchanged, so
    // the rest of the frame still renders.
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;
};

// A camera effect written as a script (*.cam2, *.cam): the camera control
// runs its script in the pre-input pass, before the objects it films are
// drawn. A failing script is logged and the frame goes on.
class CameraScript : public ScriptEffectDropFile {
public:
    static constexpr const wchar_t* Category = L"\u30ab\u30e1\u30e9\u52b9\u679c";

    CameraScript(std::shared_ptr<CommonResource> resource);
    std::shared_ptr<EffectBase> createInstance() const override;
    void preInputVideo(Render::RenderObjectContext& context) override;
};

// A scene change written as a script (*.scn2, *.scn): a control object
// whose script gets the picture shown before the object started as its
// object image and the progress through the object (0 to 1, read with
// getvalue("scenechange")), and draws into the frame, which holds the
// picture the layers above show now. Its own drawing draws what the
// script draws.
class SceneChangeScript : public ScriptEffectDropFile, public OutputShaderEffect {
public:
    static constexpr const wchar_t* Category = L"\u30b7\u30fc\u30f3\u30c1\u30a7\u30f3\u30b8";

    SceneChangeScript(std::shared_ptr<CommonResource> resource);
    std::shared_ptr<EffectBase> createInstance() const override;
    // Asks the video worker for the before picture: the layers above the
    // object at the frame before its start, shown at the current time.
    void preInputVideo(Render::RenderObjectContext& context) override;
    OutputView getOutputView(Render::RenderObjectContext& context) override;
    void controlVideo(Render::RenderObjectContext& context) override;

    // (time - start) / max(end - start, 1) in frames, within 0 to 1.
    static float progress(const Render::RenderObjectContext& context);
};

// "スクリプト制御": a filter whose script the user types into its item
// "スクリプト". Every run of it gets a fresh restricted state (base, table,
// string and math only) of its own, whatever the project's trust, so its
// script is never asked about.
class ScriptEdit : public ScriptEffect {
public:
    static constexpr const wchar_t* Name = EffectName::ScriptControl;
    static constexpr const wchar_t* Category = L"\u30a2\u30cb\u30e1\u30fc\u30b7\u30e7\u30f3\u52b9\u679c";

    // Every script control effect shares one resource with the default
    // engine.
    explicit ScriptEdit(std::shared_ptr<CommonResource> resource = nullptr);
    std::shared_ptr<EffectBase> createInstance() const override;
    void shareResource(const EffectBase& prototype) override;
    // An empty script passes the image on; a failing one is logged and
    // passes it on too.
    ImagePointer filterVideo(Render::RenderObjectContext& context, ImagePointer image) override;

    EffectItemText script{items, EffectName::ScriptControlScript, L""};
};

// Runs a script effect's script through the installed link. A failure is
// logged at WARN ("script exception: %s") under `place`; the object image
// the script last had is returned all the same.
ImagePointer runScriptEffect(ScriptEffect& effect, Render::RenderObjectContext& context, ImagePointer image,
                             const std::string& body, const char* place);

} // namespace Effect
