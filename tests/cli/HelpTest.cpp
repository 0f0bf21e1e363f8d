// The command's help and its bash completion, both written from the one table of subcommands.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "WebmasterHarness.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The names under "Commands:" in the help, up to the blank line that ends the list.
std::vector<std::string> ListedCommands(const std::string& help) {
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

const std::vector<std::string> kCommands = {"count", "brand",   "links",    "text",
                                            "density", "find",  "swap",     "bodytag",
                                            "serp",  "meta",    "mailform", "snippet",
                                            "completion"};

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
    EXPECT_EQ(r.out.rfind("Usage: webmaster " + name, 0), 0u) << r.out;
    const std::vector<std::string> lines = Lines(r.out);
    auto it = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l == "Example:" || l == "Examples:";
    });
    ASSERT_NE(it, lines.end()) << r.out;
    int examples = 0;
    bool continued = false;
    for (++it; it != lines.end() && !it->empty(); ++it) {
      if (!continued) {
        EXPECT_EQ(it->rfind("  webmaster " + name + " ", 0), 0u) << *it;
        ++examples;
      }
      continued = it->back() == '\\';
    }
    EXPECT_GE(examples, 1);
    EXPECT_FALSE(continued);
  }
}

TEST(WebmasterHelp, ListOptionsGivesTheParsersOwnNames) {
  struct Case {
    const char* command;
    const char* names;
  };
  const Case cases[] = {
      {"count", "--json\n-h\n--help\n"},
      {"brand", "-o\n--output\n--title\n--link-caption\n--link-address\n--banner\n--show\n-h\n"
                "--help\n"},
      {"text", "-h\n--help\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const Outcome r = Webmaster({c.command, "--list-options"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.names);
  }
  // Only alone: beside other arguments it is an unknown option like any other.
  EXPECT_EQ(Webmaster({"count", "--list-options", "notes.txt"}).status, 2);
}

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
    bash.start(QStringLiteral("bash"),
               QStringList{QStringLiteral("-c"),
                           QStringLiteral("source \"$0\" && COMP_WORDS=(\"$@\") && "
                                          "COMP_CWORD=$(($# - 1)) && _webmaster; "
                                          "printf '%s\\n' \"${COMPREPLY[@]}\""),
                           script} +
                   words);
    EXPECT_TRUE(bash.waitForFinished(10000));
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
  const Case cases[] = {
      {{"webmaster", "sw"}, {"swap"}},
      {{"webmaster", "s"}, {"serp", "snippet", "swap"}},
      {{"webmaster", ""}, all},
      {{"webmaster", "--v"}, {"--version"}},
      {{"webmaster", "count", "--"}, {"--help", "--json"}},
      {{"webmaster", "swap", "site", "--d"}, {"--dry-run"}},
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

TEST_F(CompletionTest, OptionsOfEveryCommandAreThoseItsParserTakes) {
  for (const std::string& name : kCommands) {
    SCOPED_TRACE(name);
    std::vector<std::string> expected;
    for (const std::string& option : Lines(Webmaster({QString::fromStdString(name), "--list-options"}).out))
      if (option.rfind("--", 0) == 0) expected.push_back(option);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Complete({"webmaster", QString::fromStdString(name), "--"}), expected);
  }
  const std::vector<std::string> serp = Complete({"webmaster", "serp", "--"});
  for (const char* option : {"--host", "--page", "--timeout", "--json"})
    EXPECT_NE(std::find(serp.begin(), serp.end(), option), serp.end()) << option;
}

TEST(WebmasterCompletion, OnlyBashIsKnown) {
  const Outcome r = Webmaster({"completion", "zsh"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("unknown shell 'zsh'"), std::string::npos) << r.err;
  EXPECT_EQ(Webmaster({"completion"}).status, 2);
}

}  // namespace
