// The after-install actions that end every successful installation, in this order:
//   1. the help file: when helpLanguages is not empty, pbFolder + "Help\LibWeave.chm" is deleted
//      and lwFolder + the element at helpLanguageIndex (a position past the end stops at the last
//      element, a negative one at the first) is moved there, provided that the element is a safe
//      name inside lwFolder (isSafePackPath) and names a regular file; nothing is reported;
//   2. the README, when viewReadme is set: the shell opens the quoted path lwFolder + "Readme.txt"
//      (owner windowHandle, verb "open", shown normally); a shell result of 32 or less shows "Can't
//      open the README file." in the ErrorBox, and the actions go on when it is closed;
//   3. the manager, when launchManager is set: startProgram with lwFolder + "LWManager.exe", no
//      parameters, its own folder as working folder, not waited for; nothing is reported;
//   4. endProgram with exit code 0.
// In automatic mode they run at once with the values the options left; the completion page runs
// them after Finish or the close box with the user's choices.
#pragma once

#include <cstdint>

#include "app/program/process_control.h"
#include "runtime/text.h"

namespace AfterInstall {

inline constexpr const char helpTarget[] = "Help\\LibWeave.chm";
inline constexpr const char readmeFile[] = "Readme.txt";
using ProcessControl::managerProgram;
inline constexpr const char openVerb[] = "open";

// The element that the index selects by stepping from the first; null for an empty list.
const Text* chosenHelpFile(const TextList& helpLanguages, std::int32_t index);
// "\"" + lwFolder + "Readme.txt" + "\"".
void readmeArgument(Text& out, std::string_view lwFolder);

// Win32: the four actions; never returns.
[[noreturn]] void run();

}  // namespace AfterInstall
