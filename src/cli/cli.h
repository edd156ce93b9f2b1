// The scripted commands (adc786 probe | read | scan | info | serve): parsed here, run on
// the board layer with standard output and standard error only, never the
// full-screen console.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace CLI {
class App;
}

// Runs a command whose options the parse has filled in.
using CommandRunner = std::function<int()>;

// One row per command: the parse, the full-screen program's --help and its
// refusal of an unknown word all take them from here.
struct ScriptedCommand {
  const char* name;
  const char* summary;  // a line of the full-screen program's --help
  // Adds the command, its options and their record to the program.
  CommandRunner (*add)(CLI::App& program);
};
std::span<const ScriptedCommand> ScriptedCommands();
// A command whose room cli/ does not link (watch, which draws on the
// terminal through the console): the program's main adds its row before
// the command line is looked at.
void AddCommandRow(const ScriptedCommand& row);
// "probe, read, scan, info and serve".
std::string ScriptedCommandList();

// True when the first argument names one of the commands, so that the
// program runs it instead of the full-screen utility.
bool IsScriptedCommand(int argc, char** argv);

// Every command of the table added to program, with runners[i] running the
// table's i-th once the parse has filled in its options.
void AddScriptedCommands(CLI::App& program, std::vector<CommandRunner>& runners);

// Parses and runs the command; returns the process's exit status.
int RunScriptedCommand(int argc, char** argv);

// When args (a command line after the program's name) give the command an
// option it does not take, what to say instead of the parser's message:
// the name the command has for it (scan --seconds: --duration), or the
// commands that take it. Empty when there is nothing better to say.
std::string MisplacedOptionAdvice(const CLI::App& program, int argc, const char* const* argv);
