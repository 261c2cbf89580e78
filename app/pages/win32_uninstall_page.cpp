#include <windows.h>

#include "app/install/installation_run.h"
#include "app/pages/uninstall_page.h"
#include "app/program/installer_state.h"
#include "app/program/messages.h"
#include "app/program/program_end.h"
#include "runtime/window_layer.h"

namespace UninstallPage {

namespace {
// The folder page's window: title bar with system menu and minimise box, centred on the screen.
constexpr std::uint32_t windowFlags =
    WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WindowCentreOnScreen;

ControlRect place(int number, bool kept = false) {
  return controlRect(number, installer.windowWidth, installer.buttonWidth, kept);
}

void createLabelAt(int number, const char* text, bool kept = false) {
  ControlRect r = place(number, kept);
  createLabel(number, r.x, r.y, r.width, r.height, text);
}
void createButtonAt(int number, const char* text) {
  ControlRect r = place(number);
  createButton(number, r.x, r.y, r.width, r.height, text);
}

// The pressed button's number, or -1 for the close box.
int waitForButton() {
  for (;;) {
    int event = waitEvent();
    if (event == CloseEvent) return -1;
    if (event == ControlEvent) {
      int number = eventControlNumber();
      if (number == removeButton || number == cancelButton || number == finishButton) return number;
    }
  }
}
}  // namespace

bool confirm(std::string_view lwFolder) {
  installer.windowWidth = installerWindowWidth;
  installer.windowHeight = installerWindowHeight;
  if (!openWindow(windowNumber, 0, 0, installer.windowWidth, installer.windowHeight, windowFlags,
                  msg::uninstallerTitle) ||
      !setControlParent(windowHandle()))
    endProgram();
  // Measured like the installer's buttons: the window's own device context and default font.
  beginTextMeasure();
  installer.buttonWidth = FolderPage::buttonWidthFor(textWidth(removeText), textWidth(cancelText),
                                                     textWidth(finishText));
  endTextMeasure();
  Text question;
  questionText(question, lwFolder);
  createLabelAt(questionLabel, question.c_str());
  createButtonAt(removeButton, removeText);
  createButtonAt(cancelButton, cancelText);
  if (waitForButton() != removeButton) return false;
  removeControl(questionLabel);
  removeControl(removeButton);
  removeControl(cancelButton);
  createLabel(statusLabel, InstallationRun::statusX, InstallationRun::statusY,
              InstallationRun::statusWidth, InstallationRun::statusHeight, removingText);
  return true;
}

void showOutcome(std::string_view lwFolder, const TextList& keptFiles) {
  removeControl(statusLabel);
  bool kept = !keptFiles.empty();
  Text text;
  doneText(text, lwFolder, kept);
  createLabelAt(doneLabel, text.c_str(), kept);
  if (kept) {
    keptList(text, keptFiles);
    ControlRect r = place(keptBox);
    createTextBox(keptBox, r.x, r.y, r.width, r.height, text.c_str());
  }
  createButtonAt(finishButton, finishText);
  waitForButton();
}

}  // namespace UninstallPage
