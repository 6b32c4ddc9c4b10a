/*
 * Gives the effect tests their common parts: small effects, a log recorder, a registry fixture and
 * a timeline object. The effects hand their `items` list to each item member, so the order of
 * declaration is the order in which items are saved and copied. A test derives from RegistryTest
 * so that the service exists before it builds number items, then makes an effect and drives it
 * directly. Timeline moves one render context along an object, and LogCapture holds the lines
 * logged while it lives.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "edit/Object.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemButton.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemNumberGroup.h"
#include "effect/EffectItemText.h"
#include "effect/EffectService.h"
#include "render/RenderObjectContext.h"
#include "system/Log.h"

namespace EffectTest {

// A small input effect with one item of most kinds.
class SampleEffect : public Effect::EffectBase {
public:
    static constexpr const wchar_t* Name = L"テスト入力";

    SampleEffect() : EffectBase(Name, Effect::RoleInput, Effect::MediaVideo, Effect::MediaVideo, L"テスト分類") {}

    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<SampleEffect>(); }
    // Keeps just the id of the prototype, so a test can tell which instance was handed over; 0
    // means the call has not happened.
    void shareResource(const EffectBase& prototype) override { sharedFrom = prototype.instanceId; }

    Effect::EffectItemNumber x{items, L"X", 0, -1000, 1000, 0.1};
    Effect::EffectItemNumber y{items, L"Y", 0, -1000, 1000, 0.1};
    Effect::EffectItemNumber z{items, L"Z", 0, -1000, 1000, 0.1};
    // Declared after x, y and z, because the group takes pointers to them and they are constructed
    // in this order.
    Effect::EffectItemNumberGroup group{items, {&x, &y, &z}};
    Effect::EffectItemGroupLabel label{items, L"見出し"};
    Effect::EffectItemCheck check{items, L"反転", false};
    Effect::EffectItemColor color{items, L"色", 0xffffff};
    Effect::EffectItemText text{items, L"テキスト", L""};
    Effect::EffectItemInteger integer{items, L"整数", 3, 0, 10};
    // Has an empty name, so there is no key to save it under; the ini tests expect neither its
    // text nor its hide flag in a section.
    Effect::EffectItemString unnamed{items, L"", L"never saved"};

    uint64_t sharedFrom = 0;
};

// An effect of another class with the same kind of items.
class OtherEffect : public Effect::EffectBase {
public:
    static constexpr const wchar_t* Name = L"別の効果";

    OtherEffect() : EffectBase(Name, Effect::RoleFilter, Effect::MediaVideo, Effect::MediaVideo) {}
    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<OtherEffect>(); }

    Effect::EffectItemNumber amount{items, L"強さ", 50, 0, 100, 1};
};

// Captures the log lines of one test.
class LogCapture {
public:
    // The sink captures `this`, so the object must stay where it is until the destructor takes the
    // sink out again.
    LogCapture()
    {
        System::Log::setSink([this](const System::Log::Type& type, const char* place, const char* text) {
            lines.push_back(std::string(type.name) + "|" + place + "|" + text);
        });
    }
    ~LogCapture() { System::Log::resetSink(); }

    // Counts lines, not occurrences: a line holding the part twice adds 1. Type, place and text
    // are joined with "|", so the part may come from any of them.
    size_t count(const std::string& part) const
    {
        size_t n = 0;
        for (const auto& line : lines)
            n += line.find(part) != std::string::npos;
        return n;
    }

    std::vector<std::string> lines;
};

// Every test that builds number items needs the registry for its movements.
class RegistryTest : public ::testing::Test {
protected:
    // Googletest builds a new fixture for each test, so each one starts with its own service.
    Effect::EffectService service;
};

// An object on the timeline from `start` to `end` with section starts
// relative to the start, and a render context bound to it.
struct Timeline {
    std::shared_ptr<Edit::Object> object;
    Render::RenderObjectContext context;

    Timeline(int start, int end, std::vector<int> sectionStarts = {}, int layer = 0)
        : object(std::make_shared<Edit::Object>(layer, start, end))
    {
        object->sectionStarts = std::move(sectionStarts);
        context.layer = layer;
    }

    // The frame is the position cut towards zero: at(12.7) sets frame 12 and time 12.7. Binding
    // comes last, once frame and time are set. The same context is returned each time, so a later
    // call changes what an earlier reference shows.
    Render::RenderObjectContext& at(double position)
    {
        context.frame = static_cast<int32_t>(position);
        context.time = position;
        context.bindObject(object);
        return context;
    }
};

} // namespace EffectTest

namespace EffectTest {

// An effect whose classification is given at construction, to fill the
// registry with entries of every kind.
class ConfigurableEffect : public Effect::EffectBase {
public:
    ConfigurableEffect(const wchar_t* name, uint8_t role, uint8_t media, uint8_t type, uint8_t filterObjectFlag = 0,
                       bool hideFromMenus = false)
        : EffectBase(name, role, media, type), hideFromMenus(hideFromMenus)
    {
        // Set in the body because the EffectBase constructor used here takes no such argument.
        filterObject = filterObjectFlag;
    }

    std::shared_ptr<EffectBase> createInstance() const override
    {
        auto effect = std::make_shared<ConfigurableEffect>(name, role, media, type, filterObject, hideFromMenus);
        // inputDefine is not a constructor argument and has to be carried over by hand. Item
        // values are not copied, and both counters start at 0 in the new instance.
        effect->inputDefine = inputDefine;
        return effect;
    }
    Effect::EffectDefine* getInputEffect() override { return inputDefine; }
    void initializeDefine(Effect::EffectDefine* define) override
    {
        // Only ever sets the flag; a define already hidden stays hidden when hideFromMenus is
        // false.
        if (hideFromMenus)
            define->hiddenFromMenus = true;
        ++initializeCount;
    }
    void createResource() override { ++resourceCount; }

    Effect::EffectItemNumber level{items, L"レベル", 10, 0, 100, 1};

    bool hideFromMenus;
    Effect::EffectDefine* inputDefine = nullptr;
    int initializeCount = 0;
    int resourceCount = 0;
};

} // namespace EffectTest
