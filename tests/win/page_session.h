// Helpers of the page tests: the installer LibWeaveSetup-pages.exe (tests/e2e) started on fixture
// PureBasic folders and driven through its window with the UI driver, plus the layout the tests
// expect, worked out here from text widths that the test measures itself.
#pragma once

#include <gtest/gtest.h>
#include <shlobj.h>
#include <tlhelp32.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/win/uidriver_lib.h"
#include "tests/win/wintest.h"

namespace pages {

inline const std::string installerName = "LibWeaveSetup-pages.exe";
inline const std::string windowTitle = "LibWeave Installer v2.5 pages";
inline const std::string errorTitle = "LibWeave Error";
inline const std::string doneText = "LibWeave has been successfully installed.";
inline const std::string helpContent = "English help of LibWeave\n";
constexpr int windowWidth = 396;
constexpr int windowHeight = 148;

inline bool exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A PureBasic folder as the installer expects it, with a trailing backslash.
inline std::string makePureBasic(const std::string& folder) {
  CreateDirectoryA(folder.c_str(), nullptr);
  for (const char* sub : {"Help", "PureLibraries", "PureLibraries\\UserLibraries",
                          "PureLibraries\\Windows", "Residents"}) {
    CreateDirectoryA((folder + sub).c_str(), nullptr);
  }
  return folder;
}

inline std::string quotedOption(const std::string& key, const std::string& value) {
  return "\"" + key + value + "\"";
}

inline std::string folderOptions(const std::string& pb, const std::string& lw) {
  return quotedOption("/PBFOLDER:", pb) + " " + quotedOption("/LWFOLDER:", lw);
}

struct Folders {
  std::string root;  // the test's own folder
  std::string pb;    // a PureBasic folder
  std::string lw;    // the installation folder inside it
};

inline Folders fixture(const std::string& name) {
  Folders f;
  f.root = wintest::freshFolder(name);
  f.pb = makePureBasic(f.root + "PureBasic\\");
  f.lw = f.pb + "LibWeave\\";
  return f;
}

// Ends the manager stand-ins started from folder (they would wait a minute otherwise), so no
// other test meets them.
inline void stopManagers(const std::string& folder) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  PROCESSENTRY32 entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    if (_stricmp(entry.szExeFile, "LWManager.exe") != 0) continue;
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE,
                           FALSE, entry.th32ProcessID);
    if (!p) continue;
    char image[MAX_PATH] = {};
    DWORD length = sizeof image;
    if (QueryFullProcessImageNameA(p, 0, image, &length) &&
        _strnicmp(image, folder.c_str(), folder.size()) == 0) {
      TerminateProcess(p, 0);
      WaitForSingleObject(p, 5000);
    }
    CloseHandle(p);
  }
  CloseHandle(snapshot);
}

// A started installer. One that a test leaves running (a failed assertion ends the test before
// it closes the window) is ended with it, so that no later test meets its window, its folder
// requester or its instance mutex.
struct Running {
  wintest::Process process;
  HWND window = nullptr;
  Running() = default;
  Running(Running&& other) noexcept : process(other.process), window(other.window) {
    other.process = {};
  }
  Running& operator=(Running&& other) noexcept {
    std::swap(process, other.process);
    std::swap(window, other.window);
    return *this;
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
  ~Running() {
    if (process.handle) wintest::waitExit(process, 0);
  }
};

// Starts the installer and waits for its window. An installer started by a parallel test holds
// the instance mutex, and a second one ends at once without a window; such a start is repeated.
inline Running start(const std::string& arguments) {
  Running r;
  DWORD begin = GetTickCount();
  while (GetTickCount() - begin < 90000) {
    r.process = wintest::start(wintest::besideMe(installerName), arguments);
    if (!r.process.handle) break;
    for (;;) {
      r.window = uidriver::waitWindow(windowTitle, 500, r.process.id);
      if (r.window) return r;
      if (WaitForSingleObject(r.process.handle, 0) == WAIT_OBJECT_0) break;
      if (GetTickCount() - begin > 90000) return r;
    }
    CloseHandle(r.process.handle);
    r.process = {};
    Sleep(300);
  }
  return r;
}

// The direct children of a window, in child order.
inline std::vector<uidriver::ControlInfo> children(HWND window) {
  std::vector<uidriver::ControlInfo> all = uidriver::controls(window);
  std::vector<uidriver::ControlInfo> direct;
  for (const uidriver::ControlInfo& c : all) {
    if (GetParent(c.handle) == window) direct.push_back(c);
  }
  return direct;
}

inline const uidriver::ControlInfo* find(const std::vector<uidriver::ControlInfo>& list, int id) {
  for (const uidriver::ControlInfo& c : list) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

// Waits until control id of the window has this text (the window does not answer while the
// installation run works, so every look is short).
inline bool waitText(HWND window, int id, const std::string& text, DWORD ms = 60000) {
  DWORD begin = GetTickCount();
  for (;;) {
    if (HWND c = GetDlgItem(window, id)) {
      if (uidriver::textOf(c) == text) return true;
    }
    if (GetTickCount() - begin > ms) return false;
    Sleep(50);
  }
}

inline bool waitCompletionPage(HWND window) {
  return waitText(window, 0, doneText);
}

// The first line of the error box's text: the message, before the system's description.
inline std::string errorMessage(HWND box) {
  std::string text = uidriver::messageBoxText(box);
  return text.substr(0, text.find('\n'));
}

// Width of a text as the installer measures it: a window's own device context, no font selected.
inline int measuredWidth(const std::string& text) {
  static ATOM cls = [] {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "PageTestMeasure";
    return RegisterClassA(&wc);
  }();
  (void)cls;
  HWND w = CreateWindowExA(0, "PageTestMeasure", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                           nullptr, GetModuleHandleA(nullptr), nullptr);
  HDC dc = GetDC(w);
  SIZE size = {};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ReleaseDC(w, dc);
  DestroyWindow(w);
  return size.cx;
}

inline int expectedButtonWidth() {
  return std::max({measuredWidth("Install"), measuredWidth("Cancel"), measuredWidth("Browse")}) + 4;
}

struct Expected {
  int id;
  std::string className;
  std::string text;
  int x, y, width, height;
  DWORD style;
  DWORD extendedStyle;
};

constexpr DWORD labelStyle = 0x50020000;
constexpr DWORD fieldStyle = 0x50030080;
constexpr DWORD buttonStyle = 0x50030000;
constexpr DWORD checkBoxStyle = 0x50030003;
constexpr DWORD dropDownStyle = 0x50A30203;

// Every control of the window, in child (creation) order, against the expected list.
inline void expectControls(HWND window, const std::vector<Expected>& expected) {
  std::vector<uidriver::ControlInfo> got = children(window);
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Expected& e = expected[i];
    const uidriver::ControlInfo& c = got[i];
    SCOPED_TRACE(uidriver::describe(c));
    EXPECT_EQ(c.id, e.id);
    EXPECT_EQ(_stricmp(c.className.c_str(), e.className.c_str()), 0) << e.className;
    const bool list = _stricmp(e.className.c_str(), "ComboBox") == 0;
    if (!list) {
      EXPECT_EQ(c.text, e.text);
    }
    EXPECT_EQ(c.rect.left, e.x);
    EXPECT_EQ(c.rect.top, e.y);
    EXPECT_EQ(c.rect.right - c.rect.left, e.width);
    // A drop-down list's closed height is the platform's own; its creation height is checked
    // through the opened list.
    if (!list) {
      EXPECT_EQ(c.rect.bottom - c.rect.top, e.height);
    }
    // A combo box hands its border, scroll bar and client edge to its list and its own frame, so
    // they no longer show in its own styles once created.
    DWORD style = list ? e.style & ~DWORD(WS_BORDER | WS_VSCROLL) : e.style;
    EXPECT_EQ(c.style & style, style);
    EXPECT_EQ(c.style & 0xF, e.style & 0xF);  // the kind of button, list or text alignment
    if (!list) {
      EXPECT_EQ(c.extendedStyle & WS_EX_CLIENTEDGE, e.extendedStyle);
    }
    EXPECT_TRUE(c.visible);
    EXPECT_TRUE(c.enabled);
  }
}

// The items of a drop-down list of another process. Read as wide texts: across processes the
// platform hands the list's texts back in its own wide form whatever the caller asked for.
inline std::vector<std::string> listItems(HWND list) {
  std::vector<std::string> items;
  DWORD_PTR count = 0;
  if (!SendMessageTimeoutW(list, CB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &count)) return items;
  for (int i = 0; i < static_cast<int>(count) && i < 1000; ++i) {
    DWORD_PTR length = 0;
    SendMessageTimeoutW(list, CB_GETLBTEXTLEN, i, 0, SMTO_ABORTIFHUNG, 5000, &length);
    std::wstring wide(length + 1, L'\0');
    SendMessageTimeoutW(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(wide.data()),
                        SMTO_ABORTIFHUNG, 5000, &length);
    char text[1024] = {};
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(length), text, sizeof text - 1,
                        nullptr, nullptr);
    items.push_back(text);
  }
  return items;
}

// The creation height of a drop-down list of another process. The list part below the closed
// control reports the creation height less the 24 pixels that the closed part is given.
inline int droppedHeight(HWND list) {
  RECT dropped = {};
  DWORD_PTR ok = 0;
  if (!SendMessageTimeoutA(list, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped),
                           SMTO_ABORTIFHUNG, 5000, &ok))
    return -1;
  return dropped.bottom - dropped.top + 24;
}

// What process pid shows: every visible top-level window with its title and, for message
// boxes, their text; for failure messages.
inline std::string shownBy(DWORD pid) {
  struct Search {
    DWORD pid;
    std::string out;
    static BOOL CALLBACK each(HWND w, LPARAM param) {
      Search* s = reinterpret_cast<Search*>(param);
      DWORD owner = 0;
      GetWindowThreadProcessId(w, &owner);
      if (owner != s->pid || !IsWindowVisible(w)) return TRUE;
      s->out += "[" + uidriver::textOf(w) + "] " + uidriver::messageBoxText(w) + "\n";
      for (const uidriver::ControlInfo& c : uidriver::controls(w))
        s->out += "  " + uidriver::describe(c) + "\n";
      return TRUE;
    }
  } search{pid, {}};
  EnumWindows(Search::each, reinterpret_cast<LPARAM>(&search));
  return search.out;
}

// Returns once the window's thread has handled what was sent to it so far.
inline void settle(HWND window) {
  for (int i = 0; i < 3; ++i) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
    Sleep(30);
  }
}

// Starts the installer on the folders, presses Install and waits for the completion page.
inline Running installByHand(const Folders& f, const std::string& options) {
  std::string arguments = folderOptions(f.pb, f.lw);
  if (!options.empty()) arguments += " " + options;
  Running r = start(arguments);
  if (!r.window) return r;
  if (!uidriver::click(GetDlgItem(r.window, 6)) || !waitCompletionPage(r.window)) {
    ADD_FAILURE() << "no completion page; the installer shows:\n" << shownBy(r.process.id);
    wintest::waitExit(r.process, 1);
    r.window = nullptr;
  }
  return r;
}

// Presses Tab (or Shift+Tab) count times and gives the focused control's number after each.
inline std::vector<int> tabOrder(HWND window, int count, bool backward) {
  std::vector<int> ids;
  for (int i = 0; i < count; ++i) {
    uidriver::key(window, backward ? "shift-tab" : "tab");
    HWND focus = uidriver::focusOf(window);
    ids.push_back(focus && GetParent(focus) == window ? GetDlgCtrlID(focus) : -1);
  }
  return ids;
}

inline void click(HWND window, int id) {
  ASSERT_TRUE(uidriver::click(GetDlgItem(window, id)));
}

// Chooses path in the folder requester and confirms. The requester fills its folder tree while
// it opens, and a selection sent too early is lost: the selection is sent again until the edit
// box, which follows the tree's selection, shows the folder's own name; then the whole path is
// typed into the edit box and OK pressed.
inline bool answerRequester(HWND requester, const std::string& path) {
  std::string leaf = path;
  while (leaf.size() > 3 && leaf.back() == '\\') leaf.pop_back();
  leaf = leaf.substr(leaf.rfind('\\') + 1);
  bool root = path.size() <= 3;
  DWORD pid = 0;
  GetWindowThreadProcessId(requester, &pid);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
  if (!process) return false;
  void* remote = VirtualAllocEx(process, nullptr, path.size() + 1, MEM_COMMIT, PAGE_READWRITE);
  bool placed =
      remote && WriteProcessMemory(process, remote, path.c_str(), path.size() + 1, nullptr);
  bool shown = false;
  for (int attempt = 0; placed && attempt < 20 && !shown; ++attempt) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(requester, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(remote),
                        SMTO_ABORTIFHUNG, 5000, &ignored);
    settle(requester);
    std::string edit = uidriver::folderRequesterEdit(requester);
    shown = root || _stricmp(edit.c_str(), leaf.c_str()) == 0;
    if (!shown) Sleep(250);
  }
  if (remote) VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  CloseHandle(process);
  if (!shown) {
    ADD_FAILURE() << "the requester does not select " << path << "; its edit box shows "
                  << uidriver::folderRequesterEdit(requester);
    uidriver::pressCancel(requester);
    return false;
  }
  // The folder as a user types it into the edit box, then OK.
  for (const uidriver::ControlInfo& c : uidriver::controls(requester)) {
    if (_stricmp(c.className.c_str(), "Edit") == 0) uidriver::setText(c.handle, path);
  }
  return uidriver::pressOk(requester);
}

// Presses a Browse button and answers the folder requester (an empty path cancels it); true when
// the requester came and went.
inline bool browse(Running& r, int button, const std::string& path) {
  if (!uidriver::click(GetDlgItem(r.window, button))) return false;
  HWND requester = uidriver::waitFolderRequester(r.process.id);
  if (!requester) return false;
  if (path.empty()) {
    if (!uidriver::pressCancel(requester)) return false;
  } else if (!answerRequester(requester, path)) {
    return false;
  }
  DWORD begin = GetTickCount();
  while (IsWindow(requester) && GetTickCount() - begin < 10000) Sleep(50);
  settle(r.window);
  return !IsWindow(requester);
}

inline std::string fieldText(HWND window, int id) {
  return uidriver::textOf(GetDlgItem(window, id));
}

}  // namespace pages
