// The window layer: numbered windows and controls, the event loop, text measuring, the folder
// requester, the program starter and numbered library slots. Win32 only.
//
// Callers address windows, controls and libraries by small non-negative numbers of their own
// choosing; the tables behind them grow on demand. A negative number, a control number beyond
// 16 bits (it is also the control's child identifier), or a number whose slot is empty makes an
// operation do nothing and return 0, null or an empty text, so a control that failed to be
// created is harmless afterwards. The window opened last is the current window (windowHandle,
// text measuring). Everything runs on the program's one thread; the window procedure runs only
// inside waitEvent and inside modal loops (message boxes, the folder requester). A close request
// from the user only yields CloseEvent: no window is ever destroyed by the user, only by
// openWindow reusing its number and by the end step at endProgram (highest number first).
// Texts are ANSI bytes; a text longer than the platform accepts is cut by the platform.
//
// Positions and sizes are given in pixels of a 96-dpi display, as the pages are laid out: the
// layer scales every window's position and client size and every control's rectangle (a drop-down
// list's height included) by the display's dots per inch over 96, across and down
// (WindowRules::displayLength, with the dots per inch learnt at startWindowLayer), and textWidth
// gives a measured width back in those units. At 96 dpi nothing changes. The fonts are the
// system's, which follow the display themselves.
#pragma once

#include <windows.h>
// The shell's item lists, after windows.h.
#include <shtypes.h>

#include <cstdint>
#include <string_view>

#include "runtime/text.h"

// Event codes that waitEvent returns for the callers' windows; any other code is a platform
// message number that callers ignore.
constexpr int ControlEvent = 13100;
constexpr int CloseEvent = 16;

// openWindow flags: centring requests; 0x10000000 creates the window invisible; every other bit
// is a window style passed through.
constexpr std::uint32_t WindowCentreOnScreen = 0x1;
constexpr std::uint32_t WindowCentreOnActive = 0x2;
constexpr std::uint32_t WindowInvisible = 0x10000000;

// startProgram flags.
constexpr int StartProgramWait = 0x1;
constexpr int StartProgramHidden = 0x2;

// Start-up (once, from startRuntimeServices): shared brush, cursor, icon, font, "TemplateClass",
// common controls; registers the end step that closes every window.
void startWindowLayer();
// The end step: closes every window from the highest number down. Also safe to call directly.
void endWindowLayer();

// Windows and events; the title is a zero-terminated text.
HWND openWindow(int number, int x, int y, int innerWidth, int innerHeight, std::uint32_t flags,
                const char* title);
HWND windowHandle();
HWND setControlParent(HWND parent);
int waitEvent();
int eventControlNumber();

// Controls; x, y, width and height are pixels inside the parent's client area. Creating over a
// number that still holds a control destroys the old one first. A text box is a read-only field
// of several lines (CR LF between them) with a vertical scroll bar; a drop-down list takes no text
// and its height is the creation height, covering the opened list. Texts are zero-terminated; a
// drop-down list is created with none (null).
enum class ControlDesign : int { label, field, textBox, button, checkBox, dropDown };
HWND createControl(ControlDesign design, int number, int x, int y, int width, int height,
                   const char* text);
inline HWND createLabel(int number, int x, int y, int width, int height, const char* text) {
  return createControl(ControlDesign::label, number, x, y, width, height, text);
}
inline HWND createField(int number, int x, int y, int width, int height, const char* text) {
  return createControl(ControlDesign::field, number, x, y, width, height, text);
}
inline HWND createTextBox(int number, int x, int y, int width, int height, const char* text) {
  return createControl(ControlDesign::textBox, number, x, y, width, height, text);
}
inline HWND createButton(int number, int x, int y, int width, int height, const char* text) {
  return createControl(ControlDesign::button, number, x, y, width, height, text);
}
inline HWND createCheckBox(int number, int x, int y, int width, int height, const char* text) {
  return createControl(ControlDesign::checkBox, number, x, y, width, height, text);
}
inline HWND createDropDown(int number, int x, int y, int width, int height) {
  return createControl(ControlDesign::dropDown, number, x, y, width, height, nullptr);
}
void removeControl(int number);
HWND controlHandle(int number);
// Field text (at most 31999 bytes); empty for other kinds and empty slots.
Text getControlText(int number);
void setControlText(int number, const char* text);  // zero-terminated
// Check box: 1 checked, 0 not; drop-down list: selected item or -1; other kinds: 0.
int getControlState(int number);
void setControlState(int number, int state);
// Drop-down list only; position is 0-based, -1 appends; the item is a zero-terminated text.
void addControlItem(int number, int position, const char* text);

// Text measuring in the current window's own device context with its own font.
HDC beginTextMeasure();
// In the layout's 96-dpi pixels: the wider of the text in the window's own font and in the
// controls' font (which follows the display where the window's font may not); 0 for an empty
// text and outside a measuring pass.
int textWidth(std::string_view text);
int textWidth(const char* text);  // the same for a fixed text: the caller passes one word
void endTextMeasure();

// The shell's folder requester, titled with a zero-terminated text; the chosen folder with a
// trailing backslash, as far as the code page shows it (runtime/wide_path.h), empty on cancel and
// on every failure.
Text chooseFolder(const char* title, std::string_view initialFolder);
// The folder of a shell item list with its trailing backslash, marked as runtime/wide_path.h
// holds a name that the code page cannot show (empty when the shell names no path for it); the
// list is freed.
Text itemFolder(LPITEMIDLIST item);
// Starts file through the shell's "Open" verb; the three texts are zero-terminated, empty
// parameters are none and an empty workingFolder means the file's own folder. The process handle
// (the caller's to close), 0 on failure.
HANDLE startProgram(const char* file, const char* parameters, const char* workingFolder, int flags);

// Library slots. openLibrary loads a bare file name from the system folder only, never through the
// DLL search (runtime/system_library.h); a name that holds a path is loaded as given.
HMODULE openLibrary(int number, const char* fileName);  // zero-terminated
// The function of that name (zero-terminated) in the slot's library.
FARPROC libraryFunction(int number, const char* name);
void closeLibrary(int number);
