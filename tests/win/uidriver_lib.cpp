/*
 * Drives the windows of another process from outside, by window messages, synthesized keyboard and
 * mouse input, and polling. A top-level window is found by its exact title, a folder requester by
 * its dialog class and the tree view inside it. Requests that need an answer are sent with a time
 * limit, while actions that may open or close a dialog are posted, so that the driver is not held
 * until the dialog ends. The function run turns an argument list into one such action, appends
 * printable results to a string and returns an exit code.
 */
#include "tests/win/uidriver_lib.h"

#include <shlobj.h>

#include <cstdio>
#include <cstdlib>

namespace uidriver {

namespace {
// Milliseconds for one message, not for a whole operation: textOf sends two, so a single slow
// window can cost a search twice this much.
constexpr UINT sendTimeout = 5000;

// The return value tells only whether the message was processed in time; the target's answer goes
// to result. The system carries the strings of standard messages such as WM_SETTEXT and WM_GETTEXT
// between processes, but other pointers arrive as bare numbers, which is why answerFolderRequester
// needs memory in the target.
bool sendTimed(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
               DWORD_PTR* result = nullptr) {
  DWORD_PTR ignored = 0;
  return SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, sendTimeout,
                             result ? result : &ignored) != 0;
}

// A pid of 0 accepts any process. The title is borrowed, which holds because EnumWindows finishes
// before findTitle returns.
struct TitleSearch {
  const std::string* title;
  DWORD pid;
  HWND found;
};

// TRUE continues the enumeration and FALSE ends it, so the first match wins. The visibility and
// process tests come before textOf because that one has to wait for an answer from the window.
BOOL CALLBACK matchTitle(HWND window, LPARAM param) {
  TitleSearch* s = reinterpret_cast<TitleSearch*>(param);
  if (!IsWindowVisible(window)) return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (s->pid && pid != s->pid) return TRUE;
  if (textOf(window) != *s->title) return TRUE;
  s->found = window;
  return FALSE;
}

HWND findTitle(const std::string& title, DWORD pid) {
  TitleSearch s{&title, pid, nullptr};
  // The return value says nothing useful here, since EnumWindows also returns FALSE when the
  // callback stops it; s.found carries the answer.
  EnumWindows(matchTitle, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

// EnumChildWindows descends into children of children too, so the collected list holds nested
// controls and not just direct ones.
BOOL CALLBACK collect(HWND child, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(child);
  return TRUE;
}

std::string classOf(HWND window) {
  char name[256] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

// Escaping line breaks keeps each control on one output line, and escaping quotes and backslashes
// keeps the end of the text recognizable: say "hi" becomes "say \"hi\"".
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    if (c == '\r') {
      out += "\\r";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

// Releases run in reverse order so that a modifier encloses the key it modifies: {VK_SHIFT,
// VK_TAB} becomes Shift down, Tab down, Tab up, Shift up. Passing all events in one SendInput call
// keeps other input from slipping between them. The keys go to whatever has the keyboard focus, so
// the caller brings the window to the front first.
void pressKeys(const std::vector<WORD>& down) {
  std::vector<INPUT> inputs;
  for (WORD k : down) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = k;
    inputs.push_back(in);
  }
  for (auto it = down.rbegin(); it != down.rend(); ++it) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = *it;
    in.ki.dwFlags = KEYEVENTF_KEYUP;
    inputs.push_back(in);
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Waits until the target's thread has handled everything sent so far: a message sent to it
// returns only after its earlier input was taken from the queue.
void settle(HWND window) {
  // Repeating with pauses leaves time for work that the target queues for itself while handling
  // the first message. A call therefore takes at least about 90 ms.
  for (int i = 0; i < 3; ++i) {
    sendTimed(window, WM_NULL, 0, 0);
    Sleep(30);
  }
}

// A list item through the Unicode form of the message, which every platform carries across
// processes in full (the ANSI form reaches some of them as a first character only).
std::string itemText(HWND comboBox, int index) {
  DWORD_PTR length = 0;
  DWORD_PTR ignored = 0;
  if (!SendMessageTimeoutW(comboBox, CB_GETLBTEXTLEN, index, 0, SMTO_ABORTIFHUNG, sendTimeout,
                           &length))
    return {};
  // CB_ERR is -1 and arrives in an unsigned variable; without the cast it would be taken as a huge
  // length.
  if (static_cast<LRESULT>(length) < 0) return {};
  std::vector<wchar_t> wide(length + 16);
  SendMessageTimeoutW(comboBox, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(wide.data()),
                      SMTO_ABORTIFHUNG, sendTimeout, &ignored);
  // Guarantees a terminator for the conversions below, which are told by the length -1 to read up
  // to one.
  wide.back() = 0;
  int bytes = WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, nullptr, 0, nullptr, nullptr);
  // The count includes the terminator, so 1 means an empty item and 0 a failed conversion. For
  // three plain letters it is 4, and the resize below drops the last byte.
  if (bytes <= 1) return {};
  std::string text(bytes, '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), -1, text.data(), bytes, nullptr, nullptr);
  text.resize(bytes - 1);
  return text;
}

struct DialogSearch {
  DWORD pid;
  HWND found;
};

// Message boxes and many other dialogs share the class #32770, so a tree view among the
// descendants is what marks a folder requester.
BOOL CALLBACK matchRequester(HWND window, LPARAM param) {
  DialogSearch* s = reinterpret_cast<DialogSearch*>(param);
  if (!IsWindowVisible(window) || classOf(window) != "#32770") return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (s->pid && pid != s->pid) return TRUE;
  std::vector<HWND> children;
  EnumChildWindows(window, collect, reinterpret_cast<LPARAM>(&children));
  bool tree = false;
  for (HWND c : children) tree = tree || classOf(c) == "SysTreeView32";
  if (!tree) return TRUE;
  s->found = window;
  return FALSE;
}

// Takes the first edit box in enumeration order, or returns nullptr if the dialog has none. Both
// spellings are accepted because the comparison is case-sensitive.
HWND requesterEdit(HWND dialog) {
  std::vector<HWND> children;
  EnumChildWindows(dialog, collect, reinterpret_cast<LPARAM>(&children));
  for (HWND c : children) {
    if (classOf(c) == "Edit" || classOf(c) == "EDIT") return c;
  }
  return nullptr;
}
}  // namespace

// Searches before it looks at the clock, so even a limit of 0 gives one full search. The unsigned
// subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it yields 32 ms.
HWND waitWindow(const std::string& title, DWORD ms, DWORD pid) {
  DWORD start = GetTickCount();
  for (;;) {
    if (HWND w = findTitle(title, pid)) return w;
    if (GetTickCount() - start > ms) return nullptr;
    Sleep(50);
  }
}

// Looks at visible windows of any process, so a window that is merely hidden counts as gone, and a
// second one with the same title keeps the wait going.
bool waitWindowGone(const std::string& title, DWORD ms) {
  DWORD start = GetTickCount();
  for (;;) {
    if (!findTitle(title, 0)) return true;
    if (GetTickCount() - start > ms) return false;
    Sleep(50);
  }
}

// Uses messages because GetWindowText does not read the text of controls in another process.
std::string textOf(HWND window) {
  DWORD_PTR length = 0;
  if (!sendTimed(window, WM_GETTEXTLENGTH, 0, 0, &length)) return {};
  // The reported length leaves out the terminator, which WM_GETTEXT also writes: "OK" gives 2 and
  // needs 3 bytes. The string is then built from the count really copied, as the reported length
  // may be larger than the text.
  std::vector<char> buffer(length + 1);
  DWORD_PTR got = 0;
  sendTimed(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), &got);
  return std::string(buffer.data(), got);
}

// GetFocus sees only the calling thread's own input state, so the state of the window's thread is
// queried instead. The result is null when nothing there has the focus.
HWND focusOf(HWND top) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  DWORD thread = GetWindowThreadProcessId(top, nullptr);
  if (!GetGUIThreadInfo(thread, &info)) return nullptr;
  return info.hwndFocus;
}

SIZE clientSize(HWND top) {
  RECT r = {};
  GetClientRect(top, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

std::vector<ControlInfo> controls(HWND top) {
  std::vector<HWND> children;
  EnumChildWindows(top, collect, reinterpret_cast<LPARAM>(&children));
  // Read once before the loop, so that all entries are compared with the same focus.
  HWND focus = focusOf(top);
  std::vector<ControlInfo> list;
  for (HWND h : children) {
    ControlInfo c;
    c.handle = h;
    c.id = GetDlgCtrlID(h);
    c.className = classOf(h);
    c.style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
    c.extendedStyle = static_cast<DWORD>(GetWindowLongA(h, GWL_EXSTYLE));
    c.enabled = IsWindowEnabled(h);
    c.visible = IsWindowVisible(h);
    c.focused = h == focus;
    GetWindowRect(h, &c.rect);
    // Converts both corners from screen coordinates to the client area of the direct parent. A
    // control nested in a container is therefore placed relative to that container, not to top.
    MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&c.rect), 2);
    bool combo = _stricmp(c.className.c_str(), "ComboBox") == 0;
    if (!combo) c.text = textOf(h);
    if (_stricmp(c.className.c_str(), "Button") == 0) {
      // The button type is a number in the low style bits, not a set of flags, so it must be
      // masked out and compared whole.
      DWORD type = c.style & BS_TYPEMASK;
      if (type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE ||
          type == BS_AUTO3STATE || type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON) {
        DWORD_PTR state = 0;
        sendTimed(h, BM_GETCHECK, 0, 0, &state);
        // Set for check boxes and radio buttons only; describe and textsFit take a value of 0 or
        // more as the sign of such a control.
        c.check = static_cast<int>(state);
      }
    }
    if (combo) {
      DWORD_PTR count = 0;
      sendTimed(h, CB_GETCOUNT, 0, 0, &count);
      // A CB_ERR answer becomes -1 in the cast and skips the loop. The cap bounds the time, since
      // each item costs two messages.
      for (int i = 0; i < static_cast<int>(count) && i < 1000; ++i)
        c.items.push_back(itemText(h, i));
      DWORD_PTR selection = 0;
      sendTimed(h, CB_GETCURSEL, 0, 0, &selection);
      // Becomes -1 when nothing is selected.
      c.selection = static_cast<int>(static_cast<LRESULT>(selection));
    }
    list.push_back(c);
  }
  return list;
}

// Only the numeric part goes through the fixed buffer; class name, text and items, whose length is
// open, are joined as strings. Corners are printed as position and size: left 10, top 20, right
// 85, bottom 43 gives 10,20,75,23.
std::string describe(const ControlInfo& c) {
  char line[256];
  std::snprintf(line, sizeof line, " %ld,%ld,%ld,%ld style=0x%08lX ex=0x%08lX %s %s",
                static_cast<long>(c.rect.left), static_cast<long>(c.rect.top),
                static_cast<long>(c.rect.right - c.rect.left),
                static_cast<long>(c.rect.bottom - c.rect.top), static_cast<unsigned long>(c.style),
                static_cast<unsigned long>(c.extendedStyle), c.enabled ? "enabled" : "disabled",
                c.visible ? "visible" : "hidden");
  std::string out = std::to_string(c.id) + " " + c.className + " " + quoted(c.text) + line;
  if (c.check >= 0) out += " check=" + std::to_string(c.check);
  // A combo box without items still prints its list and selection, so that an empty list can be
  // told from a control that has none.
  if (!c.items.empty() || _stricmp(c.className.c_str(), "ComboBox") == 0) {
    out += " items=";
    for (std::size_t i = 0; i < c.items.size(); ++i) out += (i ? "," : "") + quoted(c.items[i]);
    out += " sel=" + std::to_string(c.selection);
  }
  if (c.focused) out += " focus";
  return out;
}

// Considers direct children only, because a nested container may reuse the same id. It builds the
// full snapshot first, so each lookup also queries the texts of all the controls.
HWND control(HWND top, int id) {
  for (const ControlInfo& c : controls(top)) {
    if (c.id == id && GetParent(c.handle) == top) return c.handle;
  }
  return nullptr;
}

bool setText(HWND target, const std::string& text) {
  if (!target) return false;
  DWORD_PTR ok = 0;
  if (!sendTimed(target, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), &ok)) return false;
  // Wakes a program that waits for its next message, so the change it was told about while
  // waiting is delivered now.
  PostMessageA(GetAncestor(target, GA_ROOT), WM_NULL, 0, 0);
  return ok != 0;
}

// Posts characters straight to the control, so it needs neither the focus nor the foreground. True
// means that they were queued, not that the control accepted them; after a failure the earlier
// characters stay queued.
bool typeText(HWND target, const std::string& text) {
  if (!target) return false;
  for (char ch : text) {
    // Without the unsigned cast a character above 0x7F would be sign-extended into a wrong code.
    if (!PostMessageA(target, WM_CHAR, static_cast<unsigned char>(ch), 1)) return false;
  }
  settle(target);
  return true;
}

bool click(HWND target) {
  if (!target || !IsWindowEnabled(target)) return false;
  // Posted, since a click handler may open a modal dialog and a sent message would not return
  // until that dialog closed.
  if (!PostMessageA(target, BM_CLICK, 0, 0)) return false;
  settle(target);
  return true;
}

// CB_SETCURSEL changes the selection without telling the parent, so the notification that a user's
// choice would cause is posted separately.
bool selectItem(HWND comboBox, int index) {
  if (!comboBox) return false;
  DWORD_PTR result = 0;
  if (!sendTimed(comboBox, CB_SETCURSEL, static_cast<WPARAM>(index), 0, &result)) return false;
  HWND parent = GetParent(comboBox);
  PostMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(comboBox), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(comboBox));
  settle(comboBox);
  // The message answers with the selected index, or CB_ERR if it is out of range: 7 in a list of
  // three gives -1 and so false. A negative index clears the selection and also yields CB_ERR,
  // though nothing failed.
  return index < 0 || static_cast<LRESULT>(result) == index;
}

// An unknown name returns false before the foreground window is touched.
bool key(HWND top, const std::string& name) {
  if (!top) return false;
  std::vector<WORD> keys;
  if (name == "tab")
    keys = {VK_TAB};
  else if (name == "shift-tab")
    keys = {VK_SHIFT, VK_TAB};
  else if (name == "enter")
    keys = {VK_RETURN};
  else if (name == "escape")
    keys = {VK_ESCAPE};
  else if (name == "alt-f4")
    keys = {VK_MENU, VK_F4};
  else if (name == "space")
    keys = {VK_SPACE};
  else
    return false;
  SetForegroundWindow(top);
  // Activation across processes takes effect with a delay; this waits up to one second (40 times
  // 25 ms), because the keys go to the window in front.
  for (int i = 0; i < 40 && GetForegroundWindow() != top; ++i) Sleep(25);
  pressKeys(keys);
  settle(top);
  return true;
}

bool closeBox(HWND top) {
  if (!top) return false;
  // A real click where the window answers HTCLOSE, so the frame's own handling turns it into the
  // Close command; a frame drawn by someone else (a window manager) has no such spot, and then
  // the command that the box sends is posted directly.
  RECT r = {};
  GetWindowRect(top, &r);
  // Half-way down the caption: with top 100, a frame of 4 and a caption of 22 this is 115.
  int y = r.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2;
  // Probes leftwards from the right edge, where the close box sits, across 78 pixels at most. A
  // probe that gets no answer ends the scan and leads to the posted command.
  for (int x = r.right - 2; x > r.right - 80 && x > r.left; --x) {
    DWORD_PTR hit = 0;
    if (!sendTimed(top, WM_NCHITTEST, 0, MAKELPARAM(x, y), &hit)) break;
    if (hit != HTCLOSE) continue;
    SetForegroundWindow(top);
    SetCursorPos(x, y);
    INPUT clicks[2] = {};
    clicks[0].type = clicks[1].type = INPUT_MOUSE;
    clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, clicks, sizeof(INPUT));
    settle(top);
    return true;
  }
  if (!PostMessageA(top, WM_SYSCOMMAND, SC_CLOSE, 0)) return false;
  settle(top);
  return true;
}

// Makes up to four attempts and waits about five seconds after each, for a program that is slow to
// close or ignores the first request. When closeBox fails, the result still depends on whether the
// window exists, as it may have vanished in the meantime.
bool closeBoxUntilGone(HWND top) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    if (!closeBox(top)) return !IsWindow(top);
    for (int i = 0; i < 100 && IsWindow(top); ++i) Sleep(50);
    if (!IsWindow(top)) return true;
  }
  return false;
}

std::string messageBoxText(HWND box) {
  HWND text = GetDlgItem(box, 0xFFFF);
  return text ? textOf(text) : std::string();
}

// Imitates the notification that the button itself would send, with its handle in lParam. True
// means only that the command was posted; the dialog may still be open.
bool pressOk(HWND dialog) {
  if (!dialog || !GetDlgItem(dialog, IDOK)) return false;
  return PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                      reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK))) != 0;
}

// Needs no Cancel button, unlike pressOk: a dialog without one gets the command with a null
// handle.
bool pressCancel(HWND dialog) {
  if (!dialog) return false;
  return PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                      reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL))) != 0;
}

HWND waitFolderRequester(DWORD pid, DWORD ms) {
  DWORD start = GetTickCount();
  for (;;) {
    DialogSearch s{pid, nullptr};
    EnumWindows(matchRequester, reinterpret_cast<LPARAM>(&s));
    if (s.found) {
      Sleep(200);  // let its initial selection land
      return s.found;
    }
    if (GetTickCount() - start > ms) return nullptr;
    Sleep(50);
  }
}

std::string folderRequesterEdit(HWND dialog) {
  HWND edit = requesterEdit(dialog);
  return edit ? textOf(edit) : std::string();
}

// Ignores case and rereads the edit box on each pass; with a limit of 0 it still compares once.
bool waitFolderRequesterShows(HWND dialog, const std::string& text, DWORD ms) {
  DWORD start = GetTickCount();
  for (;;) {
    if (_stricmp(folderRequesterEdit(dialog).c_str(), text.c_str()) == 0) return true;
    if (GetTickCount() - start > ms) return false;
    Sleep(50);
  }
}

// An empty path means Cancel. True means that the closing command was posted, not that the program
// has taken the folder.
bool answerFolderRequester(HWND dialog, const std::string& path) {
  if (!dialog) return false;
  if (path.empty()) return pressCancel(dialog);
  HWND edit = requesterEdit(dialog);
  if (!edit) return false;
  // The requester's own selection message takes a path in the requester's memory; placing the
  // path there makes the choice hold also where the dialog does not read its edit box. A
  // selection sent while the requester still fills its tree can be lost, so it is sent again
  // until the edit box, which follows the selection, shows the folder's own name (a drive root
  // shows a label instead, so it is simply sent a few times).
  std::string leaf = path;
  while (leaf.size() > 3 && leaf.back() == '\\') leaf.pop_back();
  bool root = leaf.size() <= 3;
  leaf = leaf.substr(leaf.rfind('\\') + 1);
  DWORD pid = 0;
  GetWindowThreadProcessId(dialog, &pid);
  // If the process cannot be opened or written to, the selection step is skipped, and the edit box
  // and OK below still carry the answer.
  if (HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid)) {
    void* remote = VirtualAllocEx(process, nullptr, path.size() + 1, MEM_COMMIT, PAGE_READWRITE);
    if (remote && WriteProcessMemory(process, remote, path.c_str(), path.size() + 1, nullptr)) {
      for (int attempt = 0; attempt < 30; ++attempt) {
        sendTimed(dialog, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(remote));
        Sleep(100);
        // A root stops after the third send, about 300 ms; another folder gets up to 30 tries,
        // about three seconds, and the code goes on even if the name never shows.
        if (root ? attempt >= 2 : _stricmp(textOf(edit).c_str(), leaf.c_str()) == 0) break;
      }
    }
    if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
  }
  // Replaces the bare folder name with the full path, for dialogs that read the edit box when OK
  // is pressed.
  sendTimed(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  return pressOk(dialog);
}

// Measures with the stock GUI font on a screen device context, not with each control's own font,
// so the result holds for controls that use that font. One line per misfit is appended to report,
// and existing content stays.
bool textsFit(HWND top, std::string& report) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  bool all = true;
  for (const ControlInfo& c : controls(top)) {
    bool label = _stricmp(c.className.c_str(), "Static") == 0;
    bool button = _stricmp(c.className.c_str(), "Button") == 0;
    if ((!label && !button) || c.text.empty() || !c.visible) continue;
    RECT client = {};
    GetClientRect(c.handle, &client);
    int width = client.right, height = client.bottom;
    RECT need = {0, 0, width, 0};
    int available = width;
    if (label) {
      // Keeps the width and lets the height grow as words wrap; the width grows only if a single
      // word is too long. A text that wraps to three lines of 13 pixels thus needs a height of 39.
      // DT_NOPREFIX measures an ampersand as an ordinary character.
      DrawTextA(dc, c.text.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    } else {
      // Button text is measured as a single line, without wrapping.
      SIZE size = {};
      GetTextExtentPoint32A(dc, c.text.c_str(), static_cast<int>(c.text.size()), &size);
      need = {0, 0, size.cx, size.cy};
      // A push button's frame, or a check box's box and the gap after it.
      available -= c.check >= 0 ? GetSystemMetrics(SM_CXMENUCHECK) + GetSystemMetrics(SM_CXEDGE)
                                : 2 * GetSystemMetrics(SM_CXEDGE);
    }
    if (need.right <= available && need.bottom <= height) continue;
    all = false;
    report += std::to_string(c.id) + " " + c.className + " \"" + c.text + "\" needs " +
              std::to_string(need.right) + "x" + std::to_string(need.bottom) + ", has " +
              std::to_string(available) + "x" + std::to_string(height) + "\n";
  }
  // The original font has to be back in place before the device context is released; the stock
  // font needs no deletion.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return all;
}

namespace {
// Base 0 accepts decimal and 0x forms, and reads a leading 0 as octal: 010 is 8. The fallback
// covers a missing argument only; text that is not a number gives 0.
DWORD numberOr(const std::vector<std::string>& args, std::size_t i, DWORD fallback) {
  return i < args.size() ? static_cast<DWORD>(std::strtoul(args[i].c_str(), nullptr, 0)) : fallback;
}

constexpr char usage[] =
    "uidriver COMMAND ...\n"
    "  wait-window TITLE [MS]          wait for a top-level window\n"
    "  wait-gone TITLE [MS]            wait until it is gone\n"
    "  window TITLE                    client size, outer rectangle, style\n"
    "  controls TITLE                  one line per control\n"
    "  fit TITLE                       every text fits its control (else one line each)\n"
    "  focus TITLE                     id of the focused control\n"
    "  set-text TITLE ID TEXT          WM_SETTEXT\n"
    "  type TITLE ID TEXT              characters one by one\n"
    "  click TITLE ID                  button or check box\n"
    "  select-item TITLE ID INDEX      drop-down list\n"
    "  key TITLE tab|shift-tab|enter|escape|alt-f4|space\n"
    "  close TITLE                     the close box\n"
    "  msgbox TITLE [MS]               print a message box's text\n"
    "  msgbox-ok TITLE [MS]            press its OK\n"
    "  folder-requester PATH|cancel [MS]\n"
    "  folder-requester-text [MS]      print the requester's edit box\n"
    "  folder-requester-shows NAME [MS]  wait until its edit box shows NAME\n";
}  // namespace

// Returns 0 for success, 1 when a window or control is missing or the action fails, and 2 with the
// usage text for a wrong call. The order of the checks matters: requester commands come first
// because they take no title, and the waiting commands precede the common window lookup because
// they apply their own time limits.
int run(const std::vector<std::string>& args, std::string& out) {
  if (args.empty()) {
    out += usage;
    return 2;
  }
  const std::string& command = args[0];
  // The count includes the command itself, so need(2) asks for one argument after it.
  auto need = [&](std::size_t n) { return args.size() >= n; };
  if (command == "folder-requester" && need(2)) {
    HWND dialog = waitFolderRequester(0, numberOr(args, 2, 10000));
    if (!dialog) return 1;
    return answerFolderRequester(dialog, args[1] == "cancel" ? std::string() : args[1]) ? 0 : 1;
  }
  if (command == "folder-requester-shows" && need(2)) {
    HWND dialog = waitFolderRequester(0, numberOr(args, 2, 10000));
    // The same argument limits both waits in turn, so 3000 allows about six seconds in all;
    // without it the limits are 10 and 5 seconds.
    return dialog && waitFolderRequesterShows(dialog, args[1], numberOr(args, 2, 5000)) ? 0 : 1;
  }
  if (command == "folder-requester-text") {
    HWND dialog = waitFolderRequester(0, numberOr(args, 1, 10000));
    if (!dialog) return 1;
    out += folderRequesterEdit(dialog) + "\n";
    return 0;
  }
  if (!need(2)) {
    out += usage;
    return 2;
  }
  const std::string& title = args[1];
  if (command == "wait-window") return waitWindow(title, numberOr(args, 2, 10000)) ? 0 : 1;
  if (command == "wait-gone") return waitWindowGone(title, numberOr(args, 2, 10000)) ? 0 : 1;
  if (command == "msgbox" || command == "msgbox-ok") {
    HWND box = waitWindow(title, numberOr(args, 2, 10000));
    if (!box) return 1;
    if (command == "msgbox") {
      out += messageBoxText(box) + "\n";
      return 0;
    }
    return pressOk(box) ? 0 : 1;
  }
  // The remaining commands share this lookup, which gives a window that is just opening up to five
  // seconds to appear.
  HWND top = waitWindow(title, 5000);
  if (!top) return 1;
  if (command == "window") {
    SIZE client = clientSize(top);
    RECT r = {};
    GetWindowRect(top, &r);
    char line[200];
    std::snprintf(line, sizeof line, "client=%ldx%ld outer=%ld,%ld,%ld,%ld style=0x%08lX\n",
                  static_cast<long>(client.cx), static_cast<long>(client.cy),
                  static_cast<long>(r.left), static_cast<long>(r.top),
                  static_cast<long>(r.right - r.left), static_cast<long>(r.bottom - r.top),
                  static_cast<unsigned long>(GetWindowLongA(top, GWL_STYLE)));
    out += line;
    return 0;
  }
  if (command == "controls") {
    for (const ControlInfo& c : controls(top)) out += describe(c) + "\n";
    return 0;
  }
  if (command == "fit") return textsFit(top, out) ? 0 : 1;
  if (command == "focus") {
    HWND f = focusOf(top);
    // Prints -1 when no control has the focus.
    out += std::to_string(f ? GetDlgCtrlID(f) : -1) + "\n";
    return 0;
  }
  if (command == "key" && need(3)) return key(top, args[2]) ? 0 : 1;
  if (command == "close") return closeBox(top) ? 0 : 1;
  // The commands from here on address a control by id. A key command without its key name also
  // ends up here and gets the usage text.
  if (!need(3)) {
    out += usage;
    return 2;
  }
  HWND target = control(top, static_cast<int>(numberOr(args, 2, 0)));
  if (!target) return 1;
  if (command == "click") return click(target) ? 0 : 1;
  if (command == "set-text" && need(4)) return setText(target, args[3]) ? 0 : 1;
  if (command == "type" && need(4)) return typeText(target, args[3]) ? 0 : 1;
  if (command == "select-item" && need(4))
    return selectItem(target, static_cast<int>(std::strtol(args[3].c_str(), nullptr, 0))) ? 0 : 1;
  out += usage;
  return 2;
}

}  // namespace uidriver
