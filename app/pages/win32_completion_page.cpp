#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "app/install/after_install.h"
#include "app/pages/completion_page.h"
#include "app/program/installer_state.h"
#include "app/program/run_log.h"
#include "runtime/window_layer.h"

namespace CompletionPage {

namespace {
// editorRuns: PureBasic's editor runs, and the page says it must be restarted.
void build(bool editorRuns) {
  const std::int32_t w = installer.windowWidth;
  const std::int32_t b = installer.buttonWidth;
  const std::size_t n = installer.helpLanguages.size();
  ControlRect r = controlRect(doneLabel, w, b, 0, n);
  createLabel(doneLabel, r.x, r.y, r.width, r.height, doneText);
  r = controlRect(readmeBox, w, b, 0, n);
  createCheckBox(readmeBox, r.x, r.y, r.width, r.height, readmeText);
  setControlState(readmeBox, installer.viewReadme);  // 0 or 1
  r = controlRect(managerBox, w, b, 0, n);
  createCheckBox(managerBox, r.x, r.y, r.width, r.height, managerText);
  setControlState(managerBox, installer.launchManager);
  r = controlRect(finishButton, w, b, 0, n);
  createButton(finishButton, r.x, r.y, r.width, r.height, finishText);

  // Measured like buttonWidth: the window's own device context and default font.
  beginTextMeasure();
  std::int32_t languageWidth = textWidth(fixedText(languageText));
  endTextMeasure();
  r = controlRect(languageLabel, w, b, languageWidth, n);
  createLabel(languageLabel, r.x, r.y, r.width, r.height, languageText);
  r = controlRect(languageList, w, b, languageWidth, n);
  createDropDown(languageList, r.x, r.y, r.width, r.height);

  Text item;
  for (std::size_t i = 0; i < n; ++i) {
    itemText(item, installer.helpLanguages[i]);
    addControlItem(languageList, static_cast<int>(i), item.c_str());
  }
  setControlState(languageList, 0);  // an empty list keeps nothing selected

  if (editorRuns) {
    r = controlRect(restartLabel, w, b, 0, n);
    createLabel(restartLabel, r.x, r.y, r.width, r.height, restartText);
  }
}

// Finish and the close box both end the page; the check boxes and the list keep their own state.
void waitForFinish() {
  for (;;) {
    int event = waitEvent();
    if (event == CloseEvent) return;
    if (event == ControlEvent && eventControlNumber() == finishButton) return;
  }
}
}  // namespace

bool pureBasicIsRunning() {
  HANDLE editor = OpenMutexA(SYNCHRONIZE, FALSE, editorMutex);
  if (!editor) return false;
  CloseHandle(editor);
  return true;
}

void run() {
  // The log says what the page says, for unattended runs too.
  bool editorRuns = pureBasicIsRunning();
  if (editorRuns) RunLog::line("note:", fixedText(restartText));
  if (!installer.autoInstall) {
    build(editorRuns);
    waitForFinish();
    installer.viewReadme = getControlState(readmeBox);
    installer.launchManager = getControlState(managerBox);
    installer.helpLanguageIndex = getControlState(languageList);
  }
  AfterInstall::run();
}

}  // namespace CompletionPage
