// Memory of the command for large pages.
//
// Large buffers come from malloc as they are, in 4 KB pages, and are given back when freed.
// An earlier version took them from transparent huge pages, kept freed buffers (up to 256 MB)
// for reuse and grew the heap by twice the page's size ahead of need. On the 20 MB page that
// held about 110 MB resident for `links` and `text`, and it made them slow after a
// memory-hungry program: a huge page must be found whole and cleared at once, and on a virtual
// machine whose free memory was handed back to the host each of them was slow to come back
// (measured: `text` 449 ms instead of 140 ms inside bench/html_throughput.py). The commands
// now work on the page where it lies (see HTML2TextInPlace and ParseInPlace in lib/html), so
// there are few large buffers left to reuse, and 4 KB pages cost the same in either case.
#include <malloc.h>

#include <algorithm>
#include <cstddef>

#include "Cli.h"

namespace cli {

// The many small strings a large page turns into come from malloc's heap, which grows at its
// top. Growing it a few megabytes at a time, rather than 128 KB, spares calls into the kernel;
// what is not touched takes no memory. Nothing is marked for huge pages (see above).
void PrepareHeapFor(std::size_t bytes) {
  constexpr std::size_t kWorthIt = std::size_t(4) << 20;
  if (bytes < kWorthIt) return;
  const std::size_t pad = std::min<std::size_t>(bytes / 16, std::size_t(4) << 20);
  mallopt(M_TOP_PAD, int(pad));
}

}  // namespace cli
