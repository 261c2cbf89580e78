#include <string_view>

#include "pack/encode/payload_writer.h"

std::vector<std::uint8_t> layoutInstallPayload(const PayloadLayout& header,
                                               std::span<const std::uint8_t> packBytes) {
  std::vector<std::uint8_t> out;
  auto text = [&out](std::string_view s) {
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
  };
  if (header.versionText.find('\0') != std::string::npos) return {};
  for (const std::string& url : header.downloadLocations)
    if (url.find('\0') != std::string::npos) return {};
  text(header.versionText);
  text(std::to_string(header.downloadLocations.size()));
  for (const std::string& url : header.downloadLocations) text(url);
  text(std::to_string(header.fileCount));
  out.insert(out.end(), packBytes.begin(), packBytes.end());
  return out;
}
