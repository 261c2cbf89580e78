// page_picture VERSION PBFOLDER LWFOLDER: shows the installer window as an installation run leaves
// it while it works (the docs' picture "installing.png"). The folder page is built by the
// installer's own code, then the run's two changes of the window are made exactly as the run makes
// them: Install and Cancel removed, the status line created empty and given its text. Unlike the
// run, the program then waits for events, so the window is painted; under Wine a window whose
// thread is busy is never brought to the screen, so a real run cannot be photographed. Closing the
// window ends the program.
#include <windows.h>

#include "app/install/installation_run.h"
#include "app/pages/folder_page.h"
#include "app/program/installer_state.h"
#include "app/startup/startup.h"
#include "runtime/services.h"
#include "runtime/window_layer.h"

// The installer's page code reads its version from the payload; this program brings an empty
// one and sets the version from its command line.
__asm__(
    ".section .rdata,\"dr\"\n.globl _payloadSeal\n_payloadSeal:\n.fill 16\n"
    ".globl _payloadStart\n_payloadStart:\n.byte 0\n"
    ".globl _packEnd\n_packEnd:\n"
    ".globl _uninstallerName\n_uninstallerName:\n.byte 0\n"
    ".globl _programPublisher\n_programPublisher:\n.short 0\n.text\n");

int main(int argc, char** argv) {
  startRuntimeServices();
  installer.versionText = argc > 1 ? argv[1] : "";
  installer.pbFolder = argc > 2 ? argv[2] : "";
  installer.lwFolder = argc > 3 ? argv[3] : "";
  installer.windowWidth = 396;
  installer.windowHeight = 148;
  FolderPage::build();
  removeControl(InstallationRun::installButton);
  removeControl(InstallationRun::cancelButton);
  createLabel(InstallationRun::statusLabel, InstallationRun::statusX, InstallationRun::statusY,
              InstallationRun::statusWidth, InstallationRun::statusHeight, "");
  setControlText(InstallationRun::statusLabel, InstallationRun::installingText);
  while (waitEvent() != CloseEvent) {
  }
  endProgram();
}
