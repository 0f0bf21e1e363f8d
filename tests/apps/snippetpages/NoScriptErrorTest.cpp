// Every snippet, as generated from its panel's defaults and from texts full of quotes, runs in
// the page without a script error while the visitor looks at it and moves the mouse.
#include "PageHarness.h"

namespace snippetpages {
namespace {

// Apostrophe, double quote, backslash, the end of a script element and an entity: each ends
// or changes a string, an attribute or a script when written unescaped.
const std::string kAwkward = "Don't say \"no\" \\ </script> &amp; C:\\new";

struct Variant {
  int entry;
  bool awkward;
};

void PrintTo(const Variant& variant, std::ostream* out) {
  *out << "entry " << variant.entry << (variant.awkward ? " with quoted texts" : " with defaults");
}

std::string Name(const testing::TestParamInfo<Variant>& info) {
  return Identifier(snippets::FindEntry(info.param.entry)->listName) +
         (info.param.awkward ? "_QuotedTexts" : "_Defaults");
}

class EverySnippet : public SnippetPage, public testing::WithParamInterface<Variant> {};

TEST_P(EverySnippet, RunsWithoutScriptErrors) {
  const snippets::Entry& entry = *snippets::FindEntry(GetParam().entry);
  snippets::Values values = snippets::Defaults(entry.number);
  if (GetParam().awkward)
    for (const snippets::PanelInput& input : entry.inputs)
      if (input.kind == snippets::InputKind::Text || input.kind == snippets::InputKind::MultiLineText ||
          input.kind == snippets::InputKind::Combo)
        values[std::string(input.name)] = kAwkward;

  Show(snippets::Generate(entry.number, values));
  // The visitor's pointer crosses the page.
  Page().RunScript(QStringLiteral(
                       "document.body && document.body.dispatchEvent(new MouseEvent('mousemove', "
                       "{bubbles: true, clientX: 120, clientY: 80}));"),
                   kLoadMs);
  Run(700);
  EXPECT_EQ(ScriptErrors(), QStringList());
}

std::vector<Variant> AllVariants() {
  std::vector<Variant> variants;
  for (const snippets::Entry& entry : snippets::Catalogue())
    for (bool awkward : {false, true}) variants.push_back({entry.number, awkward});
  return variants;
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EverySnippet, testing::ValuesIn(AllVariants()), Name);

}  // namespace
}  // namespace snippetpages
