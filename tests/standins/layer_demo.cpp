// layer_demo LOG [page|completion|invisible]: a window built on the installer's window layer for
// the layer's tests and screenshots. It logs one line per event it is given to the file LOG
// ("event <code> <control>", "close", "folder <text>|", "state <check1> <check2> <selection>"),
// plus "ready" once its window is up.
//   page        the folder page's window: "Layer Demo", 396x148, controls 0..7; button 2 opens
//               the folder requester on field 1's text and puts the answer into field 1;
//               button 7 ends the program, every other event is logged.
//   completion  the completion page's controls: check boxes 1 and 2, button 3 (ends), label 4
//               and drop-down list 5 with three items.
#include <objbase.h>
#include <windows.h>

#include <string>

#include "runtime/program_folder.h"
#include "runtime/services.h"
#include "runtime/window_layer.h"

namespace {
HANDLE logFile = INVALID_HANDLE_VALUE;

void log(const std::string& line) {
  std::string bytes = line + "\r\n";
  DWORD n = 0;
  WriteFile(logFile, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  FlushFileBuffers(logFile);
}

[[noreturn]] void finish() {
  log("end");
  CloseHandle(logFile);
  runEndSteps();
  ExitProcess(0);
}

int measureButtons() {
  beginTextMeasure();
  int width = 0;
  for (const char* t : {"Install", "Cancel", "Browse"}) width = std::max(width, textWidth(t));
  endTextMeasure();
  return width + 4;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  logFile = CreateFileA(argv[1], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        CREATE_ALWAYS, 0, nullptr);
  if (logFile == INVALID_HANDLE_VALUE) return 3;
  std::string mode = argc > 2 ? argv[2] : "page";
  startRuntimeServices();
  CoInitialize(nullptr);
  const int W = 396;
  std::uint32_t flags = mode == "invisible" ? 0x10CA0001 : 0xCA0001;
  if (!openWindow(0, 0, 0, W, 148, flags, "Layer Demo")) finish();
  if (!setControlParent(windowHandle())) finish();
  const int B = measureButtons();
  if (mode == "completion") {
    beginTextMeasure();
    int L = textWidth("Language:");
    endTextMeasure();
    createLabel(0, 4, 28, W - 8, 24, "LibWeave has been successfully installed.");
    createCheckBox(1, 4, 56, W - B - 8, 24, "View the README file.");
    setControlState(1, 1);
    createCheckBox(2, 4, 84, W - B - 8, 24, "Launch LibWeave Manager.");
    createButton(3, W - B - 4, 112, B, 32, "Finish");
    createLabel(4, 4, 112, L, 24, "Language:");
    createDropDown(5, L + 8, 112, (W - B - 12) / 2, 4 * 24);
    addControlItem(5, 0, "English");
    addControlItem(5, 1, "Deutsch");
    addControlItem(5, -1, "Nederlands");
    setControlState(5, 0);
  } else {
    createLabel(0, 4, 4, W - 8, 24, "PureBasic folder:");
    createField(1, 4, 28, W - B - 12, 24, argc > 3 ? argv[3] : "");
    createButton(2, W - B - 4, 28, B, 24, "Browse");
    createLabel(3, 4, 60, W - 8, 24, "LibWeave installation folder:");
    createField(4, 4, 84, W - B - 12, 24, argc > 4 ? argv[4] : "");
    createButton(5, W - B - 4, 84, B, 24, "Browse");
    createButton(6, W - 2 * B - 8, 112, B, 32, "Install");
    createButton(7, W - B - 4, 112, B, 32, "Cancel");
  }
  removeControl(42);  // an empty number: nothing happens
  log("ready buttonWidth=" + std::to_string(B));
  for (;;) {
    int event = waitEvent();
    if (event == CloseEvent) {
      log("close");
    } else if (event == ControlEvent) {
      int number = eventControlNumber();
      log("event " + std::to_string(event) + " " + std::to_string(number));
      if (mode == "completion" && number == 3) {
        log("state " + std::to_string(getControlState(1)) + " " +
            std::to_string(getControlState(2)) + " " + std::to_string(getControlState(5)));
        finish();
      }
      if (mode != "completion" && number == 2) {
        Text chosen = chooseFolder("Select PureBasic folder", getControlText(1));
        log("folder " + std::string(chosen.view()) + "|");
        if (!chosen.empty()) setControlText(1, chosen.c_str());
      }
      if (mode != "completion" && number == 7) finish();
    }
  }
}
