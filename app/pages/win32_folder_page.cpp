#include <objbase.h>
#include <windows.h>
// Only for the auto-completion flags: the function itself is looked up at run time.
#include <shlwapi.h>

#include <cstdint>

#include "app/install/installation_run.h"
#include "app/pages/folder_page.h"
#include "app/program/installer_state.h"
#include "app/program/program_end.h"
#include "pack/payload.h"
#include "runtime/window_layer.h"

// The payload linked into the installer (cmake/LibWeaveInstaller.cmake).
extern "C" const std::uint8_t payloadStart[];
extern "C" const std::uint8_t packEnd[];

namespace FolderPage {

namespace {
using AutoCompleteFunction = HRESULT(WINAPI*)(HWND, DWORD);

// Title bar with system menu and minimise box, visible, centred on the screen.
constexpr std::uint32_t windowFlags =
    WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WindowCentreOnScreen;
// File-system paths, suggested in a drop-down and appended inline while typing.
constexpr DWORD autoCompleteFlags =
    SHACF_FILESYSTEM | SHACF_AUTOSUGGEST_FORCE_ON | SHACF_AUTOAPPEND_FORCE_ON;
static_assert(windowFlags == 0xCA0001 && autoCompleteFlags == 0x50000001);

ControlRect place(int number) {
  return controlRect(number, installer.windowWidth, installer.buttonWidth);
}

void createAt(ControlDesign design, int number, const char* text) {
  ControlRect r = place(number);
  createControl(design, number, r.x, r.y, r.width, r.height, text);
}

// Widths in the window's own device context with its default font, not the controls' font.
void measureButtonWidth() {
  beginTextMeasure();
  std::int32_t install = textWidth(fixedText(installText));
  std::int32_t cancel = textWidth(fixedText(cancelText));
  std::int32_t browse = textWidth(fixedText(browseText));
  endTextMeasure();
  installer.buttonWidth = buttonWidthFor(install, cancel, browse);
}

// Optional: systems without shlwapi.dll or without the function keep plain fields.
void offerAutoCompletion() {
  if (!openLibrary(autoCompleteSlot, autoCompleteLibrary)) return;
  FARPROC found = libraryFunction(autoCompleteSlot, autoCompleteFunction);
  if (found) {
    auto autoComplete = reinterpret_cast<AutoCompleteFunction>(reinterpret_cast<void*>(found));
    autoComplete(controlHandle(pbField), autoCompleteFlags);
    autoComplete(controlHandle(lwField), autoCompleteFlags);
  }
  closeLibrary(autoCompleteSlot);
}

void createInstallAndCancel() {
  createAt(ControlDesign::button, installButton, installText);
  createAt(ControlDesign::button, cancelButton, cancelText);
}

// A cancelled requester takes the field's text as it stands, typed text included; only a chosen
// folder is completed and shown. A chosen PureBasic folder brings its installation folder along.
void browseFolder(bool pureBasic) {
  Text& folder = pureBasic ? installer.pbFolder : installer.lwFolder;
  folder = chooseFolder(pureBasic ? pbRequesterTitle : lwRequesterTitle, folder);
  if (folder.empty()) {
    folder = getControlText(pureBasic ? pbField : lwField);
    return;
  }
  if (pureBasic) {
    takeChosenPbFolder(installer.pbFolder, installer.lwFolder, installer.pbFolder);
    setControlText(pbField, installer.pbFolder.c_str());
  } else {
    takeChosenLwFolder(installer.lwFolder, installer.lwFolder);
  }
  setControlText(lwField, installer.lwFolder.c_str());
}

// True when Install was chosen, false for Cancel and the close box. The fields are not read for
// Install: typed text reaches the state only through a cancelled Browse.
bool waitForInstall() {
  for (;;) {
    int event = waitEvent();
    if (event == CloseEvent) return false;
    if (event != ControlEvent) continue;
    switch (eventControlNumber()) {
      case pbBrowse: browseFolder(true); break;
      case lwBrowse: browseFolder(false); break;
      case installButton: return true;
      case cancelButton: return false;
      default: break;  // the fields' edit notifications
    }
  }
}
}  // namespace

void build() {
  Text title(titlePrefix);
  title.append(installer.versionText);
  if (!openWindow(windowNumber, 0, 0, installer.windowWidth, installer.windowHeight, windowFlags,
                  title.c_str()))
    endProgram();
  if (!setControlParent(windowHandle())) endProgram();
  measureButtonWidth();
  createAt(ControlDesign::label, pbLabel, pbLabelText);
  createAt(ControlDesign::field, pbField, installer.pbFolder.c_str());
  createAt(ControlDesign::button, pbBrowse, browseText);
  createAt(ControlDesign::label, lwLabel, lwLabelText);
  createAt(ControlDesign::field, lwField, installer.lwFolder.c_str());
  createAt(ControlDesign::button, lwBrowse, browseText);
  offerAutoCompletion();
  createInstallAndCancel();
}

void run() {
  installer.versionText = readInstallPayload(payloadStart, packEnd).versionText;
  build();
  for (;;) {
    if (!waitForInstall()) {
      CoUninitialize();
      endProgram();
    }
    // Returns only after a failure: in window mode the run has removed Install and Cancel (or its
    // status line in their place), and they come back last in the keyboard order. An automatic
    // run never returns here; its buttons were never touched.
    installationRun();
    if (!installer.autoInstall) createInstallAndCancel();
  }
}

}  // namespace FolderPage
