#pragma once

// The processor's own identification instructions, CPUID and XGETBV, behind one interface so the
// decisions built on them can be tested with a fake. x86-64 only: elsewhere the host source
// reports no leaves (every leaf reads as zero, so the highest leaf is 0). No operating-system
// call is made here.

#include <cstdint>

#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_AMD64))
#include <intrin.h>
#include <immintrin.h>
#elif (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#include <cpuid.h>
#endif

namespace specprobe {

// The four registers one CPUID execution leaves behind.
struct CpuidRegisters {
    std::uint32_t eax = 0;
    std::uint32_t ebx = 0;
    std::uint32_t ecx = 0;
    std::uint32_t edx = 0;
};

// Where processor identification comes from: the host's instructions, or a test's fake.
class InstructionSource {
public:
    virtual ~InstructionSource() = default;
    // CPUID with EAX = leaf and ECX = subleaf.
    virtual CpuidRegisters cpuid(std::uint32_t leaf, std::uint32_t subleaf) = 0;
    // XGETBV with ECX = index: the extended control register, EDX:EAX. Faults unless the
    // operating system has enabled XSAVE (CPUID leaf 1 ECX bit 27), so callers check first.
    virtual std::uint64_t xgetbv(std::uint32_t index) = 0;
};

inline CpuidRegisters execute_cpuid(std::uint32_t leaf, std::uint32_t subleaf) {
#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_AMD64))
    int registers[4] = {};
    __cpuidex(registers, static_cast<int>(leaf), static_cast<int>(subleaf));
    return {static_cast<std::uint32_t>(registers[0]), static_cast<std::uint32_t>(registers[1]),
            static_cast<std::uint32_t>(registers[2]), static_cast<std::uint32_t>(registers[3])};
#elif (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    __cpuid_count(leaf, subleaf, eax, ebx, ecx, edx);
    return {eax, ebx, ecx, edx};
#else
    static_cast<void>(leaf);
    static_cast<void>(subleaf);
    return {};
#endif
}

inline std::uint64_t execute_xgetbv(std::uint32_t index) {
#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_AMD64))
    return _xgetbv(index);
#elif (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
    // Spelled as inline assembly: the compiler's _xgetbv needs the XSAVE target enabled for the
    // whole file, which would let it use XSAVE elsewhere too.
    std::uint32_t low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(index));
    return (std::uint64_t{high} << 32) | low;
#else
    static_cast<void>(index);
    return 0;
#endif
}

// The instructions of the processor this program runs on.
class HostInstructionSource final : public InstructionSource {
public:
    CpuidRegisters cpuid(std::uint32_t leaf, std::uint32_t subleaf) override {
        return execute_cpuid(leaf, subleaf);
    }
    std::uint64_t xgetbv(std::uint32_t index) override { return execute_xgetbv(index); }
};

}  // namespace specprobe
