#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "probes/cpuid.hpp"
#include "spec/machine_spec.hpp"

namespace specprobe {

// Brand, physical cores, logical processors and AVX2 / AVX-512 support. Never fails: what cannot
// be measured takes its fallback.
CpuInfo probe_cpu();

// Installed memory in whole GiB; 0 when it cannot be read.
std::uint32_t probe_memory();

// --- Values and rules, the same on every platform -------------------------------------------

// The brand when the system reports no logical processor at all.
inline constexpr std::string_view FALLBACK_CPU_BRAND = "Unknown CPU";
// The core count when the processor topology cannot be read.
inline constexpr std::uint32_t FALLBACK_CORE_COUNT = 4;

// Processor-topology query: every relationship, and the relationship of one physical core.
inline constexpr std::uint32_t PROCESSOR_RELATION_ALL = 0xFFFF;
inline constexpr std::uint32_t PROCESSOR_RELATION_CORE = 0;
// The one failure of the topology query after which it is asked again, with a bigger buffer.
inline constexpr std::uint32_t INSUFFICIENT_BUFFER_ERROR = 122;

// CPUID leaves of the brand text: the extended leaf that reports the highest one, and the
// three that hold 16 bytes each.
inline constexpr std::uint32_t HIGHEST_EXTENDED_LEAF_QUERY = 0x80000000;
inline constexpr std::uint32_t FIRST_BRAND_LEAF = 0x80000002;
inline constexpr std::uint32_t LAST_BRAND_LEAF = 0x80000004;
inline constexpr std::size_t BRAND_BYTE_COUNT = 48;

// AVX2 and AVX-512 Foundation, each including that the operating system saves its registers.
struct AvxSupport {
    bool avx2 = false;
    bool avx512f = false;
};

// The brand bytes up to the first zero byte, kept exactly (padding spaces included) when they
// are well-formed UTF-8, and the empty text when they are not.
std::string brand_from_cpuid_bytes(const std::array<std::uint8_t, BRAND_BYTE_COUNT>& bytes);

// The brand text through CPUID: empty when the processor lacks the brand leaves.
std::string cpu_brand_from(InstructionSource& source);

// Counts the physical-core records among the variable-length topology records in the first
// `length` bytes of the buffer (never more than the buffer holds). A malformed record (one that
// is shorter than its own header or runs past the end) ends the walk.
std::uint32_t count_processor_cores(std::span<const std::byte> buffer, std::uint32_t length);

// The topology query: fills at most `length` bytes of the buffer (null on the first call, which
// only asks for the size) and sets `length` to the bytes written or, when the buffer is too
// small, to the bytes required. True on success.
using ProcessorInformationQuery = std::function<bool(std::byte* buffer, std::uint32_t& length)>;
// The error code of the query that just failed.
using LastErrorReader = std::function<std::uint32_t()>;

// Asks the query for the size, then for the records, growing the buffer while it reports
// INSUFFICIENT_BUFFER_ERROR, and counts the cores. Empty on any other failure and when the next
// buffer size would not fit in 32 bits.
std::optional<std::uint32_t> physical_core_count_from(const ProcessorInformationQuery& query,
                                                      const LastErrorReader& last_error);

// The AVX decision from the raw CPUID / XGETBV values. `xcr0` is empty when XGETBV was not run.
AvxSupport avx_support_from_cpuid(std::uint32_t highest_basic_leaf, std::uint32_t leaf1_ecx,
                                  std::uint32_t leaf7_ebx, std::optional<std::uint64_t> xcr0);

// Runs the instructions the AVX decision needs: XGETBV only when leaf 1 reports that the
// processor has XSAVE and the operating system has enabled it.
AvxSupport detect_avx_support_with(InstructionSource& source);

// The logical processors of the machine: those of every processor group (a group holds at most
// 64, and big or multi-socket machines have several) when that count could be taken (not 0),
// else those of the calling process's own group.
std::uint32_t logical_processors_from(std::uint32_t all_groups, std::uint32_t own_group);

// Bytes to whole GiB: rounded to single precision, scaled, rounded half away from zero, and
// saturated to the unsigned 32-bit range.
std::uint32_t ram_gb_from_bytes(std::uint64_t bytes);

// The platform readers probe_cpu is made of, so the probe's order and fallbacks can be checked
// without the platform.
struct CpuReaders {
    std::function<std::uint32_t()> logical_processor_count;
    std::function<std::string()> read_cpu_brand;
    std::function<std::optional<std::uint32_t>()> physical_core_count;
    std::function<AvxSupport()> detect_avx_support;
};

// Threads and brand first, then the cores, then AVX2, and AVX-512 only when AVX2 was found.
CpuInfo probe_cpu_with(const CpuReaders& readers);

// --- Platform readers (one file per platform) -------------------------------------------------

std::uint32_t logical_processor_count();
std::string read_cpu_brand();
std::optional<std::uint32_t> physical_core_count();
// Measured once per process; later calls give the stored result.
AvxSupport detect_avx_support();
std::uint64_t total_physical_memory();

}  // namespace specprobe
