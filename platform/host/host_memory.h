// Owning types for memory from the host's allocation callback.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>

#include "platform/host/host.h"

namespace trovix {

/// Destroys an object and hands its block back to the callback pair that it came from.
template <class T>
struct HostDeleter {
    void* app = nullptr;
    trovix_free_fn free = nullptr;

    HostDeleter() = default;
    explicit HostDeleter(const Host& host) : app(host.callbacks()->app), free(host.callbacks()->free) {}
    void operator()(T* object) const {
        object->~T();
        free(app, object);
    }
};

template <class T>
using HostPtr = std::unique_ptr<T, HostDeleter<T>>;

/// A new object in the host's memory; null when the host has none.
template <class T, class... Arguments>
HostPtr<T> make_hosted(const Host& host, Arguments&&... arguments) {
    void* block = host.allocate(sizeof(T));
    if (!block) return nullptr;
    try {
        // Aggregates are built with braces, which every compiler of C++20 takes for them.
        if constexpr (std::is_aggregate_v<T>) {
            return HostPtr<T>(new (block) T{std::forward<Arguments>(arguments)...}, HostDeleter<T>(host));
        } else {
            return HostPtr<T>(new (block) T(std::forward<Arguments>(arguments)...), HostDeleter<T>(host));
        }
    } catch (...) {
        host.release(block);
        throw;
    }
}

/// An array of plain values in the host's memory. New elements are not initialised.
template <class T>
requires std::is_trivially_copyable_v<T>
class HostArray {
public:
    HostArray() = default;
    HostArray(HostArray&& other) noexcept { swap(other); }
    HostArray& operator=(HostArray&& other) noexcept {
        HostArray(std::move(other)).swap(*this);
        return *this;
    }

    /// Drops the contents and makes room for `count` elements; false, and empty, when there is no memory.
    [[nodiscard]] bool allocate(const Host& host, size_t count) {
        reset();
        if (count > SIZE_MAX / sizeof(T)) return false;
        if (count == 0) return true;
        data_ = HostPtr<T>(static_cast<T*>(host.allocate(count * sizeof(T))), HostDeleter<T>(host));
        size_ = data_ ? count : 0;
        return data_ != nullptr;
    }

    /// Makes room for at least `count` elements, keeping the first `kept`; false, and unchanged, without
    /// memory.
    [[nodiscard]] bool grow(const Host& host, size_t count, size_t kept = 0) {
        if (count <= size_) return true;
        HostArray larger;
        if (!larger.allocate(host, count)) return false;
        std::copy_n(data(), std::min(kept, size_), larger.data());
        swap(larger);
        return true;
    }

    [[nodiscard]] bool assign(const Host& host, std::span<const T> values) {
        if (!allocate(host, values.size())) return false;
        std::copy(values.begin(), values.end(), data());
        return true;
    }

    void reset() {
        data_.reset();
        size_ = 0;
    }
    void swap(HostArray& other) noexcept {
        data_.swap(other.data_);
        std::swap(size_, other.size_);
    }

    T* data() const { return data_.get(); }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::span<T> span() const { return {data(), size_}; }
    T& operator[](size_t index) const { return span()[index]; }

private:
    HostPtr<T> data_;
    size_t size_ = 0;
};

using HostBuffer = HostArray<uint8_t>;

/// A standard allocator over the host's allocation callbacks, for a library container whose memory the host
/// gives. A default one has no host and refuses every allocation; without memory it throws std::bad_alloc.
template <class T>
struct HostAllocator {
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;

    HostAllocator() = default;
    explicit HostAllocator(const Host& host)
        : app(host.callbacks()->app), malloc(host.callbacks()->malloc), free(host.callbacks()->free) {}
    template <class U>
    HostAllocator(const HostAllocator<U>& other) : app(other.app), malloc(other.malloc), free(other.free) {}

    T* allocate(size_t count) {
        void* block = malloc && count <= SIZE_MAX / sizeof(T) ? malloc(app, count * sizeof(T)) : nullptr;
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) { free(app, block); }
    template <class U>
    bool operator==(const HostAllocator<U>& other) const {
        return app == other.app && malloc == other.malloc && free == other.free;
    }

    void* app = nullptr;
    trovix_malloc_fn malloc = nullptr;
    trovix_free_fn free = nullptr;
};

}  // namespace trovix
