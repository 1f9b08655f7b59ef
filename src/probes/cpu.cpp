#include "probes/cpu.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "spec/text.hpp"
#include "spec/units.hpp"

namespace specprobe {
namespace {

constexpr std::uint32_t XSAVE_BIT = 1u << 26;
constexpr std::uint32_t OSXSAVE_BIT = 1u << 27;
constexpr std::uint32_t AVX2_BIT = 1u << 5;
constexpr std::uint32_t AVX512F_BIT = 1u << 16;
// SSE and AVX register state saved by the operating system.
constexpr std::uint64_t XCR0_AVX_STATE = 0x6;
// Opmask registers, upper halves of ZMM0-15 and ZMM16-31.
constexpr std::uint64_t XCR0_AVX512_STATE = 0xE0;

// Every topology record starts with Relationship (offset 0) and Size (offset 4).
constexpr std::uint32_t RECORD_HEADER_BYTES = 8;

std::uint32_t read_u32_le(std::span<const std::byte> bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value |= std::to_integer<std::uint32_t>(bytes[offset + i]) << (8 * i);
    }
    return value;
}

void append_register_bytes(std::array<std::uint8_t, BRAND_BYTE_COUNT>& bytes, std::size_t& at,
                           std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at++] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

std::string brand_from_cpuid_bytes(const std::array<std::uint8_t, BRAND_BYTE_COUNT>& bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    std::string text(bytes.begin(), end);
    if (!is_well_formed_utf8(text)) return {};
    return text;
}

std::string cpu_brand_from(InstructionSource& source) {
    if (source.cpuid(HIGHEST_EXTENDED_LEAF_QUERY, 0).eax < LAST_BRAND_LEAF) return {};
    std::array<std::uint8_t, BRAND_BYTE_COUNT> bytes{};
    std::size_t at = 0;
    for (std::uint32_t leaf = FIRST_BRAND_LEAF; leaf <= LAST_BRAND_LEAF; ++leaf) {
        const CpuidRegisters registers = source.cpuid(leaf, 0);
        append_register_bytes(bytes, at, registers.eax);
        append_register_bytes(bytes, at, registers.ebx);
        append_register_bytes(bytes, at, registers.ecx);
        append_register_bytes(bytes, at, registers.edx);
    }
    return brand_from_cpuid_bytes(bytes);
}

std::uint32_t count_processor_cores(std::span<const std::byte> buffer, std::uint32_t length) {
    const std::size_t end = std::min<std::size_t>(length, buffer.size());
    std::uint32_t cores = 0;
    std::size_t offset = 0;
    while (offset < end) {
        if (end - offset < RECORD_HEADER_BYTES) break;
        const std::uint32_t relationship = read_u32_le(buffer, offset);
        const std::uint32_t size = read_u32_le(buffer, offset + 4);
        if (size < RECORD_HEADER_BYTES || size > end - offset) break;
        if (relationship == PROCESSOR_RELATION_CORE) ++cores;
        offset += size;
    }
    return cores;
}

std::optional<std::uint32_t> physical_core_count_from(const ProcessorInformationQuery& query,
                                                      const LastErrorReader& last_error) {
    std::uint32_t length = 0;
    static_cast<void>(query(nullptr, length));  // only the size it asks for matters
    try {
        std::vector<std::byte> buffer(length);
        while (!query(buffer.data(), length)) {
            if (last_error() != INSUFFICIENT_BUFFER_ERROR) return std::nullopt;
            // Offer more than was asked for, so a topology that grows between two calls (a
            // processor brought online) is still likely to fit next time.
            const std::uint32_t required = length;
            const std::size_t allocated = buffer.size();
            const std::uint32_t margin =
                required > allocated ? required - static_cast<std::uint32_t>(allocated) : 1;
            const std::uint32_t next = required + margin;
            if (next < required) return std::nullopt;  // wrapped past 2^32
            if (buffer.size() < next) buffer.resize(next);
            length = next;
        }
        return count_processor_cores(buffer, length);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

AvxSupport avx_support_from_cpuid(std::uint32_t highest_basic_leaf, std::uint32_t leaf1_ecx,
                                  std::uint32_t leaf7_ebx, std::optional<std::uint64_t> xcr0) {
    static_cast<void>(leaf1_ecx);  // its XSAVE bits only decide whether XCR0 was read
    if (highest_basic_leaf == 0 || !xcr0) return {};
    const bool avx_state = (*xcr0 & XCR0_AVX_STATE) == XCR0_AVX_STATE;
    const bool avx512_state = (*xcr0 & XCR0_AVX512_STATE) == XCR0_AVX512_STATE;
    AvxSupport support;
    support.avx2 = avx_state && (leaf7_ebx & AVX2_BIT) != 0;
    support.avx512f = avx_state && avx512_state && (leaf7_ebx & AVX512F_BIT) != 0;
    return support;
}

AvxSupport detect_avx_support_with(InstructionSource& source) {
    const std::uint32_t highest_leaf = source.cpuid(0, 0).eax;
    if (highest_leaf == 0) return {};
    const std::uint32_t leaf1_ecx = source.cpuid(1, 0).ecx;
    const std::uint32_t leaf7_ebx = highest_leaf >= 7 ? source.cpuid(7, 0).ebx : 0;
    std::optional<std::uint64_t> xcr0;
    if ((leaf1_ecx & (XSAVE_BIT | OSXSAVE_BIT)) == (XSAVE_BIT | OSXSAVE_BIT)) {
        xcr0 = source.xgetbv(0);
    }
    return avx_support_from_cpuid(highest_leaf, leaf1_ecx, leaf7_ebx, xcr0);
}

std::uint32_t logical_processors_from(std::uint32_t all_groups, std::uint32_t own_group) {
    return all_groups != 0 ? all_groups : own_group;
}

std::uint32_t ram_gb_from_bytes(std::uint64_t bytes) {
    constexpr float LARGEST_BELOW_2_POW_32 = 4294967040.0f;
    const float gib = std::round(nearest_float(bytes) * GIB_PER_BYTE);
    if (std::isnan(gib) || gib < 0.0f) return 0;
    if (gib > LARGEST_BELOW_2_POW_32) return 4294967295u;
    return static_cast<std::uint32_t>(gib);
}

CpuInfo probe_cpu_with(const CpuReaders& readers) {
    CpuInfo info;
    info.threads = readers.logical_processor_count();
    info.brand = info.threads == 0 ? std::string(FALLBACK_CPU_BRAND) : readers.read_cpu_brand();
    info.cores = readers.physical_core_count().value_or(FALLBACK_CORE_COUNT);
    const AvxSupport avx = readers.detect_avx_support();
    info.avx2 = avx.avx2;
    info.avx512 = info.avx2 && avx.avx512f;
    return info;
}

}  // namespace specprobe
