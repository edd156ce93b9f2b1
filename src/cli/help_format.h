// How the scripted commands' --help reads: each option's words after its
// name and value, wrapped at 80 columns, and an option that excludes another
// says so in its own words ("not with --seconds") instead of CLI11's
// "Excludes:" run into them.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_option(const CLI::Option* option, bool isPositional) const override;
  std::string make_option_opts(const CLI::Option* option) const override;
  std::string make_option_desc(const CLI::Option* option) const override;
  std::string make_description(const CLI::App* app) const override;
  std::string make_footer(const CLI::App* app) const override;
};

// Set on the top command before its subcommands are added: they take it on.
std::shared_ptr<HelpFormatter> MakeHelpFormatter();

// text's lines wrapped at width columns, each line after the first of a
// paragraph indented by indent blanks.
std::string WrapText(const std::string& text, size_t width, size_t indent);
