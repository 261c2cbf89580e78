// Code pages of pack names (build side, host only).
//
// Pack names are single-byte text of the Windows ANSI code page that the installer runs under;
// the host's file names are UTF-8. CodePage::fromUtf8 converts a name for the pack and
// CodePage::toUtf8 converts it back for unpacking. Code pages 1252 (the default, Western
// Windows), 437 and 850 (the OEM pages) come from tables of our own; any other number is handed
// to the C library's iconv as "CP<n>" when it knows that name. Invalid UTF-8, a character the
// code page cannot hold and a byte the code page leaves undefined all fail (nullopt): a name is
// never replaced by a best-fit look-alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace CodePage {
inline constexpr int defaultCodePage = 1252;
bool supported(int codePage);
std::optional<std::string> fromUtf8(std::string_view utf8, int codePage);
std::optional<std::string> toUtf8(std::string_view bytes, int codePage);
// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
std::optional<std::u32string> decodeUtf8(std::string_view utf8);
std::string encodeUtf8(std::u32string_view text);
}  // namespace CodePage
