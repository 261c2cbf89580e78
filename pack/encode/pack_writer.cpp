/*
 * Turns a folder on the host into the bytes of a pack. scanTree walks the tree through Scan, which
 * collects items named in the pack's code page and records a problem for whatever a pack cannot
 * hold; a single new problem empties the item list. orderItems then puts folders before files.
 * writePack makes one entry per folder and two per file, a name entry followed by its data entry,
 * encodes them on several threads and joins them in item order.
 */
#include "pack/encode/pack_writer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "pack/block_decoder.h"
#include "pack/encode/code_page.h"
#include "pack/pack_file.h"
#include "pack/windows_names.h"

namespace {
namespace fs = std::filesystem;

namespace problemText {
constexpr const char notUtf8[] = "name is not valid UTF-8";
constexpr const char notInCodePage[] = "name cannot be written in code page ";
constexpr const char caseTwin[] = "differs only in letter case from ";
constexpr const char dirFile[] =
    "a file named DIR at the top of the tree would read as a folder record";
constexpr const char tooLarge[] = "file is 4 GiB or larger";
constexpr const char symbolicLink[] =
    "is a symbolic link; a pack holds only regular files and folders";
constexpr const char specialFile[] =
    "is a special file (device, pipe or socket); a pack holds only regular files and folders";
constexpr const char cannotRead[] = "cannot read: ";
constexpr const char cannotReadFolder[] = "cannot read folder: ";
constexpr const char notAFolder[] = "is not a folder";
}  // namespace problemText

// State of one walk: references to the caller's options and lists, so problems and items go
// straight into them and the recursion needs to pass only the folder and its pack prefix.
struct Scan {
  const PackOptions& options;
  std::vector<PackItem>& items;
  std::vector<PackProblem>& problems;

  void problem(const fs::path& p, std::string message, PackProblemKind kind) {
    problems.push_back({p.string(), std::move(message), kind});
  }

  // Checks one name; gives its pack form, or false after recording the problem.
  bool convertName(const fs::path& p, const std::string& name, std::string& packName) {
    std::optional<std::u32string> text = CodePage::decodeUtf8(name);
    if (!text) {
      problem(p, problemText::notUtf8, PackProblemKind::badName);
      return false;
    }
    // The component rules are applied to the UTF-8 name, before the conversion; packName is
    // written only once every test has passed.
    if (const char* why = PackNames::componentProblem(name)) {
      problem(p, why, PackProblemKind::badName);
      return false;
    }
    std::optional<std::string> converted = CodePage::fromUtf8(name, options.codePage);
    if (!converted) {
      problem(p, problemText::notInCodePage + std::to_string(options.codePage),
              PackProblemKind::badName);
      return false;
    }
    packName = *converted;
    return true;
  }

  void readFile(const fs::path& p, const std::string& packName) {
    std::FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) {
      problem(p, problemText::cannotRead + std::string(std::strerror(errno)),
              PackProblemKind::unreadable);
      return;
    }
    PackItem item;
    item.name = packName;
    unsigned char buffer[1 << 16];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
      item.data.insert(item.data.end(), buffer, buffer + n);
    bool failed = std::ferror(f);
    // Saved before fclose, which may change errno.
    int error = errno;
    std::fclose(f);
    if (failed) {
      problem(p, problemText::cannotRead + std::string(std::strerror(error)),
              PackProblemKind::unreadable);
      return;
    }
    if (item.data.size() > PackWriter::largestFile) {  // grew while being read
      problem(p, problemText::tooLarge, PackProblemKind::badFile);
      return;
    }
    items.push_back(std::move(item));
  }

  void folder(const fs::path& hostFolder, const std::string& packPrefix) {
    std::error_code ec;
    std::vector<std::string> names;
    // With the error code overloads a failure ends the loop instead of throwing, and the names
    // read so far are then dropped with the whole folder.
    fs::directory_iterator it(hostFolder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
      names.push_back(it->path().filename().string());
    if (ec) {
      problem(hostFolder, problemText::cannotReadFolder + ec.message(),
              PackProblemKind::unreadable);
      return;
    }
    // Directory order is unspecified; sorting makes the order of problems repeatable and settles
    // which twin is blamed. A.txt sorts before a.txt, so a.txt is the one reported.
    std::sort(names.begin(), names.end());
    // Compares siblings only. That is enough for whole paths, because two folders that differ only
    // in case are already a problem in their parent.
    std::map<std::u32string, std::string> folded;
    for (const std::string& name : names) {
      fs::path p = hostFolder / name;
      std::string packName;
      bool nameOk = convertName(p, name, packName);
      if (nameOk) {
        std::u32string key = CodePage::foldCase(*CodePage::decodeUtf8(name));
        auto [at, inserted] = folded.emplace(key, name);
        if (!inserted) {
          problem(p, problemText::caseTwin + (hostFolder / at->second).string(),
                  PackProblemKind::badName);
          nameOk = false;
        }
      }
      // Does not follow links, so a link to a folder is reported below rather than walked, and a
      // link cannot lead the recursion in a circle.
      fs::file_status st = fs::symlink_status(p, ec);
      if (ec) {
        problem(p, problemText::cannotRead + ec.message(), PackProblemKind::unreadable);
        continue;
      }
      std::string full = packPrefix + packName;
      bool isFolder = fs::is_directory(st) && !fs::is_symlink(st);
      if (nameOk) {
        // The whole path as the pack holds it, against the length the installer can write.
        if (const char* why = WindowsNames::pathProblem(isFolder ? full + '\\' : full)) {
          problem(p, why, PackProblemKind::badName);
          continue;  // nothing inside a folder can be shorter
        }
      }
      if (fs::is_symlink(st)) {
        problem(p, problemText::symbolicLink, PackProblemKind::badFile);
      } else if (fs::is_directory(st)) {
        if (nameOk) items.push_back({full + '\\', true, {}});
        // Walked even when the folder's own name was refused, so problems inside it show up in the
        // same scan; scanTree discards the items in that case.
        folder(p, full + '\\');
      } else if (fs::is_regular_file(st)) {
        std::uintmax_t size = fs::file_size(p, ec);
        if (ec) {
          problem(p, problemText::cannotRead + ec.message(), PackProblemKind::unreadable);
        } else if (size > PackWriter::largestFile) {
          // Tested before reading, so an oversized file is not loaded; readFile repeats the test
          // on the bytes it really got.
          problem(p, problemText::tooLarge, PackProblemKind::badFile);
        } else if (nameOk && full == packFolderTag) {
          problem(p, problemText::dirFile, PackProblemKind::badName);
        } else if (nameOk) {
          readFile(p, full);
        }
      } else {
        problem(p, problemText::specialFile, PackProblemKind::badFile);
      }
    }
  }
};

// One entry to encode. data is only a view, so the text or item behind it must outlive the job;
// entry is filled by the one worker that takes the job.
struct EncodeJob {
  std::span<const std::uint8_t> data;
  std::vector<std::uint8_t> entry;
};

// Lowest byte first: 1000 is 0x3E8 and is written as E8 03 00 00.
void le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
}  // namespace

const char* PackNames::componentProblem(std::string_view name) {
  return WindowsNames::componentProblem(name);
}

const char* PackNames::pathProblem(std::string_view path) {
  return WindowsNames::placeProblem(path);
}

bool PackWriter::scanTree(const fs::path& root, const PackOptions& options,
                          std::vector<PackItem>& items, std::vector<PackProblem>& problems) {
  // The list may already hold problems from the caller; only those added by this scan make it
  // fail.
  std::size_t before = problems.size();
  Scan scan{options, items, problems};
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    problems.push_back({root.string(), problemText::notAFolder, PackProblemKind::unreadable});
    return false;
  }
  scan.folder(root, "");
  if (problems.size() != before) {
    // Clears the whole list, including items that were in it before the call.
    items.clear();
    return false;
  }
  orderItems(items);
  return true;
}

void PackWriter::orderItems(std::vector<PackItem>& items) {
  std::stable_sort(items.begin(), items.end(), [](const PackItem& a, const PackItem& b) {
    if (a.folder != b.folder) return a.folder;
    return a.name < b.name;  // std::string compares as unsigned bytes
  });
}

std::vector<std::uint8_t> PackWriter::folderRecordData(std::string_view folderPath) {
  std::vector<std::uint8_t> d(packFolderTag.begin(), packFolderTag.end());
  d.push_back(0);
  d.insert(d.end(), folderPath.begin(), folderPath.end());
  d.push_back(0);
  return d;
}

std::vector<std::uint8_t> PackWriter::nameEntryData(std::string_view filePath) {
  std::vector<std::uint8_t> d(filePath.begin(), filePath.end());
  d.push_back(0);
  return d;
}

// An entry is the unpacked size, the stored size and the stored bytes. The sizes differ only when
// the bytes are a JC block; equal sizes mean the data is stored as it is. Empty data gives just
// eight zero bytes.
std::vector<std::uint8_t> PackWriter::entryBytes(std::span<const std::uint8_t> data,
                                                 EncodeLevel level) {
  std::vector<std::uint8_t> out;
  // The size fields have 32 bits, so data must be shorter than 4 GiB or the cast would cut its
  // size.
  const auto size = static_cast<std::uint32_t>(data.size());
  if (!data.empty()) {
    std::vector<std::uint8_t> block = encodeBlock(data, level);
    // Strictly smaller: a block of the same size as the data would carry the header of a stored
    // entry and be taken for plain bytes.
    if (block.size() < data.size()) {
      // Only a block that provably gives the data back goes into a pack.
      std::vector<std::uint8_t> check(data.size());
      DecodeResult r =
          BlockDecompressor::decodeBlockChecked(block.data(), block.size(), check.data(), size);
      if (r.status == DecodeStatus::ok && r.written == size &&
          std::equal(check.begin(), check.end(), data.begin())) {
        le32(out, size);
        le32(out, static_cast<std::uint32_t>(block.size()));
        out.insert(out.end(), block.begin(), block.end());
        return out;
      }
      std::fprintf(stderr, "lwpack: internal error: a JC block did not decode; entry stored\n");
    }
  }
  le32(out, size);
  le32(out, size);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<std::uint8_t> PackWriter::writePack(const std::vector<PackItem>& items,
                                                const PackOptions& options) {
  std::vector<std::vector<std::uint8_t>> texts;  // entries made here: records and names
  // Each item adds exactly one text, so the outer vector does not reallocate while the jobs hold
  // views into its elements.
  texts.reserve(items.size());
  std::vector<EncodeJob> jobs;
  for (const PackItem& item : items) {
    if (item.folder) {
      texts.push_back(folderRecordData(item.name));
      jobs.push_back({texts.back(), {}});
    } else {
      texts.push_back(nameEntryData(item.name));
      jobs.push_back({texts.back(), {}});
      jobs.push_back({item.data, {}});
    }
  }

  // hardware_concurrency may return 0, hence the floor of 1. The count is then capped by the jobs:
  // 8 threads for 3 jobs become 3.
  unsigned threads =
      options.jobs ? options.jobs : std::max(1u, std::thread::hardware_concurrency());
  threads =
      static_cast<unsigned>(std::min<std::size_t>(threads, std::max<std::size_t>(1, jobs.size())));
  // Large entries first, so one big file does not start last and leave the other threads idle.
  std::vector<std::size_t> order(jobs.size());
  // Only the indices are sorted. The jobs keep their places, because the pack is joined in that
  // order.
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return jobs[a].data.size() > jobs[b].data.size();
  });
  std::atomic<std::size_t> next{0};
  std::size_t done = 0;
  std::mutex progressLock;
  auto work = [&] {
    // fetch_add hands out each index once, so no two workers touch the same entry and the encoding
    // itself needs no lock.
    for (std::size_t k; (k = next.fetch_add(1)) < order.size();) {
      EncodeJob& job = jobs[order[k]];
      job.entry = entryBytes(job.data, options.level);
      if (options.progress) {
        // Guards done and the callback together: calls do not overlap, and the count rises by one
        // each time. The callback may run on any of the worker threads.
        std::lock_guard<std::mutex> lock(progressLock);
        options.progress(++done, jobs.size());
      }
    }
  };
  std::vector<std::thread> pool;
  // Starts at 1 because the calling thread works too: 4 threads means 3 in the pool.
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  // The entries may be read only after every worker has finished.
  for (std::thread& t : pool) t.join();

  std::vector<std::uint8_t> pack;
  std::size_t total = 0;
  for (const EncodeJob& job : jobs) total += job.entry.size();
  pack.reserve(total);
  // Joined in job order, whichever order the workers finished in, so a file's data entry directly
  // follows its name entry.
  for (const EncodeJob& job : jobs) pack.insert(pack.end(), job.entry.begin(), job.entry.end());
  return pack;
}
