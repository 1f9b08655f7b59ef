// The whole record, built from fuzz bytes, encodes to one compact JSON object that a strict
// reader accepts: the fourteen keys in record order, each value of its field's type, texts that
// decode back to the field, numbers that read back to the same integer or float bits.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fuzz_input.hpp"
#include "report/spec_json.hpp"
#include "spec/machine_spec.hpp"
#include "spec/text.hpp"

namespace {

using fuzzing::FuzzInput;
using fuzzing::require;

struct Null {};
struct Number {
    std::string text;
};
using Value = std::variant<Null, bool, std::string, Number>;

// RFC 8259 JSON, restricted to what a record can hold (one object of scalars) and to the compact
// form: no white space outside strings is accepted at all.
class StrictReader {
public:
    explicit StrictReader(std::string_view text) : text_(text) {}

    std::vector<std::pair<std::string, Value>> object() {
        std::vector<std::pair<std::string, Value>> members;
        expect('{');
        if (peek() == '}') {
            ++at_;
        } else {
            for (;;) {
                std::string key = string();
                expect(':');
                members.emplace_back(std::move(key), value());
                if (peek() == ',') { ++at_; continue; }
                expect('}');
                break;
            }
        }
        require(at_ == text_.size());
        return members;
    }

private:
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    void expect(char c) {
        require(peek() == c && at_ < text_.size());
        ++at_;
    }
    void literal(std::string_view word) {
        require(text_.substr(at_, word.size()) == word);
        at_ += word.size();
    }

    Value value() {
        switch (peek()) {
            case '"': return string();
            case 't': literal("true"); return true;
            case 'f': literal("false"); return false;
            case 'n': literal("null"); return Null{};
            default: return number();
        }
    }

    static bool digit(char c) { return c >= '0' && c <= '9'; }

    Number number() {
        const std::size_t start = at_;
        if (peek() == '-') ++at_;
        if (peek() == '0') {
            ++at_;
        } else {
            require(digit(peek()) && peek() != '0');
            while (digit(peek())) ++at_;
        }
        if (peek() == '.') {
            ++at_;
            require(digit(peek()));
            while (digit(peek())) ++at_;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++at_;
            if (peek() == '+' || peek() == '-') ++at_;
            require(digit(peek()));
            while (digit(peek())) ++at_;
        }
        return Number{std::string(text_.substr(start, at_ - start))};
    }

    unsigned hex4() {
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = peek();
            ++at_;
            unsigned v = 0;
            if (digit(c)) v = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') v = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v = static_cast<unsigned>(c - 'A' + 10);
            else require(false);
            value = value * 16 + v;
        }
        return value;
    }

    std::string string() {
        expect('"');
        std::string out;
        for (;;) {
            require(at_ < text_.size());
            const char c = text_[at_++];
            if (c == '"') break;
            require(static_cast<unsigned char>(c) >= 0x20);
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            const char e = peek();
            ++at_;
            switch (e) {
                case '"': out.push_back('"'); break;
                case '\\': out.push_back('\\'); break;
                case '/': out.push_back('/'); break;
                case 'b': out.push_back('\b'); break;
                case 'f': out.push_back('\f'); break;
                case 'n': out.push_back('\n'); break;
                case 'r': out.push_back('\r'); break;
                case 't': out.push_back('\t'); break;
                case 'u': {
                    char32_t code = hex4();
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        literal("\\u");
                        const unsigned low = hex4();
                        require(low >= 0xDC00 && low <= 0xDFFF);
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        require(code < 0xDC00 || code > 0xDFFF);
                    }
                    specprobe::append_utf8(out, code);
                    break;
                }
                default: require(false);
            }
        }
        require(specprobe::is_well_formed_utf8(out));
        return out;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

std::string text_from(FuzzInput& input) { return specprobe::decode_utf8_lenient(input.take_short_bytes()); }

std::optional<std::string> optional_text(FuzzInput& input) {
    if (input.take_u8() & 1) return text_from(input);
    return std::nullopt;
}

std::optional<float> optional_float(FuzzInput& input) {
    const bool present = input.take_u8() & 1;
    const float value = std::bit_cast<float>(input.take_u32());
    if (present) return value;
    return std::nullopt;
}

void check_text(const Value& value, const std::string& expected) {
    const auto* text = std::get_if<std::string>(&value);
    require(text != nullptr && *text == expected);
}

void check_optional_text(const Value& value, const std::optional<std::string>& expected) {
    if (!expected) {
        require(std::holds_alternative<Null>(value));
    } else {
        check_text(value, *expected);
    }
}

void check_unsigned(const Value& value, std::uint32_t expected) {
    const auto* number = std::get_if<Number>(&value);
    require(number != nullptr && number->text == std::to_string(expected));
}

void check_bool(const Value& value, bool expected) {
    const auto* flag = std::get_if<bool>(&value);
    require(flag != nullptr && *flag == expected);
}

void check_optional_float(const Value& value, const std::optional<float>& expected) {
    if (!expected || !std::isfinite(*expected)) {
        require(std::holds_alternative<Null>(value));
        return;
    }
    const auto* number = std::get_if<Number>(&value);
    require(number != nullptr);
    const float back = std::strtof(number->text.c_str(), nullptr);
    require(std::bit_cast<std::uint32_t>(back) == std::bit_cast<std::uint32_t>(*expected));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    specprobe::MachineSpec spec;
    spec.cpu = text_from(input);
    spec.cpu_cores = input.take_u32();
    spec.cpu_threads = input.take_u32();
    spec.cpu_avx2 = input.take_u8() & 1;
    spec.cpu_avx512 = input.take_u8() & 1;
    spec.ram_gb = input.take_u32();
    spec.gpu = optional_text(input);
    spec.vram_gb = optional_float(input);
    spec.os = text_from(input);
    spec.chip = optional_text(input);
    spec.bandwidth_gbps = optional_float(input);
    spec.storage_total_gb = optional_float(input);
    spec.storage_free_gb = optional_float(input);
    spec.storage_type = optional_text(input);

    const std::string json = specprobe::encode_spec_json(spec);
    require(specprobe::is_well_formed_utf8(json));
    require(json.compare(0, 8, "{\"cpu\":\"") == 0 && json.back() == '}');

    const auto members = StrictReader(json).object();
    static constexpr std::string_view KEYS[] = {
        "cpu", "cpu_cores", "cpu_threads", "cpu_avx2", "cpu_avx512", "ram_gb", "gpu", "vram_gb",
        "os", "chip", "bandwidth_gbps", "storage_total_gb", "storage_free_gb", "storage_type"};
    require(members.size() == std::size(KEYS));
    for (std::size_t i = 0; i < members.size(); ++i) require(members[i].first == KEYS[i]);

    check_text(members[0].second, spec.cpu);
    check_unsigned(members[1].second, spec.cpu_cores);
    check_unsigned(members[2].second, spec.cpu_threads);
    check_bool(members[3].second, spec.cpu_avx2);
    check_bool(members[4].second, spec.cpu_avx512);
    check_unsigned(members[5].second, spec.ram_gb);
    check_optional_text(members[6].second, spec.gpu);
    check_optional_float(members[7].second, spec.vram_gb);
    check_text(members[8].second, spec.os);
    check_optional_text(members[9].second, spec.chip);
    check_optional_float(members[10].second, spec.bandwidth_gbps);
    check_optional_float(members[11].second, spec.storage_total_gb);
    check_optional_float(members[12].second, spec.storage_free_gb);
    check_optional_text(members[13].second, spec.storage_type);
    return 0;
}
