// Compiled without the compiler's loop-to-library-call patterns (see runtime/CMakeLists.txt), so
// that the loops below are not turned back into calls of themselves.
#include <windows.h>

#include <cstddef>

#include "runtime/long_division.h"
#include "runtime/process_start.h"

extern "C" {

void* malloc(std::size_t size) {
  return HeapAlloc(GetProcessHeap(), 0, size ? size : 1);
}

void* calloc(std::size_t count, std::size_t size) {
  if (size && count > static_cast<std::size_t>(-1) / size) return nullptr;
  std::size_t total = count * size;
  return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, total ? total : 1);
}

void* realloc(void* block, std::size_t size) {
  if (!block) return malloc(size);
  return HeapReAlloc(GetProcessHeap(), 0, block, size ? size : 1);
}

void free(void* block) {
  if (block) HeapFree(GetProcessHeap(), 0, block);
}

void* memcpy(void* to, const void* from, std::size_t n) {
  auto* d = static_cast<unsigned char*>(to);
  auto* s = static_cast<const unsigned char*>(from);
  while (n--) *d++ = *s++;
  return to;
}

void* memmove(void* to, const void* from, std::size_t n) {
  auto* d = static_cast<unsigned char*>(to);
  auto* s = static_cast<const unsigned char*>(from);
  if (d <= s || d >= s + n) {
    while (n--) *d++ = *s++;
  } else {
    d += n;
    s += n;
    while (n--) *--d = *--s;
  }
  return to;
}

void* memset(void* to, int value, std::size_t n) {
  auto* d = static_cast<unsigned char*>(to);
  while (n--) *d++ = static_cast<unsigned char>(value);
  return to;
}

int memcmp(const void* a, const void* b, std::size_t n) {
  auto* p = static_cast<const unsigned char*>(a);
  auto* q = static_cast<const unsigned char*>(b);
  for (; n; --n, ++p, ++q)
    if (*p != *q) return *p < *q ? -1 : 1;
  return 0;
}

void* memchr(const void* from, int value, std::size_t n) {
  auto* p = static_cast<const unsigned char*>(from);
  for (; n; --n, ++p)
    if (*p == static_cast<unsigned char>(value)) return const_cast<unsigned char*>(p);
  return nullptr;
}

std::size_t strlen(const char* text) {
  const char* end = text;
  while (*end) ++end;
  return static_cast<std::size_t>(end - text);
}

unsigned long long __udivdi3(unsigned long long n, unsigned long long d) {
  return unsignedQuotient(n, d);
}

// Weak: the installer and the uninstaller bring their own, which the optimiser sees
// (app/program/win32_throw_helpers.cpp).
__attribute__((weak)) int atexit(void (*)()) {
  return 0;
}

[[noreturn]] void abort() {
  ExitProcess(3);
}

// The linker lays out the static initialisers between these two words: -1, the functions, 0.
extern void (*__CTOR_LIST__[])();

}  // extern "C"

void runStaticInitialisers() {
  std::size_t count = 0;
  while (__CTOR_LIST__[count + 1]) ++count;
  // Last first, as the compiler's own start-up code runs them.
  while (count) __CTOR_LIST__[count--]();
}
