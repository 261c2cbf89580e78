// Laying out an installer payload (build side, host only): the inverse of readInstallPayload.
// The texts must not contain a zero byte (the layout has no way to carry one); the caller checks
// that and reports it, layoutInstallPayload only asserts the rule by returning an empty result.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct PayloadLayout {
  std::string versionText;
  std::vector<std::string> downloadLocations;
  std::uint32_t fileCount = 0;
};

// Returns the payload bytes, or an empty vector when a text holds a zero byte.
std::vector<std::uint8_t> layoutInstallPayload(const PayloadLayout& header,
                                               std::span<const std::uint8_t> packBytes);
