#pragma once

#include "spec/machine_spec.hpp"

namespace specprobe {

// Measures the machine once, probe by probe in a fixed order. A probe that fails in any way,
// throwing included, leaves its fallback values.
MachineSpec collect_machine_spec();

// The whole run: measure, encode, build the address, open it. Reports nothing and never throws.
void run_report() noexcept;

}  // namespace specprobe
