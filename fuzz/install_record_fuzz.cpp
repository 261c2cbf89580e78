// The installation record on any bytes: reading never leaves the input, a record that is accepted
// gives only lines of known kinds whose texts lie inside it, and carrying its files into a new
// record gives a record that is accepted once it is sealed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/install/install_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  bool accepted = InstallRecord::readRecord(bytes);
  std::size_t pos = 0;
  InstallRecord::RecordLine line;
  std::size_t lines = 0;
  while (InstallRecord::nextRecordLine(bytes, pos, line)) {
    if (pos > size || ++lines > size) std::abort();
    if (!line.text.empty() &&
        (line.text.data() < bytes.data() || line.text.data() + line.text.size() > bytes.end()))
      std::abort();
  }
  Text record;
  InstallRecord::startRecord(record);
  InstallRecord::carryLeftOvers(record, bytes);
  Text head;
  InstallRecord::startRecord(head);
  if (!accepted && record.view() != head.view()) std::abort();
  InstallRecord::sealRecord(record);
  if (accepted && !InstallRecord::readRecord(record.view())) std::abort();
  return 0;
}
