// The names of all formats in one table; a command's --format lists only
// the names of the ones it writes, in its own order.
#include "cli/output_format.h"

#include <CLI/CLI.hpp>

#include "cli/cli_options.h"

namespace {

struct NamedFormat {
  OutputFormat format;
  const char* name;
};

constexpr NamedFormat kNames[] = {
    {OutputFormat::kText, "text"},
    {OutputFormat::kCsv, "csv"},
    {OutputFormat::kJson, "json"},
};

}  // namespace

const char* FormatName(OutputFormat format) {
  for (const auto& [f, name] : kNames)
    if (f == format) return name;
  return "?";
}

CLI::Option* AddFormatOption(CLI::App& app, OutputFormat& format, std::span<const FormatChoice> choices,
                             const std::string& optionNames) {
  std::vector<std::string> names;
  std::string help;
  std::string typeName;
  for (const FormatChoice& choice : choices) {
    const std::string name = FormatName(choice.format);
    names.push_back(name);
    help += (help.empty() ? "" : "; ") + name + ": " + choice.help;
    typeName += (typeName.empty() ? "" : "|") + name;
  }
  if (!choices.empty()) format = choices.front().format;
  // The parse comes later: the choices go with the option.
  const std::vector<FormatChoice> kept(choices.begin(), choices.end());
  return app
      .add_option_function<std::string>(
          optionNames,
          [&format, kept](const std::string& name) {
            for (const FormatChoice& choice : kept)
              if (name == FormatName(choice.format)) format = choice.format;
          },
          help)
      ->check(Quiet(CLI::IsMember(names)))
      ->type_name(typeName);
}
