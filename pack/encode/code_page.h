// Code pages of pack names (build side, host only).
//
// Pack names are single-byte text of the Windows ANSI code page that the installer runs under;
// the host's file names are UTF-8. CodePage::fromUtf8 converts a name for the pack and
// CodePage::toUtf8 converts it back for unpacking. Code pages 1252 (the default, Western
// Windows), 437 and 850 (the OEM pages) come from tables of our own; any other number is handed
// to the C library's iconv as "CP<n>" when it knows that name. Invalid UTF-8, a character the
// code page cannot hold and a byte the code page leaves undefined all fail (nullopt): a name is
// never replaced by a best-fit look-alike.
//
// Only code pages of one byte per character whose bytes 0x00 to 0x7F are ASCII are supported
// (1250 to 1258, 874, 437, 850, 852, 866 and their kin): the rules for names read bytes, and
// only in such a page is a backslash, a dot or a colon always that byte. EBCDIC pages (037,
// 500), double-byte pages (932, 936, 949, 950) and UTF-8 (65001) are not supported; supported()
// tells, and a text is never converted in a page that it refuses.
//
// foldCase maps a name to the form in which Windows compares names without letter case, for
// the letters of these pages: ASCII, Latin-1, Latin Extended-A, Vietnamese O and U with horn,
// Greek and Cyrillic.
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
std::u32string foldCase(std::u32string_view text);
// The message for a code page that is not supported, naming it.
std::string unsupportedText(std::string_view codePage);
}  // namespace CodePage
