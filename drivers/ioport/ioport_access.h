// Byte access to the board's I/O ports 544..627 from user space: ioperm and
// in/out instructions on x86, /dev/port elsewhere; and why access was refused.
#pragma once

#include <cstdint>
#include <string>

#include "board/model786.h"

enum class PortMethod { kIoperm, kDevPort };

struct IoPorts {
  PortMethod method = PortMethod::kIoperm;
  bool open = false;
  int devPortFd = -1;
};

// True for the ports a board can occupy, kFirstBoardPort..kLastBoardPort.
bool BoardPortInRange(uint32_t port);
// The method this machine uses: ioperm on x86, /dev/port elsewhere.
PortMethod NativePortMethod();
// Asks the kernel for the ports. False with why filled in when it refuses.
bool OpenPorts(IoPorts& ports, PortMethod method, std::string& why);
void ClosePorts(IoPorts& ports);
// One byte in or out; the port must be in range and the ports open.
bool PortIn(IoPorts& ports, uint32_t port, uint8_t& value);
bool PortOut(IoPorts& ports, uint32_t port, uint8_t value);
// What to tell the user when asking for the ports failed with errno err.
std::string PortAccessFailure(int err, PortMethod method);
