// The command's help and its bash completion, both written from the subcommands' tables.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "WebmasterHarness.h"

namespace {

// The names under "Commands:" in the help, up to the blank line that ends the list.
std::vector<std::string> ListedCommands(const std::string& help) {
  // Reads the first word of each line after the header until a blank line; without the header it
  // returns an empty list, so the comparison fails with the help printed.
  std::vector<std::string> names;
  const std::vector<std::string> lines = Lines(help);
  auto it = std::find(lines.begin(), lines.end(), "Commands:");
  if (it == lines.end()) return names;
  for (++it; it != lines.end() && !it->empty(); ++it) {
    std::istringstream line(*it);
    std::string name;
    line >> name;
    names.push_back(name);
  }
  return names;
}

// Order matters: the test below compares it with the help's order, so a new command goes here at
// its place in the help.
const std::vector<std::string> kCommands = {"count",   "brand",        "links",    "text",
                                            "density", "find",         "swap",     "bodytag",
                                            "serp",    "serp-history", "meta",     "mailform",
                                            "snippet", "audit",        "completion"};

TEST(WebmasterHelp, ListsEveryCommandOnOneLine) {
  const Outcome r = Webmaster({"--help"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ListedCommands(r.out), kCommands) << r.out;
  for (const std::string& line : Lines(r.out)) EXPECT_LE(line.size(), 100u) << line;
}

// Each command's help ends its description with examples of that command, each line a
// complete call (a line ending in a backslash goes on in the next one).
TEST(WebmasterHelp, EveryCommandShowsExamplesOfItself) {
  for (const std::string& name : kCommands) {
    SCOPED_TRACE(name);
    const Outcome r = Webmaster({QString::fromStdString(name), "--help"});
    ASSERT_EQ(r.status, 0) << r.err;
    // rfind with position 0 only looks at the start, so this is a prefix test.
    EXPECT_EQ(r.out.rfind("Usage: webmaster " + name, 0), 0u) << r.out;
    const std::vector<std::string> lines = Lines(r.out);
    auto it = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l == "Example:" || l == "Examples:";
    });
    ASSERT_NE(it, lines.end()) << r.out;
    int examples = 0;
    // continued is true while the previous line ended in a backslash; such a following line is
    // neither checked for the prefix nor counted, so "  webmaster swap site \" plus its next line
    // make one example.
    bool continued = false;
    for (++it; it != lines.end() && !it->empty(); ++it) {
      if (!continued) {
        EXPECT_EQ(it->rfind("  webmaster " + name + " ", 0), 0u) << *it;
        ++examples;
      }
      continued = it->back() == '\\';
    }
    EXPECT_GE(examples, 1);
    // A last example ending in a backslash would leave its call unfinished.
    EXPECT_FALSE(continued);
  }
}

// One option name as typed; takesValue is set when the help shows a <value> after the names.
struct HelpOption {
  std::string name;
  bool takesValue;
};

// The option names under "Options:" in a help, each as a command line writes it: a line per
// option starting with two blanks and a dash, names joined by ", ", a value name in <>.
std::vector<HelpOption> HelpOptions(const std::string& help) {
  std::vector<HelpOption> options;
  const std::vector<std::string> lines = Lines(help);
  auto it = std::find(lines.begin(), lines.end(), "Options:");
  if (it == lines.end()) return options;
  for (++it; it != lines.end() && !it->empty(); ++it) {
    if (it->rfind("  -", 0) != 0) continue;
    const std::string head = it->substr(2, it->find("  ", 2) - 2);
    const bool takesValue = head.find(" <") != std::string::npos;
    // The names before " <" are split at commas; the blank after each comma is removed below,
    // giving "-o" and "--output", both taking a value.
    std::istringstream names(head.substr(0, head.find(" <")));
    for (std::string name; std::getline(names, name, ',');) {
      if (name.front() == ' ') name.erase(0, 1);
      options.push_back({name, takesValue});
    }
  }
  return options;
}

std::vector<std::string> Names(const std::vector<HelpOption>& options) {
  std::vector<std::string> names;
  for (const HelpOption& o : options) names.push_back(o.name);
  return names;
}

TEST(WebmasterHelp, ShowsEachOptionByTheNamesTheCommandTakes) {
  struct Case {
    const char* command;
    std::vector<std::string> names;
  };
  // Names are listed in the help's order, not sorted.
  const Case cases[] = {
      {"count", {"--json", "--readability", "-h", "--help"}},
      {"brand", {"-o", "--output", "--title", "--link-caption", "--link-address", "--banner",
                 "--show", "-h", "--help"}},
      {"text", {"-h", "--help"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(Names(HelpOptions(Webmaster({c.command, "--help"}).out)), c.names);
  }
  // Every name shown is one the command takes, with a value where the help shows one.
  for (const std::string& command : kCommands) {
    for (const HelpOption& o : HelpOptions(Webmaster({QString::fromStdString(command), "--help"}).out)) {
      SCOPED_TRACE(command + " " + o.name);
      // A value is attached with = so that the following --help is not taken as the option's
      // value; --help makes each run stop at the usage text, and an unknown name would give status
      // 2 instead.
      const std::string given = o.takesValue ? o.name + "=x" : o.name;
      const Outcome r = Webmaster({QString::fromStdString(command), QString::fromStdString(given),
                                   "--help"});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out.rfind("Usage: webmaster " + command, 0), 0u);
    }
  }
  // No hidden option is left for the completion to ask the command.
  EXPECT_EQ(Webmaster({"count", "--list-options"}).status, 2);
}

// SetUp saves the script that "completion bash" prints into a temporary file, which each Complete
// call sources afresh.
class CompletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const Outcome r = Webmaster({"completion", "bash"});
    ASSERT_EQ(r.status, 0) << r.err;
    script = dir.filePath("webmaster");
    WriteAll(script, r.out);
  }

  // What the completion function offers for words, the last one being completed, sorted.
  std::vector<std::string> Complete(const QStringList& words) {
    QProcess bash;
    // The script path becomes $0 and the words $1 onward, so COMP_WORDS holds every word and
    // COMP_CWORD = $# - 1 indexes the last: for {"webmaster", "sw"}, $# is 2 and COMP_CWORD is 1.
    bash.start(QStringLiteral("bash"),
               QStringList{QStringLiteral("-c"),
                           QStringLiteral("source \"$0\" && COMP_WORDS=(\"$@\") && "
                                          "COMP_CWORD=$(($# - 1)) && _webmaster; "
                                          "printf '%s\\n' \"${COMPREPLY[@]}\""),
                           script} +
                   words);
    EXPECT_TRUE(bash.waitForFinished(10000));
    // Any error output from sourcing the script or running the function fails the case.
    EXPECT_EQ(bash.readAllStandardError().toStdString(), "");
    std::vector<std::string> offered;
    for (const std::string& line : Lines(bash.readAllStandardOutput().toStdString()))
      if (!line.empty()) offered.push_back(line);
    std::sort(offered.begin(), offered.end());
    return offered;
  }

  QTemporaryDir dir;
  QString script;
};

TEST_F(CompletionTest, ScriptIsValidBash) {
  QProcess bash;
  // bash -n parses the script without running it.
  bash.start(QStringLiteral("bash"), {QStringLiteral("-n"), script});
  ASSERT_TRUE(bash.waitForFinished(10000));
  EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();
}

TEST_F(CompletionTest, CompletesCommandsAndEachCommandsOwnOptions) {
  using V = std::vector<std::string>;
  struct Case {
    QStringList words;
    V offered;
  };
  std::vector<std::string> all = kCommands;
  std::sort(all.begin(), all.end());
  // An empty word offers every command; after a command, words not starting with a dash offer
  // nothing, and an unknown command offers no options.
  const Case cases[] = {
      {{"webmaster", "sw"}, {"swap"}},
      {{"webmaster", "s"}, {"serp", "serp-history", "snippet", "swap"}},
      {{"webmaster", "serp-"}, {"serp-history"}},
      {{"webmaster", "a"}, {"audit"}},
      {{"webmaster", "audit", "site", "--m"}, {"--max-depth", "--max-pages"}},
      {{"webmaster", "serp-history", "--s"}, {"--since", "--site"}},
      {{"webmaster", ""}, all},
      {{"webmaster", "--v"}, {"--version"}},
      {{"webmaster", "count", "--"}, {"--help", "--json", "--readability"}},
      {{"webmaster", "swap", "site", "--d"}, {"--diff", "--dry-run"}},
      {{"webmaster", "brand", "-"}, {"--banner", "--help", "--link-address", "--link-caption",
                                     "--output", "--show", "--title", "-h", "-o"}},
      // A command's arguments are file names, left to bash.
      {{"webmaster", "find", "si"}, {}},
      {{"webmaster", "frobnicate", "--"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.join(' ').toStdString());
    EXPECT_EQ(Complete(c.words), c.offered);
  }
}

TEST_F(CompletionTest, OptionsOfEveryCommandAreThoseItsHelpShows) {
  for (const std::string& name : kCommands) {
    SCOPED_TRACE(name);
    std::vector<std::string> expected = Names(HelpOptions(Webmaster({QString::fromStdString(name), "--help"}).out));
    std::sort(expected.begin(), expected.end());
    // For each command the completion must offer exactly the names its help shows, so help and
    // completion cannot drift apart.
    EXPECT_EQ(Complete({"webmaster", QString::fromStdString(name), "-"}), expected);
  }
  std::vector<std::string> top = Names(HelpOptions(Webmaster({"--help"}).out));
  std::sort(top.begin(), top.end());
  EXPECT_EQ(Complete({"webmaster", "-"}), top);
  // serp is checked by inclusion only: these options must be among those offered.
  const std::vector<std::string> serp = Complete({"webmaster", "serp", "--"});
  for (const char* option : {"--host", "--page", "--timeout", "--json", "--engine", "--record", "--db"})
    EXPECT_NE(std::find(serp.begin(), serp.end(), option), serp.end()) << option;
}

TEST(WebmasterCompletion, OnlyBashIsKnown) {
  const Outcome r = Webmaster({"completion", "zsh"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("unknown shell 'zsh'"), std::string::npos) << r.err;
  // Without a shell name the command is also wrong use.
  EXPECT_EQ(Webmaster({"completion"}).status, 2);
}

}  // namespace
