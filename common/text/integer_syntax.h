// SPDX-License-Identifier: MIT
#pragma once
// The one integer syntax of both programs, as Turbo Pascal's Val read it: optional
// leading spaces, an optional "+" or "-", then decimal digits or "$" and hex digits,
// and nothing after. Each caller decides what "not a number" gives.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tarno {

enum class IntegerRange { k16Bit, k32Bit };

// The value, or nullopt when the text is not such a number or the value lies outside
// the signed range.
std::optional<std::int32_t> ParseInteger(std::string_view text, IntegerRange range);

}  // namespace tarno
