#pragma once

#include "system/Exception.h"
#include "system/TypeName.h"

#include <atomic>
#include <string>

namespace System {

// The counted scope of a service or panel. Opening the first scope creates
// the one instance; closing the last destroys it. Start-up opens one scope
// per service in a fixed order and shutdown closes them in reverse, so a
// service's global pointer is valid exactly while its scope is open.
// Scopes open and close on the main thread only: start-up opens a service
// before any thread that reads its pointer starts, and shutdown closes it
// after those threads stop. A service that owns threads of its own (the
// render service) stops them in its destructor, after its pointer was
// cleared: those threads may still read the pointer and must find it null
// or whole, so the pointer is atomic.
template <typename T>
class Singleton {
public:
    Singleton()
    {
        if (!instance_)
            instance_ = new T();
        ++count_;
    }

    ~Singleton()
    {
        if (count_-- == 1 && instance_) {
            T* old = instance_;
            instance_ = nullptr;
            delete old;
        }
    }

    Singleton(const Singleton&) = delete;
    Singleton& operator=(const Singleton&) = delete;

    static T* instance() { return instance_; }
    static int count() { return count_; }

    // Rebuilds a panel in place (after floating or docking it, or a change
    // of style or language). The old instance goes first: its destructor
    // writes the placement and settings that the new one's constructor
    // reads, and releases what only one panel may hold. A constructor that
    // throws leaves no instance (never a freed pointer) and the error goes
    // to the caller.
    static void recreateInstance()
    {
        if (!instance_) {
            std::string place = "System::Singleton<class " + typeName<T>() + ">::recreateInstance";
            throw Exception::message(place.c_str(), "singleton instance not created.");
        }
        T* old = instance_;
        instance_ = nullptr;
        delete old;
        T* fresh = new T();
        instance_ = fresh;
        if constexpr (requires(T& t) { t.show(true); })
            fresh->show(true);
    }

private:
    static inline std::atomic<T*> instance_{nullptr};
    static inline int count_ = 0;
};

} // namespace System
