#pragma once

// Owners for the Windows resources the program obtains. Each takes its resource the moment it
// is obtained and gives it back exactly once, on every path. Windows only.

#include <windows.h>

#include <memory>
#include <utility>

namespace specprobe {

// Owns a resource whose empty value is Empty and which is given back with Close.
template <typename T, T Empty, typename Close>
class UniqueResource {
public:
    UniqueResource() = default;
    explicit UniqueResource(T value) : value_(value) {}
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    ~UniqueResource() { reset(); }

    T get() const { return value_; }
    explicit operator bool() const { return value_ != Empty; }
    // For calls that hand the resource out through a pointer; any held resource goes first.
    T* put() {
        reset();
        return &value_;
    }
    T release() { return std::exchange(value_, Empty); }
    void reset(T value = Empty) {
        if (value_ != Empty) Close{}(value_);
        value_ = value;
    }

private:
    T value_ = Empty;
};

struct CloseHandleFn {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
struct RegCloseKeyFn {
    void operator()(HKEY key) const { ::RegCloseKey(key); }
};
struct FreeLibraryFn {
    void operator()(HMODULE module) const { ::FreeLibrary(module); }
};

// A kernel handle whose empty value is null (processes, threads, pipes, events).
using UniqueHandle = UniqueResource<HANDLE, nullptr, CloseHandleFn>;
// A registry key opened by the program.
using UniqueRegKey = UniqueResource<HKEY, nullptr, RegCloseKeyFn>;
// A DLL loaded by the program.
using UniqueLibrary = UniqueResource<HMODULE, nullptr, FreeLibraryFn>;

// A file handle, whose failure value is INVALID_HANDLE_VALUE rather than null.
class UniqueFileHandle {
public:
    UniqueFileHandle() = default;
    explicit UniqueFileHandle(HANDLE handle) : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
    HANDLE get() const { return handle_.get(); }
    explicit operator bool() const { return static_cast<bool>(handle_); }
    void reset() { handle_.reset(); }

private:
    UniqueHandle handle_;
};

// Holds one reference to a COM interface and releases it once.
template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            ptr_ = std::exchange(other.ptr_, nullptr);
        }
        return *this;
    }
    ~ComPtr() { reset(); }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    // For calls that return an interface through a T** (set to null beforehand).
    T** put() {
        reset();
        return &ptr_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    void reset() {
        if (ptr_ != nullptr) std::exchange(ptr_, nullptr)->Release();
    }

private:
    T* ptr_ = nullptr;
};

// A process-and-thread attribute list for CreateProcessW, with room for `count` attributes.
// Deleted once; empty (get() is null) when it could not be made.
class UniqueProcThreadAttributeList {
public:
    explicit UniqueProcThreadAttributeList(DWORD count) {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, count, 0, &size);
        if (size == 0) return;
        auto storage = std::make_unique<unsigned char[]>(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.get());
        if (!::InitializeProcThreadAttributeList(list, count, 0, &size)) return;
        storage_ = std::move(storage);
    }
    UniqueProcThreadAttributeList(const UniqueProcThreadAttributeList&) = delete;
    UniqueProcThreadAttributeList& operator=(const UniqueProcThreadAttributeList&) = delete;
    ~UniqueProcThreadAttributeList() {
        if (storage_) ::DeleteProcThreadAttributeList(get());
    }

    LPPROC_THREAD_ATTRIBUTE_LIST get() const {
        return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
    }

private:
    std::unique_ptr<unsigned char[]> storage_;
};

}  // namespace specprobe
