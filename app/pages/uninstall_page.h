// The uninstaller's page: the one window of an uninstaller started by hand, in the style of the
// installer's pages (the same window size, margins, rows, button width rule and font).
//
// It asks "Remove LibWeave from <lwFolder>?" with Remove and Cancel in the places of the folder
// page's Install and Cancel. Remove gives way to a status line ("Removing LibWeave...") in the
// place of the installation run's, and after the removal to the completion text: "LibWeave was
// removed from <lwFolder>." with Finish; when files were kept, that line and the sentence that
// says so above a read-only text box that lists them one a line (scrolled when they are many).
//
// The portable part: controlRect gives the client rectangle of each control for the window width
// and the button width (all zeros for any other number; the arithmetic wide and cut to 32 bits as
// on the installer's pages); questionText, doneText and keptList the texts. Any bytes are accepted.
//
// Win32: confirm builds the page in a new window and waits: true for Remove (the question and the
// buttons are replaced by the status line), false for Cancel and the close box. showOutcome
// replaces the status line by the completion text and waits for Finish or the close box.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/pages/folder_page.h"
#include "runtime/text.h"

namespace UninstallPage {

inline constexpr int questionLabel = 0;
inline constexpr int doneLabel = 0;
inline constexpr int keptBox = 1;
inline constexpr int finishButton = 3;
inline constexpr int removeButton = FolderPage::installButton;
inline constexpr int cancelButton = FolderPage::cancelButton;
inline constexpr int statusLabel = removeButton;

inline constexpr const char removeText[] = "Remove";
inline constexpr const char cancelText[] = "Cancel";
inline constexpr const char finishText[] = "Finish";
inline constexpr const char removingText[] = "Removing LibWeave...";
inline constexpr int windowNumber = 0;

// kept: the layout of the completion text when files were kept (doneLabel is shorter then).
ControlRect controlRect(int number, std::int32_t windowWidth, std::int32_t buttonWidth,
                        bool kept = false);

void questionText(Text& out, std::string_view lwFolder);
// The completion text without the list of kept files.
void doneText(Text& out, std::string_view lwFolder, bool kept);
// The kept files one a line, CR LF between them, as a text box shows lines.
void keptList(Text& out, const TextList& keptFiles);

// Win32.
bool confirm(std::string_view lwFolder);
void showOutcome(std::string_view lwFolder, const TextList& keptFiles);

}  // namespace UninstallPage
