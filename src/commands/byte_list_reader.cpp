// The quick readers of a byte list's text. The compact reader is the one a page's import takes: it
// never looks at an element's length before reading it, since the lengths of a file's random-looking
// bytes would defeat any branch prediction, and it finds the elements from the positions of the commas
// in 16-byte blocks rather than by walking from one element to the next (a walk makes each element wait
// for the end of the one before it).
#include "commands/byte_list_reader.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/huge_pages.h"

namespace kelvatro {

namespace {

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

constexpr std::size_t kBlock = 16;

// Bit i of `commas` is set when byte i of the block is a comma, bit i of `others` when it is neither a
// comma nor a digit.
struct BlockMasks {
  unsigned commas = 0;
  unsigned others = 0;
};

BlockMasks block_masks(const char* block) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  const __m128i commas = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(','));
  // A digit is a byte whose distance above '0' is at most 9, compared without sign.
  const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
  const __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(9)), offset);
  const auto comma_bits = static_cast<unsigned>(_mm_movemask_epi8(commas));
  const auto digit_bits = static_cast<unsigned>(_mm_movemask_epi8(digits));
  return {comma_bits, ~(comma_bits | digit_bits) & 0xFFFFu};
#else
  BlockMasks masks;
  for (std::size_t i = 0; i < kBlock; ++i) {
    const auto byte = static_cast<unsigned char>(block[i]);
    if (byte == ',') {
      masks.commas |= 1u << i;
    } else if (static_cast<unsigned>(byte - '0') > 9) {
      masks.others |= 1u << i;
    }
  }
  return masks;
#endif
}

#if defined(__SSE2__)
// For each lane of the 16 bytes at `block` (at least four bytes into the text, all of them and the four
// before digits or commas): the value of the element that would end there, from the up to three digits
// right before it, stored in `values`; returned, the mask of the lanes where that element is unfit (no
// digit, more than three, a leading zero, above 255). Only the comma lanes are used.
unsigned read_lane_values(const char* block, std::uint8_t* values) {
  const __m128i zero = _mm_setzero_si128();
  auto digits_before = [&](int back, __m128i& digit, __m128i& is_digit) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block - back));
    digit = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    is_digit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
  };
  __m128i ones, one, tens, two, hundreds, three, fourth, four;
  digits_before(1, ones, one);
  digits_before(2, tens, two);
  digits_before(3, hundreds, three);
  digits_before(4, fourth, four);
  two = _mm_and_si128(two, one);  // lanes of elements with at least two digits, and so on
  three = _mm_and_si128(three, two);
  four = _mm_and_si128(four, three);
  ones = _mm_and_si128(ones, one);
  tens = _mm_and_si128(tens, two);
  hundreds = _mm_and_si128(hundreds, three);
  auto value_of = [&](auto widen) {
    return _mm_add_epi16(_mm_add_epi16(widen(ones), _mm_mullo_epi16(widen(tens), _mm_set1_epi16(10))),
                         _mm_mullo_epi16(widen(hundreds), _mm_set1_epi16(100)));
  };
  const __m128i low = value_of([&](__m128i v) { return _mm_unpacklo_epi8(v, zero); });
  const __m128i high = value_of([&](__m128i v) { return _mm_unpackhi_epi8(v, zero); });
  _mm_store_si128(reinterpret_cast<__m128i*>(values), _mm_packus_epi16(low, high));
  const __m128i above =
      _mm_packs_epi16(_mm_cmpgt_epi16(low, _mm_set1_epi16(255)), _mm_cmpgt_epi16(high, _mm_set1_epi16(255)));
  const __m128i leading_zero =
      _mm_or_si128(_mm_andnot_si128(three, _mm_and_si128(two, _mm_cmpeq_epi8(tens, zero))),
                   _mm_andnot_si128(four, _mm_and_si128(three, _mm_cmpeq_epi8(hundreds, zero))));
  const __m128i unfit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(one, zero), four), _mm_or_si128(above, leading_zero));
  return static_cast<unsigned>(_mm_movemask_epi8(unfit));
}
#endif

// The set bits of a block mask; std::popcount becomes a library call on processors assumed to lack
// the instruction.
std::size_t count_bits(unsigned mask) {
  mask = mask - ((mask >> 1) & 0x5555u);
  mask = (mask & 0x3333u) + ((mask >> 2) & 0x3333u);
  mask = (mask + (mask >> 4)) & 0x0F0Fu;
  return (mask + (mask >> 8)) & 0x1Fu;
}

// Calls `visit(base, masks)` for the blocks covering [begin, end), the last one padded with digits.
template <class Visit>
void for_each_block(const char* text, std::size_t begin, std::size_t end, Visit&& visit) {
  std::size_t base = begin;
  for (; base + kBlock <= end; base += kBlock) visit(base, block_masks(text + base));
  if (base < end) {
    char tail[kBlock];
    std::memset(tail, '0', kBlock);
    std::memcpy(tail, text + base, end - base);
    visit(base, block_masks(tail));
  }
}

}  // namespace

bool read_compact_byte_list(std::string_view text, std::vector<std::uint8_t>& out) {
  const std::size_t size = text.size();
  if (size < 3 || text.front() != '[' || text.back() != ']') return false;
  const char* data = text.data();
  const std::size_t body_end = size - 1;  // the closing bracket

  std::size_t commas = 0;
  unsigned others = 0;
  for_each_block(data, 1, body_end, [&](std::size_t, BlockMasks masks) {
    commas += count_bits(masks.commas);
    others |= masks.others;
  });
  if (others != 0) return false;

  // Sized exactly (every element ends at a comma or at the closing bracket), so only pages that are
  // written are touched.
  const std::size_t count = commas + 1;
  out.clear();
  out.reserve(count);
  advise_huge_pages(out.data(), count);
  out.resize(count);
  std::uint8_t* next = out.data();

  // Between the separators `before` and `end` (a comma, or the closing bracket) stand only digits. The
  // value is read from the three bytes before `end`, the ones outside the element masked off; what
  // makes an element unfit (no digit, more than three, a leading zero, above 255) is one unsigned
  // comparison against its length's range, gathered in `unfit` and looked at once, at the end.
  // Indexed by the element's length, 4 standing for any longer one.
  static constexpr std::uint32_t kKeep[5] = {0, 0xFF0000, 0xFFFF00, 0xFFFFFF, 0xFFFFFF};
  static constexpr unsigned kLowest[5] = {1000, 0, 10, 100, 1000};  // 1000: never fits
  static constexpr unsigned kSpan[5] = {0, 255, 245, 155, 0};       // highest fitting minus lowest
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  std::size_t before = 0;  // the opening bracket
  unsigned unfit = 0;
  auto element = [&](std::size_t end) {
    const std::size_t length = std::min<std::size_t>(end - before - 1, 4);
    std::uint32_t word;
    if (end >= 3) [[likely]] {
      std::memcpy(&word, bytes + end - 3, 4);
    } else {
      // The first element, right after the bracket: the bytes before the text are never read.
      unsigned char padded[4] = {'[', '[', '[', bytes[end]};
      std::memcpy(padded + 3 - end, bytes, end);
      std::memcpy(&word, padded, 4);
    }
    if constexpr (std::endian::native == std::endian::big) word = std::byteswap(word);
    const std::uint32_t keep = kKeep[length];
    const std::uint32_t digits = (word & keep) - (0x303030u & keep);  // kept bytes are digits: no borrow
    const unsigned value = (digits & 0xFF) * 100 + ((digits >> 8) & 0xFF) * 10 + (digits >> 16);
    unfit |= static_cast<unsigned>(value - kLowest[length] > kSpan[length]);
    *next++ = static_cast<std::uint8_t>(value);
    before = end;
  };
  auto elements_of_block = [&](std::size_t base, BlockMasks masks) {
    for (unsigned bits = masks.commas; bits != 0; bits &= bits - 1) {
      element(base + static_cast<std::size_t>(std::countr_zero(bits)));
    }
  };
  std::size_t base = 1;
#if defined(__SSE2__)
  // After the first block every lane can look four bytes back without leaving the text: the elements
  // ending in a block are then read all at once, lane by lane, and only copied out at the commas.
  if (base + kBlock <= body_end) {
    elements_of_block(base, block_masks(data + base));
    base += kBlock;
  }
  alignas(16) std::uint8_t lane_values[kBlock];
  for (; base + kBlock <= body_end; base += kBlock) {
    const unsigned commas = block_masks(data + base).commas;
    unfit |= read_lane_values(data + base, lane_values) & commas;
    for (unsigned bits = commas; bits != 0; bits &= bits - 1) *next++ = lane_values[std::countr_zero(bits)];
    if (commas != 0) before = base + 31 - static_cast<std::size_t>(std::countl_zero(commas));
  }
#endif
  for_each_block(data, base, body_end, elements_of_block);
  element(body_end);
  end_huge_page_advice(out.data(), count);
  return unfit == 0;
}

bool read_plain_byte_list(std::string_view text, std::vector<std::uint8_t>& out) {
  const char* p = text.data();
  const char* end = p + text.size();
  auto skip = [&] {
    while (p < end && is_json_space(*p)) ++p;
  };
  auto digit = [](char c) { return static_cast<unsigned>(c - '0') <= 9; };
  if (p == end || *p != '[') return false;
  ++p;
  skip();
  if (p < end && *p == ']') {
    ++p;
    skip();
    out.clear();
    return p == end;
  }
  // Every element after the first is read after a comma, so the commas bound the count; the buffer is
  // written through a pointer and cut to size at the end.
  out.clear();
  out.resize(static_cast<std::size_t>(std::count(p, end, ',')) + 1);
  std::uint8_t* next = out.data();
  while (true) {
    // The usual element, one to three digits and a comma, read without a branch on its length: the
    // lengths of random bytes would defeat any prediction.
    if (end - p >= 4) {
      unsigned d0 = static_cast<unsigned char>(p[0]) - unsigned{'0'};
      unsigned d1 = static_cast<unsigned char>(p[1]) - unsigned{'0'};
      unsigned d2 = static_cast<unsigned char>(p[2]) - unsigned{'0'};
      unsigned second = d1 <= 9;
      unsigned third = second & (d2 <= 9);
      unsigned one = d0;
      unsigned two = d0 * 10 + d1;
      unsigned three = two * 10 + d2;
      // Masks pick the value of the digits present; the whole test is one branch, nearly always taken.
      unsigned value = one ^ ((one ^ two) & (0u - second));
      value ^= (value ^ three) & (0u - third);
      unsigned length = 1 + second + third;
      unsigned fits = (d0 <= 9) & (p[length] == ',') & (value <= 255) & ((d0 != 0) | (second ^ 1));
      if (fits != 0) {
        *next++ = static_cast<std::uint8_t>(value);
        p += length + 1;
        continue;
      }
    }
    // Anything else (white space, the last element, a number that does not fit) step by step.
    skip();
    if (p == end || !digit(*p)) return false;
    unsigned value = static_cast<unsigned>(*p++ - '0');
    if (p < end && digit(*p)) {
      if (value == 0) return false;  // "01" is no JSON number
      value = value * 10 + static_cast<unsigned>(*p++ - '0');
      if (p < end && digit(*p)) {
        value = value * 10 + static_cast<unsigned>(*p++ - '0');
        if (value > 255 || (p < end && digit(*p))) return false;
      }
    }
    *next++ = static_cast<std::uint8_t>(value);
    skip();
    if (p == end) return false;
    if (*p == ']') break;
    if (*p != ',') return false;
    ++p;
  }
  ++p;
  skip();
  out.resize(static_cast<std::size_t>(next - out.data()));
  return p == end;
}

}  // namespace kelvatro
