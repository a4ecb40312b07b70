/*
 * Makes allocations fail once the process exceeds the memory it may use, and sizes the heap's
 * growth to that limit. capAddressSpace replaces only an unlimited soft RLIMIT_AS, with physical
 * memory or a lower control-group limit. heapGrowthPad reads the limit as it stands, so it sees
 * the cap only if called afterwards.
 */
#include "app/DDAddressSpace.h"

#include "core/DDSanitizers.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace double_description {

void capAddressSpace(std::string const& cgroupRoot) {
  if (SANITIZED_BUILD)
    return;
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur != RLIM_INFINITY)
    return;
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0)
    return;
  std::uint64_t cap = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
  if (const auto group = ControlGroup::ofThisProcess(cgroupRoot).memoryLimit())
    cap = std::min(cap, *group);
  limit.rlim_cur = static_cast<rlim_t>(cap);
  // The hard limit is left unchanged. If setrlimit fails, the address space stays unlimited.
  setrlimit(RLIMIT_AS, &limit);
}

std::size_t heapGrowthPad(std::size_t most) {
  rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return most;
  // For example, a 16 GiB limit allows a pad of at most 1 GiB.
  return std::min<std::size_t>(most, static_cast<std::size_t>(limit.rlim_cur / 16));
}

} // namespace double_description
