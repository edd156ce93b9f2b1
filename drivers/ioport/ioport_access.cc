// The kernel decides whether a process may touch I/O ports; each refusal is
// turned into what the user can do about it.
#include "ioport/ioport_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define NT786_HAVE_IOPERM 1
#else
#define NT786_HAVE_IOPERM 0
#endif

namespace {

constexpr const char* kDevPort = "/dev/port";

// The program this driver runs in, by its full path, so that the setcap
// command of the advice works from any folder.
std::string ThisProgram() {
  // With a null buffer, realpath allocates the result, so it is copied into the string and freed
  // here. If the link cannot be resolved, the advice falls back to the bare program name.
  char* path = realpath("/proc/self/exe", nullptr);
  if (path == nullptr) return "adc786";
  std::string program = path;
  std::free(path);
  return program;
}

}  // namespace

bool BoardPortInRange(uint32_t port) { return port >= kFirstBoardPort && port <= kLastBoardPort; }

PortMethod NativePortMethod() { return NT786_HAVE_IOPERM ? PortMethod::kIoperm : PortMethod::kDevPort; }

std::string PortAccessFailure(int err, PortMethod method) {
  const std::string ports =
      "I/O ports " + std::to_string(kFirstBoardPort) + ".." + std::to_string(kLastBoardPort);
  switch (err) {
    case EPERM:
    case EACCES:
      return "access to " + ports +
             " needs root or CAP_SYS_RAWIO: run adc786 as root, or give it the capability "
             "with 'sudo setcap cap_sys_rawio+ep " +
             ThisProgram() + "'";
    case ENOSYS:
      return "this kernel gives programs no port access (ioperm: " + std::string(strerror(err)) +
             "): a real board needs a kernel with I/O port support";
    case ENOENT:
    case ENODEV:
    case ENXIO:
      // The same errno means different things by method: from opening /dev/port it says the device
      // is absent, while from ioperm it gets the general text with strerror's reason.
      return method == PortMethod::kDevPort
                 ? std::string(
                       "this kernel has no /dev/port, so it gives no port access: a real "
                       "board needs a kernel built with /dev/port (CONFIG_DEVPORT)")
                 : "this kernel gives no access to " + ports + " (" + strerror(err) + ")";
    default:
      return "cannot get access to " + ports + " (" +
             (method == PortMethod::kIoperm ? "ioperm: " : "/dev/port: ") + strerror(err) + ")";
  }
}

bool OpenPorts(IoPorts& ports, PortMethod method, std::string& why) {
  // Gives back an earlier grant or descriptor first, so opening again leaks nothing and a failure
  // below leaves the ports closed.
  ClosePorts(ports);
  ports.method = method;
  if (method == PortMethod::kIoperm) {
#if NT786_HAVE_IOPERM
    // The third argument turns access on for a count of ports, both ends included: 627 - 544 + 1 =
    // 84. Linux grants it to the calling thread, so a thread already running does not gain it.
    if (ioperm(kFirstBoardPort, kLastBoardPort - kFirstBoardPort + 1, 1) != 0) {
      why = PortAccessFailure(errno, method);
      return false;
    }
    ports.open = true;
    return true;
#else
    why = PortAccessFailure(ENOSYS, method);
    return false;
#endif
  }
  ports.devPortFd = open(kDevPort, O_RDWR | O_CLOEXEC);
  if (ports.devPortFd < 0) {
    why = PortAccessFailure(errno, method);
    return false;
  }
  ports.open = true;
  return true;
}

void ClosePorts(IoPorts& ports) {
#if NT786_HAVE_IOPERM
  // Runs before the reset below, which clears the very fields that tell whether there is a grant
  // to withdraw.
  if (ports.open && ports.method == PortMethod::kIoperm)
    ioperm(kFirstBoardPort, kLastBoardPort - kFirstBoardPort + 1, 0);
#endif
  if (ports.devPortFd >= 0) close(ports.devPortFd);
  // Back to closed with descriptor -1, so a second close does nothing.
  ports = IoPorts{};
}

bool PortIn(IoPorts& ports, uint32_t port, uint8_t& value) {
  // This check must come before inb: on a port without a grant the instruction raises a fatal
  // signal instead of returning an error.
  if (!ports.open || !BoardPortInRange(port)) return false;
#if NT786_HAVE_IOPERM
  if (ports.method == PortMethod::kIoperm) {
    value = inb(static_cast<unsigned short>(port));
    return true;
  }
#endif
  // In /dev/port the file offset is the port number, so port 563 is the byte at offset 563. An
  // error or a zero count gives false.
  return pread(ports.devPortFd, &value, 1, port) == 1;
}

bool PortOut(IoPorts& ports, uint32_t port, uint8_t value) {
  if (!ports.open || !BoardPortInRange(port)) return false;
#if NT786_HAVE_IOPERM
  if (ports.method == PortMethod::kIoperm) {
    // outb takes the value first and the port second; the range check above keeps the narrowing
    // cast lossless.
    outb(value, static_cast<unsigned short>(port));
    return true;
  }
#endif
  return pwrite(ports.devPortFd, &value, 1, port) == 1;
}
