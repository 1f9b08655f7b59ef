#pragma once

// The graphics adapter the report is about: of the adapters with more than half a GiB of their
// own memory, the one with the most (on a laptop with two graphics processors, the discrete one
// rather than the integrated one listed first), or else the first line nvidia-smi prints. On
// Windows the adapters are those DXGI lists as hardware; on Linux they are nvidia-smi's and the
// DRM cards whose memory sysfs or, for Intel's, the driver's query states (gpu_linux.hpp). This
// header holds the pure rules both share, the nvidia-smi query and the Windows readers.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "spec/machine_spec.hpp"

namespace specprobe {

// Adapters with this bit in their flags are software renderers and are skipped.
inline constexpr std::uint32_t DXGI_ADAPTER_FLAG_SOFTWARE = 2;
// An adapter is taken only when its dedicated memory in GiB is strictly above this.
inline constexpr float MIN_DEDICATED_VRAM_GIB = 0.5f;
inline constexpr std::size_t ADAPTER_DESCRIPTION_LENGTH = 128;

// What the scan reads of an adapter's description.
struct AdapterDescription {
    // UTF-16, NUL-terminated when shorter than the array.
    std::array<char16_t, ADAPTER_DESCRIPTION_LENGTH> description{};
    std::uint64_t dedicated_video_memory = 0;  // bytes
    std::uint32_t flags = 0;
};

// One adapter obtained from an AdapterSource. Destroying it releases it.
class AdapterHandle {
public:
    virtual ~AdapterHandle() = default;
    // The description, or none when the query fails.
    virtual std::optional<AdapterDescription> describe() = 0;
};

// The list of adapters, in enumeration order (DXGI's factory on Windows, a fake in tests).
// Destroying it releases it.
class AdapterSource {
public:
    virtual ~AdapterSource() = default;
    // The adapter at the index, or null when the enumeration fails there. Any failure ends the
    // list, not only the one past the last adapter: no index beyond it is asked for.
    virtual std::unique_ptr<AdapterHandle> adapter_at(std::uint32_t index) = 0;
};

// Whether an adapter with this many bytes of dedicated memory can be the one the report is
// about: more than half a GiB, the count rounded to GiB in single precision.
bool has_enough_dedicated_memory(std::uint64_t dedicated_bytes);

// The choice among adapters, wherever they are listed: an adapter takes the place of the best
// one listed before it (none yet: best_bytes is empty) when it has enough dedicated memory and
// strictly more bytes of it, so among equals the first one listed stays.
bool outranks_best_adapter(std::uint64_t dedicated_bytes, std::optional<std::uint64_t> best_bytes);

// Walks the adapters until the enumeration ends and takes, of those that are hardware and have
// more than half a GiB of dedicated memory, the one with the most dedicated memory (in bytes),
// the first listed among equals. A failed description query skips its adapter. Each adapter is
// released before the next is asked for, and the source before the name is decoded and the
// bandwidth estimated for the adapter taken.
std::optional<GpuInfo> scan_adapters(std::unique_ptr<AdapterSource> source);

// Decimal floating-point text to the nearest single-precision number, ties to even: an optional
// sign, digits with at most one point (at least one digit), an optional exponent; or inf,
// infinity or nan in any letter case, optionally signed. Nothing else, nothing around it.
// Values beyond the range become infinity or zero (with their sign), as rounding says.
std::optional<float> parse_decimal_float(std::string_view text);

// The first line of "nvidia-smi --query-gpu=name,memory.total --format=csv,noheader,nounits":
// name, comma, MiB. Further fields and lines are ignored; anything unreadable gives none. The
// name is kept to its first MAX_OUTSIDE_TEXT_CODE_POINTS code points.
std::optional<GpuInfo> parse_nvidia_smi_output(std::string_view stdout_bytes);

// Windows: the DXGI adapter scan; none when DXGI is missing or lists no adapter that qualifies.
std::optional<GpuInfo> probe_gpu_dxgi();

// Runs "nvidia-smi --query-gpu=name,memory.total --format=csv,noheader,nounits", which prints
// one line per NVIDIA adapter, and returns its standard output whatever its exit code; none
// when it cannot be run.
std::optional<std::string> query_nvidia_smi();

// Windows: asks nvidia-smi; none when it cannot be run or its output is unreadable.
std::optional<GpuInfo> probe_gpu_nvidia_smi();

// The adapter the report is about, or none.
std::optional<GpuInfo> probe_gpu();

}  // namespace specprobe
