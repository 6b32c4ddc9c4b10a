#pragma once

#include "system/Exception.h"
#include "system/TypeName.h"

#include <string>

namespace System {

// The counted scope of a service or panel. Opening the first scope creates
// the one instance; closing the last destroys it. Start-up opens one scope
// per service in a fixed order and shutdown closes them in reverse, so a
// service's global pointer is valid exactly while its scope is open.
// Scopes open and close on the main thread only: start-up opens a service
// before any thread that reads its pointer starts, and shutdown closes it
// after those threads stop, so the pointer itself needs no lock.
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
    static inline T* instance_ = nullptr;
    static inline int count_ = 0;
};

} // namespace System
