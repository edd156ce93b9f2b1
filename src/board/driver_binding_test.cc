// The driver binding against real dlopen'd libraries: the simulated board by
// its bare name, the driver that ADC786_DRIVER chooses, and small stand-ins
// that each lack something or fail.
#include "board/driver_binding.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "board/driver_advice.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

namespace {

// ADC786_DRIVER for one test.
class ScopedDriverVariable : public ScopedEnvironment {
 public:
  explicit ScopedDriverVariable(const char* value) : ScopedEnvironment("ADC786_DRIVER", value) {}
};

class Binding : public testing::Test {
 protected:
  // The binding is shared by the whole process, so each test begins and ends with nothing held. A
  // library left over from an earlier test would make StillLoaded answer true and let
  // CheckLibFuncs succeed without a load of the test's own.
  void SetUp() override { FreeLibraries(); }
  void TearDown() override { FreeLibraries(); }
  // True while the process still has path loaded.
  static bool StillLoaded(const char* path) {
    // RTLD_NOLOAD loads nothing: it gives a handle only if the library is already in the process.
    // That handle counts as one more reference, so it is closed again at once; kept, it would hold
    // the library in memory and make later unload checks fail.
    void* h = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr) dlclose(h);
    return h != nullptr;
  }
  // A function of a loaded stand-in, for what it remembers.
  template <typename Fn>
  static Fn Probe(const char* path, const char* name) {
    // Call this after the load, since a library that is not resident gives null. A name the
    // library lacks gives null too, which is why callers assert on the result before they use it.
    void* h = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) return nullptr;
    Fn fn = reinterpret_cast<Fn>(dlsym(h, name));
    // The function stays callable after this dlclose because the binding still holds its own
    // reference. It must not be called once FreeLibraries or another load has let the library go.
    dlclose(h);
    return fn;
  }
};

TEST_F(Binding, LoadsTheDriverByItsBareNameBesideTheProgram) {
  ScopedDriverVariable unset(nullptr);
  ScopedWorkingFolder work("nt786bind");
  ASSERT_TRUE(work.Entered());  // no nt786sim.cfg: the default board at 560
  ASSERT_TRUE(LoadLibraries()) << DriverErrorText();
  ASSERT_TRUE(CheckLibFuncs()) << DriverErrorText();
  // The exact port values further down hold for the simulated board alone. A build with another
  // default driver can be checked only as far as its start.
  if (std::string(ADC786_DRIVER_NAME) != "sim") {
    // The hardware driver: ready, or refused with a reason, never silent.
    if (!InitDriver(0)) {
      EXPECT_STRNE(DriverErrorText(), "");
    }
    return;
  }
  ASSERT_TRUE(InitDriver(0)) << DriverErrorText();
  EXPECT_STREQ(DriverErrorText(), "");
  // The board occupies 560 to 563, so 600 lies outside it. The 255 also shows that the read
  // succeeded, because ReadPortByte turns a failed one into 0.
  EXPECT_EQ(ReadPortByte(600), 255) << "no board there";
  // 561 is base 560 plus kHoldPort and 563 is base plus kStatusPort. A status byte of 128 or more
  // means busy, so the read between the two writes sees the effect of the hold.
  EXPECT_TRUE(WritePortByte(561, 1));
  EXPECT_GE(ReadPortByte(563), 128) << "held: busy";
  EXPECT_TRUE(WritePortByte(561, 0));
}

TEST_F(Binding, AMissingLibraryKeepsTheLoadersReason) {
  const char* path = "/nonexistent/libnt786.so";
  EXPECT_FALSE(LoadLibraryFile(path));
  // Copied here because DriverErrorText tells of the latest failed step, and the CheckLibFuncs
  // call below fails as well.
  std::string text = DriverErrorText();
  EXPECT_NE(text.find(path), std::string::npos) << text;
  EXPECT_NE(text.find("No such file"), std::string::npos) << text;
  EXPECT_FALSE(CheckLibFuncs());
  EXPECT_FALSE(WritePortByte(561, 1)) << "nothing bound: every call fails";
  EXPECT_EQ(ReadPortByte(563), 0);
}

TEST_F(Binding, TheFirstMissingEntryPointIsNamedAndTheLibraryUnloaded) {
  // Each row gives the symbol at which the check must stop and another that its message must not
  // mention. The check goes init, read, write, so the row that stops at the read entry point also
  // shows that the write one is not reported along with it.
  struct Case {
    const char* path;
    const char* missing;
    const char* notNamed;
  } cases[] = {
      {TESTLIB_NO_INIT, "DLL_Init", "DLL_ReadPortUCHAR"},
      {TESTLIB_INIT_ONLY, "DLL_ReadPortUCHAR", "DLL_WritePortUCHAR"},
      {TESTLIB_NO_WRITE, "DLL_WritePortUCHAR", "DLL_ReadPortUCHAR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(LoadLibraryFile(c.path)) << DriverErrorText();
    // Without this, the StillLoaded check after the failure could pass merely because the path
    // never matched a loaded library.
    ASSERT_TRUE(StillLoaded(c.path));
    EXPECT_FALSE(CheckLibFuncs());
    std::string text = DriverErrorText();
    // The words before the name matter: a symbol name that merely turned up elsewhere in the text,
    // such as in a path, would not satisfy this.
    EXPECT_NE(text.find(std::string("entry point ") + c.missing), std::string::npos) << text;
    EXPECT_EQ(text.find(c.notNamed), std::string::npos) << "only the first missing: " << text;
    EXPECT_FALSE(StillLoaded(c.path)) << "FreeLibraries was called";
    EXPECT_FALSE(CheckLibFuncs()) << "no handle is kept";
    EXPECT_FALSE(InitDriver(0));
  }
}

TEST_F(Binding, AFailingInitGivesTheDriversOwnReason) {
  ASSERT_TRUE(LoadLibraryFile(TESTLIB_INIT_FAILS));
  ASSERT_TRUE(CheckLibFuncs());
  auto lastLevel = Probe<unsigned (*)()>(TESTLIB_INIT_FAILS, "TestLastDebugLevel");
  ASSERT_NE(lastLevel, nullptr);
  // 0 and 255 are the ends of the uint8_t range, so the driver must receive the level unchanged.
  // The repeated calls also show that a failed init leaves the library bound and can be tried
  // again.
  for (uint8_t level : {0, 2, 255}) {
    EXPECT_FALSE(InitDriver(level)) << "0x100 has a zero low byte: a failure";
    EXPECT_EQ(lastLevel(), level);
    EXPECT_STREQ(DriverErrorText(), "the test board is unplugged");
  }
  // lastLevel points into the library released here, so its last use has to come before this line.
  EXPECT_TRUE(FreeLibraries());
  EXPECT_FALSE(StillLoaded(TESTLIB_INIT_FAILS));
  EXPECT_TRUE(FreeLibraries()) << "always true, also with nothing held";
}

TEST_F(Binding, AFailedReadGivesZeroAndOnlyTheLowByteOfAResultCounts) {
  ASSERT_TRUE(LoadLibraryFile(TESTLIB_READS_FAIL));
  ASSERT_TRUE(CheckLibFuncs()) << "DLL_GetErrorText is optional";
  ASSERT_TRUE(InitDriver(0));
  EXPECT_EQ(ReadPortByte(1), 0) << "returned 0: the stored 77 is not used";
  EXPECT_EQ(ReadPortByte(2), 0) << "returned 0x100";
  EXPECT_EQ(ReadPortByte(3), 200);
  // Success is judged by result & 0xFF: 0x1FF leaves 0xFF and counts, while 0x100 leaves 0 and
  // does not, whatever else the result holds.
  EXPECT_EQ(ReadPortByte(4), 201) << "returned 0x1FF";
  EXPECT_EQ(ReadPortByte(9), 0);
  auto lastWrite = Probe<unsigned (*)()>(TESTLIB_READS_FAIL, "TestLastWrite");
  ASSERT_NE(lastWrite, nullptr);
  EXPECT_TRUE(WritePortByte(3, 171));
  EXPECT_EQ(lastWrite(), 3u << 16 | 171);
  EXPECT_FALSE(WritePortByte(5, 9)) << "returned 0x100";
  // The refused write still reached the driver with both arguments intact; only its result made
  // WritePortByte false.
  EXPECT_EQ(lastWrite(), 5u << 16 | 9);
}

TEST_F(Binding, ASecondLoadReplacesTheFirst) {
  ASSERT_TRUE(LoadLibraryFile(TESTLIB_READS_FAIL));
  // Nothing is freed by hand in between. If the new handle simply overwrote the old one, the first
  // library would stay resident for good.
  ASSERT_TRUE(LoadLibraryFile(TESTLIB_INIT_FAILS));
  EXPECT_FALSE(StillLoaded(TESTLIB_READS_FAIL));
}

// --- ADC786_DRIVER ---------------------------------------------------------------

TEST_F(Binding, TheVariableLoadsTheSimulatedBoardForThisRun) {
  ScopedDriverVariable sim("sim");
  ScopedWorkingFolder work("nt786bind");
  ASSERT_TRUE(work.Entered());
  ASSERT_TRUE(LoadLibraries()) << DriverErrorText();
  EXPECT_TRUE(StillLoaded("libnt786-sim.so"));
  EXPECT_FALSE(StillLoaded("libnt786.so")) << "the chosen driver in place of the default";
  ASSERT_TRUE(CheckLibFuncs()) << DriverErrorText();
  ASSERT_TRUE(InitDriver(0)) << DriverErrorText();
  EXPECT_EQ(ReadPortByte(600), 255) << "the simulated board answers at 560 only";
}

// Where the kernel gives no port access (or this user may not have it), the
// port driver's own reason comes first and then the way to the simulated board.
TEST_F(Binding, TheVariableLoadsThePortDriverAndItsRefusalNamesTheSimulatedBoard) {
  ScopedDriverVariable ioport("ioport");
  ScopedWorkingFolder work("nt786bind");
  ASSERT_TRUE(work.Entered());
  ASSERT_TRUE(LoadLibraries()) << DriverErrorText();
  EXPECT_TRUE(StillLoaded("libnt786-ioport.so"));
  ASSERT_TRUE(CheckLibFuncs()) << DriverErrorText();
  // A driver that starts has no refusal to examine, so the rest is skipped and not counted as
  // passed.
  if (InitDriver(0)) GTEST_SKIP() << "this process may use the ports: the port driver started";
  const std::string reason = DriverErrorText();
  ASSERT_NE(reason, "");
  EXPECT_EQ(DriverFailureText(DriverStep::kInit),
            reason + "; or use the simulated board: ADC786_DRIVER=sim adc786 for one run");
}

TEST_F(Binding, ARefusedValueLoadsNothingAndItsRefusalStandsAlone) {
  // Each value would be tempting to take: a path that really loads, the file name of an installed
  // driver, and an accepted name in the wrong case.
  for (const char* value : {TESTLIB_INIT_FAILS, "libnt786-sim.so", "SIM"}) {
    SCOPED_TRACE(value);
    // Loaded anew in each round, because the refusal below must release a library that was
    // actually held.
    ASSERT_TRUE(LoadLibraryFile(TESTLIB_READS_FAIL));
    ScopedDriverVariable bad(value);
    EXPECT_FALSE(LoadLibraries());
    EXPECT_FALSE(StillLoaded(TESTLIB_READS_FAIL)) << "what was held is released";
    EXPECT_FALSE(StillLoaded(TESTLIB_INIT_FAILS));
    EXPECT_FALSE(StillLoaded("libnt786-sim.so"));
    const std::string text = DriverErrorText();
    EXPECT_EQ(text.rfind("ADC786_DRIVER='", 0), 0u) << text;
    EXPECT_NE(text.find("' names no driver: it takes sim"), std::string::npos) << text;
    // Equality shows that no advice is appended: the refusal already lists the accepted names.
    EXPECT_EQ(DriverFailureText(DriverStep::kLoad), text);
    EXPECT_FALSE(CheckLibFuncs());
  }
}

// The advice after DLL_Init and the board's lock depend on which driver is
// bound: the library is known by its SONAME, which a copy under another name
// keeps (the end-to-end tests' simulated board is such a copy, named
// libnt786.so), or by the file its name leads to (the package's libnt786.so
// is a link to one of the two); the build's own libnt786.so is its choice.
TEST_F(Binding, TheBoundDriverIsKnownByTheFileItsNameLeadsTo) {
  ScopedDriverVariable unset(nullptr);
  ScopedTempFolder folder("nt786kind");
  ASSERT_TRUE(folder.Made());
  // The order of the rows matters: the links and copies below are made at the paths of rows 0, 1,
  // 4 and 5 by index.
  struct Case {
    std::string path;
    DriverKind kind;
  } cases[] = {
      {folder.Path("sim/libnt786.so"), DriverKind::kSim},
      {folder.Path("ioport/libnt786.so"), DriverKind::kIoport},
      {"libnt786.so", std::string(ADC786_DRIVER_NAME) == "sim" ? DriverKind::kSim : DriverKind::kIoport},
      {TESTLIB_INIT_FAILS, DriverKind::kUnknown},
      {folder.Path("sim-copy/libnt786.so"), DriverKind::kSim},
      {folder.Path("ioport-copy/libnt786.so"), DriverKind::kIoport},
  };
  for (const char* sub : {"sim", "ioport", "sim-copy", "ioport-copy"})
    std::filesystem::create_directory(folder.Path(sub));
  std::filesystem::create_symlink(SIM_DRIVER_FILE, cases[0].path);
  std::filesystem::create_symlink(IOPORT_DRIVER_FILE, cases[1].path);
  // A copy has no link to follow, so its file name says only libnt786.so, which stands for the
  // build's own driver. In a build whose default is the simulated board, the ioport copy would be
  // taken for kSim by name; its SONAME gives kIoport.
  std::filesystem::copy_file(SIM_DRIVER_FILE, cases[4].path);
  std::filesystem::copy_file(IOPORT_DRIVER_FILE, cases[5].path);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(LoadLibraryFile(c.path.c_str())) << DriverErrorText();
    // The kind is worked out from the address of the bound DLL_Init, so loading alone is not
    // enough before the setting is asked for.
    ASSERT_TRUE(CheckLibFuncs()) << DriverErrorText();
    const DriverSetting setting = ThisRunsDriverSetting();
    EXPECT_EQ(setting.kind, c.kind);
    EXPECT_FALSE(setting.byVariable);
    EXPECT_FALSE(setting.packaged) << "the build tree holds no alternative's link";
  }
  FreeLibraries();
  EXPECT_EQ(ThisRunsDriverSetting().kind, DriverKind::kUnknown) << "nothing bound";
}

}  // namespace
