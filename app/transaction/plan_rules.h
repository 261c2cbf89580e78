// Rules over the files a run will write, decided before it writes: the room each file takes on
// its volume, which folders lie on one volume, and which targets a plan names twice. Pure; the
// installation run asks the system for the figures (GetDiskFreeSpace) and applies the rules.
//
// bytesOnVolume: a file takes whole clusters of its volume and one more for its directory entry
// and the file system's own records (cluster is not 0). Volumes: folders whose
// volumes report the same free and total bytes are taken as one volume (lwFolder inside pbFolder
// counts once), each with what the run needs there and the first item that found it, whose folder
// a failure names; as many of them as the room made for them holds (one per item the run writes
// covers every case), in the order found. shortOf gives the first volume where
// what is needed and margin exceed what is free, or null. repeatedTargets calls drop(i) for every
// target that a later one names again (sameFileName, ASCII letters without case): a name written
// twice is written once, with the later content, as writing it twice did.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/text.h"

namespace PlanRules {

std::uint64_t bytesOnVolume(std::uint32_t size, std::uint32_t cluster);

struct Volume {
  std::uint64_t freeBytes;
  std::uint64_t totalBytes;
  std::uint64_t needed;
  std::size_t firstItem;
};

struct Volumes {
  Volume* items = nullptr;
  std::size_t count = 0;
  std::size_t capacity = 0;
  // Room for most volumes; items is null when memory runs out.
  explicit Volumes(std::size_t most);
  Volumes(const Volumes&) = delete;
  Volumes& operator=(const Volumes&) = delete;
  ~Volumes();
  // The volume that reports these bytes, added for item when it is new; null when there is no
  // room for another.
  Volume* of(std::uint64_t freeBytes, std::uint64_t totalBytes, std::size_t item);
  const Volume* shortOf(std::uint64_t margin) const;
};

// False when out of memory (nothing dropped then).
bool repeatedTargets(const TextList& targets, void (*drop)(void* context, std::size_t i),
                     void* context);

}  // namespace PlanRules
