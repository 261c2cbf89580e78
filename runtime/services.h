// Start-up of the runtime services: each service's tables and shared resources are made here,
// once, before anything else uses them, and each service that holds something until the end
// registers its end step (runtime/program_folder.h). Win32 only.
#pragma once

void startRuntimeServices();
