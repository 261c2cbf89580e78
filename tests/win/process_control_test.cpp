// Process and instance control against real processes and named mutexes, on every Windows family
// that Wine plays: the drivers and the installer run as their family copies, the add-on's
// programs are played by the manager stand-in (copied under the names a test needs) and by the
// mutex holder.
#include "app/program/process_control.h"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

#include <string>
#include <vector>

#include "tests/win/wintest.h"

namespace {

// One row per Windows family. The name ends the file name of the driver and installer copies and
// also labels the trace. The two flags are separate because nt40 differs in them: it lists
// processes the NT way (nt), yet its mutex names take no prefix (global).
struct Family {
  const char* name;
  bool nt;
  bool global;
};
// The order is part of the contract: several tests pick rows by number, such as families[0] for
// win95, families[3] for nt40 and families[5] for winxp. A row put in the middle would silently
// move those tests to another family, so add new ones at the end.
constexpr Family families[] = {
    {"win95", false, false}, {"win98", false, false}, {"winme", false, false},
    {"nt40", true, false},   {"win2k", true, true},   {"winxp", true, true},
    {"default", true, true},
};

// "claim_driver" with the win95 row becomes "claim_driver-win95.exe".
std::string family(const char* program, const Family& f) {
  return wintest::besideMe(std::string(program) + "-" + f.name + ".exe");
}

// "LW Test Own" becomes "Global\LW Test Own" for win2k and stays as it is for nt40. The
// parentheses are needed, as + binds tighter than the conditional.
std::string globalName(const Family& f, const std::string& name) {
  return (f.global ? "Global\\" : "") + name;
}

bool exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Looks every 10 ms, and looks before it checks the time, so a file that is already there counts
// even with ms at 0. Tests that expect false spend the whole time here, which makes it their proof
// that a program is still waiting.
bool waitForFile(const std::string& path, DWORD ms) {
  DWORD start = GetTickCount();
  while (!exists(path)) {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32
    // ms.
    if (GetTickCount() - start > ms) return false;
    Sleep(10);
  }
  return true;
}

void touch(const std::string& path) {
  wintest::writeFile(path, "");
}

// Opens and never creates, so asking cannot bring the mutex into being, and the handle is closed
// at once so that it does not outlive its real users because of us. A false means that the open
// failed.
bool mutexExists(const std::string& name) {
  HANDLE h = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
  if (!h) return false;
  CloseHandle(h);
  return true;
}

// True while someone else owns the mutex (a wait on it from here times out).
bool ownedElsewhere(HANDLE h) {
  // A mutex that could not be opened counts as not owned, which lets the overload below pass its
  // handle on unchecked.
  if (!h) return false;
  // With a timeout of 0 this asks without waiting. If the mutex is free, the wait takes it, also
  // when its last owner abandoned it, so both results must be followed by a release or this test
  // would become the owner that the programs wait for.
  DWORD r = WaitForSingleObject(h, 0);
  if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) ReleaseMutex(h);
  return r == WAIT_TIMEOUT;
}
bool ownedElsewhere(const std::string& name) {
  HANDLE h = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str());
  bool owned = ownedElsewhere(h);
  if (h) CloseHandle(h);
  return owned;
}
// A handle of our own keeps the object alive after its creator has ended, so we can still see
// who owns it.
HANDLE keepMutex(const std::string& name) {
  // Null when the name does not exist, so call it while the holder still runs. The caller closes
  // the handle; left open, it would carry the mutex over into the next family's round.
  return OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name.c_str());
}

// A manager stand-in running under some name: it records "<path>.ran" once it is up.
struct Program {
  // Nothing closes this handle by itself; stop() ends the process and closes it.
  wintest::Process process;
  std::string path;
};

// The folder must end in a backslash, as the name is simply appended. Failures are recorded
// without ending the test, so the caller may get a null handle, which endedWith and stop accept.
Program startCopy(const std::string& folder, const std::string& name) {
  Program p;
  p.path = folder + name;
  EXPECT_TRUE(CopyFileA(wintest::besideMe("LWManager.exe").c_str(), p.path.c_str(), FALSE))
      << p.path;
  p.process = wintest::start(p.path, "");
  EXPECT_NE(p.process.handle, nullptr) << p.path;
  // Returning only once the program is up means that a later "still runs" is said of a program
  // that really started.
  EXPECT_TRUE(waitForFile(p.path + ".ran", 15000)) << p.path << " did not come up";
  return p;
}

// The exit code when the program ended within ms; -1 while it still runs.
long long endedWith(Program& p, DWORD ms) {
  // The -1 cannot be mistaken for an exit code: a DWORD widened to long long is never negative, so
  // even 0xFFFFFFFF comes back as 4294967295. A program that never started also gives -1.
  if (!p.process.handle || WaitForSingleObject(p.process.handle, ms) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  GetExitCodeProcess(p.process.handle, &code);
  return code;
}

// Also right for a program that has already ended: the wait then returns at once and the handle is
// still closed. Clearing the handle makes a second call do nothing. Termination is asynchronous,
// hence the wait.
void stop(Program& p) {
  if (!p.process.handle) return;
  TerminateProcess(p.process.handle, 1);
  WaitForSingleObject(p.process.handle, 5000);
  CloseHandle(p.process.handle);
  p.process.handle = nullptr;
}

// The order in which the family's own listing gives these processes.
std::vector<DWORD> listedOrder(bool nt) {
  std::vector<DWORD> ids;
  if (nt) {
    HMODULE psapi = LoadLibraryA("psapi.dll");
    auto enumProcesses = reinterpret_cast<BOOL(WINAPI*)(DWORD*, DWORD, DWORD*)>(
        reinterpret_cast<void*>(GetProcAddress(psapi, "EnumProcesses")));
    // 2500 ids of 4 bytes are the 10000 bytes passed below. The call reports bytes, not ids, so
    // 480 bytes mean 120 ids; processes beyond 2500 would be left out.
    std::vector<DWORD> buffer(2500);
    DWORD bytes = 0;
    if (enumProcesses && enumProcesses(buffer.data(), 10000, &bytes))
      ids.assign(buffer.begin(), buffer.begin() + bytes / 4);
    FreeLibrary(psapi);
  } else {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry = {};
    // Process32First fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
      ids.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
  }
  return ids;
}

int runDriver(const std::string& program, const std::string& arguments, DWORD ms = 20000) {
  wintest::Process p = wintest::start(program, arguments);
  EXPECT_NE(p.handle, nullptr) << program;
  return static_cast<int>(wintest::waitExit(p, ms));
}

// GetExitCodeProcess also gives this value for a running process. endedWith waits for the end
// first, so there it can only be the code the process was ended with.
constexpr DWORD stillActive = 259;

}  // namespace

TEST(TerminateProcessByName, StopsTheManagerUnderEachNameAndNothingElse) {
  // The name itself, the name in another case, and the name as the end of a longer one.
  const char* matching[] = {"LWManager.exe", "lwmanager.EXE", "OldLWManager.exe"};
  for (const Family& f : families) {
    for (const char* name : matching) {
      SCOPED_TRACE(std::string(f.name) + " " + name);
      std::string folder = wintest::freshFolder(std::string("term-") + f.name);
      // Unrelated programs first, so a test that matched too much would reach them.
      Program unrelated1 = startCopy(folder, "LWManagerX.exe");
      Program unrelated2 = startCopy(folder, "Manager.exe");
      Program manager = startCopy(folder, name);
      EXPECT_EQ(runDriver(family("terminate_driver", f), "LWManager.exe"), 0);
      // Terminated with its own still-active code, so not the stand-in's own end (0).
      EXPECT_EQ(endedWith(manager, 10000), stillActive);
      // The 300 ms give a wrongly ended program time to go; the next check needs no wait of its
      // own, as that time has passed by then.
      EXPECT_EQ(endedWith(unrelated1, 300), -1);
      EXPECT_EQ(endedWith(unrelated2, 0), -1);
      stop(manager);
      stop(unrelated1);
      stop(unrelated2);
    }
  }
}

TEST(TerminateProcessByName, OnlyTheFirstListedOfTwo) {
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    std::string folder = wintest::freshFolder(std::string("two-") + f.name);
    // Two copies with the same file name need a folder each.
    CreateDirectoryA((folder + "a").c_str(), nullptr);
    CreateDirectoryA((folder + "b").c_str(), nullptr);
    Program a = startCopy(folder + "a\\", "LWManager.exe");
    Program b = startCopy(folder + "b\\", "LWManager.exe");
    // Taken while both run and before the driver starts, since the listing and not the order of
    // starting decides which one is expected to end.
    std::vector<DWORD> order = listedOrder(f.nt);
    bool aFirst = true;
    // The first of the two ids met decides: with b listed ahead of a, aFirst turns false and b is
    // the one expected to end.
    for (DWORD id : order) {
      if (id == a.process.id) break;
      if (id == b.process.id) {
        aFirst = false;
        break;
      }
    }
    Program& first = aFirst ? a : b;
    Program& second = aFirst ? b : a;
    EXPECT_EQ(runDriver(family("terminate_driver", f), "LWManager.exe"), 0);
    EXPECT_EQ(endedWith(first, 10000), stillActive);
    EXPECT_EQ(endedWith(second, 1000), -1);
    stop(a);
    stop(b);
  }
}

TEST(TerminateProcessByName, NoMatchTouchesNothing) {
  // One family for each way of listing processes: win95 through the snapshot, winxp through
  // EnumProcesses.
  for (const Family& f : {families[0], families[5]}) {
    SCOPED_TRACE(f.name);
    std::string folder = wintest::freshFolder(std::string("none-") + f.name);
    // Shares its beginning with the name sought but does not end in it, so a comparison of
    // beginnings alone would show here.
    Program other = startCopy(folder, "LWManager.ex.exe");
    EXPECT_EQ(runDriver(family("terminate_driver", f), "LWManager.exe"), 0);
    EXPECT_EQ(endedWith(other, 1000), -1);
    stop(other);
  }
}

TEST(Installer, StopsARunningManagerOnEachFamily) {
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    std::string folder = wintest::freshFolder(std::string("inst-") + f.name);
    Program manager = startCopy(folder, "LWManager.exe");
    Program unrelated = startCopy(folder, "LWManager2.exe");
    // Not waited for before the checks: without options the installer may open its window and
    // stay, so its effect is read from the manager's end.
    wintest::Process setup = wintest::start(family("LibWeaveSetup", f), "");
    ASSERT_NE(setup.handle, nullptr);
    EXPECT_EQ(endedWith(manager, 15000), stillActive);
    EXPECT_EQ(endedWith(unrelated, 300), -1);
    wintest::waitExit(setup, 100);
    stop(manager);
    stop(unrelated);
  }
}

TEST(ClaimInstanceMutex, NamesCarryGlobalAboveClassForty) {
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    // A path prefix, not a folder: the test waits for "claim.claimed" beside it and later makes
    // "claim.release".
    std::string signal = wintest::freshFolder(std::string("names-") + f.name) + "claim";
    std::string own = std::string("LW Test Own ") + f.name;
    wintest::Process driver = wintest::start(family("claim_driver", f),
                                             "\"" + signal + "\" \"" + own + "\" \"LW Test A\"");
    ASSERT_TRUE(waitForFile(signal + ".claimed", 15000));
    EXPECT_TRUE(mutexExists(globalName(f, own)));
    EXPECT_TRUE(ownedElsewhere(globalName(f, own))) << "the own mutex is held, not just made";
    // Wine keeps session names and "Global\" names apart, so the other form is not there.
    EXPECT_FALSE(mutexExists(f.global ? own : "Global\\" + own));
    touch(signal + ".release");
    // 3 is the driver's code after a claim and a release; a refused second claim ends with 0, so
    // the two cannot be confused.
    EXPECT_EQ(wintest::waitExit(driver, 10000), 3u);
    // The helpers above closed their handles, so the mutex goes with the driver.
    EXPECT_FALSE(mutexExists(globalName(f, own)));
  }
}

TEST(ClaimInstanceMutex, WaitsForAnOtherProgramThenKeepsItsMutex) {
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    std::string folder = wintest::freshFolder(std::string("wait-") + f.name);
    std::string held = globalName(f, "LW Test Manager");
    wintest::Process holder = wintest::start(wintest::besideMe("mutex_holder.exe"),
                                             "\"" + held + "\" \"" + folder + "h\"");
    ASSERT_TRUE(waitForFile(folder + "h.held", 15000));
    EXPECT_EQ(wintest::readFile(folder + "h.held"), held + "\r\nnew\r\n");
    // The held name stands between two that this test leaves free, so the driver has to get past
    // the first and go on after the wait.
    wintest::Process driver =
        wintest::start(family("claim_driver", f), "\"" + folder +
                                                      "c\" \"LW Test Own\" \"LW Test A\" "
                                                      "\"LW Test Manager\" \"LW Test B\"");
    // More than one wait period: still waiting, own mutex not made.
    EXPECT_FALSE(waitForFile(folder + "c.claimed", 2500));
    EXPECT_FALSE(mutexExists(globalName(f, "LW Test Own")));
    HANDLE kept = keepMutex(held);
    ASSERT_NE(kept, nullptr);
    // Read before the release file is made, so the measured time cannot come out too short.
    DWORD released = GetTickCount();
    touch(folder + "h.release");
    // One wait period of 2000 ms plus 1500 ms of slack.
    ASSERT_TRUE(waitForFile(folder + "c.claimed", 2000 + 1500)) << "not within one wait period";
    EXPECT_LE(GetTickCount() - released, 2000u + 1500u);
    // With the holder gone, the owner found next cannot be the holder.
    EXPECT_EQ(wintest::waitExit(holder, 5000), 0u);
    // The wait gave the driver the other program's mutex and it keeps it.
    EXPECT_TRUE(ownedElsewhere(kept));
    CloseHandle(kept);
    touch(folder + "c.release");
    EXPECT_EQ(wintest::waitExit(driver, 10000), 3u);
  }
}

TEST(ClaimInstanceMutex, AnOtherFormOfTheNameIsNotWaitedFor) {
  // Two families with plain names and two with prefixed ones, so both directions are covered.
  for (const Family& f : {families[0], families[3], families[4], families[6]}) {
    SCOPED_TRACE(f.name);
    std::string folder = wintest::freshFolder(std::string("form-") + f.name);
    // The opposite of what globalName gives: on win95 the holder takes "Global\LW Test Manager"
    // while the driver is given the plain name.
    std::string other = f.global ? "LW Test Manager" : "Global\\LW Test Manager";
    wintest::Process holder = wintest::start(wintest::besideMe("mutex_holder.exe"),
                                             "\"" + other + "\" \"" + folder + "h\"");
    ASSERT_TRUE(waitForFile(folder + "h.held", 15000));
    wintest::Process driver = wintest::start(
        family("claim_driver", f), "\"" + folder + "c\" \"LW Test Own\" \"LW Test Manager\"");
    // The holder is told to release only after this, so the claim has to come while the other form
    // is still held.
    EXPECT_TRUE(waitForFile(folder + "c.claimed", 10000));
    touch(folder + "c.release");
    touch(folder + "h.release");
    EXPECT_EQ(wintest::waitExit(driver, 10000), 3u);
    EXPECT_EQ(wintest::waitExit(holder, 10000), 0u);
  }
}

TEST(ClaimInstanceMutex, AnAbandonedMutexEndsTheWait) {
  const Family& f = families[5];
  std::string folder = wintest::freshFolder("abandon");
  std::string held = globalName(f, "LW Test Manager");
  wintest::Process holder = wintest::start(wintest::besideMe("mutex_holder.exe"),
                                           "\"" + held + "\" \"" + folder + "h\" 60000 abandon");
  ASSERT_TRUE(waitForFile(folder + "h.held", 15000));
  wintest::Process driver = wintest::start(
      family("claim_driver", f), "\"" + folder + "c\" \"LW Test Own\" \"LW Test Manager\"");
  // Shows that the driver really waits, so that the claim further down can be put down to the
  // holder's end.
  EXPECT_FALSE(waitForFile(folder + "c.claimed", 2500));
  touch(folder + "h.release");
  EXPECT_EQ(wintest::waitExit(holder, 5000), 0u);
  // A wait on an abandoned mutex returns WAIT_ABANDONED instead of WAIT_OBJECT_0, yet still grants
  // ownership. The time is again one period plus slack.
  EXPECT_TRUE(waitForFile(folder + "c.claimed", 3500));
  touch(folder + "c.release");
  EXPECT_EQ(wintest::waitExit(driver, 10000), 3u);
}

TEST(ClaimInstanceMutex, ASecondClaimEndsAtOnceWithExitCodeZero) {
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    std::string folder = wintest::freshFolder(std::string("second-") + f.name);
    wintest::Process first = wintest::start(family("claim_driver", f),
                                            "\"" + folder + "1\" \"LW Test Own\" \"LW Test A\"");
    // Without this wait the two drivers would race, and the one started second could claim first.
    ASSERT_TRUE(waitForFile(folder + "1.claimed", 15000));
    DWORD started = GetTickCount();
    wintest::Process second = wintest::start(family("claim_driver", f),
                                             "\"" + folder + "2\" \"LW Test Own\" \"LW Test A\"");
    EXPECT_EQ(wintest::waitExit(second, 10000), 0u);
    // Stricter than the wait above: 10 s bounds the test, 5 s is what counts as "at once".
    EXPECT_LT(GetTickCount() - started, 5000u);
    EXPECT_FALSE(exists(folder + "2.claimed"));
    // The first one is untouched and still holds its mutex.
    EXPECT_TRUE(ownedElsewhere(globalName(f, "LW Test Own")));
    touch(folder + "1.release");
    EXPECT_EQ(wintest::waitExit(first, 10000), 3u);
  }
}

TEST(Installer, ASecondInstallerEndsAtOnceAndShowsNothing) {
  for (const Family& f : families) {
    SCOPED_TRACE(f.name);
    std::string folder = wintest::freshFolder(std::string("second-inst-") + f.name);
    // Holding the installer's own name lets the mutex holder play the first installer, with no
    // window to deal with.
    std::string own = globalName(f, ProcessControl::ownMutexName);
    wintest::Process holder = wintest::start(wintest::besideMe("mutex_holder.exe"),
                                             "\"" + own + "\" \"" + folder + "h\"");
    ASSERT_TRUE(waitForFile(folder + "h.held", 15000));
    // Without options a first installer would open its window and stay.
    DWORD started = GetTickCount();
    wintest::Process setup = wintest::start(family("LibWeaveSetup", f), "");
    EXPECT_EQ(wintest::waitExit(setup, 15000), 0u);
    EXPECT_LT(GetTickCount() - started, 10000u);
    touch(folder + "h.release");
    EXPECT_EQ(wintest::waitExit(holder, 10000), 0u);
  }
}

TEST(Installer, ASecondRealInstallerEndsWhileTheFirstShowsItsWindow) {
  const Family& f = families[5];
  wintest::Process first = wintest::start(family("LibWeaveSetup", f), "");
  ASSERT_NE(first.handle, nullptr);
  std::string own = globalName(f, ProcessControl::ownMutexName);
  DWORD start = GetTickCount();
  while (!mutexExists(own) && GetTickCount() - start < 15000) Sleep(20);
  ASSERT_TRUE(mutexExists(own));
  // The mutex shows that the first installer has claimed; if it ends within another half second,
  // there is no running first installer left to test against.
  if (WaitForSingleObject(first.handle, 500) == WAIT_OBJECT_0) {
    wintest::waitExit(first);
    GTEST_SKIP() << "the first installer ended by itself; its window page is not there";
  }
  wintest::Process second = wintest::start(family("LibWeaveSetup", f), "");
  EXPECT_EQ(wintest::waitExit(second, 15000), 0u);
  // The second one's end must not have taken the first with it.
  EXPECT_EQ(WaitForSingleObject(first.handle, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  wintest::waitExit(first, 100);
}

TEST(Installer, WaitsWhileTheManagerHoldsItsMutex) {
  for (const Family& f : {families[1], families[3], families[5], families[6]}) {
    SCOPED_TRACE(f.name);
    std::string folder = wintest::freshFolder(std::string("mgr-") + f.name);
    std::string held = globalName(f, "LibWeave Manager");
    std::string own = globalName(f, ProcessControl::ownMutexName);
    wintest::Process holder = wintest::start(wintest::besideMe("mutex_holder.exe"),
                                             "\"" + held + "\" \"" + folder + "h\"");
    ASSERT_TRUE(waitForFile(folder + "h.held", 15000));
    wintest::Process setup = wintest::start(family("LibWeaveSetup", f), "");
    ASSERT_NE(setup.handle, nullptr);
    // More than one wait period: waiting, own mutex not made, nothing ended.
    EXPECT_EQ(WaitForSingleObject(setup.handle, 2500), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(mutexExists(own));
    HANDLE kept = keepMutex(held);
    ASSERT_NE(kept, nullptr);
    DWORD released = GetTickCount();
    touch(folder + "h.release");
    bool proceeded = false;
    while (GetTickCount() - released < 2000 + 1500) {
      // Either sign will do: an installer that went on and has already ended no longer has its own
      // mutex to be seen.
      if (mutexExists(own) || WaitForSingleObject(setup.handle, 0) == WAIT_OBJECT_0) {
        proceeded = true;
        break;
      }
      Sleep(10);
    }
    EXPECT_TRUE(proceeded) << "not within one wait period";
    EXPECT_EQ(wintest::waitExit(holder, 5000), 0u);
    // An ended process owns no mutex, so ownership is checked only while the installer runs.
    if (WaitForSingleObject(setup.handle, 0) == WAIT_TIMEOUT) {
      // The installer keeps the manager's mutex, so no manager starts over under it.
      EXPECT_TRUE(ownedElsewhere(kept));
    }
    CloseHandle(kept);
    wintest::waitExit(setup, 100);
  }
}
