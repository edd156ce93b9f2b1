// The shared options as every command has them: one row's names, value and
// words wherever it is taken; an option given to the wrong command answered
// with the command that takes it; and the man page naming every option of
// every command.
#include "cli/shared_options.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli.h"

namespace {

struct Program {
  CLI::App app;
  std::vector<CommandRunner> runners;
  Program() { AddScriptedCommands(app, runners); }
};

// Each command that takes options, by its words after adc786: "scan",
// "config show".
std::vector<std::pair<std::string, const CLI::App*>> Leaves(const CLI::App& program) {
  std::vector<std::pair<std::string, const CLI::App*>> leaves;
  for (const CLI::App* command : program.get_subcommands({})) {
    const std::vector<const CLI::App*> subs = command->get_subcommands({});
    if (subs.empty()) leaves.emplace_back(command->get_name(), command);
    for (const CLI::App* sub : subs) leaves.emplace_back(command->get_name() + " " + sub->get_name(), sub);
  }
  return leaves;
}

TEST(ParseBoardAddress, DecimalOrHexOneOfTheElevenAddresses) {
  const struct {
    const char* text;
    uint32_t address;  // 0: refused
  } cases[] = {
      {"560", 560}, {"544", 544}, {"624", 624}, {"0x230", 560}, {"0X230", 560}, {"0x220", 544},
      {"0x270", 624}, {"0x22f", 0}, {"564", 0},  {"0x", 0},       {"", 0},        {"0x0230x", 0},
      {"-560", 0},  {"560 ", 0},  {"0x10230", 0}, {"1e3", 0},
  };
  for (const auto& c : cases) {
    uint32_t address = 0;
    std::string error;
    const bool parsed = ParseBoardAddress(c.text, address, error);
    EXPECT_EQ(parsed, c.address != 0) << c.text;
    if (parsed) {
      EXPECT_EQ(address, c.address) << c.text;
    } else {
      EXPECT_NE(error.find("0x220 .. 0x270"), std::string::npos) << error;
    }
  }
}

// The commands that read a recording use no board: their -o names a
// picture and their --codes the codes to draw.
bool ReadsARecording(const std::string& command) {
  return command == "plot" || command == "watch" || command == "stats";
}

// Wherever a command of the board takes a shared option, it has the row's
// names, value and words; and every one of them takes --address (config
// has the address as a setting of its own).
TEST(SharedOptions, MeanTheSameInEveryCommand) {
  Program program;
  int seen = 0;
  for (const auto& [words, command] : Leaves(program.app)) {
    if (ReadsARecording(words)) continue;
    if (words.rfind("config", 0) != 0) {
      EXPECT_NE(command->get_option_no_throw("--address"), nullptr) << command->get_name();
    }
    for (const SharedOption& row : SharedOptions()) {
      const std::string names = row.names;
      const std::string longName = names.substr(names.rfind(',') + 1);
      const CLI::Option* option = command->get_option_no_throw(longName);
      if (option == nullptr) continue;
      ++seen;
      if (names.find(',') != std::string::npos) {
        const std::string shortName = names.substr(0, names.find(','));
        EXPECT_TRUE(option->check_name(shortName)) << command->get_name() << " " << shortName;
      }
      if (row.id == OptionId::kFormat) continue;  // its words are the command's formats
      EXPECT_EQ(option->get_description(), row.help) << command->get_name() << " " << longName;
      if (*row.value != '\0') {
        EXPECT_EQ(option->get_type_name(), row.value) << command->get_name() << " " << longName;
      }
      const bool oldNameKept = row.oldName != nullptr && words == row.oldNameOf;
      if (row.oldName != nullptr) {
        EXPECT_EQ(option->check_name(row.oldName), oldNameKept) << command->get_name() << " " << row.oldName;
      }
    }
  }
  EXPECT_GE(seen, 20);
}

TEST(MisplacedOptionAdvice, NamesWhatTheCommandCallsItOrWhoTakesIt) {
  Program program;
  const struct {
    std::vector<const char*> args;
    const char* says;  // "": nothing better than the parser's message
  } cases[] = {
      {{"scan", "--seconds", "5"}, "--seconds is not an option of scan; did you mean --duration?"},
      {{"scan", "--seconds=5"}, "did you mean --duration?"},
      {{"scan", "--codes", "0", "--interval", "5"}, "--interval is not an option of scan; read takes it"},
      {{"read", "--listen", "127.0.0.1:0"}, "--listen is not an option of read; serve takes it"},
      {{"info", "-o", "x"}, "-o is not an option of info; read, scan and plot take it"},
      {{"read", "--codes", "0-3"}, "--codes is not an option of read; scan"},
      {{"probe", "--bogus"}, ""},
      {{"read", "--count", "3"}, ""},
      {{"scan", "--", "--seconds"}, ""},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv{"adc786"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const std::string advice = MisplacedOptionAdvice(program.app, static_cast<int>(argv.size()), argv.data());
    if (*c.says == '\0') {
      EXPECT_EQ(advice, "") << c.args[1];
    } else {
      EXPECT_NE(advice.find(c.says), std::string::npos) << advice;
    }
  }
}

std::string ManPage() {
  std::ifstream file(ADC786_MAN_PAGE);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The man page's synopsis line of each command names every option the
// command declares, long and short.
TEST(ManPage, TheSynopsisOfEachCommandNamesEveryOptionItDeclares) {
  const std::string man = ManPage();
  ASSERT_FALSE(man.empty()) << ADC786_MAN_PAGE;
  Program program;
  int checked = 0;
  for (const auto& [words, command] : Leaves(program.app)) {
    const std::string head = "*adc786 " + words + "*";
    const size_t at = man.find("\n" + head);
    ASSERT_NE(at, std::string::npos) << head;
    const std::string synopsis = man.substr(at, man.find("\n\n", at + 1) - at);
    for (const CLI::Option* option : command->get_options()) {
      if (option->get_name() == "--help") continue;
      std::vector<std::string> names = option->get_lnames();
      for (std::string& name : names) name = "--" + name;
      for (const std::string& name : option->get_snames()) names.push_back("-" + name);
      for (const std::string& name : names) {
        EXPECT_NE(synopsis.find("*" + name + "*"), std::string::npos) << command->get_name() << " " << name;
        ++checked;
      }
    }
  }
  EXPECT_GE(checked, 40);
}

}  // namespace
