// Where the executable's C++ blocks come from. A run lives for a few
// milliseconds and asks for about a hundred and fifty small blocks, a few
// kilobytes in all (the list's lines, paths, the bulletins' lines), and
// frees most of them before it ends. They are handed out in order from one
// static block and never reused: a block costs a few instructions instead
// of the C library allocator's hundreds for taking and giving back, and the
// pages the run touches stay about as many. What does not fit, and every
// block asked for once the static one is used up, comes from the C
// library's allocator as before, and goes back to it. Linked into the
// executable only: the tests, and builds with a sanitizer, keep the library's
// own allocator, which checks every block.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t kRunMemorySize = 64 * 1024;
// The alignment every block from operator new is owed, on every target.
constexpr std::size_t kBlockAlignment = __STDCPP_DEFAULT_NEW_ALIGNMENT__;
static_assert((kBlockAlignment & (kBlockAlignment - 1)) == 0 && kBlockAlignment >= alignof(std::max_align_t));

alignas(kBlockAlignment) unsigned char run_memory[kRunMemorySize];
// Handed out so far; taken by one atomic step, as the Windows console may
// write from a thread of its own.
std::atomic<std::size_t> run_memory_used{0};

bool InRunMemory(const void* block) {
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  const auto begin = reinterpret_cast<std::uintptr_t>(run_memory);
  return address >= begin && address < begin + kRunMemorySize;
}

void* FromLibrary(std::size_t size) {
  for (;;) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

void* operator new(std::size_t size) {
  if (size < kRunMemorySize) {
    // At least one byte, so that every block has an address of its own.
    const std::size_t taken = (size + kBlockAlignment) & ~(kBlockAlignment - 1);
    const std::size_t start = run_memory_used.fetch_add(taken, std::memory_order_relaxed);
    if (start <= kRunMemorySize - taken) return run_memory + start;
  }
  return FromLibrary(size);
}

void operator delete(void* block) noexcept {
  if (!InRunMemory(block)) std::free(block);
}

void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
