#pragma once

#include <string>
#include <string_view>

#include "spec/machine_spec.hpp"

namespace specprobe {

// The record as compact UTF-8 JSON: keys in declaration order, no white space, empty values as
// null. The report page reads these bytes as they are, so the text is fixed byte for byte.
std::string encode_spec_json(const MachineSpec& spec);

// Appends one quoted JSON string. Control bytes are escaped; every other byte, including those
// of non-ASCII characters, is copied as it is.
void write_json_string(std::string& out, std::string_view text);

// The shortest digits that read back to the same single-precision value, in plain decimal
// notation for 1e-6 <= |x| < 1e13 (whole numbers end in ".0") and exponent notation outside;
// "null" for infinities and NaN.
std::string format_json_float(float value);

}  // namespace specprobe
