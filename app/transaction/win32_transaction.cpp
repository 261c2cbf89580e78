#include "app/program/messages.h"
#include "app/program/run_log.h"
#include "app/transaction/transaction.h"

bool recoverReportingKept(std::string_view lwFolder, std::string_view pbFolder) {
  Text kept;
  Recovery recovery = recoverInterruptedRun(lwFolder, pbFolder, &kept);
  if (recovery == Recovery::keptAside) {
    Text message(msg::keptJournalText);
    message.append(' ');
    message.append(kept);
    message.append('.');
    reportNotice(message);
  }
  return recovery != Recovery::notYet;
}
