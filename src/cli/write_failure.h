// What the scripted commands say when a write of their results fails: the
// failed write's own error, and advice that fits it (a reader that went
// away is not a full disk).
#pragma once

#include <string>

// "check the free space on its file system", "its reader went away", ...
// for errno `error` of a write to `where` (a file name or "standard
// output").
std::string WriteFailureAdvice(int error, const std::string& where);
