#include "Audit.h"

namespace sitecheck {}  // namespace sitecheck
