#include "core/DDGmpMemory.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <gmp.h>

#include "core/DDFreeListPool.h"

namespace double_description {

namespace {

// GMP's own allocator is the C heap; blocks it made before the switch may
// come back through the pool, so the pool's heap is that one too.
struct CHeap {
  static void* allocate(std::size_t bytes) {
    if (void* p = std::malloc(bytes))
      return p;
    throw std::bad_alloc();
  }
  static void release(void* block) { std::free(block); }
};

// The limbs of the exact values come and go by the million in a few sizes:
// from the per-thread pools. GMP gives every block's size back when it
// frees or grows it.
struct Limbs {};
using LimbPool = FreeListPool<Limbs, CHeap>;

std::size_t wordsOf(std::size_t bytes) {
  return (bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);
}

void* allocate(std::size_t size) { return LimbPool::take(wordsOf(size)); }

void* reallocate(void* p, std::size_t oldSize, std::size_t size) {
  if (wordsOf(oldSize) == wordsOf(size))
    return p;
  void* q = LimbPool::take(wordsOf(size));
  std::memcpy(q, p, oldSize < size ? oldSize : size);
  LimbPool::give(p, wordsOf(oldSize));
  return q;
}

void release(void* p, std::size_t size) { LimbPool::give(p, wordsOf(size)); }

} // namespace

void throwBadAllocFromGmp() { mp_set_memory_functions(allocate, reallocate, release); }

} // namespace double_description
