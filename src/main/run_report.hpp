#pragma once

#include "spec/machine_spec.hpp"

namespace specprobe {

// Measures the machine once, probe by probe in a fixed order.
MachineSpec collect_machine_spec();

// The whole run: measure, encode, build the address, open it. Reports nothing.
void run_report();

}  // namespace specprobe
