/*
 * Defines the shared state; inLwFolder joins without adding a backslash.
 */
#include "app/program/installer_state.h"

InstallerState installer;

__attribute__((noinline)) Text inLwFolder(std::string_view name) {
  Text path(installer.lwFolder);
  path.append(name);
  return path;
}
