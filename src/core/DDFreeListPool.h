#ifndef DD_FREELISTPOOL_H
#define DD_FREELISTPOOL_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

namespace double_description {

// Per-thread free lists of word blocks, one list per size up to LARGEST
// words, each threaded through its blocks: the objects they serve are made
// and dropped by the million in a few sizes, faster than the general heap
// serves them. A block freed on a thread joins that thread's list, whichever
// thread took it. When a thread ends its lists go back to the heap; blocks
// taken or freed after that (during exit, say), and larger ones, come from
// and go straight to the heap. Owner keeps the lists of each user apart.
//
// A thread keeps at most KEPT_BYTES of each size and hands what it frees
// beyond that, a batch at a time, to a depot shared by the threads, where a
// thread whose list is empty takes a batch before it asks the heap: the
// filing thread of a shared pass frees what the other threads made, which
// would otherwise go back to the heap while they keep asking it for more.
//
// Heap is where blocks come from and go back to: the general heap, or one
// that counts them.
struct GlobalHeap {
  static void* allocate(std::size_t bytes) { return ::operator new(bytes); }
  static void release(void* block) { ::operator delete(block); }
};

template <class Owner, class Heap = GlobalHeap> class FreeListPool {
public:
  static constexpr std::size_t LARGEST = 1024;
  static constexpr std::size_t KEPT_BYTES = std::size_t(1) << 20;
  // What a thread hands to the depot at a time, and the most the depot
  // keeps of a size.
  static constexpr std::size_t BATCH_BYTES = std::size_t(1) << 16;
  static constexpr std::size_t DEPOT_BYTES = std::size_t(1) << 26;

  FreeListPool(FreeListPool const&) = delete;
  FreeListPool& operator=(FreeListPool const&) = delete;

  static void* take(std::size_t words) {
    if (void* block = takeKept(words))
      return block;
    return Heap::allocate(words * sizeof(std::uint64_t));
  }
  // A block kept in this thread's list or the depot, or null where there
  // is none: for pools whose blocks keep what they held, but for the first
  // word, which links the list.
  static void* takeKept(std::size_t words) {
    if (words > LARGEST || tState == GONE)
      return nullptr;
    FreeListPool& pool = local();
    void*& head = pool.mFree[words];
    if (head == nullptr)
      pool.mKeptBytes[words] = depot().take(words, head);
    if (head == nullptr)
      return nullptr;
    void* block = head;
    head = *static_cast<void**>(block);
    pool.mKeptBytes[words] -= words * sizeof(std::uint64_t);
    return block;
  }

  static void give(void* block, std::size_t words) {
    if (words <= LARGEST && tState != GONE) {
      FreeListPool& pool = local();
      void*& head = pool.mFree[words];
      *static_cast<void**>(block) = head;
      head = block;
      pool.mKeptBytes[words] += words * sizeof(std::uint64_t);
      if (pool.mKeptBytes[words] >= KEPT_BYTES)
        pool.handBatch(words);
      return;
    }
    Heap::release(block);
  }

  // Gives this thread's blocks of one size, and the depot's, back to the
  // heap.
  static void drain(std::size_t words) {
    if (words <= LARGEST && tState == ALIVE) {
      local().drainList(words);
      depot().drain(words);
    }
  }

private:
  enum State : std::uint8_t { UNUSED, ALIVE, GONE };

  // Batches of blocks of each size, each a list threaded through its blocks
  // as the threads' are, shared under a lock. It lives as long as the
  // process, so that threads ending after the others find it.
  class Depot {
  public:
    // Takes a batch of words-word blocks as the list at head, empty before;
    // its bytes, 0 when there is none.
    std::size_t take(std::size_t words, void*& head) {
      // Most takes of an empty list find the depot empty too: no lock then.
      if (mBytes[words].load(std::memory_order_relaxed) == 0)
        return 0;
      std::lock_guard<std::mutex> lock(mMutex);
      std::vector<Batch>& batches = mBatches[words];
      if (batches.empty())
        return 0;
      head = batches.back().mHead;
      const std::size_t bytes = batches.back().mBytes;
      batches.pop_back();
      mBytes[words] -= bytes;
      return bytes;
    }
    // Keeps the list at head, of bytes bytes, or gives it to the heap when
    // the depot holds enough of its size.
    void put(std::size_t words, void* head, std::size_t bytes) {
      {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mBytes[words] + bytes <= DEPOT_BYTES) {
          mBatches[words].push_back({head, bytes});
          mBytes[words] += bytes;
          return;
        }
      }
      release(head);
    }
    void drain(std::size_t words) {
      std::vector<Batch> batches;
      {
        std::lock_guard<std::mutex> lock(mMutex);
        batches.swap(mBatches[words]);
        mBytes[words] = 0;
      }
      for (Batch const& batch : batches)
        release(batch.mHead);
    }

  private:
    struct Batch {
      void* mHead;
      std::size_t mBytes;
    };
    static void release(void* head) {
      while (head != nullptr) {
        void* next = *static_cast<void**>(head);
        Heap::release(head);
        head = next;
      }
    }
    std::mutex mMutex;
    std::vector<Batch> mBatches[LARGEST + 1];
    // Written under the lock.
    std::atomic<std::size_t> mBytes[LARGEST + 1] = {};
  };

  static Depot& depot() {
    // Never destroyed: blocks freed during exit may still come to it.
    static Depot* const shared = new Depot;
    return *shared;
  }

  // Hands BATCH_BYTES of this thread's words-word blocks to the depot.
  void handBatch(std::size_t words) {
    const std::size_t bytes = words * sizeof(std::uint64_t);
    void* head = mFree[words];
    void* last = head;
    std::size_t handed = bytes;
    while (handed < BATCH_BYTES && *static_cast<void**>(last) != nullptr) {
      last = *static_cast<void**>(last);
      handed += bytes;
    }
    mFree[words] = *static_cast<void**>(last);
    *static_cast<void**>(last) = nullptr;
    mKeptBytes[words] -= handed;
    depot().put(words, head, handed);
  }

  FreeListPool() { tState = ALIVE; }
  ~FreeListPool() {
    tState = GONE;
    for (std::size_t words = 0; words <= LARGEST; ++words)
      drainList(words);
  }

  static FreeListPool& local() {
    thread_local FreeListPool pool;
    return pool;
  }

  void drainList(std::size_t words) {
    void*& head = mFree[words];
    while (head != nullptr) {
      void* next = *static_cast<void**>(head);
      Heap::release(head);
      head = next;
    }
    mKeptBytes[words] = 0;
  }

  // Trivially destructible, so that it still reads GONE once the pool is.
  static thread_local State tState;

  void* mFree[LARGEST + 1] = {};
  std::size_t mKeptBytes[LARGEST + 1] = {};
};

template <class Owner, class Heap>
thread_local typename FreeListPool<Owner, Heap>::State FreeListPool<Owner, Heap>::tState =
    FreeListPool<Owner, Heap>::UNUSED;

} // namespace double_description

#endif
