// The UI test driver: works another program's windows from outside, as a user would, and reads
// them back. Used in-process by the Windows tests and by tests/standins/uidriver.exe from scripts.
//
// Texts cross the process boundary only through the controls' own messages (WM_GETTEXT,
// WM_SETTEXT, CB_GETLBTEXT), sent with a timeout so a hung program fails a step instead of the
// driver. Keys go through the system's input queue (SendInput) to the foreground window, so the
// target's own shortcut translation sees them with the real shift state; clicks go through the
// controls' own BM_CLICK, so they notify the parent exactly as a mouse click does. Every step
// returns false (or an empty result) when its window is missing, never blocks past its timeout,
// and leaves the target alone otherwise.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace uidriver {

struct ControlInfo {
  HWND handle = nullptr;
  int id = 0;
  std::string className;
  std::string text;
  RECT rect = {};  // relative to the parent's client area
  DWORD style = 0;
  DWORD extendedStyle = 0;
  bool enabled = false;
  bool visible = false;
  bool focused = false;
  int check = -1;                  // buttons with a check: BM_GETCHECK; others -1
  std::vector<std::string> items;  // drop-down lists
  int selection = -1;              // drop-down lists: CB_GETCURSEL
};

// The first visible top-level window with this exact title (of process pid, 0: any), waiting up
// to ms milliseconds.
HWND waitWindow(const std::string& title, DWORD ms = 10000, DWORD pid = 0);
// True once no visible top-level window has the title (within ms).
bool waitWindowGone(const std::string& title, DWORD ms = 10000);
std::string textOf(HWND window);

// The descendants of a window in child order.
std::vector<ControlInfo> controls(HWND top);
// One line per control: id class "text" x,y,w,h style=0x.. ex=0x.. enabled|disabled
// visible|hidden [check=N] [items="a","b" sel=N] [focus]
std::string describe(const ControlInfo& c);
HWND control(HWND top, int id);
// The window that has the keyboard focus in the thread of top, or null.
HWND focusOf(HWND top);
// The client area size and the outer rectangle of a top-level window.
SIZE clientSize(HWND top);

bool setText(HWND control, const std::string& text);
// Types text into a control one character at a time (WM_CHAR through its queue).
bool typeText(HWND control, const std::string& text);
bool click(HWND control);
// Selects item index (-1: none) and notifies the parent as a user's choice does.
bool selectItem(HWND comboBox, int index);
// "tab", "shift-tab", "enter", "escape", "alt-f4" to the foreground window, after making top the
// foreground window.
bool key(HWND top, const std::string& name);
// The close box: a mouse click on it (the Close command posted when the frame has no close box
// of the window's own drawing).
bool closeBox(HWND top);
// The close box of a window that goes away when closed: clicked again while the window is still
// there after a few seconds (the first window of a fresh Wine session can be on the screen before
// the display takes clicks on it), up to four times; false when it stays.
bool closeBoxUntilGone(HWND top);

// Whether the text of each label, button and check box of a window fits its control, measured in
// the font that the pages give their controls (the stock DEFAULT_GUI_FONT, the same in every
// process at the display's dots per inch): a label's text wrapped at its width within its height
// (DrawText with DT_CALCRECT | DT_WORDBREAK), a button's caption on one line within its width less
// its frame, a check box's caption beside its box. One line per control that does not fit (id,
// class, text, needed and available size); true when every text fits.
bool textsFit(HWND top, std::string& report);

// Message boxes and the folder requester of process pid (0: any).
std::string messageBoxText(HWND box);
bool pressOk(HWND dialog);
bool pressCancel(HWND dialog);
// The folder requester: a dialog with an edit box for typing a folder.
HWND waitFolderRequester(DWORD pid, DWORD ms = 10000);
// The folder the requester shows as selected (the text of its tree's selection path).
std::string folderRequesterEdit(HWND dialog);
// Waits until the requester's edit box shows text (ignoring case): it follows the selection,
// which the requester reaches step by step while it fills its tree. False after ms.
bool waitFolderRequesterShows(HWND dialog, const std::string& text, DWORD ms = 5000);
// Types path into the requester's edit box and confirms; an empty path cancels.
bool answerFolderRequester(HWND dialog, const std::string& path);

// Runs one driver command (the uidriver.exe command line, program name removed); output lines go
// to out. Returns the process exit code: 0 done, 1 failed, 2 bad usage.
int run(const std::vector<std::string>& args, std::string& out);

}  // namespace uidriver
