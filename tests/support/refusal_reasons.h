// SPDX-License-Identifier: MIT
#pragma once
// The reasons that the server's journal gives for a refused request, word for word.

#include <string_view>

namespace tarno::test::refusal {

inline constexpr std::string_view kControlCharacter = "line 1 holds a control character";
inline constexpr std::string_view kNotCopy = "the copy word is not COPY";
inline constexpr std::string_view kNoFile = "the destination names no file";
inline constexpr std::string_view kTemporaryName = "the destination is a temporary name";
inline constexpr std::string_view kRequestDirectory = "the destination is in the request directory";
inline constexpr std::string_view kServerFile = "the destination is a file of the server";

}  // namespace tarno::test::refusal
