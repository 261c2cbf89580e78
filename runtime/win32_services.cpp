#include "runtime/file_channels.h"
#include "runtime/preference_file.h"
#include "runtime/services.h"
#include "runtime/window_layer.h"

// One line per service, in the order the services build on each other.
void startRuntimeServices() {
  startFileService();
  PreferenceFile::start();
  startWindowLayer();
}
