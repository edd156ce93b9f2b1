// A set is checked whole before anything is written: one refused value
// leaves the file as it was. The file is written by the settings room's
// own save, so that it is what the full-screen program would have saved.
#include "cli/commands.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/cli_report.h"
#include "cli/help_format.h"
#include "cli/json_writer.h"
#include "cli/settings_table.h"
#include "settings/settings_file.h"
#include "settings/settings_range.h"

namespace {

// Shows, gets and sets the settings by name, working on a Configuration in memory that is filled
// with the defaults and then from the settings file. The table of SettingRow entries drives all
// three: its get and set functions turn a setting into text and back, so no setting is named in
// the logic here. Show and Get print to standard output; Set applies the assignments to the copy
// in memory and saves once at the end. AddConfigCommand stores the subcommand pointers that
// RunConfig later asks which one was parsed, so it has to run first.
constexpr const char* kCommand = "config";
// The width of ShowText's head: 16 for the name, a blank, 18 for the value with its unit, and a
// blank make 36. Change it together with the format there, or the continuation lines no longer
// line up.
constexpr size_t kMeaningColumn = 36;

constexpr FormatChoice kConfigFormats[] = {
    {OutputFormat::kText, "a setting a line: name, value and unit, what it does"},
    {OutputFormat::kJson, "one JSON object, each setting's value, unit and meaning under its name"},
};

// The settings file, or the defaults where there is none; false, after
// the error line, when there is one that cannot be read (it would be lost).
bool ReadForConfig(Configuration& cfg, bool& fromFile) {
  SetDefaultSettings(cfg);
  fromFile = ReadSettings(cfg);
  if (fromFile) return true;
  struct stat st;
  // Only a missing file passes for the defaults. If an unreadable one did too, a set would save
  // the defaults over the values it holds.
  if (stat(kSettingsFileName, &st) != 0 && errno == ENOENT) return true;
  std::string why;
  if (!S_ISREG(st.st_mode)) {
    why = "not a regular file";
  } else {
    // The reason the read failed, as an open for reading gives it.
    std::FILE* file = std::fopen(kSettingsFileName, "r");
    why = file == nullptr ? std::strerror(errno) : "too large or unreadable for a settings file";
    if (file != nullptr) std::fclose(file);
  }
  ReportError(kCommand, "%s is there but cannot be read (%s); it is left as it is", kSettingsFileName,
              why.c_str());
  return false;
}

bool Print(const std::string& text) {
  // Standard output is buffered, so a full disk or a closed pipe may show only at the flush;
  // without it a lost result would end with status 0.
  if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0) return true;
  ReportError(kCommand, "cannot write to standard output: %s", std::strerror(errno));
  return false;
}

std::string ShowText(const Configuration& cfg) {
  std::string text;
  for (const SettingRow& row : SettingRows()) {
    const std::string value = row.get(cfg) + (*row.unit != '\0' ? std::string(" ") + row.unit : "");
    char head[128];
    // The meaning is wrapped to 79 - 36 = 43 columns with no indent of its own, because the loop
    // below puts the head or 36 blanks before each line.
    std::snprintf(head, sizeof head, "%-16s %-18s ", row.name, value.c_str());
    // The meaning in its own column, whatever the first line's width.
    const std::string meaning = WrapText(row.meaning, 79 - kMeaningColumn, 0);
    size_t at = 0;
    for (bool first = true; at < meaning.size(); first = false) {
      const size_t end = meaning.find('\n', at);
      text +=
          (first ? std::string(head) : std::string(kMeaningColumn, ' ')) + meaning.substr(at, end - at) + "\n";
      at = end + 1;
    }
  }
  return text;
}

std::string ShowJson(const Configuration& cfg) {
  JsonWriter json;
  json.BeginObject();
  for (const SettingRow& row : SettingRows()) {
    json.Key(row.name);
    json.BeginObject();
    json.Key("value");
    const std::string value = row.get(cfg);
    // The table gives numbers as text, and the text decides the JSON number's type. A point, an e
    // or an n (as in nan and inf) sends it through strtod; the rest stay whole numbers. So "2.5"
    // is written from a double and "16" from an int64_t.
    if (!row.number)
      json.String(value);
    else if (value.find_first_of(".en") != std::string::npos)
      json.Number(std::strtod(value.c_str(), nullptr));
    else
      json.Number(static_cast<int64_t>(std::strtoll(value.c_str(), nullptr, 10)));
    json.Field("unit", row.unit);
    json.Field("meaning", row.meaning);
    json.EndObject();
  }
  json.EndObject();
  return json.Text();
}

int Show(const ConfigOptions& options) {
  if (!CheckStandardOutput(kCommand)) return kExitError;
  Configuration cfg;
  bool fromFile = false;
  if (!ReadForConfig(cfg, fromFile)) return kExitError;
  return Print(options.format == OutputFormat::kJson ? ShowJson(cfg) : ShowText(cfg)) ? kExitDone : kExitError;
}

// Null means the error line is already out, so callers only return kExitError.
const SettingRow* RowOrError(const std::string& name) {
  const SettingRow* row = SettingRowOf(name);
  if (row == nullptr)
    ReportError(kCommand, "no setting %s; the settings are %s", name.c_str(), SettingNames().c_str());
  return row;
}

int Get(const ConfigOptions& options) {
  if (!CheckStandardOutput(kCommand)) return kExitError;
  // The name is looked up before the file is read, so a misspelt name is reported as such even
  // where the file cannot be read.
  const SettingRow* row = RowOrError(options.name);
  if (row == nullptr) return kExitError;
  Configuration cfg;
  bool fromFile = false;
  if (!ReadForConfig(cfg, fromFile)) return kExitError;
  // The value goes out without its unit, so that a script can take the line as it is.
  return Print(row->get(cfg) + "\n") ? kExitDone : kExitError;
}

// Each assignment changes cfg, not the file, so every early return before WriteSettings leaves the
// file untouched. They apply from left to right, and a setting named twice is set twice, the later
// value working on what the earlier one left.
int Set(const ConfigOptions& options) {
  Configuration cfg;
  bool fromFile = false;
  if (!ReadForConfig(cfg, fromFile)) return kExitError;
  std::vector<std::string> notes;
  for (const std::string& assignment : options.assignments) {
    // The first equals sign splits, so a value may hold more of them: "a=b=c" is name "a" and
    // value "b=c". "averaging=" passes an empty value on for the row's set function to judge.
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos) {
      ReportError(kCommand, "%s: expected NAME=VALUE, such as averaging=16; nothing written", assignment.c_str());
      return kExitError;
    }
    const std::string name = assignment.substr(0, equals);
    const std::string value = assignment.substr(equals + 1);
    const SettingRow* row = RowOrError(name);
    if (row == nullptr) return kExitError;
    if (row->set == nullptr) {
      ReportError(kCommand, "%s is written by the program itself, not set (%s); nothing written", name.c_str(),
                  row->meaning);
      return kExitError;
    }
    std::string note;
    // note has two uses: for a refused value it says what the setting takes, otherwise it is a
    // remark for the user, or empty.
    const SettingChange change = row->set(cfg, value, note);
    if (change == SettingChange::kRefused) {
      ReportError(kCommand, "%s=%s refused: %s takes %s; nothing written", name.c_str(), value.c_str(),
                  name.c_str(), note.c_str());
      return kExitError;
    }
    // The first character marks a warning (W) or a plain note (N), and is cut off again when
    // printed. The notes wait until the save has succeeded, so that a run that writes nothing does
    // not tell of values as held or taken.
    if (!note.empty()) notes.push_back((change == SettingChange::kClamped ? "W" : "N") + name + ": " + note);
  }
  if (!WriteSettings(cfg)) {
    // errno is copied at once, before a later library call can change it.
    const int error = errno;
    ReportError(kCommand, "cannot save %s (%s); it is left as it was", kSettingsFileName, std::strerror(error));
    return kExitError;
  }
  for (const std::string& note : notes) {
    if (note[0] == 'W')
      ReportWarning(kCommand, "%s", note.c_str() + 1);
    else
      ReportNote(kCommand, "%s", note.c_str() + 1);
  }
  // ReadForConfig succeeded without a file only if there was none, so this save made it.
  if (!fromFile) ReportNote(kCommand, "%s made, with the defaults for the other settings", kSettingsFileName);
  return kExitDone;
}

}  // namespace

// CLI11 keeps references to the fields of options and fills them while parsing, so options must
// outlive app's parse.
CLI::App* AddConfigCommand(CLI::App& app, ConfigOptions& options) {
  CLI::App* config =
      app.add_subcommand("config",
                         "The settings of 786ewin.cfg by name: show them all, get one, or set some, as the "
                         "full-screen program's prompts take them.");
  // Exactly one subcommand must be given, which lets RunConfig take set for granted once show and
  // get are ruled out.
  config->require_subcommand(1);
  options.show = config->add_subcommand("show", "every setting with its value, unit and meaning");
  AddSharedFormat(*options.show, options, kConfigFormats);
  options.get = config->add_subcommand("get", "one setting's value, alone on its line");
  options.get->add_option("NAME", options.name, "the setting's name, as show lists it")
      ->required()
      ->type_name("");
  options.set = config->add_subcommand("set", "set settings and save the file, as the prompts take them");
  options.set->footer(
      "A value the full-screen program's prompts would hold to their range is held, and said so; one they "
      "would refuse is refused with the range, and then nothing is written.\n\nExit status: 0 done, 1 error "
      "(bad name or value, a file that cannot be read or saved).");
  options.set
      ->add_option("NAME=VALUE", options.assignments, "settings and their new values, such as averaging=16")
      ->type_name("")
      ->required();
  for (CLI::App* sub : {options.show, options.get})
    sub->footer("Exit status: 0 done, 1 error (bad name or value, a file that cannot be read or saved).");
  config->footer(std::string("786ewin.cfg in the working folder; adc786 config show lists the names.\n\n") +
                 "Exit status: 0 done, 1 error (bad name or value, a file that cannot be read or saved).");
  return config;
}

int RunConfig(const ConfigOptions& options) {
  if (options.show->parsed()) return Show(options);
  if (options.get->parsed()) return Get(options);
  return Set(options);
}
