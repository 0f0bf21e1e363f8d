// webmaster snippet: one of the fifteen page snippets, filled in from its panel's inputs.
#include <string>

#include "Cli.h"
#include "Snippets.h"

namespace cli {

namespace {

std::string Text(std::string_view view) { return std::string(view); }

void PrintList() {
  std::string out;
  for (const snippets::Entry& entry : snippets::Catalogue())
    out += std::to_string(entry.number) + '\t' + Text(entry.listName) + '\n';
  Print(out);
}

int EntryNumber(const QString& argument) {
  bool ok = false;
  const int number = argument.toInt(&ok);
  if (!ok || !snippets::FindEntry(number))
    throw UsageError("unknown snippet '" + Local(argument) + "': give a number from 1 to " +
                     std::to_string(snippets::Catalogue().size()) + " (see --list)");
  return number;
}

std::string InputNames(const snippets::Entry& entry) {
  std::string names;
  for (const snippets::PanelInput& input : entry.inputs) {
    if (!names.empty()) names += ", ";
    names += Text(input.name);
  }
  return names;
}

}  // namespace

int RunSnippet(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Prints snippet N with its panel's default inputs, each --set overriding one input by its "
      "control name; lines end with CR LF, as in the preview file. A check box or radio button "
      "takes 1 (ticked or chosen) or 0; a whole-number field takes any text and reads it as the "
      "field does (a text that is no whole number reads as the field's minimum, a number out of "
      "range as the nearer bound). Blur Text's Width and Height (Edit1, Edit2) take only a number "
      "with an optional CSS unit, such as 400, 400px, 12.5em or 50%. An empty value is "
      "allowed.\n\n"
      "Example:\n"
      "  webmaster snippet 8 --set RadioButton4=1 --set SpinEdit3=30 "
      "--set Edit17=https://example.org/\n\n"
      "Exit status 2 for an unknown snippet or control name, or a width or height that is no "
      "length."));
  const QCommandLineOption list(QStringLiteral("list"),
                                QStringLiteral("List the snippets: number, a tab, the name."));
  const QCommandLineOption set(QStringLiteral("set"),
                               QStringLiteral("Set the input NAME (e.g. Edit4, SpinEdit1, "
                                              "CheckBox2) to VALUE; may be repeated."),
                               QStringLiteral("NAME=VALUE"));
  parser.addOptions({list, set});
  parser.addPositionalArgument(QStringLiteral("N"),
                               QStringLiteral("The snippet's number, 1 to 15."));
  if (!ParseCommand(parser, QStringLiteral("webmaster snippet --list | N [--set NAME=VALUE]..."),
                    args, 0, 1))
    return 0;

  if (parser.isSet(list)) {
    if (!parser.positionalArguments().isEmpty() || parser.isSet(set))
      throw UsageError("--list takes no snippet number and no --set");
    PrintList();
    return 0;
  }
  if (parser.positionalArguments().isEmpty()) throw UsageError("missing snippet number");
  const int number = EntryNumber(parser.positionalArguments().front());
  const snippets::Entry& entry = *snippets::FindEntry(number);

  snippets::Values values = snippets::Defaults(number);
  for (const QString& assignment : parser.values(set)) {
    const qsizetype equals = assignment.indexOf(QLatin1Char('='));
    if (equals < 0) throw UsageError("--set '" + Local(assignment) + "': expected NAME=VALUE");
    const std::string name = Local(assignment.left(equals));
    std::string value = Local(assignment.mid(equals + 1));
    const snippets::PanelInput* input = snippets::FindInput(entry, name);
    if (!input)
      throw UsageError("snippet " + std::to_string(number) + " (" + Text(entry.listName) +
                       ") has no input '" + name + "'; its inputs: " + InputNames(entry));
    if (const std::string refusal = snippets::Refusal(*input, value); !refusal.empty()) {
      std::string message = "--set '";
      AppendPrintable(message, Local(assignment));
      throw UsageError(message + "': " + refusal);
    }
    snippets::SetValue(number, values, name, std::move(value));
  }
  Print(snippets::JoinLines(snippets::Generate(number, values)));
  return 0;
}

}  // namespace cli
