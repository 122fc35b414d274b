// Objects that all importer instances of a process share.
#pragma once

#include <algorithm>
#include <map>
#include <mutex>

#include "components/module_loader.h"

namespace trovix {

/// Thrown by a shared object's constructor to fail with a module's own result and no message.
struct CSharedObjectException {
    uint32_t code;
};

class CBaseSharedObject {
public:
    explicit CBaseSharedObject(const Host& host) : host_(host) {}
    CBaseSharedObject(const CBaseSharedObject&) = delete;
    CBaseSharedObject& operator=(const CBaseSharedObject&) = delete;
    virtual ~CBaseSharedObject() = default;

protected:
    const Host host_;  ///< The creator's callbacks, which the module keeps using after the creator has gone.
};

class CBaseSharedObjectSettings {
public:
    virtual ~CBaseSharedObjectSettings() = default;
    /// Objects are shared when their keys, and their users' callbacks, are equal.
    virtual std::string GetKey() const = 0;

    Path path;

protected:
    /// The path as 8-bit text, a wide one in UTF-8; throws std::runtime_error for a wide one that cannot be
    /// converted or whose UTF-8 form is longer than 2047 bytes.
    std::string wide_to_utf8() const;
};

/// The settings' key, followed by the handle and the callbacks that a shared object may use.
std::string sharing_key(const CBaseSharedObjectSettings& settings, const Host& host);

/// Throws the std::runtime_error that tells why a shared module was not loaded.
[[noreturn]] void throw_load_failure(const ModuleKind& kind, const LoadFailure& failure);

template <class Entries>
using Library = LoadedModule<Entries>;

/// The process's one library with these entries, loaded with this caller's directories when nobody holds it.
template <class Entries>
std::shared_ptr<const Library<Entries>> AcquireLibrary(const ModuleKind& kind,
                                                       const ComponentPathTable& paths, const Host& host) {
    static std::mutex mutex;
    static std::weak_ptr<const Library<Entries>> live;
    const std::lock_guard lock(mutex);
    if (auto library = live.lock()) return library;

    LoadFailure failure;
    auto library = std::make_shared<const Library<Entries>>(
        load_module<Entries>(kind, {.paths = paths, .reporter = &host, .failure = &failure}));
    if (!*library) throw_load_failure(kind, failure);
    live = library;
    return library;
}

template <class Object, class Settings>
class SharedStorage {
public:
    struct Releaser {
        void operator()(Object* object) const { Instance().Release(object); }
    };
    /// One use of a shared object, given back with the pointer.
    using Use = std::unique_ptr<Object, Releaser>;

    static SharedStorage& Instance() {
        static SharedStorage storage;
        return storage;
    }

    /// The object for these settings, made when nobody holds it. Null for a failure, with `result` the code
    /// of a CSharedObjectException, or 1 after the text of another exception has been reported.
    Use Acquire(const Settings& settings, const ComponentPathTable& paths, const Host& host,
                uint32_t& result) {
        result = kOk;
        try {
            const std::string key = sharing_key(settings, host);
            const std::lock_guard lock(mutex_);
            auto entry = entries_.find(key);
            if (entry == entries_.end()) {
                auto object = std::make_unique<Object>(paths, host, settings);
                entry = entries_.try_emplace(key).first;
                entry->second.object = object.release();
            }
            ++entry->second.uses;
            return Use(entry->second.object);
        } catch (const CSharedObjectException& refusal) {
            result = refusal.code;
        } catch (const std::exception& failure) {
            result = host.fail("%s", failure.what());
        }
        return nullptr;
    }

private:
    /// An object that is still in use when the process ends is left alone: its module may be gone by then.
    struct Entry {
        uint32_t uses = 0;
        Object* object = nullptr;
    };

    void Release(Object* object) {
        const std::lock_guard lock(mutex_);
        const auto entry =
            std::ranges::find(entries_, object, [](const auto& item) { return item.second.object; });
        if (entry == entries_.end() || --entry->second.uses > 0) return;
        delete object;
        entries_.erase(entry);
    }

    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

}  // namespace trovix
