// Lines are broken at blanks; a word longer than the room stands alone.
#include "cli/help_format.h"

#include <sstream>

namespace {

// Lays out --help in two columns, with CLI11 calling the overrides of HelpFormatter for each part.
// make_option joins the name, the value's type and the words from make_option_desc, which adds the
// exclusions; WrapText does the line breaking for options, descriptions and footers alike. Callers
// pass one less than this width, so wrapped text fills at most 79 columns unless a single word is
// longer.
constexpr size_t kWidth = 80;
// The words start after this many characters, which leaves them 80 - 1 - 30 = 49.
constexpr size_t kOptionColumn = 30;

}  // namespace

std::string WrapText(const std::string& text, size_t width, size_t indent) {
  std::string out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Reading by words drops leading blanks and shrinks runs of blanks to one, so spacing inside a
    // line is not kept.
    std::istringstream words(line);
    std::string current;
    for (std::string word; words >> word;) {
      // The indent is part of current and so counts towards width. The empty test keeps an
      // overlong first word from putting a blank line before it.
      if (!current.empty() && current.size() + 1 + word.size() > width) {
        out += current + "\n";
        current = std::string(indent, ' ') + word;
      } else {
        current += (current.empty() ? "" : " ") + word;
      }
    }
    // Also runs for a line without words, which keeps the blank line between paragraphs.
    out += current + "\n";
  }
  return out;
}

std::string HelpFormatter::make_option(const CLI::Option* option, bool isPositional) const {
  std::string name = "  " + make_option_name(option, isPositional) + make_option_opts(option);
  const std::string words = make_option_desc(option);
  if (words.empty()) return name + "\n";
  // A name of 30 characters or more gets a line to itself; one of 29 still leaves a single blank
  // before the words.
  if (name.size() >= kOptionColumn)
    name += "\n" + std::string(kOptionColumn, ' ');
  else
    name += std::string(kOptionColumn - name.size(), ' ');
  // The first line's room, then the words' own lines at the column.
  std::string wrapped = WrapText(words, kWidth - 1 - kOptionColumn, 0);
  std::string out = name;
  std::istringstream lines(wrapped);
  bool first = true;
  for (std::string line; std::getline(lines, line); first = false)
    out += (first ? "" : std::string(kOptionColumn, ' ')) + line + "\n";
  return out;
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
  // A type size of 0 is a flag, which takes no value to show.
  if (option->get_type_size() == 0 || option->get_type_name().empty()) return "";
  return " " + option->get_type_name();
}

std::string HelpFormatter::make_option_desc(const CLI::Option* option) const {
  std::string words = option->get_description();
  std::string excluded;
  // Several exclusions share one bracket, as in "(not with --a or --b)".
  for (const CLI::Option* other : option->get_excludes())
    excluded += (excluded.empty() ? "" : " or ") + other->get_name();
  if (!excluded.empty()) words += " (not with " + excluded + ")";
  return words;
}

std::string HelpFormatter::make_description(const CLI::App* app) const {
  const std::string text = app->get_description();
  return text.empty() ? "" : WrapText(text, kWidth - 1, 0);
}

std::string HelpFormatter::make_footer(const CLI::App* app) const {
  const std::string text = app->get_footer();
  return text.empty() ? "" : WrapText(text, kWidth - 1, 0);
}

std::shared_ptr<HelpFormatter> MakeHelpFormatter() { return std::make_shared<HelpFormatter>(); }
