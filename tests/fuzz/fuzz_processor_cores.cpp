// The topology walk on any buffer and any returned length: it stays inside the buffer (the
// buffer is a heap copy of exactly its bytes, so AddressSanitizer sees a read past it), and it
// counts at most one core per eight bytes. For a well-formed run of records it counts exactly
// the core records.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_input.hpp"
#include "probes/cpu.hpp"

namespace {

using fuzzing::require;

std::uint32_t read_u32(const std::vector<std::byte>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) value |= std::to_integer<std::uint32_t>(bytes[at + i]) << (8 * i);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::FuzzInput input(data, size);
    const std::uint32_t length = input.take_u32();
    const std::string_view rest = input.take_rest();
    std::vector<std::byte> buffer(rest.size());
    for (std::size_t i = 0; i < rest.size(); ++i) buffer[i] = static_cast<std::byte>(rest[i]);

    const std::uint32_t cores = specprobe::count_processor_cores(buffer, length);
    const std::size_t walked = std::min<std::size_t>(length, buffer.size());
    require(cores <= walked / 8);

    // When the records tile the walked bytes exactly, every core record counts.
    std::size_t at = 0;
    std::uint32_t expected = 0;
    bool well_formed = true;
    while (at < walked) {
        if (walked - at < 8) { well_formed = false; break; }
        const std::uint32_t record_size = read_u32(buffer, at + 4);
        if (record_size < 8 || record_size > walked - at) { well_formed = false; break; }
        if (read_u32(buffer, at) == specprobe::PROCESSOR_RELATION_CORE) ++expected;
        at += record_size;
    }
    if (well_formed) require(cores == expected);
    return 0;
}
