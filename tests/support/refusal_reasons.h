// SPDX-License-Identifier: MIT
#pragma once
// The reasons that the server's journal gives for a refused request, word for word.

#include <string_view>

namespace tarno::test::refusal {

// Each constant is a view of a string literal, which lasts for the whole run, so a test can copy
// or keep one without owning its bytes.
inline constexpr std::string_view kControlCharacter = "line 1 holds a control character";
inline constexpr std::string_view kNotCopy = "the copy word is not COPY";
inline constexpr std::string_view kNoFile = "the destination names no file";
inline constexpr std::string_view kTemporaryName = "the destination is a temporary name";
inline constexpr std::string_view kRequestDirectory = "the destination is in the request directory";
inline constexpr std::string_view kServerFile = "the destination is a file of the server";
// The compiler joins the pieces with nothing between them, so the blank that ends the first keeps
// "host and" two words; the escaped backslash is one character, giving X:\... in the text.
inline constexpr std::string_view kSourceNotOnDrive =
    "the source is not a path on a mapped drive (X:\\...); HOST ON in TARNOREQ.CFG allows host "
    "and relative paths";
// Same wording as for the source but for the side named; only the split differs.
inline constexpr std::string_view kDestinationNotOnDrive =
    "the destination is not a path on a mapped drive (X:\\...); HOST ON in TARNOREQ.CFG allows "
    "host and relative paths";
inline constexpr std::string_view kSourceLeavesDrive =
    "a link leads the source out of its drive; HOST ON in TARNOREQ.CFG follows links out of the "
    "drives";
inline constexpr std::string_view kDestinationLeavesDrive =
    "a link leads the destination out of its drive; HOST ON in TARNOREQ.CFG follows links out of "
    "the drives";
// The hyphen counts only in front: "-A.TMP" matches this reason, "A-B.TMP" does not.
inline constexpr std::string_view kCommentCannotReach =
    "the temporary cannot reach the comment command whole (a blank, <, >, | or a leading -)";

}  // namespace tarno::test::refusal
