#include "runtime/services.h"

// One line per service, in the order the services build on each other.
void startRuntimeServices() {}
