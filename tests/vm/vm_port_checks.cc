// The port I/O driver on a kernel that grants port access: run inside the
// test guest as root, it drives libnt786.so through the program's own binding
// and prints one "VMCHECK PASS|FAIL name[: why]" line per check.
//
//   vm_port_checks WORKDIR
//
// The guest's bus has no board. A 16550 serial port (QEMU's isa-serial at
// iobase 0x230) sits on ports 560..567, so that writes have something to
// reach and reads something to return; every other port of the board's
// range reads 255, as an empty bus does. Each debug level, each FindBoard
// and the unprivileged start run in a process of their own: the driver keeps
// one state per process, and its log is complete only once that process has
// ended.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "board/converter.h"
#include "board/driver_binding.h"
#include "shell/address_dialog.h"

namespace {

constexpr uint32_t kFirstPort = 544;  // the driver's whole range: every base address + 3
constexpr uint32_t kLastPort = 627;
constexpr uid_t kNobody = 65534;
constexpr const char* kLogFile = "nt786lib.log";
constexpr const char* kNeedsRoot = "needs root or CAP_SYS_RAWIO";

// The guest's serial port: its eight registers from 560, the board
// address it stands on. Its scratch register keeps what was written to it;
// its line status reads 0x60 while it sends nothing (transmitter empty).
constexpr uint32_t kDeviceBase = 560;
constexpr uint32_t kDeviceLast = 567;
constexpr uint32_t kScratchPort = 567;
constexpr uint32_t kLineStatusPort = 565;
constexpr unsigned kLineStatusIdle = 0x60;

bool OnTheDevice(uint32_t port) { return port >= kDeviceBase && port <= kDeviceLast; }

// A board search at an empty address gives the board its whole window. Its
// tick counter counts whole milliseconds, so a window that starts late in
// one ends up to a millisecond short of the 10 seconds.
constexpr double kSearchSeconds = 10.0;
constexpr double kSearchTick = 0.001;

// One whole line per write, so that lines of parallel processes never mix on
// the console.
void Report(bool ok, const std::string& name, const std::string& why = "") {
  std::string line = std::string("VMCHECK ") + (ok ? "PASS " : "FAIL ") + name;
  if (!ok && !why.empty()) line += ": " + why;
  line += "\n";
  if (write(STDOUT_FILENO, line.data(), line.size()) < 0) _exit(3);
}

// A line that explains a failure, counted as no check.
void Info(const std::string& text) {
  const std::string line = "VMCHECK INFO " + text + "\n";
  if (write(STDOUT_FILENO, line.data(), line.size()) < 0) _exit(3);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

std::vector<uint32_t> ValidAddresses() {
  std::vector<uint32_t> found;
  for (uint32_t a = 0; a <= 65535; ++a)
    if (IsValidAdcAddress(a)) found.push_back(a);
  return found;
}

// The ports a refusal must cover: all of 16-bit port space outside the
// range, and 32-bit arguments beyond it.
std::vector<uint32_t> PortsOutsideTheRange() {
  std::vector<uint32_t> ports;
  for (uint32_t p = 0; p <= 65535; ++p)
    if (p < kFirstPort || p > kLastPort) ports.push_back(p);
  for (uint32_t p : {65536u, 0x7FFFFFFFu, 0xFFFFFFFFu}) ports.push_back(p);
  return ports;
}

std::string Refusal(uint32_t port) {
  return Format("port %u is outside the board's ports %u..%u", port, kFirstPort, kLastPort);
}

// Loads libnt786.so by its bare name, as adc786 does, and starts it.
bool BindAndInit(unsigned level, std::string& why) {
  if (!LoadLibraries() || !CheckLibFuncs() || !InitDriver(static_cast<uint8_t>(level))) {
    why = DriverErrorText();
    return false;
  }
  return true;
}

// One port access of the traffic each level makes, and how its log line reads.
struct Access {
  char kind;  // 'R' or 'W'
  uint32_t port;
  unsigned value;
  unsigned count;  // reads folded into the line
};

// Every port of every valid address off the serial port: two reads (folded
// into one line with " x2", as a status wait is) and one write. The value
// written differs per port, so a log that swaps ports or values is caught.
std::vector<Access> Traffic() {
  std::vector<Access> traffic;
  for (uint32_t base : ValidAddresses())
    for (uint32_t offset = 0; offset < 4; ++offset) {
      const uint32_t port = base + offset;
      if (OnTheDevice(port)) continue;
      traffic.push_back({'R', port, 255, 2});
      traffic.push_back({'W', port, (port * 7u) & 0xFFu, 1});
    }
  return traffic;
}

// A child: DLL_Init at level, the traffic, then every refused port. Its
// results are reported here; the log is checked by the parent afterwards.
int DriveAtLevel(unsigned level) {
  const std::string at = Format("level %u: ", level);
  std::string why;
  const bool started = BindAndInit(level, why);
  Report(started, Format("DLL_Init at debug level %u succeeds", level), why);
  if (!started) return 1;

  const PortDriver& driver = BoundPortDriver();
  std::string badRead, badWrite;
  int reads = 0, writes = 0;
  for (const Access& a : Traffic()) {
    if (a.kind == 'R') {
      for (unsigned i = 0; i < a.count; ++i) {
        unsigned char value = 0;
        const bool ok = (driver.read(a.port, &value) & 0xFF) != 0;
        ++reads;
        if (badRead.empty() && (!ok || value != 255))
          badRead = ok ? Format("port %u read %u", a.port, value)
                       : Format("port %u read failed: %s", a.port, driver.errorText());
      }
    } else {
      ++writes;
      if (badWrite.empty() && (driver.write(a.port, a.value) & 0xFF) == 0)
        badWrite = Format("port %u write failed: %s", a.port, driver.errorText());
    }
  }
  Report(badRead.empty(),
         at + Format("%d reads of the four ports at each valid address but %u give 255", reads, kDeviceBase),
         badRead);
  Report(badWrite.empty(), at + Format("%d writes to those ports succeed", writes), badWrite);

  std::string badRefusal;
  size_t refused = 0;
  for (uint32_t port : PortsOutsideTheRange()) {
    unsigned char value = 0;
    const bool readOk = (driver.read(port, &value) & 0xFF) != 0;
    const std::string readText = driver.errorText();
    const bool writeOk = (driver.write(port, 0) & 0xFF) != 0;
    const std::string writeText = driver.errorText();
    refused += 2;
    if (!badRefusal.empty()) continue;
    if (readOk || writeOk)
      badRefusal = Format("port %u was %s", port, readOk ? "read" : "written");
    else if (readText != Refusal(port) || writeText != Refusal(port))
      badRefusal = Format("port %u refused with \"%s\"", port,
                          readText != Refusal(port) ? readText.c_str() : writeText.c_str());
  }
  Report(badRefusal.empty(),
         at + Format("all %zu reads and writes outside %u..%u are refused with their message", refused,
                     kFirstPort, kLastPort),
         badRefusal);
  return 0;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Stands for the microseconds since DLL_Init at the start of a port line.
constexpr std::string_view kUs = "MICROSECONDS ";

// What the log of a level must hold, line by line.
std::vector<std::string> ExpectedLog(unsigned level) {
  std::vector<std::string> lines;
  lines.push_back(Format("Model 786 port driver: DLL_Init, debug level %u, ports %u..%u by ioperm", level,
                         kFirstPort, kLastPort));
  if (level >= 2)
    for (const Access& a : Traffic())
      lines.push_back(std::string(kUs) + (a.count > 1 ? Format("%c %u %u x%u", a.kind, a.port, a.value, a.count)
                                                      : Format("%c %u %u", a.kind, a.port, a.value)));
  lines.push_back("error: " + Refusal(PortsOutsideTheRange().front()));
  lines.push_back(Format("%zu port calls refused", 2 * PortsOutsideTheRange().size()));
  return lines;
}

// The differences between the log and what it must hold; "" when none. The
// port lines' times must never go back.
std::string CompareLog(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  static const std::regex timed(R"(^(\d+) (.*)$)");
  unsigned long long lastUs = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    if (i >= got.size())
      return Format("%zu lines, %zu expected; missing: \"%s\"", got.size(), want.size(), want[i].c_str());
    if (want[i].starts_with(kUs)) {
      std::smatch m;
      if (!std::regex_match(got[i], m, timed) || m[2].str() != want[i].substr(kUs.size()))
        return Format("line %zu is \"%s\", expected \"%s\"", i + 1, got[i].c_str(), want[i].c_str());
      const unsigned long long us = std::stoull(m[1].str());
      if (us < lastUs) return Format("line %zu goes back in time: \"%s\"", i + 1, got[i].c_str());
      lastUs = us;
    } else if (got[i] != want[i]) {
      return Format("line %zu is \"%s\", expected \"%s\"", i + 1, got[i].c_str(), want[i].c_str());
    }
  }
  if (got.size() > want.size())
    return Format("%zu lines, %zu expected; extra: \"%s\"", got.size(), want.size(), got[want.size()].c_str());
  return "";
}

void CheckLog(unsigned level, const std::string& dir) {
  const std::string path = dir + "/" + kLogFile;
  if (level == 0) {
    Report(access(path.c_str(), F_OK) != 0, "level 0: no log is made", path + " exists");
    return;
  }
  const std::string what = level == 1 ? "level 1: the log holds the start, the refusal and its count"
                                      : "level 2: the log holds every port access in its format";
  const std::vector<std::string> got = ReadLines(path);
  const std::string diff = CompareLog(got, ExpectedLog(level));
  Report(diff.empty(), what, diff);
  if (!diff.empty()) {
    // The log's head goes to the console, for the log kept on the host.
    for (size_t i = 0; i < got.size() && i < 12; ++i)
      Info(Format("%s line %zu: %s", kLogFile, i + 1, got[i].c_str()));
  }
}

// Runs body in a child process in dir (made here); the child's pid, -1 when
// fork failed.
template <typename Body>
pid_t Spawn(const std::string& dir, mode_t mode, Body body) {
  mkdir(dir.c_str(), mode);
  chmod(dir.c_str(), mode);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(3);
    // exit, not _exit: the driver writes the rest of its log at process exit.
    exit(body());
  }
  return pid;
}

// The exit code (0..2) of a child checking what; a child that crashed, was
// killed or could not start is a failure of what, and gives -1.
int Wait(pid_t pid, const std::string& what) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) {
    Report(false, what, "its process could not be started");
    return -1;
  }
  if (WIFSIGNALED(status)) {
    Report(false, what,
           Format("its process was killed by signal %d (%s)", WTERMSIG(status), strsignal(WTERMSIG(status))));
    return -1;
  }
  if (WEXITSTATUS(status) > 2) {
    Report(false, what, Format("its process ended with status %d", WEXITSTATUS(status)));
    return -1;
  }
  return WEXITSTATUS(status);
}

double MonotonicSeconds() {
  timespec now = {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A child: FindBoard at base. On the empty bus it must answer 0 only after
// its whole window, as no board there can answer sooner; on the serial
// port, which is no board, it must answer 0 too.
int SearchAt(uint32_t base) {
  const bool device = OnTheDevice(base);
  std::string name =
      device ? Format("FindBoard at %u, where the serial port answers, answers 0", base)
             : Format("FindBoard at %u answers 0 after its whole %.0f-second search", base, kSearchSeconds);
  std::string why;
  if (!BindAndInit(0, why)) {
    Report(false, name, why);
    return 0;
  }
  const double start = MonotonicSeconds();
  const Detection found = FindBoard(base);
  const double took = MonotonicSeconds() - start;
  if (found == Detection::kFound)
    why = "it answered 1";
  else if (!device && took < kSearchSeconds - kSearchTick)
    why = Format("it answered after %.3f s", took);
  if (!device) name += Format(" (%.2f s)", took);
  Report(why.empty(), name, why);
  return 0;
}

// A child: the serial port through the driver. Each byte written to its
// scratch register reads back as written, so the writes reach the device
// and the reads return what it answers; its line status reads as an idle
// 16550's, a value no write put there.
int DriveTheDevice() {
  const std::string scratch =
      Format("every byte written to the serial port's scratch register %u reads back as written", kScratchPort);
  const std::string status = Format("the serial port's line status %u reads 0x%02x, as an idle 16550 answers",
                                    kLineStatusPort, kLineStatusIdle);
  std::string why;
  if (!BindAndInit(0, why)) {
    Report(false, scratch, why);
    Report(false, status, why);
    return 0;
  }
  const PortDriver& driver = BoundPortDriver();
  std::vector<unsigned> values = {0x5a, 0xa5};
  for (unsigned v = 0; v <= 255; ++v) values.push_back(v);
  for (unsigned v : values) {
    unsigned char got = 0;
    if ((driver.write(kScratchPort, v) & 0xFF) == 0) {
      why = Format("writing 0x%02x failed: %s", v, driver.errorText());
    } else if ((driver.read(kScratchPort, &got) & 0xFF) == 0) {
      why = Format("reading after 0x%02x failed: %s", v, driver.errorText());
    } else if (got != v) {
      why = Format("0x%02x written, 0x%02x read", v, got);
    }
    if (!why.empty()) break;
  }
  Report(why.empty(), scratch, why);

  unsigned char got = 0;
  why = "";
  if ((driver.read(kLineStatusPort, &got) & 0xFF) == 0)
    why = Format("the read failed: %s", driver.errorText());
  else if (got != kLineStatusIdle)
    why = Format("it read 0x%02x", got);
  Report(why.empty(), status, why);
  return 0;
}

// A child that gives up root for good before the driver starts.
int StartAsNobody() {
  const std::string name = "as uid 65534, DLL_Init fails: \"" + std::string(kNeedsRoot) + "\"";
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0 || setuid(0) == 0) {
    Report(false, name, Format("could not drop root: %s", strerror(errno)));
    return 1;
  }
  std::string why;
  const bool started = BindAndInit(0, why);
  Report(!started && why.find(kNeedsRoot) != std::string::npos, name,
         started ? "DLL_Init succeeded" : "its reason: " + why);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s WORKDIR\n", argv[0]);
    return 2;
  }
  const std::string work = argv[1];
  mkdir(work.c_str(), 0755);

  Report(ValidAddresses().size() == 11, "eleven valid addresses, 544..624",
         Format("%zu valid addresses", ValidAddresses().size()));

  // FindBoard waits out its whole detection time where no board answers, so
  // the eleven searches run side by side.
  std::vector<std::pair<uint32_t, pid_t>> searches;
  for (uint32_t base : ValidAddresses())
    searches.emplace_back(base, Spawn(work + Format("/find%u", base), 0755, [base] { return SearchAt(base); }));

  for (unsigned level = 0; level <= 2; ++level) {
    const std::string dir = work + Format("/level%u", level);
    const pid_t pid = Spawn(dir, 0755, [level] { return DriveAtLevel(level); });
    if (Wait(pid, Format("level %u: the port checks run to their end", level)) == 0) CheckLog(level, dir);
  }
  Wait(Spawn(work + "/nobody", 0777, StartAsNobody), "as uid 65534, the start-up check runs");

  for (const auto& [base, pid] : searches) Wait(pid, Format("the search at %u runs to its end", base));
  // Once the search at its address is over, the serial port is left to
  // these checks alone.
  Wait(Spawn(work + "/device", 0755, DriveTheDevice), "the serial port's checks run to their end");
  return 0;
}
