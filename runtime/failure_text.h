// The text of a failed file operation, as both programs show it and the README lists it.
//
// describeFailure gives "<action> <path>. " + failureEnding and, when the system gave a text, a
// line feed and that text with the line ends and blanks at its end removed (withoutLineEnds).
// failureEnding is "Installation failed."; the uninstaller, which shares the file operations, sets
// it to "Removal failed." once at its start. Pure; any bytes are taken as they are.
#pragma once

#include <string_view>

#include "runtime/text.h"

namespace FailureText {
// The last words of the failures of a file operation, and the actions of a file's creation, its
// writing and its copy (the file system's own failures); app/program/messages.h has the others.
inline constexpr std::string_view installationFailed = "Installation failed.";
inline constexpr const char createFileAction[] = "Unable to create file";
inline constexpr const char writeFileAction[] = "Unable to write file";
inline constexpr const char copyFileAction[] = "Unable to copy file";
}  // namespace FailureText

inline std::string_view failureEnding = FailureText::installationFailed;
void describeFailure(Text& out, std::string_view action, std::string_view path,
                     std::string_view systemText);
// The same for a fixed action (the messages of app/program/messages.h): the caller passes one
// word.
void describeFailure(Text& out, const char* action, std::string_view path,
                     std::string_view systemText);
std::string_view withoutLineEnds(std::string_view text);
