// The window layer against the real platform under Wine: in this process for geometry, control
// kinds, states, texts, measuring, libraries, program start and the folder requester (answered
// by the UI driver from a second thread), and through tests/standins/layer_demo.exe driven from
// outside for what a user does with the keyboard and the mouse.
#include "runtime/window_layer.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "runtime/program_folder.h"
#include "tests/win/uidriver_lib.h"
#include "tests/win/wintest.h"

namespace {

std::string classNameOf(HWND w) {
  char name[64] = {};
  GetClassNameA(w, name, sizeof name);
  return name;
}

RECT rectInParent(HWND w) {
  RECT r = {};
  GetWindowRect(w, &r);
  MapWindowPoints(nullptr, GetParent(w), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Hands every message waiting for this thread to the layer, returning the events seen.
std::vector<std::pair<int, int>> drainEvents() {
  std::vector<std::pair<int, int>> events;
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE)) {
    int code = waitEvent();
    if (code == ControlEvent || code == CloseEvent) events.push_back({code, eventControlNumber()});
  }
  return events;
}

// What the layer asked the platform for, seen by a hook before the window procedure can change
// it (a combo box moves its border and scroll styles to its list).
struct Creation {
  std::string className, text;
  DWORD style = 0, extendedStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  HWND parent = nullptr;
  UINT_PTR id = 0;
  bool textNull = false;
};
Creation lastCreation;

LRESULT CALLBACK recordCreation(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND && lastCreation.className.empty()) {  // the control, not its parts
    const CREATESTRUCTA* cs = reinterpret_cast<CBT_CREATEWNDA*>(lParam)->lpcs;
    lastCreation.className =
        HIWORD(reinterpret_cast<UINT_PTR>(cs->lpszClass)) ? cs->lpszClass : "#atom";
    lastCreation.textNull = cs->lpszName == nullptr;
    lastCreation.text = cs->lpszName ? cs->lpszName : "";
    lastCreation.style = static_cast<DWORD>(cs->style);
    lastCreation.extendedStyle = cs->dwExStyle;
    lastCreation.x = cs->x;
    lastCreation.y = cs->y;
    lastCreation.cx = cs->cx;
    lastCreation.cy = cs->cy;
    lastCreation.parent = cs->hwndParent;
    lastCreation.id = reinterpret_cast<UINT_PTR>(cs->hMenu);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

class WindowLayer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { startWindowLayer(); }
  void TearDown() override { endWindowLayer(); }
};

}  // namespace

TEST_F(WindowLayer, InstallerWindowGeometry) {
  HWND w = openWindow(0, 0, 0, 396, 148, 0xCA0001, "Layer Test");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(windowHandle(), w);
  EXPECT_EQ(classNameOf(w), "WindowClass_0");
  EXPECT_EQ(uidriver::textOf(w), "Layer Test");
  SIZE client = uidriver::clientSize(w);
  EXPECT_EQ(client.cx, 396);
  EXPECT_EQ(client.cy, 148);
  DWORD style = static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE));
  EXPECT_TRUE(style & WS_VISIBLE);
  EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_EQ(GetWindowLongA(w, GWL_EXSTYLE) & ~WS_EX_WINDOWEDGE, 0);
  RECT outer = {};
  GetWindowRect(w, &outer);
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  EXPECT_EQ(outer.left, sw / 2 - (outer.right - outer.left) / 2);
  EXPECT_EQ(outer.top, sh / 2 - (outer.bottom - outer.top) / 2);
  // The shared resources of the start-up step went into the class.
  EXPECT_NE(GetClassLongPtrA(w, GCLP_HBRBACKGROUND), 0);
  EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrA(w, GCLP_HCURSOR)),
            LoadCursorA(nullptr, IDC_ARROW));
  WNDCLASSA templ = {};
  EXPECT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), "TemplateClass", &templ));
}

TEST_F(WindowLayer, StylesPositionsAndNumbers) {
  struct Case {
    int number;
    int x, y, w, h;
    std::uint32_t flags;
    DWORD styleOn, styleOff;
    bool centred;
  };
  const Case cases[] = {
      {0, 30, 40, 200, 100, 0x0, WS_CAPTION | WS_VISIBLE, WS_SYSMENU, false},
      {1, 30, 40, 200, 100, 0x10000000, WS_CAPTION, WS_VISIBLE, false},
      {2, 30, 40, 200, 100, 0x10CA0001, WS_CAPTION | WS_SYSMENU, WS_VISIBLE, true},
      {7, 50, 60, 300, 120, 0xCF0000, WS_THICKFRAME | WS_MAXIMIZEBOX | WS_VISIBLE, 0, false},
      {12, 0, 0, 100, 50, 0x80800001, WS_POPUP | WS_BORDER | WS_VISIBLE, WS_DLGFRAME, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    HWND w = openWindow(c.number, c.x, c.y, c.w, c.h, c.flags, "Numbered");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(classNameOf(w), "WindowClass_" + std::to_string(c.number));
    DWORD style = static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE));
    EXPECT_EQ(style & c.styleOn, c.styleOn) << std::hex << style;
    EXPECT_EQ(style & c.styleOff, 0u) << std::hex << style;
    SIZE client = uidriver::clientSize(w);
    EXPECT_EQ(client.cx, c.w);
    EXPECT_EQ(client.cy, c.h);
    RECT outer = {}, inner = {};
    GetWindowRect(w, &outer);
    GetClientRect(w, &inner);
    MapWindowPoints(w, nullptr, reinterpret_cast<POINT*>(&inner), 2);
    if (!c.centred) {
      EXPECT_EQ(outer.left, c.x);  // x and y place the outer window unchanged
      EXPECT_EQ(outer.top, c.y);
    } else {
      EXPECT_EQ(outer.left, GetSystemMetrics(SM_CXSCREEN) / 2 - (outer.right - outer.left) / 2);
    }
  }
  // Reopening a number replaces its window; the window opened last is the current one.
  HWND first = openWindow(3, 0, 0, 100, 100, 0x10000000, "First");
  HWND second = openWindow(3, 0, 0, 100, 100, 0x10000000, "Second");
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_EQ(windowHandle(), second);
  // Refused numbers open nothing.
  EXPECT_EQ(openWindow(-1, 0, 0, 10, 10, 0, "No"), nullptr);
  EXPECT_EQ(windowHandle(), second);
  // The end step closes every window and unregisters its class.
  endWindowLayer();
  EXPECT_FALSE(IsWindow(second));
  WNDCLASSA info = {};
  EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), "WindowClass_3", &info));
  EXPECT_EQ(windowHandle(), nullptr);
}

namespace {
std::vector<HWND> destroyed;
LRESULT CALLBACK recordDestruction(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_DESTROYWND && !GetParent(reinterpret_cast<HWND>(wParam)))
    destroyed.push_back(reinterpret_cast<HWND>(wParam));
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
}  // namespace

TEST_F(WindowLayer, EndStepClosesFromTheHighestNumberDown) {
  HWND w0 = openWindow(0, 0, 0, 100, 100, 0x10000000, "Zero");
  HWND w5 = openWindow(5, 0, 0, 100, 100, 0x10000000, "Five");
  HWND w2 = openWindow(2, 0, 0, 100, 100, 0x10000000, "Two");
  ASSERT_TRUE(w0 && w5 && w2);
  setControlParent(w5);
  HWND button = createButton(1, 0, 0, 50, 20, "Goes with its window");
  destroyed.clear();
  HHOOK hook = SetWindowsHookExA(WH_CBT, recordDestruction, nullptr, GetCurrentThreadId());
  endWindowLayer();
  UnhookWindowsHookEx(hook);
  std::vector<HWND> ours;  // the platform may destroy helper windows of its own as well
  for (HWND h : destroyed) {
    if (h == w0 || h == w2 || h == w5) ours.push_back(h);
  }
  EXPECT_EQ(ours, (std::vector<HWND>{w5, w2, w0}));
  EXPECT_FALSE(IsWindow(button));
  EXPECT_EQ(controlHandle(1), nullptr);
  for (const char* name : {"WindowClass_0", "WindowClass_2", "WindowClass_5"}) {
    WNDCLASSA info = {};
    EXPECT_FALSE(GetClassInfoA(GetModuleHandleA(nullptr), name, &info)) << name;
  }
  // The numbers open again afterwards.
  EXPECT_NE(openWindow(5, 0, 0, 100, 100, 0x10000000, "Again"), nullptr);
}

TEST_F(WindowLayer, CentredOnTheActiveWindow) {
  HWND base = openWindow(0, 100, 80, 500, 400, 0xCA0000, "Base");
  ASSERT_NE(base, nullptr);
  SetForegroundWindow(base);
  SetActiveWindow(base);
  drainEvents();
  ASSERT_EQ(GetActiveWindow(), base);
  HWND w = openWindow(1, 0, 0, 200, 100, 0xCA0002, "On top");
  ASSERT_NE(w, nullptr);
  RECT b = {}, r = {};
  GetWindowRect(base, &b);
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, b.left + (b.right - b.left) / 2 - (r.right - r.left) / 2);
  EXPECT_EQ(r.top, b.top + (b.bottom - b.top) / 2 - (r.bottom - r.top) / 2);
}

TEST_F(WindowLayer, ControlKinds) {
  HWND w = openWindow(0, 0, 0, 396, 148, 0xCA0001, "Kinds");
  ASSERT_EQ(setControlParent(w), w);
  struct Case {
    int number;
    HWND (*make)(int, int, int, int, int);
    const char* className;
    DWORD style;
    DWORD extendedStyle;
  };
  static const auto label = [](int n, int x, int y, int cx, int cy) {
    return createLabel(n, x, y, cx, cy, "Label");
  };
  static const auto field = [](int n, int x, int y, int cx, int cy) {
    return createField(n, x, y, cx, cy, "Field");
  };
  static const auto button = [](int n, int x, int y, int cx, int cy) {
    return createButton(n, x, y, cx, cy, "Button");
  };
  static const auto check = [](int n, int x, int y, int cx, int cy) {
    return createCheckBox(n, x, y, cx, cy, "Check");
  };
  static const auto list = [](int n, int x, int y, int cx, int cy) {
    return createDropDown(n, x, y, cx, cy);
  };
  const Case cases[] = {
      {0, label, "Static", 0x50020000, 0},
      {1, field, "Edit", 0x50030080, WS_EX_CLIENTEDGE},
      {2, button, "Button", 0x50030000, 0},
      {3, check, "Button", 0x50030003, 0},
      {4, list, "ComboBox", 0x50A30203, WS_EX_CLIENTEDGE},
      {300, button, "Button", 0x50030000, 0},  // the table grows on demand
  };
  HFONT guiFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  HHOOK hook = SetWindowsHookExA(WH_CBT, recordCreation, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  int y = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    lastCreation = Creation();
    HWND h = c.make(c.number, 4, y, 120, 22);
    ASSERT_NE(h, nullptr);
    EXPECT_STRCASEEQ(lastCreation.className.c_str(), c.className);
    EXPECT_EQ(lastCreation.style, c.style) << std::hex << lastCreation.style;
    EXPECT_EQ(lastCreation.extendedStyle, c.extendedStyle)
        << std::hex << lastCreation.extendedStyle;
    EXPECT_EQ(lastCreation.x, 4);
    EXPECT_EQ(lastCreation.y, y);
    EXPECT_EQ(lastCreation.cx, 120);
    EXPECT_EQ(lastCreation.cy, 22);
    EXPECT_EQ(lastCreation.parent, w);
    EXPECT_EQ(lastCreation.id, static_cast<UINT_PTR>(c.number));
    EXPECT_EQ(lastCreation.textNull, c.make == list);  // a list has no text
    EXPECT_EQ(controlHandle(c.number), h);
    EXPECT_EQ(GetParent(h), w);
    EXPECT_EQ(GetDlgCtrlID(h), c.number);
    EXPECT_STRCASEEQ(classNameOf(h).c_str(), c.className);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageA(h, WM_GETFONT, 0, 0)), guiFont);
    RECT r = rectInParent(h);
    EXPECT_EQ(r.left, 4);
    EXPECT_EQ(r.top, y);
    EXPECT_EQ(r.right - r.left, 120);
    if (c.make != list) {
      EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE)), c.style);
      EXPECT_EQ(r.bottom - r.top, 22);  // a closed list has its own height
    }
    y += 24;
  }
  UnhookWindowsHookEx(hook);
  // A number beyond 16 bits and a negative one make nothing.
  EXPECT_EQ(createButton(0x10000, 0, 0, 10, 10, "x"), nullptr);
  EXPECT_EQ(createButton(-1, 0, 0, 10, 10, "x"), nullptr);
  EXPECT_EQ(controlHandle(0x10000), nullptr);
  // Without a parent a control cannot be made; its slot stays empty and harmless.
  setControlParent(nullptr);
  EXPECT_EQ(createField(9, 0, 0, 10, 10, "orphan"), nullptr);
  EXPECT_EQ(controlHandle(9), nullptr);
  EXPECT_EQ(getControlText(9), "");
  EXPECT_EQ(getControlState(9), 0);
}

TEST_F(WindowLayer, TextsStatesItemsAndRemoval) {
  HWND w = openWindow(0, 0, 0, 396, 148, 0xCA0001, "States");
  setControlParent(w);
  createLabel(0, 4, 4, 100, 20, "Label text");
  createField(1, 4, 28, 200, 24, "C:\\Start\\");
  createCheckBox(2, 4, 56, 200, 24, "Check");
  createDropDown(3, 4, 84, 150, 96);
  createButton(4, 220, 28, 60, 24, "Press");

  EXPECT_EQ(getControlText(1), "C:\\Start\\");
  setControlText(1, "D:\\Other folder\\");
  EXPECT_EQ(getControlText(1), "D:\\Other folder\\");
  setControlText(1, "");
  EXPECT_EQ(getControlText(1), "");
  setControlText(0, "New label");
  EXPECT_EQ(uidriver::textOf(controlHandle(0)), "New label");
  // A field longer than the buffer comes back cut to 31999 bytes.
  std::string big(40000, 'x');
  SendMessageA(controlHandle(1), EM_LIMITTEXT, 0, 0);
  setControlText(1, big.c_str());
  EXPECT_EQ(getControlText(1).size(), 31999u);
  // Texts of no meaning for a kind: nothing.
  setControlText(3, "ignored");
  EXPECT_EQ(getControlText(3), "");

  EXPECT_EQ(getControlState(2), 0);
  setControlState(2, 1);
  EXPECT_EQ(getControlState(2), 1);
  setControlState(2, 0);
  EXPECT_EQ(getControlState(2), 0);
  EXPECT_EQ(getControlState(1), 0);  // a field has no state
  EXPECT_EQ(getControlState(4), 0);

  struct Insert {
    int position;
    const char* text;
  };
  const Insert inserts[] = {
      {0, "English"}, {-1, "Deutsch"}, {1, "Nederlands"}, {0, ""}, {-1, "English"}};
  for (const Insert& i : inserts) addControlItem(3, i.position, i.text);
  const char* expected[] = {"", "English", "Nederlands", "Deutsch", "English"};  // not sorted
  HWND list = controlHandle(3);
  ASSERT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 5);
  for (int i = 0; i < 5; ++i) {
    char item[64] = {};
    SendMessageA(list, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, expected[i]) << i;
  }
  addControlItem(1, 0, "not a list");  // nothing happens to a field
  EXPECT_EQ(getControlText(1).size(), 31999u);
  EXPECT_EQ(getControlState(3), -1);
  setControlState(3, 2);
  EXPECT_EQ(getControlState(3), 2);
  setControlState(3, 5);  // no such item: nothing selected
  EXPECT_EQ(getControlState(3), -1);
  setControlState(3, 0);
  EXPECT_EQ(getControlState(3), 0);

  // Removing an empty number does nothing; removing a control frees its number for reuse.
  removeControl(42);
  removeControl(-3);
  removeControl(0x20000);
  EXPECT_NE(controlHandle(1), nullptr);
  HWND old = controlHandle(4);
  removeControl(4);
  EXPECT_FALSE(IsWindow(old));
  EXPECT_EQ(controlHandle(4), nullptr);
  removeControl(4);
  HWND status = createLabel(4, 4, 112, 200, 24, "Installing LibWeave...");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(controlHandle(4), status);
  EXPECT_EQ(GetDlgCtrlID(status), 4);
}

TEST_F(WindowLayer, TextMeasuring) {
  EXPECT_EQ(textWidth("Install"), 0);      // outside a pass
  EXPECT_EQ(beginTextMeasure(), nullptr);  // no window yet
  HWND w = openWindow(0, 0, 0, 396, 148, 0xCA0001, "Measure");
  ASSERT_NE(beginTextMeasure(), nullptr);
  EXPECT_EQ(textWidth(""), 0);
  int install = textWidth("Install"), browse = textWidth("Browse"),
      two = textWidth("InstallInstall");
  EXPECT_GT(install, 0);
  EXPECT_GT(browse, 0);
  EXPECT_EQ(two, 2 * install);
  endTextMeasure();
  EXPECT_EQ(textWidth("Install"), 0);
  // The widths are those of a plain window context, not of the controls' font.
  HDC dc = GetDC(w);
  SIZE size = {};
  GetTextExtentPoint32A(dc, "Install", 7, &size);
  ReleaseDC(w, dc);
  EXPECT_EQ(install, size.cx);
  // A second begin ends the first pass; the end is safe to repeat.
  beginTextMeasure();
  beginTextMeasure();
  EXPECT_EQ(textWidth("Install"), install);
  endTextMeasure();
  endTextMeasure();
}

TEST_F(WindowLayer, Events) {
  HWND w = openWindow(0, 0, 0, 396, 148, 0xCA0001, "Events");
  setControlParent(w);
  createCheckBox(5, 4, 4, 200, 24, "Check");
  createButton(6, 4, 30, 80, 24, "Press");
  drainEvents();

  PostMessageA(w, WM_CLOSE, 0, 0);
  EXPECT_EQ(waitEvent(), CloseEvent);
  EXPECT_TRUE(IsWindow(w));  // a close request never destroys the window
  EXPECT_TRUE(IsWindowVisible(w));

  PostMessageA(controlHandle(5), BM_CLICK, 0, 0);
  auto events = drainEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), std::make_pair(ControlEvent, 5));
  EXPECT_EQ(getControlState(5), 1);  // toggled by itself
  PostMessageA(controlHandle(5), BM_CLICK, 0, 0);
  drainEvents();
  EXPECT_EQ(getControlState(5), 0);

  PostMessageA(controlHandle(6), BM_CLICK, 0, 0);
  events = drainEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), std::make_pair(ControlEvent, 6));
  EXPECT_EQ(eventControlNumber(), 6);

  // Any other message comes back as its own number.
  PostMessageA(w, WM_USER + 77, 0, 0);
  EXPECT_EQ(waitEvent(), WM_USER + 77);
  // Menu commands that are not the focus moves give nothing.
  PostMessageA(w, WM_COMMAND, 1212 + 5, 0);
  EXPECT_EQ(waitEvent(), WM_COMMAND);
}

TEST_F(WindowLayer, Libraries) {
  HMODULE k = openLibrary(0, "kernel32.dll");
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(libraryFunction(0, "GetTickCount"), GetProcAddress(k, "GetTickCount"));
  EXPECT_EQ(libraryFunction(0, "NoSuchFunctionAnywhere"), nullptr);
  EXPECT_EQ(libraryFunction(0, ""), nullptr);
  EXPECT_EQ(libraryFunction(1, "GetTickCount"), nullptr);  // empty slot
  EXPECT_EQ(libraryFunction(-1, "GetTickCount"), nullptr);
  EXPECT_NE(openLibrary(9, "shlwapi.dll"), nullptr);  // grows on demand
  EXPECT_NE(libraryFunction(9, "SHAutoComplete"), nullptr);
  closeLibrary(9);
  EXPECT_EQ(libraryFunction(9, "SHAutoComplete"), nullptr);
  closeLibrary(9);                                                 // an empty slot: nothing
  EXPECT_EQ(openLibrary(0, "no-such-library-here.dll"), nullptr);  // the old module is let go
  EXPECT_EQ(libraryFunction(0, "GetTickCount"), nullptr);
  closeLibrary(0);
}

namespace {
std::string runProbe(const std::string& file, const std::string& folder, int flags,
                     const std::string& out) {
  DeleteFileA(out.c_str());
  std::string parameters = "\"" + out + "\"";
  HANDLE h =
      startProgram(file.c_str(), parameters.c_str(), folder.c_str(), flags | StartProgramWait);
  if (!h) return "<not started>";
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);  // waited for
  CloseHandle(h);
  return wintest::readFile(out);
}
}  // namespace

TEST_F(WindowLayer, StartProgramWorkingFolders) {
  std::string folder = wintest::freshFolder("start");
  std::string other = wintest::freshFolder("start-other");
  ASSERT_TRUE(
      CopyFileA(wintest::besideMe("cwd_probe.exe").c_str(), (folder + "probe.exe").c_str(), FALSE));
  std::string out = other + "cwd.txt";
  std::string noSlash = folder.substr(0, folder.size() - 1);
  std::string otherNoSlash = other.substr(0, other.size() - 1);
  // Without a working folder it starts in its own folder, wherever the caller is.
  SetCurrentDirectoryA(other.c_str());
  EXPECT_EQ(runProbe(folder + "probe.exe", "", 0, out), noSlash);
  EXPECT_EQ(runProbe(folder + "probe.exe", "", StartProgramHidden, out), noSlash);
  // A working folder of its own replaces that.
  EXPECT_EQ(runProbe(folder + "probe.exe", other, 0, out), otherNoSlash);
  // A relative file resolves against the program folder, which becomes the working folder.
  setProgramFolder(folder);
  SetCurrentDirectoryA(other.c_str());
  EXPECT_EQ(runProbe("probe.exe", "", 0, out), noSlash);
  setProgramFolder("");
  // Nothing to start: 0.
  EXPECT_EQ(startProgram("", "", "", 0), nullptr);
  // The shell tells the user about a missing file in a box of its own; the layer adds none.
  std::thread dismiss([] {
    DWORD start = GetTickCount();
    while (GetTickCount() - start < 15000) {
      HWND box = FindWindowExA(nullptr, nullptr, "#32770", nullptr);
      DWORD pid = 0;
      if (box) GetWindowThreadProcessId(box, &pid);
      if (box && pid == GetCurrentProcessId()) {
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        PostMessageA(box, WM_CLOSE, 0, 0);
        return;
      }
      Sleep(50);
    }
  });
  EXPECT_EQ(startProgram((folder + "missing.exe").c_str(), "", "", 0), nullptr);
  dismiss.join();
  // Not waited for: the handle comes back at once and is the process's.
  HANDLE h = startProgram((folder + "probe.exe").c_str(), ("\"" + out + "\"").c_str(), "", 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForSingleObject(h, 20000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(h, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(h);
}

namespace {
// chooseFolder blocks this thread in the requester's modal loop; a second thread answers it.
struct Answer {
  std::string typed;      // empty: cancel; "=": confirm what the requester shows
  std::string shown;      // the requester's edit box when it appeared
  HWND owner = nullptr;   // the requester's owner
  std::string waitShown;  // waited for in the edit box before answering
  bool found = false;
};

Text chooseAnswered(const std::string& initial, Answer& answer) {
  std::thread helper([&answer] {
    HWND dialog = uidriver::waitFolderRequester(GetCurrentProcessId(), 15000);
    if (!dialog) return;
    answer.found = true;
    answer.owner = GetWindow(dialog, GW_OWNER);
    if (!answer.waitShown.empty()) uidriver::waitFolderRequesterShows(dialog, answer.waitShown);
    answer.shown = uidriver::folderRequesterEdit(dialog);
    if (answer.typed == "=") {
      uidriver::pressOk(dialog);
    } else {
      uidriver::answerFolderRequester(dialog, answer.typed);
    }
  });
  Text chosen = chooseFolder("Select PureBasic folder", initial);
  helper.join();
  return chosen;
}
}  // namespace

TEST_F(WindowLayer, FolderRequester) {
  std::string tools = wintest::freshFolder("Tools");  // ...\lwtest-<pid>-Tools\ on the Wine drive
  std::string toolsNoSlash = tools.substr(0, tools.size() - 1);
  std::string leaf = toolsNoSlash.substr(toolsNoSlash.rfind('\\') + 1);
  std::string drive = tools.substr(0, 3);  // "C:\"

  struct Case {
    std::string initial;
    std::string typed;
    std::string result;
    std::string shown;  // "" when not checked
  };
  const Case cases[] = {
      {tools, "=", tools, leaf},         // opens on the folder; confirming gives it back with "\"
      {toolsNoSlash, "=", tools, leaf},  // also without the backslash
      {tools, toolsNoSlash, tools, ""},  // a typed folder gains its backslash
      {drive, "=", drive, ""},           // a drive root stays as it is
      {tools, drive, drive, ""},        {tools, "", "", ""},  // cancel
      {"", toolsNoSlash, tools, ""},                          // no initial folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initial + " -> " + c.typed);
    Answer answer;
    answer.typed = c.typed;
    answer.waitShown = c.shown;
    Text chosen = chooseAnswered(c.initial, answer);
    ASSERT_TRUE(answer.found) << "no folder requester appeared";
    EXPECT_EQ(chosen.view(), c.result);
    if (!c.shown.empty()) {
      EXPECT_STRCASEEQ(answer.shown.c_str(), c.shown.c_str());
    }
    EXPECT_EQ(answer.owner, nullptr);  // no window of ours in the foreground
  }

  // With our window in the foreground the requester belongs to it.
  HWND w = openWindow(0, 0, 0, 396, 148, 0xCA0001, "Owner");
  SetForegroundWindow(w);
  drainEvents();
  ASSERT_EQ(GetForegroundWindow(), w);
  Answer answer;
  answer.typed = "";
  chooseAnswered(tools, answer);
  ASSERT_TRUE(answer.found);
  EXPECT_EQ(answer.owner, w);
}

// What a user does, through the demo program and the driver from outside.
namespace {
// One quoted command-line argument; a backslash before the closing quote is doubled, as the
// platform's argument splitting wants.
std::string argument(const std::string& s) {
  std::string a = "\"" + s;
  std::size_t tail = 0;
  while (tail < s.size() && s[s.size() - 1 - tail] == '\\') ++tail;
  return a + std::string(tail, '\\') + "\"";
}

struct Demo {
  explicit Demo(const std::string& mode, const std::string& field1 = "",
                const std::string& field4 = "") {
    log = wintest::freshFolder("demo-" + mode) + "demo.log";
    process = wintest::start(
        wintest::besideMe("layer_demo.exe"),
        argument(log) + " " + mode + " " + argument(field1) + " " + argument(field4));
    window = uidriver::waitWindow("Layer Demo", 20000, process.id);
    DWORD start = GetTickCount();
    while (logText().find("ready") == std::string::npos && GetTickCount() - start < 10000)
      Sleep(50);
  }
  ~Demo() {
    if (process.handle) wintest::waitExit(process, 2000);
  }
  std::string logText() const { return wintest::readFile(log); }
  // Waits until the log holds line, true when it came.
  bool waitFor(const std::string& line, DWORD ms = 5000) const {
    DWORD start = GetTickCount();
    for (;;) {
      if (logText().find(line + "\r\n") != std::string::npos) return true;
      if (GetTickCount() - start > ms) return false;
      Sleep(50);
    }
  }
  int focusedId() const {
    HWND f = uidriver::focusOf(window);
    return f && f != window ? GetDlgCtrlID(f) : -1;
  }
  std::string log;
  wintest::Process process;
  HWND window = nullptr;
};
}  // namespace

TEST(WindowLayerDriven, TabAndShiftTabWrapAndSkipLabels) {
  Demo demo("page");
  ASSERT_NE(demo.window, nullptr);
  struct Step {
    const char* key;
    int focused;
  };
  // From no focused control: Tab reaches the first stop; the order is 1 2 4 5 6 7 and wraps.
  const Step steps[] = {{"tab", 1},       {"tab", 2},       {"tab", 4},       {"tab", 5},
                        {"tab", 6},       {"tab", 7},       {"tab", 1},       {"shift-tab", 7},
                        {"shift-tab", 6}, {"shift-tab", 5}, {"shift-tab", 4}, {"shift-tab", 2},
                        {"shift-tab", 1}, {"shift-tab", 7}, {"tab", 1}};
  for (const Step& s : steps) {
    ASSERT_TRUE(uidriver::key(demo.window, s.key));
    EXPECT_EQ(demo.focusedId(), s.focused) << s.key;
  }
  EXPECT_TRUE(uidriver::click(uidriver::control(demo.window, 7)));
  EXPECT_EQ(wintest::waitExit(demo.process), 0u);
}

TEST(WindowLayerDriven, PageControlsAsAUserSeesThem) {
  Demo demo("page", "C:\\PB\\", "C:\\PB\\LibWeave\\");
  ASSERT_NE(demo.window, nullptr);
  SIZE client = uidriver::clientSize(demo.window);
  EXPECT_EQ(client.cx, 396);
  EXPECT_EQ(client.cy, 148);
  std::string log = demo.logText();
  int b = std::atoi(log.substr(log.find("buttonWidth=") + 12).c_str());
  ASSERT_GT(b, 4);
  struct Expect {
    int id;
    const char* className;
    const char* text;
    int x, y, w, h;
    DWORD style;
  };
  const int W = 396;
  const Expect expected[] = {
      {0, "Static", "PureBasic folder:", 4, 4, W - 8, 24, 0x50020000},
      {1, "Edit", "C:\\PB\\", 4, 28, W - b - 12, 24, 0x50030080},
      {2, "Button", "Browse", W - b - 4, 28, b, 24, 0x50030000},
      {3, "Static", "LibWeave installation folder:", 4, 60, W - 8, 24, 0x50020000},
      {4, "Edit", "C:\\PB\\LibWeave\\", 4, 84, W - b - 12, 24, 0x50030080},
      {5, "Button", "Browse", W - b - 4, 84, b, 24, 0x50030000},
      {6, "Button", "Install", W - 2 * b - 8, 112, b, 32, 0x50030000},
      {7, "Button", "Cancel", W - b - 4, 112, b, 32, 0x50030000},
  };
  std::vector<uidriver::ControlInfo> seen = uidriver::controls(demo.window);
  ASSERT_EQ(seen.size(), std::size(expected));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    const auto& c = seen[i];
    const auto& e = expected[i];
    SCOPED_TRACE(uidriver::describe(c));
    EXPECT_EQ(c.id, e.id);
    EXPECT_STRCASEEQ(c.className.c_str(), e.className);
    EXPECT_EQ(c.text, e.text);
    EXPECT_EQ(c.rect.left, e.x);
    EXPECT_EQ(c.rect.top, e.y);
    EXPECT_EQ(c.rect.right - c.rect.left, e.w);
    EXPECT_EQ(c.rect.bottom - c.rect.top, e.h);
    EXPECT_EQ(c.style & 0xFFFF0FFF, e.style);
    EXPECT_TRUE(c.enabled);
    EXPECT_TRUE(c.visible);
  }
  uidriver::click(uidriver::control(demo.window, 7));
  EXPECT_EQ(wintest::waitExit(demo.process), 0u);
}

TEST(WindowLayerDriven, CheckBoxTypingCloseBoxAndList) {
  Demo demo("completion");
  ASSERT_NE(demo.window, nullptr);
  HWND check2 = uidriver::control(demo.window, 2);
  ASSERT_NE(check2, nullptr);
  EXPECT_TRUE(uidriver::click(check2));
  EXPECT_TRUE(demo.waitFor("event 13100 2"));
  EXPECT_EQ(SendMessageA(check2, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_TRUE(uidriver::click(uidriver::control(demo.window, 1)));  // preset checked: now clear
  EXPECT_TRUE(demo.waitFor("event 13100 1"));

  // The list holds its items in insertion order with item 0 selected; choosing one notifies.
  auto seen = uidriver::controls(demo.window);
  ASSERT_EQ(seen.size(), 6u);
  EXPECT_EQ(seen[5].items, (std::vector<std::string>{"English", "Deutsch", "Nederlands"}));
  EXPECT_EQ(seen[5].selection, 0);
  EXPECT_TRUE(uidriver::selectItem(seen[5].handle, 2));
  EXPECT_TRUE(demo.waitFor("event 13100 5"));

  // The close box: CloseEvent, and the window stays.
  EXPECT_TRUE(uidriver::closeBox(demo.window));
  EXPECT_TRUE(demo.waitFor("close"));
  Sleep(200);
  EXPECT_TRUE(IsWindow(demo.window));
  EXPECT_TRUE(IsWindowVisible(demo.window));
  // Alt+F4 asks the same.
  std::string before = demo.logText();
  EXPECT_TRUE(uidriver::key(demo.window, "alt-f4"));
  DWORD start = GetTickCount();
  while (demo.logText().size() == before.size() && GetTickCount() - start < 5000) Sleep(50);
  EXPECT_NE(demo.logText().find("close\r\n", before.size()), std::string::npos);
  EXPECT_TRUE(IsWindow(demo.window));

  EXPECT_TRUE(uidriver::click(uidriver::control(demo.window, 3)));
  EXPECT_TRUE(demo.waitFor("state 0 1 2"));
  EXPECT_EQ(wintest::waitExit(demo.process), 0u);
  EXPECT_FALSE(IsWindow(demo.window));
}

TEST(WindowLayerDriven, TypingIntoAFieldGivesEvents) {
  Demo demo("page");
  ASSERT_NE(demo.window, nullptr);
  HWND field = uidriver::control(demo.window, 4);
  EXPECT_TRUE(uidriver::typeText(field, "D:\\PB"));
  EXPECT_EQ(uidriver::textOf(field), "D:\\PB");
  std::string log = demo.logText();
  std::size_t events = 0;
  for (std::size_t at = log.find("event 13100 4\r\n"); at != std::string::npos;
       at = log.find("event 13100 4\r\n", at + 1))
    ++events;
  EXPECT_GE(events, 5u);  // one change per character at least
  EXPECT_EQ(log.find("event 13100 1\r\n"), std::string::npos);
  uidriver::click(uidriver::control(demo.window, 7));
  EXPECT_EQ(wintest::waitExit(demo.process), 0u);
}

TEST(WindowLayerDriven, BrowseThroughTheRequester) {
  std::string tools = wintest::freshFolder("Tools");
  Demo demo("page", tools);
  ASSERT_NE(demo.window, nullptr);
  SetForegroundWindow(demo.window);
  EXPECT_TRUE(uidriver::click(uidriver::control(demo.window, 2)));
  HWND dialog = uidriver::waitFolderRequester(demo.process.id);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(GetWindow(dialog, GW_OWNER), demo.window);
  std::string leaf = tools.substr(0, tools.size() - 1);
  leaf = leaf.substr(leaf.rfind('\\') + 1);
  EXPECT_TRUE(uidriver::waitFolderRequesterShows(dialog, leaf));  // it opens on the folder
  EXPECT_TRUE(uidriver::pressOk(dialog));
  EXPECT_TRUE(demo.waitFor("folder " + tools + "|"));
  EXPECT_EQ(uidriver::textOf(uidriver::control(demo.window, 1)), tools);
  // Cancel gives an empty text and the field keeps its own.
  EXPECT_TRUE(uidriver::click(uidriver::control(demo.window, 2)));
  dialog = uidriver::waitFolderRequester(demo.process.id);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(uidriver::answerFolderRequester(dialog, ""));
  EXPECT_TRUE(demo.waitFor("folder |"));
  EXPECT_EQ(uidriver::textOf(uidriver::control(demo.window, 1)), tools);
  uidriver::click(uidriver::control(demo.window, 7));
  EXPECT_EQ(wintest::waitExit(demo.process), 0u);
}

// The driver's command line, as scripts use it.
TEST(WindowLayerDriven, DriverCommands) {
  Demo demo("completion");
  ASSERT_NE(demo.window, nullptr);
  std::string out;
  EXPECT_EQ(uidriver::run({"window", "Layer Demo"}, out), 0);
  EXPECT_EQ(out.rfind("client=396x148 ", 0), 0u) << out;
  out.clear();
  EXPECT_EQ(uidriver::run({"controls", "Layer Demo"}, out), 0);
  EXPECT_NE(out.find("1 Button \"View the README file.\" 4,56,"), std::string::npos) << out;
  EXPECT_NE(out.find(" check=1"), std::string::npos) << out;
  EXPECT_NE(out.find("items=\"English\",\"Deutsch\",\"Nederlands\" sel=0"), std::string::npos)
      << out;
  out.clear();
  EXPECT_EQ(uidriver::run({"click", "Layer Demo", "99"}, out), 1);  // no such control
  EXPECT_EQ(uidriver::run({"controls", "No Such Window"}, out), 1);
  EXPECT_EQ(uidriver::run({"frobnicate", "Layer Demo", "1"}, out), 2);
  EXPECT_EQ(uidriver::run({}, out), 2);
  EXPECT_EQ(uidriver::run({"select-item", "Layer Demo", "5", "1"}, out), 0);
  EXPECT_TRUE(demo.waitFor("event 13100 5"));
  EXPECT_EQ(uidriver::run({"click", "Layer Demo", "3"}, out), 0);
  EXPECT_TRUE(demo.waitFor("state 1 0 1"));
  EXPECT_EQ(wintest::waitExit(demo.process), 0u);
}
