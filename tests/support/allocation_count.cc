// The replacements take their memory from malloc, so that counting needs no
// allocation of its own; the thread that started counting is known by a
// thread-local flag, which a replaced operator new can read at any time.
#include "support/allocation_count.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> counting{false};
std::atomic<bool> otherThreads{false};
std::atomic<long> allocations{0};
thread_local bool starter = false;
}  // namespace

void StartCountingAllocations(CountedThreads counted) {
  allocations = 0;
  starter = true;
  otherThreads = counted == CountedThreads::kOtherThreads;
  counting = true;
}

long StopCountingAllocations() {
  counting = false;
  starter = false;
  return allocations.load();
}

// The replacements pair malloc with free; GCC cannot see that through the
// replaced operators and warns wherever it inlines a delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed) && starter != otherThreads.load(std::memory_order_relaxed))
    ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
