// webmaster snippet: one of the fifteen page snippets, filled in from its panel's inputs.
#include <charconv>
#include <optional>
#include <string>
#include <string_view>

#include "Cli.h"
#include "Snippets.h"

namespace cli {

namespace {

// Copies a string_view into a std::string so it can be joined with + to other strings.
std::string Text(std::string_view view) { return std::string(view); }

// Prints one line per catalogue entry, in catalogue order: its number, a tab and its list name.
void PrintList() {
  std::string out;
  for (const snippets::Entry& entry : snippets::Catalogue())
    out += std::to_string(entry.number) + '\t' + Text(entry.listName) + '\n';
  Print(out);
}

// A whole number in decimal, blanks around it and a sign allowed.
std::optional<int> WholeNumber(std::string_view text) {
  // Blank means a space or any of tab, line feed, vertical tab, form feed and carriage return (\t
  // through \r).
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // std::from_chars takes a leading minus but not a plus, so one plus is dropped here: " +7 "
  // reads as 7.
  if (text.starts_with('+')) text.remove_prefix(1);
  int number = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Refuses text that is empty after trimming, text that overflows int (from_chars reports an
  // error) and text with anything after the digits: "8x" stops at x and fails.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

// A text that is no number and a number the catalogue lacks both give the same usage error, whose
// range runs from 1 to the catalogue's size.
int EntryNumber(const std::string& argument) {
  const std::optional<int> number = WholeNumber(argument);
  if (!number || !snippets::FindEntry(*number))
    throw UsageError("unknown snippet '" + argument + "': give a number from 1 to " +
                     std::to_string(snippets::Catalogue().size()) + " (see --list)");
  return *number;
}

// Joins the entry's input names, in their order, with ", " for the unknown-input message.
std::string InputNames(const snippets::Entry& entry) {
  std::string names;
  for (const snippets::PanelInput& input : entry.inputs) {
    if (!names.empty()) names += ", ";
    names += Text(input.name);
  }
  return names;
}

}  // namespace

CommandTable SnippetTable() {
  return {
      .usage = "webmaster snippet --list | N [--set NAME=VALUE]...",
      .description =
          "Prints snippet N with its panel's default inputs, each --set overriding one input by "
          "its control name; lines end with CR LF, as in the preview file. A check box or radio "
          "button takes 1 (ticked or chosen) or 0; a whole-number field takes any text and reads "
          "it as the field does (a text that is no whole number reads as the field's minimum, a "
          "number out of range as the nearer bound). Blur Text's Width and Height (Edit1, Edit2) "
          "take only a number with an optional CSS unit, such as 400, 400px, 12.5em or 50%. An "
          "empty value is allowed.\n\n"
          "Example:\n"
          "  webmaster snippet 8 --set RadioButton4=1 --set SpinEdit3=30 "
          "--set Edit17=https://example.org/\n\n"
          "Exit status 2 for an unknown snippet or control name, or a width or height that is no "
          "length.",
      .options =
          {
              {.longName = "list",
               .description = "List the snippets: number, a tab, the name."},
              {.longName = "set",
               .valueName = "NAME=VALUE",
               .description = "Set the input NAME (e.g. Edit4, SpinEdit1, CheckBox2) to VALUE; "
                              "may be repeated.",
               .repeatable = true},
          },
      .arguments = {{"N", "The snippet's number, 1 to 15.", 0, 1}},
  };
}

int RunSnippet(const ParsedArgs& args) {
  if (args.IsSet("list")) {
    if (!args.Positionals().empty() || args.IsSet("set"))
      throw UsageError("--list takes no snippet number and no --set");
    PrintList();
    return 0;
  }
  if (args.Positionals().empty()) throw UsageError("missing snippet number");
  const int number = EntryNumber(args.Positionals().front());
  // FindEntry cannot return null here, because EntryNumber has already thrown for any number it
  // does not find.
  const snippets::Entry& entry = *snippets::FindEntry(number);

  snippets::Values values = snippets::Defaults(number);
  for (const std::string& assignment : args.Values("set")) {
    // Splits at the first '=' only, so the value may hold more: "Edit17=a=b" sets Edit17 to "a=b",
    // and "Edit4=" sets an empty value.
    const std::size_t equals = assignment.find('=');
    if (equals == std::string::npos)
      throw UsageError("--set '" + assignment + "': expected NAME=VALUE");
    const std::string name = assignment.substr(0, equals);
    std::string value = assignment.substr(equals + 1);
    const snippets::PanelInput* input = snippets::FindInput(entry, name);
    if (!input)
      throw UsageError("snippet " + std::to_string(number) + " (" + Text(entry.listName) +
                       ") has no input '" + name + "'; its inputs: " + InputNames(entry));
    // Refusal returns an empty string for an accepted value. Otherwise its text follows the quoted
    // assignment in the error.
    if (const std::string refusal = snippets::Refusal(*input, value); !refusal.empty()) {
      std::string message = "--set '";
      AppendPrintable(message, assignment);
      throw UsageError(message + "': " + refusal);
    }
    // Assignments apply in the order given, so a later --set of the same name replaces an earlier
    // one.
    snippets::SetValue(number, values, name, std::move(value));
  }
  Print(snippets::JoinLines(snippets::Generate(number, values)));
  return 0;
}

}  // namespace cli
