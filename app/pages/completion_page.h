// Completion page: the second page of the installer window, shown after a successful
// installation run in window mode. It tells the user that the add-on is installed, offers to view
// the README and to launch the manager, lets the user pick the help language, and waits for
// Finish. While PureBasic's editor runs (its mutex "PureBasic_Running" exists) the page adds one
// line at its top: the editor reads its tools file only when it starts, and rewrites it from what
// it read then when its tools are configured, so it must be restarted first to show LibWeave (the
// "/WRITELOG:" log has the same line, in both modes).
//
// The portable part holds the page's rules. CompletionPage::controlRect gives the client
// rectangle of each of the page's controls 0 to 6 from the window width, the folder page's
// buttonWidth, the measured width of "Language:" and the number of help languages (the drop-down
// list's creation height covers the opened list); any other number gives all zeros. The
// arithmetic is done wide and cut to 32 bits, so no input is undefined behaviour. itemText gives
// the text a help file is offered under: the element with every "LibWeave " removed, then every
// ".chm" removed, each in one left-to-right pass without overlap, byte-wise and with case; a
// removal that makes a new occurrence leaves that one in place. Any bytes are accepted.
//
// CompletionPage::run (Win32) builds the page in the open window after the run has removed the
// folder page's controls (in automatic mode it builds nothing), waits for Finish or the close box,
// reads the choices back into the InstallerState and goes on to the after-install actions, which
// end the program. It never returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/pages/folder_page.h"
#include "runtime/text.h"

namespace CompletionPage {

inline constexpr int doneLabel = 0;
inline constexpr int readmeBox = 1;
inline constexpr int managerBox = 2;
inline constexpr int finishButton = 3;
inline constexpr int languageLabel = 4;
inline constexpr int languageList = 5;
inline constexpr int restartLabel = 6;

inline constexpr const char doneText[] = "LibWeave has been successfully installed.";
inline constexpr const char readmeText[] = "View the README file.";
inline constexpr const char managerText[] = "Launch LibWeave Manager.";
inline constexpr const char finishText[] = "Finish";
inline constexpr const char languageText[] = "Language:";
inline constexpr const char restartText[] = "Restart PureBasic to see LibWeave in its Tools menu.";
inline constexpr const char editorMutex[] = "PureBasic_Running";
// The first word of the page's line and its blank.
inline constexpr std::string_view itemPrefix = fixedText(doneText).substr(0, 9);
static_assert(itemPrefix == "LibWeave ");
inline constexpr const char itemSuffix[] = ".chm";

ControlRect controlRect(int number, std::int32_t windowWidth, std::int32_t buttonWidth,
                        std::int32_t languageWidth, std::size_t languageCount);

void itemText(Text& out, std::string_view element);

// Win32: whether PureBasic's editor (or its standalone debugger) runs now.
bool pureBasicIsRunning();
// Win32: the page, its event loop and then the after-install actions.
[[noreturn]] void run();

}  // namespace CompletionPage
