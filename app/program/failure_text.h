// The text of a failed file operation, as both programs show it and the README lists it.
//
// describeFailure gives "<action> <path>. " + failureEnding and, when the system gave a text, a
// line feed and that text with the line ends and blanks at its end removed (withoutLineEnds).
// failureEnding is "Installation failed."; the uninstaller, which shares the file operations, sets
// it to "Removal failed." once at its start. Pure; any bytes are taken as they are.
#pragma once

#include <string_view>

#include "app/program/messages.h"
#include "runtime/text.h"

inline std::string_view failureEnding = msg::installationFailed;
void describeFailure(Text& out, std::string_view action, std::string_view path,
                     std::string_view systemText);
// The same for a fixed action (the messages of app/program/messages.h): the caller passes one
// word.
void describeFailure(Text& out, const char* action, std::string_view path,
                     std::string_view systemText);
std::string_view withoutLineEnds(std::string_view text);
