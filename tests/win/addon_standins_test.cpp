// The stand-in programs that the sample add-on carries: "LWManager.exe" records that it ran in
// "<its file name>.ran" beside itself and keeps running; "LibWeave.exe" ends at once with 0.
#include <gtest/gtest.h>

#include <string>

#include "tests/win/wintest.h"

TEST(AddonStandins, ManagerRecordsThatItRanAndWaits) {
  // Under another name: the record follows the program's own name, and tests of the installer's
  // process control, which stop every "LWManager.exe", leave this copy alone.
  std::string folder = wintest::freshFolder("manager");
  ASSERT_TRUE(CopyFileA(wintest::besideMe("LWManager.exe").c_str(),
                        (folder + "Manager copy.exe").c_str(), FALSE));
  wintest::Process p = wintest::start(folder + "Manager copy.exe", "/STARTED-BY-TEST");
  ASSERT_NE(p.handle, nullptr);
  std::string ran;
  for (int i = 0; i < 200 && ran.empty(); ++i) {
    Sleep(50);
    ran = wintest::readFile(folder + "Manager copy.exe.ran");
  }
  EXPECT_NE(ran.find("/STARTED-BY-TEST"), std::string::npos) << ran;
  EXPECT_EQ(WaitForSingleObject(p.handle, 500), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the manager keeps running until it is stopped";
  EXPECT_EQ(wintest::waitExit(p, 0), static_cast<DWORD>(STILL_ACTIVE));  // terminates it
}

TEST(AddonStandins, MainProgramEndsAtOnce) {
  wintest::Process p = wintest::start(wintest::besideMe("LibWeave.exe"), "");
  ASSERT_NE(p.handle, nullptr);
  EXPECT_EQ(wintest::waitExit(p, 20000), 0u);
}
