#include "runtime/window_layer.h"

void startWindowLayer() {}
void endWindowLayer() {}
HWND openWindow(int, int, int, int, int, std::uint32_t, std::string_view) {
  return nullptr;
}
HWND windowHandle() {
  return nullptr;
}
HWND setControlParent(HWND parent) {
  return parent;
}
int waitEvent() {
  return 0;
}
int eventControlNumber() {
  return 0;
}
HWND createLabel(int, int, int, int, int, std::string_view) {
  return nullptr;
}
HWND createField(int, int, int, int, int, std::string_view) {
  return nullptr;
}
HWND createButton(int, int, int, int, int, std::string_view) {
  return nullptr;
}
HWND createCheckBox(int, int, int, int, int, std::string_view) {
  return nullptr;
}
HWND createDropDown(int, int, int, int, int) {
  return nullptr;
}
void removeControl(int) {}
HWND controlHandle(int) {
  return nullptr;
}
Text getControlText(int) {
  return Text();
}
void setControlText(int, std::string_view) {}
int getControlState(int) {
  return 0;
}
void setControlState(int, int) {}
void addControlItem(int, int, std::string_view) {}
HDC beginTextMeasure() {
  return nullptr;
}
int textWidth(std::string_view) {
  return 0;
}
void endTextMeasure() {}
Text chooseFolder(std::string_view, std::string_view) {
  return Text();
}
HANDLE startProgram(std::string_view, std::string_view, std::string_view, int) {
  return nullptr;
}
HMODULE openLibrary(int, std::string_view) {
  return nullptr;
}
FARPROC libraryFunction(int, std::string_view) {
  return nullptr;
}
void closeLibrary(int) {}
