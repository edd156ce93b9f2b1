// The cases every save of a file must meet, whichever screen saves it: the
// settings at exit and the scan export run the same table. Each case sets up
// a fresh folder holding "786ewin.cfg" (a file, a link, a pipe), saves there
// in a child process, as root or as the unprivileged user nobody, and checks
// what the folder holds afterwards.
#pragma once

#include <functional>
#include <string>

inline constexpr const char* kSavedName = "786ewin.cfg";

// save runs in the child with the case's folder as its working directory
// and writes kSavedName there; true when it says the file was saved. Every
// save must write exactly newText.
void ExpectEverySaveKeepsTheFile(const std::function<bool()>& save, const std::string& newText);

// Runs body in a child process and gives its exit status (0..255), 256 when
// it ended by a signal, or -1 when it had not ended after timeoutSeconds
// (then it is killed): a save or read that hangs fails its test instead of
// holding the test run.
int RunInChild(const std::function<int()>& body, double timeoutSeconds = 20);
