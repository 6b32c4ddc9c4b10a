#pragma once

#include "system/Exception.h"
#include "system/TypeName.h"

#include <functional>
#include <memory>
#include <string>

namespace Media {

// One drawing or device object made on first use by the generator its owner
// set, then kept. An owner may also store an object directly; clearing it
// makes the next use run the generator again. No lock: one thread at a time.
template <typename T>
class ComResource {
public:
    using Pointer = std::shared_ptr<T>;
    using Generator = std::function<void(Pointer*)>;

    ComResource() = default;
    explicit ComResource(Generator generator) : generator(std::move(generator)) {}
    ~ComResource()
    {
        // The object goes before the generator that may refer to its maker.
        resource.reset();
        generator = nullptr;
    }
    ComResource(const ComResource&) = delete;
    ComResource& operator=(const ComResource&) = delete;

    // The object, made by the generator when there is none yet.
    const Pointer& createResource()
    {
        if (resource)
            return resource;
        Generator copy = generator;
        if (!copy) {
            const std::string place = "Media::ComResource<" + System::typeName<T>() + ">::createResource";
            throw System::Exception::message(place.c_str(), "resource generator not set.");
        }
        copy(&resource);
        return resource;
    }

    T* get() const { return resource.get(); }
    explicit operator bool() const { return static_cast<bool>(resource); }
    void set(Pointer object) { resource = std::move(object); }
    void reset() { resource.reset(); }
    void setGenerator(Generator value) { generator = std::move(value); }

    Pointer resource;
    Generator generator;
};

} // namespace Media
