// SecretText leaves no copy of the key behind: wiping clears the whole reserved storage, a moved-from
// text is wiped too (short texts live inside the object, where no allocator sees them), it cannot be
// copied, and printing it shows only the mask.
#include "platform/secret_text.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <sstream>
#include <type_traits>

// Replacements of the global allocation functions: new takes its blocks from malloc, and delete counts
// the marker bytes still present in a block at the moment it is handed back. (Both are replaced so that
// they stay a matching pair under the address sanitizer, whose own operator new is not malloc.)
namespace {
constexpr char kMarker = '\x7e';
bool watching_frees = false;
std::size_t freed_marker_bytes = 0;

void inspect_and_free(void* block, std::size_t size) noexcept {
  if (watching_frees && block != nullptr) {
    const char* bytes = static_cast<const char*>(block);
    freed_marker_bytes += static_cast<std::size_t>(std::count(bytes, bytes + size, kMarker));
  }
  std::free(block);
}
}  // namespace

void* operator new(std::size_t size) {
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { inspect_and_free(block, block ? malloc_usable_size(block) : 0); }
void operator delete(void* block, std::size_t size) noexcept { inspect_and_free(block, size); }

namespace kelvatro {
namespace {

bool all_zero(const char* data, std::size_t size) {
  return std::all_of(data, data + size, [](char c) { return c == 0; });
}

TEST(SecretText, WipeZeroesTheWholeCapacity) {
  for (std::size_t length : {3u, 64u, 1000u}) {
    SecretText text(std::string(length, 'k'));
    text.reserve(2 * length);
    const char* storage = text.data();
    text.wipe();
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(text.data(), storage) << "wiping keeps the storage so that nothing is freed unwiped";
    EXPECT_TRUE(all_zero(storage, 2 * length)) << length;
  }
}

TEST(SecretText, MovedFromTextIsWiped) {
  for (std::size_t length : {5u, 64u}) {
    SecretText source(std::string(length, 's'));
    SecretText target(std::move(source));
    EXPECT_EQ(target.view(), std::string(length, 's'));
    EXPECT_TRUE(source.empty());
    EXPECT_TRUE(all_zero(source.data(), source.capacity() + 1)) << length;

    SecretText assigned("previous");
    assigned = std::move(target);
    EXPECT_EQ(assigned.view(), std::string(length, 's'));
    EXPECT_TRUE(all_zero(target.data(), target.capacity() + 1)) << length;
  }
}

TEST(SecretText, EveryBlockGoesBackToTheHeapWiped) {
  // A text that grows reallocates; both the outgrown block and the last one are inspected on release.
  const std::string marker(100, kMarker);  // made before watching: only SecretText's blocks are seen
  freed_marker_bytes = 0;
  watching_frees = true;
  {
    SecretText text(marker);
    for (int i = 0; i < 20; ++i) text.append(marker);
  }
  watching_frees = false;
  EXPECT_EQ(freed_marker_bytes, 0u);
}

TEST(SecretText, NeverCopiedAndPrintedOnlyAsAMask) {
  static_assert(!std::is_copy_constructible_v<SecretText>);
  static_assert(!std::is_copy_assignable_v<SecretText>);
  std::ostringstream out;
  out << SecretText("0123456789abcdef");
  EXPECT_EQ(out.str(), "[secret]");
}

}  // namespace
}  // namespace kelvatro
