#include "probes/cpu.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace specprobe {
namespace {

std::array<std::uint8_t, BRAND_BYTE_COUNT> brand_bytes(std::string_view text) {
    std::array<std::uint8_t, BRAND_BYTE_COUNT> bytes{};
    std::memcpy(bytes.data(), text.data(), std::min(text.size(), bytes.size()));
    return bytes;
}

TEST(BrandFromCpuidBytes, KeepsTheBytesBeforeTheFirstZeroWhenTheyAreUtf8) {
    struct Case {
        std::string bytes;
        std::string expected;
        const char* why;
    };
    const std::string forty_eight(48, 'x');
    const std::vector<Case> cases = {
        {std::string("Intel\0garbage after the terminator", 34), "Intel", "stops at the first zero"},
        {forty_eight, forty_eight, "no zero byte: all 48 bytes"},
        {"   AMD Ryzen 9 7950X 16-Core Processor          ",
         "   AMD Ryzen 9 7950X 16-Core Processor          ", "padding spaces at both ends stay"},
        {std::string("\0Intel", 6), "", "first byte zero"},
        {"Intel\xFF", "", "ill-formed byte before the zero: no partial text"},
        {"Brand \xC3", "", "sequence cut off by the terminator"},
        {"Caf\xC3\xA9 CPU", "Caf\xC3\xA9 CPU", "well-formed non-ASCII text is kept"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(brand_from_cpuid_bytes(brand_bytes(c.bytes)), c.expected) << c.why;
    }
}

// Answers CPUID from a table (leaves it does not hold read as zero) and records every call.
class FakeInstructions final : public InstructionSource {
public:
    std::map<std::uint32_t, CpuidRegisters> leaves;
    std::uint64_t xcr0 = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> cpuid_calls;
    std::vector<std::uint32_t> xgetbv_calls;

    CpuidRegisters cpuid(std::uint32_t leaf, std::uint32_t subleaf) override {
        cpuid_calls.emplace_back(leaf, subleaf);
        const auto found = leaves.find(leaf);
        return found == leaves.end() ? CpuidRegisters{} : found->second;
    }
    std::uint64_t xgetbv(std::uint32_t index) override {
        xgetbv_calls.push_back(index);
        return xcr0;
    }
};

TEST(CpuBrandFrom, ReadsTheRegistersInOrderLeastSignificantByteFirst) {
    FakeInstructions cpu;
    cpu.leaves[0x80000000] = {0x80000008, 0, 0, 0};
    // "Inte" "l(R)" " Cor" "e(TM" as the processor hands them over.
    cpu.leaves[0x80000002] = {0x65746E49, 0x2952286C, 0x726F4320, 0x4D542865};
    // ") i7" and the terminator; the bytes after it are not text.
    cpu.leaves[0x80000003] = {0x37692029, 0x00000000, 0x41414141, 0x41414141};
    cpu.leaves[0x80000004] = {0x41414141, 0x41414141, 0x41414141, 0x41414141};
    EXPECT_EQ(cpu_brand_from(cpu), "Intel(R) Core(TM) i7");
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected_calls = {
        {0x80000000, 0}, {0x80000002, 0}, {0x80000003, 0}, {0x80000004, 0}};
    EXPECT_EQ(cpu.cpuid_calls, expected_calls);
}

TEST(CpuBrandFrom, IsEmptyWithoutTheLastBrandLeaf) {
    FakeInstructions cpu;
    cpu.leaves[0x80000000] = {0x80000003, 0, 0, 0};
    cpu.leaves[0x80000002] = {0x65746E49, 0, 0, 0};
    EXPECT_EQ(cpu_brand_from(cpu), "");
    EXPECT_EQ(cpu.cpuid_calls.size(), 1u) << "no brand leaf is executed";
}

// Topology records as the system lays them end to end: Relationship, Size, then Size - 8 bytes.
struct Record {
    std::uint32_t relationship;
    std::uint32_t size;
};

std::vector<std::byte> topology(const std::vector<Record>& records, std::size_t extra_bytes = 0) {
    std::vector<std::byte> bytes;
    for (const Record& r : records) {
        const std::size_t at = bytes.size();
        bytes.resize(at + std::max<std::uint32_t>(r.size, 8), std::byte{0xEE});
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<std::byte>(r.relationship >> (8 * i));
            bytes[at + 4 + i] = static_cast<std::byte>(r.size >> (8 * i));
        }
    }
    bytes.resize(bytes.size() + extra_bytes, std::byte{0});
    return bytes;
}

constexpr std::uint32_t CORE = 0;
constexpr std::uint32_t CACHE = 2;
constexpr std::uint32_t PACKAGE = 3;
constexpr std::uint32_t GROUP = 4;

TEST(CountProcessorCores, CountsCoreRecordsAndStopsAtMalformedOnes) {
    struct Case {
        std::vector<std::byte> buffer;
        std::uint32_t length;
        std::uint32_t expected;
        const char* why;
    };
    const auto mixed = topology({{CORE, 48}, {CACHE, 56}, {CORE, 48}, {CACHE, 80}, {CORE, 48}});
    const auto len = [](const std::vector<std::byte>& b) { return static_cast<std::uint32_t>(b.size()); };
    const auto size_zero = topology({{CORE, 48}, {CORE, 0}, {CORE, 48}});
    const auto too_short = topology({{CORE, 48}, {CORE, 4}, {CORE, 48}});
    const auto runs_past = topology({{CORE, 48}, {PACKAGE, 48}, {CORE, 48}});
    const auto trailing = topology({{CORE, 48}, {CORE, 48}}, 5);
    const auto header_only = topology({{CORE, 8}, {GROUP, 8}, {CORE, 8}});
    const std::vector<Case> cases = {
        {mixed, len(mixed), 3, "three cores between caches of different sizes"},
        {mixed, 0, 0, "returned length 0"},
        {mixed, 48 + 56, 1, "only the returned length is walked"},
        {mixed, len(mixed) + 1000, 3, "a length beyond the buffer is bounded by the buffer"},
        {size_zero, len(size_zero), 1, "a record of size 0 ends the walk instead of looping"},
        {too_short, len(too_short), 1, "a record shorter than its header ends the walk"},
        {runs_past, len(runs_past) - 1, 1, "a record running past the length is not read"},
        {trailing, len(trailing), 2, "trailing bytes too few for a header"},
        {header_only, len(header_only), 2, "records of header size only"},
        {{}, 0, 0, "empty buffer"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(count_processor_cores(c.buffer, c.length), c.expected) << c.why;
    }
}

// One scripted answer of the topology query.
struct QueryAnswer {
    bool ok;
    std::uint32_t length;           // what the call leaves in the length
    std::uint32_t error = 0;        // what GetLastError would give after a failure
    std::vector<std::byte> records{};  // written into the buffer (never more than offered)
};

struct ScriptedQuery {
    std::vector<QueryAnswer> answers;
    std::vector<std::uint32_t> offered{};
    std::vector<bool> had_buffer{};
    std::uint32_t last_error = 0;

    std::optional<std::uint32_t> run() {
        return physical_core_count_from(
            [this](std::byte* buffer, std::uint32_t& length) {
                offered.push_back(length);
                had_buffer.push_back(buffer != nullptr);
                EXPECT_LT(offered.size(), answers.size() + 1) << "called more often than scripted";
                if (offered.size() > answers.size()) return false;
                const QueryAnswer& a = answers[offered.size() - 1];
                if (buffer != nullptr && !a.records.empty()) {
                    std::memcpy(buffer, a.records.data(), std::min<std::size_t>(a.records.size(), length));
                }
                length = a.length;
                last_error = a.error;
                return a.ok;
            },
            [this] { return last_error; });
    }
};

TEST(PhysicalCoreCountFrom, GrowsTheBufferAndCountsOnlyTheSuccessfulAnswer) {
    const auto four_cores = topology({{CORE, 16}, {CORE, 16}, {CORE, 16}});
    const auto two_cores = topology({{CORE, 48}, {CACHE, 16}, {CORE, 48}});
    ScriptedQuery query{{
        {false, 48, 122},
        {false, 80, 122, four_cores},  // too small: whatever it wrote must not be counted
        {true, static_cast<std::uint32_t>(two_cores.size()), 0, two_cores},
    }};
    EXPECT_EQ(query.run(), 2u);
    // First the size question, then the size it named, then that size plus the shortfall.
    EXPECT_EQ(query.offered, (std::vector<std::uint32_t>{0, 48, 80 + (80 - 48)}));
    EXPECT_EQ(query.had_buffer, (std::vector<bool>{false, true, true}));
}

TEST(PhysicalCoreCountFrom, OffersOneByteMoreWhenTheRequiredSizeAlreadyFits) {
    const auto one_core = topology({{CORE, 16}});
    ScriptedQuery query{{
        {false, 64, 122},
        {false, 40, 122},
        {true, 16, 0, one_core},
    }};
    EXPECT_EQ(query.run(), 1u);
    EXPECT_EQ(query.offered, (std::vector<std::uint32_t>{0, 64, 41}));
}

TEST(PhysicalCoreCountFrom, EveryOtherOutcomeIsUnavailableButNoCoresIsZero) {
    struct Case {
        std::vector<QueryAnswer> answers;
        std::optional<std::uint32_t> expected;
        const char* why;
    };
    const std::vector<Case> cases = {
        {{{false, 48, 122}, {false, 48, 87}}, std::nullopt, "a different error"},
        {{{false, 48, 122}, {false, 48, 0}}, std::nullopt, "failure without an error code"},
        {{{false, 48, 122}, {false, 0xFFFFFFF0, 122}}, std::nullopt, "next size wraps past 2^32"},
        {{{false, 0, 122}, {false, 0x80000000, 122}}, std::nullopt, "2^31 doubled wraps to 0"},
        {{{false, 48, 122}, {true, 0, 0}}, 0u, "success without a core record"},
        {{{true, 0, 0}, {true, 0, 0}}, 0u, "the size question's own result does not matter"},
    };
    for (const auto& c : cases) {
        ScriptedQuery query{c.answers};
        EXPECT_EQ(query.run(), c.expected) << c.why;
        EXPECT_EQ(query.offered.size(), c.answers.size()) << c.why;
    }
}

constexpr std::uint32_t XSAVE = 1u << 26;
constexpr std::uint32_t OSXSAVE = 1u << 27;
constexpr std::uint32_t AVX = 1u << 28;
constexpr std::uint32_t AVX2 = 1u << 5;
constexpr std::uint32_t AVX512F = 1u << 16;

TEST(AvxSupportFromCpuid, NeedsTheInstructionsAndTheSavedRegisterState) {
    struct Case {
        std::uint32_t highest_leaf;
        std::uint32_t leaf1_ecx;
        std::uint32_t leaf7_ebx;
        std::optional<std::uint64_t> xcr0;
        bool avx2;
        bool avx512f;
        const char* why;
    };
    const std::uint32_t xsave = XSAVE | OSXSAVE;
    const std::vector<Case> cases = {
        {7, xsave, AVX2 | AVX512F, 0x7, true, false, "AVX state only"},
        {7, xsave, AVX2 | AVX512F, 0xE7, true, true, "AVX and AVX-512 state"},
        {7, XSAVE, AVX2 | AVX512F, std::nullopt, false, false, "XCR0 not read"},
        {7, xsave, AVX2 | AVX512F, 0xE5, false, false, "SSE state (bit 1) not saved"},
        {7, xsave, AVX2 | AVX512F, 0xE3, false, false, "AVX state (bit 2) not saved"},
        {7, xsave, AVX2 | AVX512F, 0x67, true, false, "ZMM16-31 (bit 7) not saved"},
        {7, xsave, AVX2 | AVX512F, 0xC7, true, false, "opmask (bit 5) not saved"},
        {7, xsave, AVX512F, 0xE7, false, true, "AVX-512F without AVX2 (probe_cpu drops it)"},
        {7, xsave, 0, 0xE7, false, false, "neither instruction set"},
        {0, xsave, AVX2 | AVX512F, 0xE7, false, false, "highest basic leaf 0"},
        {7, xsave | AVX, AVX2, 0x7, true, false, "the leaf 1 AVX flag is not needed ..."},
        {7, xsave & ~AVX, AVX2, 0x7, true, false, "... nor consulted"},
    };
    for (const auto& c : cases) {
        const AvxSupport support = avx_support_from_cpuid(c.highest_leaf, c.leaf1_ecx, c.leaf7_ebx, c.xcr0);
        EXPECT_EQ(support.avx2, c.avx2) << c.why;
        EXPECT_EQ(support.avx512f, c.avx512f) << c.why;
    }
}

TEST(DetectAvxSupportWith, RunsXgetbvOnlyWhenXsaveIsReportedAndEnabled) {
    struct Case {
        std::uint32_t highest_leaf;
        std::uint32_t leaf1_ecx;
        std::vector<std::uint32_t> expected_leaves;
        bool xgetbv_runs;
        bool avx2;
        const char* why;
    };
    const std::vector<Case> cases = {
        {7, XSAVE | OSXSAVE, {0, 1, 7}, true, true, "both bits: XCR0 read"},
        {7, XSAVE, {0, 1, 7}, false, false, "operating system has not enabled XSAVE"},
        {7, OSXSAVE, {0, 1, 7}, false, false, "XSAVE itself not reported"},
        {6, XSAVE | OSXSAVE, {0, 1}, true, false, "leaf 7 beyond the highest leaf is not executed"},
        {0, XSAVE | OSXSAVE, {0}, false, false, "no basic leaf at all"},
    };
    for (const auto& c : cases) {
        FakeInstructions cpu;
        cpu.leaves[0] = {c.highest_leaf, 0, 0, 0};
        cpu.leaves[1] = {0, 0, c.leaf1_ecx, 0};
        cpu.leaves[7] = {0, AVX2 | AVX512F, 0, 0};
        cpu.xcr0 = 0xE7;
        const AvxSupport support = detect_avx_support_with(cpu);
        std::vector<std::uint32_t> leaves;
        for (const auto& [leaf, subleaf] : cpu.cpuid_calls) {
            leaves.push_back(leaf);
            EXPECT_EQ(subleaf, 0u) << c.why;
        }
        EXPECT_EQ(leaves, c.expected_leaves) << c.why;
        EXPECT_EQ(cpu.xgetbv_calls, c.xgetbv_runs ? std::vector<std::uint32_t>{0} : std::vector<std::uint32_t>{})
            << c.why;
        EXPECT_EQ(support.avx2, c.avx2) << c.why;
        EXPECT_EQ(support.avx512f, c.avx2) << c.why;
    }
}

TEST(RamGbFromBytes, RoundsTheSinglePrecisionFigureHalfAwayFromZero) {
    struct Case {
        std::uint64_t bytes;
        std::uint32_t expected;
        const char* why;
    };
    const std::vector<Case> cases = {
        {0, 0, "nothing read"},
        {536870911, 1, "just below half a GiB rounds up in single precision"},
        {536870912, 1, "half a GiB rounds away from zero"},
        {17094029312, 16, "a typical 16 GiB machine"},
        {16642998272, 16, "15.5 GiB"},
        {16642998271, 16, "rounds to 15.5 GiB in single precision first"},
        {16642997759, 15, "far enough below 15.5 GiB"},
        {17179869184, 16, "exactly 16 GiB"},
        {std::uint64_t{1} << 62, 4294967295u, "2^32 GiB saturates"},
        {std::uint64_t{1} << 63, 4294967295u, "2^63"},
        {~std::uint64_t{0}, 4294967295u, "2^64 - 1"},
        {(std::uint64_t{4294967040} << 30), 4294967040u, "largest whole GiB below 2^32 is exact"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ram_gb_from_bytes(c.bytes), c.expected) << c.why;
    }
}

// Readers that answer fixed values and note the order in which they are asked.
struct FakeCpuReaders {
    std::uint32_t threads = 8;
    std::string brand = "Test CPU";
    std::optional<std::uint32_t> cores = 4;
    AvxSupport avx{true, true};
    std::vector<std::string> calls;

    CpuInfo probe() {
        return probe_cpu_with(CpuReaders{
            [this] { calls.push_back("threads"); return threads; },
            [this] { calls.push_back("brand"); return brand; },
            [this] { calls.push_back("cores"); return cores; },
            [this] { calls.push_back("avx"); return avx; },
        });
    }
};

TEST(LogicalProcessorsFrom, CountsEveryProcessorGroupWhenThatCountIsThere) {
    struct Case {
        std::uint32_t all_groups;
        std::uint32_t own_group;
        std::uint32_t expected;
        const char* why;
    };
    const Case cases[] = {
        {16, 16, 16, "one group"},
        {128, 64, 128, "two groups of 64: the process's own group is half"},
        {80, 40, 80, "two sockets, one group each"},
        {0, 12, 12, "the all-groups count failed: the own group's"},
        {0, 0, 0, "both failed: 0, which makes the brand \"Unknown CPU\""},
    };
    for (const Case& c : cases) EXPECT_EQ(logical_processors_from(c.all_groups, c.own_group), c.expected) << c.why;
}

TEST(ProbeCpuWith, MeasuresInOrderAndTakesTheFallbacks) {
    struct Case {
        std::uint32_t threads;
        std::optional<std::uint32_t> cores;
        AvxSupport avx;
        CpuInfo expected;
        std::vector<std::string> calls;
        const char* why;
    };
    const std::vector<std::string> all = {"threads", "brand", "cores", "avx"};
    const std::vector<Case> cases = {
        {8, 4, {true, true}, {"Test CPU", 4, 8, true, true}, all, "everything measured"},
        {0, 4, {true, false}, {"Unknown CPU", 4, 0, true, false}, {"threads", "cores", "avx"},
         "no logical processor: the brand is not read"},
        {8, std::nullopt, {false, false}, {"Test CPU", 4, 8, false, false}, all, "cores unavailable"},
        {8, 0, {false, false}, {"Test CPU", 0, 8, false, false}, all, "no core record: 0, not 4"},
        {64, 96, {false, true}, {"Test CPU", 96, 64, false, false}, all,
         "AVX-512F without AVX2 is not reported; more cores than threads stays as measured"},
    };
    for (const auto& c : cases) {
        FakeCpuReaders readers;
        readers.threads = c.threads;
        readers.cores = c.cores;
        readers.avx = c.avx;
        const CpuInfo info = readers.probe();
        EXPECT_EQ(info.brand, c.expected.brand) << c.why;
        EXPECT_EQ(info.cores, c.expected.cores) << c.why;
        EXPECT_EQ(info.threads, c.expected.threads) << c.why;
        EXPECT_EQ(info.avx2, c.expected.avx2) << c.why;
        EXPECT_EQ(info.avx512, c.expected.avx512) << c.why;
        EXPECT_EQ(readers.calls, c.calls) << c.why;
    }
}

}  // namespace
}  // namespace specprobe
