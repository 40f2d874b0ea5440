// The large-page advice changes how memory is backed, never what it holds: written before, between
// and after the advice and its end, a buffer reads back the same, at any alignment and size around
// the floor; a null or tiny buffer is left alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/huge_pages.h"

namespace kelvatro {
namespace {

TEST(HugePages, AdviceKeepsWhatTheBufferHolds) {
  for (std::size_t size : {std::size_t{0}, std::size_t{4096}, kHugePageAdviceFloor - 1, kHugePageAdviceFloor,
                           std::size_t{6} * 1024 * 1024 + 12345}) {
    for (std::size_t offset : {std::size_t{0}, std::size_t{1}, std::size_t{4095}}) {
      std::vector<std::uint8_t> buffer(size + offset);
      for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(i * 7);
      std::uint8_t* data = buffer.data() + offset;
      advise_huge_pages(data, size);
      for (std::size_t i = offset; i < buffer.size(); i += 4093) ASSERT_EQ(buffer[i], static_cast<std::uint8_t>(i * 7));
      for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 13);
      end_huge_page_advice(data, size);
      for (std::size_t i = 0; i < size; ++i) ASSERT_EQ(data[i], static_cast<std::uint8_t>(i * 13)) << size << " " << i;
    }
  }
  advise_huge_pages(nullptr, kHugePageAdviceFloor * 2);
  end_huge_page_advice(nullptr, kHugePageAdviceFloor * 2);
}

}  // namespace
}  // namespace kelvatro
