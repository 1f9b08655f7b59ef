#pragma once

// Shared by the fuzz targets: a property check that aborts (so libFuzzer keeps the input), and a
// reader that carves numbers and byte runs out of the fuzzer's input until it runs dry.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace fuzzing {

inline void require(bool condition) {
    if (!condition) std::abort();
}

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ == size_; }
    std::size_t remaining() const { return size_ - at_; }

    // Missing bytes read as zero, so every call gives a value.
    std::uint8_t take_u8() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t take_u16() { return static_cast<std::uint16_t>(take_u8() | (take_u8() << 8)); }
    std::uint32_t take_u32() {
        const std::uint32_t low = take_u16();
        return low | (static_cast<std::uint32_t>(take_u16()) << 16);
    }
    std::uint64_t take_u64() {
        const std::uint64_t low = take_u32();
        return low | (static_cast<std::uint64_t>(take_u32()) << 32);
    }

    // Up to `count` bytes (fewer when the input ends).
    std::string_view take_bytes(std::size_t count) {
        if (count > remaining()) count = remaining();
        const std::string_view bytes(reinterpret_cast<const char*>(data_ + at_), count);
        at_ += count;
        return bytes;
    }
    // A run whose length is the next byte.
    std::string_view take_short_bytes() { return take_bytes(take_u8()); }
    std::string_view take_rest() { return take_bytes(remaining()); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

}  // namespace fuzzing
