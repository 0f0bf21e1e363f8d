// Fills a rank history for bench/serp_history.py: PHRASES phrases searched once a day for DAYS
// days, RESULTS results a run, kept through rankhistory::Store::RecordAll one day at a time as a
// timer that checks every phrase each day would keep them.
//
// Usage: serp_history_fill DB [PHRASES] [DAYS] [RESULTS]
//
// Each phrase has a pool of 40 addresses on a few hundred hosts; every day the pool's entries
// drift a little and the best RESULTS of them are the day's ranks, so that sites rise, fall,
// drop out and come back. Two hosts are "my sites" (mine-a.example, mine-b.example): about half
// of the phrases hold an address of the first in their pool, a third one of the second (on a
// subdomain), the first phrase both. The numbers come from a fixed seed: the same arguments give the same history.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "RankHistory.h"

namespace {

constexpr int kPool = 40;
constexpr int kHosts = 400;
constexpr std::int64_t kFirstDay = 1734220800;  // 2024-12-15T00:00:00Z
constexpr char kSiteA[] = "mine-a.example";
constexpr char kSiteB[] = "mine-b.example";

struct Entry {
  std::string address;
  double score = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 5) {
    std::fprintf(stderr, "usage: %s DB [PHRASES] [DAYS] [RESULTS]\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  const int phrases = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int days = argc > 3 ? std::atoi(argv[3]) : 365;
  const int results = argc > 4 ? std::atoi(argv[4]) : 20;
  if (phrases <= 0 || days <= 0 || results <= 0 || results > kPool) {
    std::fprintf(stderr, "%s: PHRASES and DAYS above 0, RESULTS from 1 to %d\n", argv[0], kPool);
    return 2;
  }

  std::mt19937_64 random(20261215);
  std::normal_distribution<double> drift(0.0, 0.35);
  std::uniform_int_distribution<int> host(0, kHosts - 1);
  std::uniform_real_distribution<double> chance(0.0, 1.0);

  // Each phrase's pool, the best-placed first.
  std::vector<std::string> names(static_cast<std::size_t>(phrases));
  std::vector<std::vector<Entry>> pools(static_cast<std::size_t>(phrases));
  for (int p = 0; p < phrases; ++p) {
    names[std::size_t(p)] = "keyword " + std::to_string(p + 1) + " web design";
    std::vector<Entry>& pool = pools[std::size_t(p)];
    for (int k = 0; k < kPool; ++k) {
      const int h = host(random);
      pool.push_back({"https://www.host" + std::to_string(h) + ".example/articles/" +
                          std::to_string(p + 1) + "-" + std::to_string(k + 1) + ".html",
                      double(k) + chance(random) * 4});
    }
    // The first phrase holds both, for the benchmark's one-phrase query.
    const bool holdsA = chance(random) < 0.5 || p == 0;
    const bool holdsB = chance(random) < 0.33 || p == 0;
    if (holdsA)
      pool[std::size_t(3 + p % 30)].address =
          std::string("https://") + kSiteA + "/p/" + std::to_string(p + 1);
    if (holdsB)
      pool[std::size_t(8 + p % 30)].address =
          std::string("https://shop.") + kSiteB + "/item/" + std::to_string(p + 1);
  }

  try {
    const auto start = std::chrono::steady_clock::now();
    rankhistory::Store store = rankhistory::Store::Open(path);
    std::vector<int> order(kPool);
    std::vector<rankhistory::NewRun> today;
    for (int day = 0; day < days; ++day) {
      today.clear();
      for (int p = 0; p < phrases; ++p) {
        std::vector<Entry>& pool = pools[std::size_t(p)];
        for (Entry& e : pool) e.score += drift(random);
        std::iota(order.begin(), order.end(), 0);
        std::partial_sort(order.begin(), order.begin() + results, order.end(),
                          [&](int a, int b) { return pool[std::size_t(a)].score < pool[std::size_t(b)].score; });
        rankhistory::NewRun run;
        run.phrase = names[std::size_t(p)];
        run.time = kFirstDay + std::int64_t(day) * 86400 + std::int64_t(p) * 7;
        run.host = "https://searx.example.org";
        run.engine = "searxng";
        run.pages = 2;
        run.outcome = "complete";
        for (int r = 0; r < results; ++r)
          run.results.emplace_back(r + 1, pool[std::size_t(order[std::size_t(r)])].address);
        today.push_back(std::move(run));
      }
      store.RecordAll(today);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d phrases x %d days x %d results: %lld runs in %.1f s\n", phrases, days,
                results, static_cast<long long>(phrases) * days, seconds);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
