// The two loops that ask the system again with a bigger buffer, against a fake system call that
// the fuzz input scripts: each call answers success, "too small" with any required size (also a
// shrinking or growing one), or another error. The fake fills every byte it is offered, so a
// buffer smaller than the size offered is caught by AddressSanitizer; the loops must end when the
// script does and give what the last successful answer held.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz_input.hpp"
#include "probes/cpu.hpp"
#include "probes/os.hpp"

namespace {

using fuzzing::FuzzInput;
using fuzzing::require;

enum class Answer { success, too_small, other_error };

Answer next_answer(FuzzInput& input) {
    switch (input.take_u8() % 3) {
        case 1: return Answer::too_small;
        case 2: return Answer::other_error;
        default: return Answer::success;  // also once the script has run out, so the loops end
    }
}

// A required size: mostly small, and after the first answer sometimes so large that the next
// size cannot be computed in 32 bits (never one that would be allocated: the first answer is
// allocated as it is, and the loop grows only to sizes it can compute).
std::uint32_t required_size(FuzzInput& input, bool first) {
    const std::uint16_t low = input.take_u16();
    const bool huge = (input.take_u8() & 0x0F) == 0;
    return !first && huge ? 0xFFFF0000u | low : low;
}

void check_core_count(FuzzInput& input) {
    std::uint32_t calls = 0;
    std::uint32_t error = 0;
    Answer last = Answer::success;
    std::uint32_t last_required = 0;
    std::vector<std::byte> written;

    const specprobe::ProcessorInformationQuery query = [&](std::byte* buffer, std::uint32_t& length) {
        ++calls;
        require(calls == 1 ? buffer == nullptr && length == 0 : (buffer != nullptr || length == 0));
        if (buffer != nullptr) std::memset(buffer, 0xEE, length);
        last = next_answer(input);
        switch (last) {
            case Answer::success: {
                const std::string_view bytes = input.take_bytes(std::min<std::uint32_t>(length, input.take_u16()));
                if (buffer != nullptr) std::memcpy(buffer, bytes.data(), bytes.size());
                written.assign(reinterpret_cast<const std::byte*>(bytes.data()),
                               reinterpret_cast<const std::byte*>(bytes.data()) + bytes.size());
                length = static_cast<std::uint32_t>(bytes.size());
                return true;
            }
            case Answer::too_small:
                error = specprobe::INSUFFICIENT_BUFFER_ERROR;
                length = last_required = required_size(input, calls == 1);
                return false;
            case Answer::other_error:
                error = specprobe::INSUFFICIENT_BUFFER_ERROR + 1 + input.take_u8();
                return false;
        }
        return false;
    };
    const specprobe::LastErrorReader last_error = [&] { return error; };

    const std::optional<std::uint32_t> cores = specprobe::physical_core_count_from(query, last_error);
    require(calls >= 2);  // the records are always asked for after the size
    if (last == Answer::success) {
        require(cores == specprobe::count_processor_cores(written, static_cast<std::uint32_t>(written.size())));
    } else if (last == Answer::too_small) {
        // Given up only because the next size would not fit in 32 bits.
        require(!cores && last_required >= 0x80000000u);
    } else {
        require(!cores);
    }
}

void check_registry_text(FuzzInput& input) {
    Answer last = Answer::success;
    std::string stored;

    const specprobe::RegistryValueQuery query = [&](std::uint8_t* buffer, std::uint32_t& size) -> std::uint32_t {
        require(buffer != nullptr || size == 0);
        if (buffer != nullptr) std::memset(buffer, 0xEE, size);
        last = next_answer(input);
        switch (last) {
            case Answer::success: {
                stored = std::string(input.take_bytes(std::min<std::uint32_t>(size, input.take_u16())));
                if (!stored.empty()) std::memcpy(buffer, stored.data(), stored.size());
                size = static_cast<std::uint32_t>(stored.size());
                return 0;
            }
            case Answer::too_small:
                size = input.take_u16();  // the value may have grown or shrunk meanwhile
                return specprobe::MORE_DATA_ERROR;
            case Answer::other_error:
                return specprobe::MORE_DATA_ERROR + 1 + input.take_u8();
        }
        return 1;
    };

    const std::optional<std::string> text = specprobe::query_registry_text(query);
    if (last == Answer::success) {
        const std::vector<std::uint8_t> bytes(stored.begin(), stored.end());
        require(text == specprobe::decode_registry_text(bytes, bytes.size()));
    } else {
        require(!text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    // The first byte picks the loop, so each gets the whole script.
    if (input.take_u8() % 2 == 0) {
        check_core_count(input);
    } else {
        check_registry_text(input);
    }
    return 0;
}
