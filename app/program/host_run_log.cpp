// The host keeps no run log: lwpack and the host tests go through the transaction, whose steps
// the installer logs (app/program/run_log.h).
#include "app/program/run_log.h"

namespace RunLog {

void line(std::string_view, std::string_view) {}

void line(const char*, std::string_view) {}

}  // namespace RunLog
