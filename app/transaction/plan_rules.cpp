/*
 * Works out disk room and repeated names from figures the caller supplies. The caller adds each
 * file's bytes to needed in the entry that of returns, and asks shortOf once all are counted.
 */
#include "app/transaction/plan_rules.h"

#include <cassert>
#include <cstdlib>

#include "runtime/name_set.h"

namespace PlanRules {

std::uint64_t bytesOnVolume(std::uint32_t size, std::uint32_t cluster) {
  assert(cluster > 0);
  // 1000 bytes in 512-byte clusters give 1 + 1 + 1 = 3, so 1536; an empty file still takes one
  // cluster.
  return std::uint64_t(size / cluster + (size % cluster != 0) + 1) * cluster;
}

// At least one entry is requested, so null items means failed memory, not most == 0.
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
  // The array never moves, so pointers returned earlier stay valid.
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
  NameSet names(targets.size());
  if (!names.ready()) return false;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    // For A, B, A, A this drops 0, then 2.
    std::size_t earlier = names.exchange(targets[i], i);
    if (earlier != NameSet::none) drop(context, earlier);
  }
  return true;
}

}  // namespace PlanRules
