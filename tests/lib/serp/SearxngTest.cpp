// The second engine's answers and the settings lines that choose the engine, recording and the
// pause between tracked phrases.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Serp.h"

namespace {

using Links = std::optional<std::vector<std::string>>;

// The phrase is percent-encoded byte by byte, with the blank as %20, "&" as %26 and é's two UTF-8
// bytes as %C3%A9, followed by format=json and the page number.
TEST(Searxng, PageAddresses) {
  EXPECT_EQ(serp::SearxngPageAddress("http", "127.0.0.1:8888", "web design & more", 1),
            "http://127.0.0.1:8888/search?q=web%20design%20%26%20more&format=json&pageno=1");
  EXPECT_EQ(serp::SearxngPageAddress("https", "search.example.org", "caf\xC3\xA9", 2),
            "https://search.example.org/search?q=caf%C3%A9&format=json&pageno=2");
}

TEST(Searxng, ResultAddressesInTheAnswersOrder) {
  struct Case {
    const char* name;
    std::string json;
    Links links;
  };
  const Case cases[] = {
      {"answer", R"({"query": "x", "number_of_results": 0,
          "results": [{"url": "https://a.test/1", "title": "A", "engines": ["x", "y"],
                       "parsed_url": ["https", "a.test", "/1", "", "", ""], "score": 1.5e0},
                      {"title": "no url"}, {"url": "http://b.test/\u00e9?q=1&amp;r=2"},
                      {"url": "ftp://c.test/"}, {"url": "HTTPS://D.test/"},
                      {"url": "https://a.test/1"}, {"url": null, "positions": [1, 2]},
                      {"content": "{\"url\": \"http://inside.test/\"}", "url": "http://e.test/\/p"}],
          "answers": [], "infoboxes": [{"urls": [{"url": "http://info.test/"}]}],
          "unresponsive_engines": [["x", "timeout"]]})",
       std::vector<std::string>{"https://a.test/1", "http://b.test/\xC3\xA9?q=1&amp;r=2",
                                "HTTPS://D.test/", "https://a.test/1", "http://e.test//p"}},
      {"surrogate pair", R"({"results":[{"url":"http://x.test/\ud83d\ude00"}]})",
       std::vector<std::string>{"http://x.test/\xF0\x9F\x98\x80"}},
      {"empty results", R"( {"results": []} )", std::vector<std::string>{}},
      {"no results array", R"({"query": "x"})", std::nullopt},
      {"results not an array", R"({"results": {"url": "http://x.test/"}})", std::nullopt},
      {"html error page", "<html><body>Too many requests</body></html>", std::nullopt},
      {"cut short", R"({"results": [{"url": "http://x.test/")", std::nullopt},
      {"text after the answer", R"({"results": []} trailing)", std::nullopt},
      {"bad escape", R"({"results": [{"url": "http://x.test/\q"}]})", std::nullopt},
      {"nested too deep", "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}",
       std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(serp::SearxngResultLinks(c.json), c.links);
  }
}

// Keys and values are matched in any case with blanks around "=" trimmed, and the first engine
// line naming a known engine wins, so bing falls back to Google. A record value of 0, off or False
// gives false and anything else true. A pause of 0 is kept, while a negative or non-numeric one
// gives 10, the same as kDefaultPauseSeconds when no pause line is given.
TEST(Settings, EngineRecordAndPauseLines) {
  struct Case {
    const char* settings;
    serp::Engine engine;
    bool record;
    int pause;
  };
  const Case cases[] = {
      {"", serp::Engine::Google, true, serp::kDefaultPauseSeconds},
      {"[Search]\r\nhost=127.0.0.1:8888\r\nEngine = SearXNG\r\n", serp::Engine::Searxng, true, 10},
      {"engine=bing\nrecord=0\npause=0\n", serp::Engine::Google, false, 0},
      {"record = off\npause=45\nengine=searxng\nengine=google\n", serp::Engine::Searxng, false, 45},
      {"record=yes\npause=-3\n", serp::Engine::Google, true, 10},
      {"Record=False\npause=ten\n", serp::Engine::Google, false, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    EXPECT_EQ(serp::ReadEngine(c.settings), c.engine);
    EXPECT_EQ(serp::ReadRecord(c.settings), c.record);
    EXPECT_EQ(serp::ReadPauseSeconds(c.settings), c.pause);
  }
  // The key is found in any case, the value is trimmed, and a key that is not present gives
  // nullopt.
  EXPECT_EQ(serp::SettingValue("a=1\nhost = x.test \n", "HOST"), "x.test");
  EXPECT_EQ(serp::SettingValue("a=1\n", "host"), std::nullopt);
  EXPECT_STREQ(serp::EngineName(serp::Engine::Searxng), "searxng");
  EXPECT_EQ(serp::ParseEngine("Google"), serp::Engine::Google);
  EXPECT_EQ(serp::ParseEngine("other"), std::nullopt);
}

}  // namespace
