#pragma once

#include "effect/EffectBase.h"

#include <memory>
#include <type_traits>

namespace Effect {

// The base of a concrete effect class: Derived's fresh instances are made
// with its default constructor. Base is the effect class Derived extends.
template <typename Derived, typename Base = EffectBase>
class EffectOf : public Base {
public:
    using Base::Base;

    std::shared_ptr<EffectBase> createInstance() const override { return std::make_shared<Derived>(); }
};

// The base of an effect whose GPU objects live in one resource, made once on
// the registry's prototype and shared by every instance made from it.
// Derived holds it in a shared_ptr member `resource`; it is constructed with
// Derived::ResourceShader when Derived names a shader that way, with no
// arguments otherwise.
template <typename Derived, typename Base = EffectBase>
class SharedResourceEffectOf : public EffectOf<Derived, Base> {
public:
    using EffectOf<Derived, Base>::EffectOf;

    void createResource() override
    {
        auto& resource = static_cast<Derived&>(*this).resource;
        using Resource = typename std::remove_reference_t<decltype(resource)>::element_type;
        // The old resource is released before the new one is built.
        resource.reset();
        if constexpr (requires { Derived::ResourceShader; })
            resource = std::make_shared<Resource>(Derived::ResourceShader);
        else
            resource = std::make_shared<Resource>();
    }

    void shareResource(const EffectBase& prototype) override
    {
        static_cast<Derived&>(*this).resource = dynamic_cast<const Derived&>(prototype).resource;
    }
};

} // namespace Effect
