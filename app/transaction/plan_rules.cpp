#include "app/transaction/plan_rules.h"

#include <cassert>
#include <cstdlib>

#include "runtime/path_parts.h"

namespace PlanRules {

namespace {
// FNV-1a over the name with ASCII letters in upper case, as sameFileName compares.
std::uint32_t nameHash(std::string_view s) {
  std::uint32_t h = 2166136261u;
  for (char c : s) {
    char u = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    h = (h ^ static_cast<std::uint8_t>(u)) * 16777619u;
  }
  return h;
}
constexpr std::uint32_t emptySlot = 0xFFFFFFFFu;
}  // namespace

std::uint64_t bytesOnVolume(std::uint32_t size, std::uint32_t cluster) {
  assert(cluster > 0);
  return std::uint64_t(size / cluster + (size % cluster != 0) + 1) * cluster;
}

Volumes::Volumes(std::size_t most)
    : items(static_cast<Volume*>(std::malloc((most ? most : 1) * sizeof(Volume)))),
      capacity(items ? most : 0) {}

Volumes::~Volumes() {
  std::free(items);
}

Volume* Volumes::of(std::uint64_t freeBytes, std::uint64_t totalBytes, std::size_t item) {
  for (std::size_t v = 0; v < count; ++v)
    if (items[v].freeBytes == freeBytes && items[v].totalBytes == totalBytes) return &items[v];
  if (count == capacity) return nullptr;
  items[count] = Volume{freeBytes, totalBytes, 0, item};
  return &items[count++];
}

const Volume* Volumes::shortOf(std::uint64_t margin) const {
  for (std::size_t v = 0; v < count; ++v)
    if (items[v].needed + margin > items[v].freeBytes) return &items[v];
  return nullptr;
}

bool repeatedTargets(const TextList& targets, void (*drop)(void* context, std::size_t i),
                     void* context) {
  std::size_t slots = 16;
  while (slots < targets.size() * 2) slots *= 2;
  auto* table = static_cast<std::uint32_t*>(std::malloc(slots * sizeof(std::uint32_t)));
  if (!table) return false;
  for (std::size_t i = 0; i < slots; ++i) table[i] = emptySlot;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    std::size_t at = nameHash(targets[i]) & (slots - 1);
    while (table[at] != emptySlot && !sameFileName(targets[table[at]], targets[i]))
      at = (at + 1) & (slots - 1);
    if (table[at] != emptySlot) drop(context, table[at]);
    table[at] = static_cast<std::uint32_t>(i);
  }
  std::free(table);
  return true;
}

}  // namespace PlanRules
