/*
 * Connects the services by hooks and links set in the constructor and taken back in the
 * destructor. Export state, frame starts and project loads flow into the caches and the input
 * service; the edit service's commands arrive through the overridden methods and are passed on.
 * Each service except the cache service may be null, and its bindings are then left out. The hooks
 * hold plain pointers to caches and services, so those must stay alive until the destructor has
 * run.
 */
#include "cache/ServiceBindings.h"

#include "cache/CacheService.h"
#include "edit/EditService.h"
#include "event/EventService.h"
#include "plugin/InputService.h"
#include "plugin/OutputService.h"
#include "render/RenderService.h"
#include "system/Singleton.h"

namespace Cache {

ServiceBindings::ServiceBindings(CacheService& cache, Plugin::InputService* input, Edit::EditService* edit,
                                 Render::RenderService* render, Plugin::OutputService* output)
    : cache_(cache), input_(input), edit_(edit), render_(render), output_(output)
{
    if (output_) {
        ImageCache* images = &cache_.imageCache();
        output_->setExportStateHook(
            [images](bool exporting) { images->capLimit(exporting ? ExportImageCacheMegabytes : 0); });
    }
    if (edit_) {
        edit_->commandLinks.cache = this;
        // Linked only with an input service, since the file commands have nothing to act on
        // without one.
        if (input_)
            edit_->commandLinks.inputFile = this;
    }
    auto* events = System::Singleton<Event::EventService>::instance();
    if (input_ && events) {
        Plugin::InputService* input = input_;
        // Registered with projectListener_ as its owner, so the destructor body has no step for
        // it.
        events->addListener<Event::EventList::ProjectLoaded>(&projectListener_,
                                                             [input] { input->forgetFailedOpens(); });
    }
    if (render_) {
        VramCache* vram = &cache_.vramCache();
        render_->video.setFrameStartHook([vram] { vram->startFrame(); });
    }
    if (render_ || output_) {
        // Waveforms are summaries for the timeline: they wait while the
        // player plays and while an export runs, both of which need the
        // audio cache and the machine.
        Render::MoviePlayer* player = render_ ? &render_->player : nullptr;
        Plugin::OutputService* output = output_;
        cache_.waveformCache().setIdleCheck([player, output] {
            // A missing player or output service counts as idle, so either one alone is enough for
            // the check.
            return !(player && player->isPlaying()) && !(output && output->isExporting());
        });
    }
}

ServiceBindings::~ServiceBindings()
{
    if (output_) {
        // The hook goes first, then the cap is lifted, so that bindings removed during an export
        // do not leave the image cache held at 64 megabytes.
        output_->setExportStateHook({});
        cache_.imageCache().capLimit(0);
    }
    if (render_ || output_)
        cache_.waveformCache().setIdleCheck({});
    if (render_)
        render_->video.setFrameStartHook({});
    if (edit_) {
        // Cleared only while they still point here, so that links another object has set since are
        // kept.
        if (edit_->commandLinks.cache == this)
            edit_->commandLinks.cache = nullptr;
        if (edit_->commandLinks.inputFile == this)
            edit_->commandLinks.inputFile = nullptr;
    }
}

void ServiceBindings::waitAllTasks()
{
    cache_.imageCache().cache().thread().waitAllTasks();
    cache_.audioCache().cache().thread().waitAllTasks();
    cache_.modelCache().cache().thread().waitAllTasks();
    cache_.waveformCache().cache().thread().waitAllTasks();
}

void ServiceBindings::clearMediaCaches() { cache_.clearAll(); }

void ServiceBindings::advanceMediaGeneration()
{
    if (input_)
        input_->fileSource().advanceMediaGeneration();
}

void ServiceBindings::leaveScene() { cache_.leaveScene(); }

void ServiceBindings::closeAllFiles()
{
    if (input_)
        input_->closeAllFiles();
}

bool ServiceBindings::getMediaFile(const std::wstring& path, Edit::MediaFileInfo& info)
{
    if (!input_)
        return false;
    auto file = input_->getMediaFile(path);
    if (!file)
        return false;
    // Reset only once the file is open: on failure the caller's info keeps its old contents, on
    // success no earlier field remains.
    info = {};
    info.hasVideo = file->hasVideo();
    info.width = file->width;
    info.height = file->height;
    info.videoRate = int(file->rate);
    info.videoScale = int(file->scale);
    info.hasAudio = file->hasAudio();
    info.audioRate = file->sampleRate;
    return true;
}

} // namespace Cache
