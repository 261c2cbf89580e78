#include <windows.h>
// The shell and common-control headers need windows.h first.
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>

#include "runtime/program_folder.h"
#include "runtime/requester_owner.h"
#include "runtime/system_library.h"
#include "runtime/utf8.h"
#include "runtime/wide_path.h"
#include "runtime/window_layer.h"
#include "runtime/window_rules.h"

namespace {

constexpr int largestNumber = 0xFFFF;  // control numbers are child identifiers of 16 bits
constexpr WORD focusForward = 1212;
constexpr WORD focusBackward = 1213;
constexpr int controlTextBytes = 32000;
constexpr UINT shellExecuteInfoSize = 60;  // the structure of every 32-bit shell
constexpr char templateClass[] = "TemplateClass";
constexpr char controlsLibrary[] = "COMCTL32.DLL";
constexpr char initControlsFunction[] = "InitCommonControls";
// The controls of version 6 (the manifest's dependency) load it by its bare name when they first
// draw; loaded from the system folder first, it is found among the loaded modules instead of in
// the program's folder, where another program of the user could have put one of that name.
constexpr char blendLibrary[] = "MSIMG32.DLL";
constexpr char browseFunction[] = "SHBrowseForFolder";
constexpr char openVerb[] = "Open";

enum class ControlKind : unsigned char { none, label, field, button, checkBox, dropDown };

// Control styles: every control is a visible child that starts a group; all but labels are tab
// stops. Fields scroll sideways as text is typed; drop-downs are lists of texts with a border and
// a scroll bar.
constexpr DWORD controlStyle = WS_CHILD | WS_VISIBLE | WS_GROUP;
constexpr DWORD labelStyle = controlStyle;
constexpr DWORD fieldStyle = controlStyle | WS_TABSTOP | ES_AUTOHSCROLL;
constexpr DWORD buttonStyle = controlStyle | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD checkBoxStyle = controlStyle | WS_TABSTOP | BS_AUTOCHECKBOX;
// A text box shows lines that the user may read and copy but not change, scrolled up and down.
constexpr DWORD textBoxStyle =
    controlStyle | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL;
constexpr DWORD dropDownStyle =
    controlStyle | WS_TABSTOP | WS_BORDER | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_HASSTRINGS;
// The style words the layer has always created its controls with.
static_assert(labelStyle == 0x50020000 && fieldStyle == 0x50030080 && buttonStyle == 0x50030000 &&
              checkBoxStyle == 0x50030003 && dropDownStyle == 0x50A30203 &&
              textBoxStyle == 0x50230844);

// Per design, in the order of ControlDesign: the style words, the kind the layer keeps, the sunken
// edge of fields and lists, and the window class.
constexpr const char staticClass[] = "STATIC", editClass[] = "EDIT", buttonClass[] = "BUTTON",
                     comboBoxClass[] = "COMBOBOX";
struct DesignRow {
  DWORD style;
  ControlKind kind;
  bool clientEdge;
  const char* windowClass;
};
constexpr DesignRow designRows[] = {
    {labelStyle, ControlKind::label, false, staticClass},
    {fieldStyle, ControlKind::field, true, editClass},
    {textBoxStyle, ControlKind::field, true, editClass},
    {buttonStyle, ControlKind::button, false, buttonClass},
    {checkBoxStyle, ControlKind::checkBox, false, buttonClass},
    {dropDownStyle, ControlKind::dropDown, true, comboBoxClass},
};

// The focus-order table of the active window holds this many descendants.
constexpr int mostDescendants = 256;

struct WindowSlot {
  HWND handle;
};
struct ControlSlot {
  HWND handle;
  ControlKind kind;
};
struct LibrarySlot {
  HMODULE module;
};

SlotTable<WindowSlot, largestNumber> windows;
SlotTable<ControlSlot, largestNumber> controls;
SlotTable<LibrarySlot, largestNumber> libraries;

HWND currentWindow = nullptr;
HWND controlParent = nullptr;
int pendingEvent = 0;
int lastControlNumber = 0;
HDC measureContext = nullptr;
HWND measureWindow = nullptr;

HBRUSH backgroundBrush = nullptr;
HCURSOR arrowCursor = nullptr;
HICON programIcon = nullptr;
HFONT controlFont = nullptr;
// The display's dots per inch across and down, learnt when the layer starts (0 until then, which
// the layout's rules take as 96): the pages' positions and sizes are 96-dpi pixels.
int dpiAcross = 0;
int dpiDown = 0;
int across(int value) {
  return WindowRules::displayLength(value, dpiAcross);
}
int down(int value) {
  return WindowRules::displayLength(value, dpiDown);
}
// Tab and Shift+Tab, the same for every window of the layer.
HACCEL shortcuts = nullptr;

HINSTANCE ownInstance() {
  return GetModuleHandleA(nullptr);
}

void className(char (&out)[32], int number) {
  wsprintfA(out, "WindowClass_%ld", static_cast<long>(number));
}

bool isLayerWindow(HWND handle) {
  if (!handle) return false;
  for (std::size_t i = 0; i < windows.size(); ++i)
    if (windows.existing(static_cast<int>(i))->handle == handle) return true;
  return false;
}

// Descendants of the active window in EnumChildWindows order, for the focus moves.
struct Descendants {
  HWND handles[mostDescendants];
  bool candidates[mostDescendants];
  int count;
};

BOOL CALLBACK collectDescendant(HWND child, LPARAM param) {
  Descendants* d = reinterpret_cast<Descendants*>(param);
  if (d->count >= mostDescendants) return FALSE;
  LONG style = GetWindowLongA(child, GWL_STYLE);
  d->handles[d->count] = child;
  d->candidates[d->count] =
      (style & WS_TABSTOP) && IsWindowEnabled(child) && IsWindowVisible(child);
  ++d->count;
  return TRUE;
}

void moveFocus(bool forward) {
  HWND active = GetActiveWindow();
  if (!active) return;
  Descendants d;
  d.count = 0;
  EnumChildWindows(active, collectDescendant, reinterpret_cast<LPARAM>(&d));
  HWND focused = GetFocus();
  int focusedIndex = -1;
  for (int i = 0; i < d.count; ++i) {
    if (d.handles[i] == focused) focusedIndex = i;
  }
  int chosen =
      WindowRules::nextTabStop(std::span<const bool>(d.candidates, d.count), focusedIndex, forward);
  if (chosen >= 0) SetFocus(d.handles[chosen]);
}

LRESULT CALLBACK layerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (lParam) {
        pendingEvent = ControlEvent;
        lastControlNumber = LOWORD(wParam);
        return 0;
      }
      if (LOWORD(wParam) == focusForward || LOWORD(wParam) == focusBackward) {
        moveFocus(LOWORD(wParam) == focusForward);
        return 0;
      }
      break;
    case WM_CLOSE: pendingEvent = CloseEvent; return 0;
    default: break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

bool registerLayerClass(const char* name) {
  WNDCLASSA wc = {};
  wc.style = 0;
  wc.lpfnWndProc = layerProcedure;
  wc.hInstance = ownInstance();
  wc.hIcon = programIcon;
  wc.hCursor = arrowCursor;
  wc.hbrBackground = backgroundBrush;
  wc.lpszMenuName = nullptr;
  wc.lpszClassName = name;
  return RegisterClassA(&wc) != 0;
}

void closeWindow(int number) {
  WindowSlot* slot = windows.existing(number);
  if (!slot || !slot->handle) return;
  if (measureWindow == slot->handle) endTextMeasure();
  DestroyWindow(slot->handle);
  char name[32];
  className(name, number);
  UnregisterClassA(name, ownInstance());
  if (currentWindow == slot->handle) currentWindow = nullptr;
  slot->handle = nullptr;
}

ControlSlot* liveControl(int number) {
  ControlSlot* slot = controls.existing(number);
  return slot && slot->handle ? slot : nullptr;
}

bool hasText(ControlKind kind) {
  return kind != ControlKind::none && kind != ControlKind::dropDown;
}

using PathFunction = BOOL(WINAPI*)(LPCITEMIDLIST, LPSTR);
PathFunction shellPathOf() {
  return reinterpret_cast<PathFunction>(
      reinterpret_cast<void*>(loadedFunction(shellLibrary, shellPathFunction)));
}

// The requester opens on the initial folder. Some shells (Wine's among them) can drop a
// selection asked for while they still fill their tree and stop on a folder above it; the first
// few selections that are not the one asked for are answered by asking again, until it holds.
struct RequesterStart {
  PathFunction pathOf = nullptr;
  int retries = 0;
  bool reached = false;
};
RequesterStart requesterStart;
constexpr int requesterRetries = 5;

int CALLBACK browseCallback(HWND dialog, UINT message, LPARAM item, LPARAM data) {
  const char* wanted = reinterpret_cast<const char*>(data);
  if (message == BFFM_INITIALIZED) {
    requesterStart.retries = 0;
    requesterStart.reached = false;
    SendMessageA(dialog, BFFM_SETSELECTIONA, TRUE, data);
  } else if (message == BFFM_SELCHANGED && !requesterStart.reached && requesterStart.pathOf &&
             wanted[0]) {
    char path[MAX_PATH + 1];  // written by the shell on success, read only then
    if (requesterStart.pathOf(reinterpret_cast<LPCITEMIDLIST>(item), path) &&
        WindowRules::sameFolder(path, wanted)) {
      requesterStart.reached = true;
    } else if (requesterStart.retries < requesterRetries) {
      ++requesterStart.retries;
      PostMessageA(dialog, BFFM_SETSELECTIONA, TRUE, data);
    }
  }
  return 0;
}

}  // namespace

// Called once: the tables are empty static objects until then.
void startWindowLayer() {
  backgroundBrush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  arrowCursor = LoadCursorA(nullptr, IDC_ARROW);
  programIcon = LoadIconA(ownInstance(), MAKEINTRESOURCEA(1));
  registerLayerClass(templateClass);
  controlFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  if (HDC screen = GetDC(nullptr)) {
    dpiAcross = GetDeviceCaps(screen, LOGPIXELSX);
    dpiDown = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
  }
  // The system only reads the keys.
  static constexpr ACCEL keys[] = {{FVIRTKEY | FNOINVERT, VK_TAB, focusForward},
                                   {FVIRTKEY | FNOINVERT | FSHIFT, VK_TAB, focusBackward}};
  shortcuts = CreateAcceleratorTableA(const_cast<ACCEL*>(keys), 2);
  // COMCTL32 is no KnownDLL, so it is loaded from the system folder rather than imported (an
  // import would be looked for beside the program first). It stays loaded: its window classes are
  // used until the end.
  using InitControls = void(WINAPI*)();
  loadSystemLibrary(blendLibrary);
  if (HMODULE controls32 = loadSystemLibrary(controlsLibrary))
    if (auto init = reinterpret_cast<InitControls>(
            reinterpret_cast<void*>(GetProcAddress(controls32, initControlsFunction))))
      init();
  registerEndStep(endWindowLayer);
}

void endWindowLayer() {
  for (int number = static_cast<int>(windows.size()) - 1; number >= 0; --number)
    closeWindow(number);
  // The controls went with their windows: their table starts over empty.
  controls.release();
  controlParent = nullptr;
}

HWND openWindow(int number, int x, int y, int innerWidth, int innerHeight, std::uint32_t flags,
                const char* title) {
  WindowSlot* slot = windows.growTo(number);
  if (!slot) return nullptr;
  closeWindow(number);
  char name[32];
  className(name, number);
  if (!registerLayerClass(name)) return nullptr;

  DWORD style = WindowRules::windowStyle(flags);
  x = across(x);
  y = down(y);
  RECT outer = {x, y, x + across(innerWidth), y + down(innerHeight)};
  AdjustWindowRect(&outer, style, FALSE);
  int outerWidth = outer.right - outer.left;
  int outerHeight = outer.bottom - outer.top;
  bool centred = false;
  if (flags & WindowCentreOnActive) {
    HWND active = GetActiveWindow();
    RECT area;
    if (active && GetWindowRect(active, &area)) {
      x = WindowRules::centredOrigin(area.left, area.right - area.left, outerWidth, true);
      y = WindowRules::centredOrigin(area.top, area.bottom - area.top, outerHeight, true);
      centred = true;
    }
  }
  if (!centred && (flags & WindowRules::centringBits)) {
    x = WindowRules::centredOrigin(0, GetSystemMetrics(SM_CXSCREEN), outerWidth, false);
    y = WindowRules::centredOrigin(0, GetSystemMetrics(SM_CYSCREEN), outerHeight, false);
  }

  HWND handle = CreateWindowExA(0, name, title, style, x, y, outerWidth, outerHeight, nullptr,
                                nullptr, ownInstance(), nullptr);
  slot = windows.existing(number);
  if (!handle) {
    UnregisterClassA(name, ownInstance());
    return nullptr;
  }
  slot->handle = handle;
  currentWindow = handle;
  return handle;
}

HWND windowHandle() {
  return currentWindow;
}

HWND setControlParent(HWND parent) {
  controlParent = parent;
  return parent;
}

int waitEvent() {
  // Cleared first: a control's notification sent from another thread or process is handled
  // inside GetMessageA, before the posted message that ends the wait.
  pendingEvent = 0;
  MSG message = {};
  if (GetMessageA(&message, nullptr, 0, 0) != -1) {
    HWND active = GetActiveWindow();
    bool translated =
        shortcuts && isLayerWindow(active) && TranslateAcceleratorA(active, shortcuts, &message);
    if (!translated) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  int code = pendingEvent ? pendingEvent : static_cast<int>(message.message);
  pendingEvent = 0;
  return code;
}

int eventControlNumber() {
  return lastControlNumber;
}

HWND createControl(ControlDesign design, int number, int x, int y, int width, int height,
                   const char* text) {
  const DesignRow& row = designRows[static_cast<int>(design)];
  ControlSlot* slot = controls.growTo(number);
  if (!slot) return nullptr;
  if (slot->handle) removeControl(number);
  HWND handle = CreateWindowExA(
      row.clientEdge ? WS_EX_CLIENTEDGE : 0, row.windowClass, text, row.style, across(x), down(y),
      across(width), down(height), controlParent,
      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(number)), ownInstance(), nullptr);
  slot->handle = handle;
  slot->kind = handle ? row.kind : ControlKind::none;
  if (handle) SendMessageA(handle, WM_SETFONT, reinterpret_cast<WPARAM>(controlFont), TRUE);
  return handle;
}

void removeControl(int number) {
  ControlSlot* slot = liveControl(number);
  if (!slot) return;
  DestroyWindow(slot->handle);
  *slot = {};
}

HWND controlHandle(int number) {
  ControlSlot* slot = liveControl(number);
  return slot ? slot->handle : nullptr;
}

Text getControlText(int number) {
  Text result;
  ControlSlot* slot = liveControl(number);
  if (!slot || !hasText(slot->kind) || !result.reserve(controlTextBytes)) return result;
  // The system writes the text and its zero into the room reserved; assign then takes the bytes
  // from where they lie.
  int length = GetWindowTextA(slot->handle, result.data(), controlTextBytes);
  if (length > 0) result.assign(std::string_view(result.data(), static_cast<std::size_t>(length)));
  return result;
}

void setControlText(int number, const char* text) {
  ControlSlot* slot = liveControl(number);
  if (slot && hasText(slot->kind)) SetWindowTextA(slot->handle, text);
}

int getControlState(int number) {
  ControlSlot* slot = liveControl(number);
  if (!slot) return 0;
  if (slot->kind == ControlKind::checkBox)
    return static_cast<int>(SendMessageA(slot->handle, BM_GETCHECK, 0, 0));
  if (slot->kind == ControlKind::dropDown)
    return static_cast<int>(SendMessageA(slot->handle, CB_GETCURSEL, 0, 0));
  return 0;
}

void setControlState(int number, int state) {
  ControlSlot* slot = liveControl(number);
  if (!slot) return;
  if (slot->kind == ControlKind::checkBox)
    SendMessageA(slot->handle, BM_SETCHECK, static_cast<WPARAM>(state), 0);
  if (slot->kind == ControlKind::dropDown) {
    // Not every combo box clears its selection for a position past the end; asking for none
    // directly leaves nothing selected everywhere.
    LRESULT count = SendMessageA(slot->handle, CB_GETCOUNT, 0, 0);
    if (state < 0 || state >= count) state = -1;
    SendMessageA(slot->handle, CB_SETCURSEL, static_cast<WPARAM>(state), 0);
  }
}

void addControlItem(int number, int position, const char* text) {
  ControlSlot* slot = liveControl(number);
  if (!slot || slot->kind != ControlKind::dropDown) return;
  SendMessageA(slot->handle, CB_INSERTSTRING, static_cast<WPARAM>(position),
               reinterpret_cast<LPARAM>(text));
}

HDC beginTextMeasure() {
  endTextMeasure();
  if (!currentWindow) return nullptr;
  measureContext = GetDC(currentWindow);
  measureWindow = measureContext ? currentWindow : nullptr;
  return measureContext;
}

int textWidth(std::string_view text) {
  if (!measureContext || text.empty()) return 0;
  int count = static_cast<int>(text.size());
  SIZE own = {}, controls = {};
  if (!GetTextExtentPoint32A(measureContext, text.data(), count, &own)) return 0;
  // The controls' font follows the display everywhere; the window's own font may not (Wine keeps
  // it at its 96-dpi size), and a width from it alone would shrink when it is taken back to the
  // layout's units. At 96 dpi the window's font is the wider one.
  HGDIOBJ old = SelectObject(measureContext, controlFont);
  GetTextExtentPoint32A(measureContext, text.data(), count, &controls);
  SelectObject(measureContext, old);
  return WindowRules::layoutLength(own.cx > controls.cx ? own.cx : controls.cx, dpiAcross);
}

int textWidth(const char* text) {
  return textWidth(std::string_view(text));
}

void endTextMeasure() {
  // Nothing was selected into the context, so releasing it restores everything.
  if (measureContext) ReleaseDC(measureWindow, measureContext);
  measureContext = nullptr;
  measureWindow = nullptr;
}

Text chooseFolder(const char* title, std::string_view initialFolder) {
  using BrowseFunction = LPITEMIDLIST(WINAPI*)(LPBROWSEINFOA);
  Text result;
  // SHELL32 is loaded (from the system folder) before the program's first window.
  auto browse = reinterpret_cast<BrowseFunction>(
      reinterpret_cast<void*>(loadedFunction(shellLibrary, browseFunction)));
  PathFunction pathOf = shellPathOf();
  if (browse && pathOf) {
    Text selection(WindowRules::requesterSelection(initialFolder));
    BROWSEINFOA info = {};
    info.hwndOwner = requesterOwner();
    info.pidlRoot = nullptr;
    info.lpszTitle = title;
    info.ulFlags = BIF_USENEWUI;
    info.lpfn = browseCallback;
    info.lParam = reinterpret_cast<LPARAM>(selection.c_str());
    requesterStart.pathOf = pathOf;
    // Shown as far as the code page can: a folder that it cannot show is refused by name.
    if (LPITEMIDLIST item = browse(&info)) result = shownPath(itemFolder(item));
  }
  return result;
}

Text itemFolder(LPITEMIDLIST item) {
  Text result;
  // In UTF-16 first, so that no letter is lost; the 95 family has no such call, or one that
  // always fails, and names its folders in the code page.
  using WidePathFunction = BOOL(WINAPI*)(LPCITEMIDLIST, LPWSTR);
  auto widePathOf = reinterpret_cast<WidePathFunction>(
      reinterpret_cast<void*>(loadedFunction(shellLibrary, "SHGetPathFromIDListW")));
  WCHAR wide[MAX_PATH + 1];  // written by the shell on success, read only then
  char path[MAX_PATH + 1];
  PathFunction pathOf = shellPathOf();
  if (widePathOf && widePathOf(item, wide)) {
    std::size_t n = 0;
    while (wide[n]) ++n;
    Text utf8;
    utf8FromUtf16(utf8, reinterpret_cast<const std::uint16_t*>(wide), n);
    pathFromUtf8(utf8, utf8);
    WindowRules::chosenFolderText(result, utf8);
  } else if (pathOf && pathOf(item, path)) {
    WindowRules::chosenFolderText(result, path);
  }
  CoTaskMemFree(item);
  return result;
}

HANDLE startProgram(const char* file, const char* parameters, const char* workingFolder,
                    int flags) {
  if (!file[0]) return nullptr;
  // Only the file's own folder is cut out of a longer text and needs a terminated copy.
  Text ownFolder;
  if (!workingFolder[0]) {
    ownFolder.assign(WindowRules::defaultWorkingFolder(file));
    workingFolder = ownFolder.c_str();
  }
  enterProgramFolder();
  SHELLEXECUTEINFOA info = {};
  info.cbSize = shellExecuteInfoSize;
  info.fMask = SEE_MASK_NOCLOSEPROCESS;
  info.hwnd = nullptr;
  info.lpVerb = openVerb;
  info.lpFile = file;
  info.lpParameters = parameters[0] ? parameters : nullptr;
  info.lpDirectory = workingFolder[0] ? workingFolder : nullptr;
  info.nShow = (flags & StartProgramHidden) ? SW_HIDE : SW_SHOWNORMAL;
  if (!ShellExecuteExA(&info) || !info.hProcess) return nullptr;
  if (flags & StartProgramWait) WaitForSingleObject(info.hProcess, INFINITE);
  return info.hProcess;
}

HMODULE openLibrary(int number, const char* fileName) {
  LibrarySlot* slot = libraries.growTo(number);
  if (!slot) return nullptr;
  closeLibrary(number);
  std::string_view name(fileName);
  slot->module = name.find_first_of("\\/:") == std::string_view::npos ? loadSystemLibrary(name)
                                                                      : LoadLibraryA(fileName);
  return slot->module;
}

FARPROC libraryFunction(int number, const char* name) {
  LibrarySlot* slot = libraries.existing(number);
  if (!slot || !slot->module || !name[0]) return nullptr;
  return GetProcAddress(slot->module, name);
}

void closeLibrary(int number) {
  LibrarySlot* slot = libraries.existing(number);
  if (!slot || !slot->module) return;
  FreeLibrary(slot->module);
  slot->module = nullptr;
}
