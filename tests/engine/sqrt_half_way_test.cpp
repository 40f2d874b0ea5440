// The exponents from which no x has twice its root next to a half-way point (kFirstTieFreeExponent):
// every odd j with j^2 mod N in [1, 65536], N = 16 10^e, found from the square roots of each such
// residue modulo 2^(e+4) and 5^e joined by the Chinese remainder theorem; that enumeration checked
// against a plain scan of every j for small N, and the roots it finds below it tied to x that really get
// no start.
#include <gtest/gtest.h>
#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <vector>

#include "engine/sqrt_start.h"

namespace kelvatro {
namespace {

using boost::multiprecision::cpp_int;
using boost::multiprecision::powm;

cpp_int pow_of(std::uint32_t base, std::uint32_t n) {
  cpp_int p = 1;
  for (std::uint32_t i = 0; i < n; ++i) p *= base;
  return p;
}

// An odd residue D = 5^a D' (5 not dividing D', a even) with a square root of D' modulo 5^(top - a) and
// one of D modulo 2^(top + 4): every root for a smaller e is one of these reduced, or follows from it.
struct ResidueRoots {
  std::uint32_t residue = 0;
  std::uint32_t fives = 0;  // a
  cpp_int root5;            // of D' modulo 5^(top - a)
  std::uint64_t root2 = 0;  // of D modulo 2^(top + 4)
};

// The odd residues up to max_residue that are squares modulo 2^(top+4) and 5^top (5^top > max_residue,
// top + 4 <= 63), each with its roots. An odd square is 1 modulo 8, and so is every odd residue that has
// a root modulo 2^n (n >= 3); modulo 5, 1 and 4 are the squares.
std::vector<ResidueRoots> residue_roots(std::uint32_t max_residue, std::uint32_t top) {
  std::vector<ResidueRoots> out;
  for (std::uint32_t d = 1; d <= max_residue; d += 8) {
    ResidueRoots r;
    r.residue = d;
    std::uint32_t rest = d;
    while (rest % 5 == 0) {
      rest /= 5;
      ++r.fives;
    }
    if (r.fives % 2 != 0 || (rest % 5 != 1 && rest % 5 != 4)) continue;
    // Modulo 5^i to 5^(i+1): r + t 5^i with t = -(r^2 - D') / 5^i / (2 r) modulo 5, and 2r = 2 r0 mod 5.
    const std::uint32_t r0 = rest % 5 == 1 ? 1 : 2;
    const std::uint32_t half_inverse = r0 == 1 ? 3 : 4;  // 1 / (2 r0) modulo 5
    cpp_int root = r0, power = 5;
    for (std::uint32_t i = 1; i < top - r.fives; ++i) {
      const cpp_int excess = (root * root - rest) / power;  // exact: root^2 = D' modulo 5^i
      const int digit = static_cast<int>(((excess % 5) + 5) % 5);
      root += power * ((5 - (digit * static_cast<int>(half_inverse)) % 5) % 5);
      power *= 5;
    }
    r.root5 = root;
    // Modulo 2^i to 2^(i+1) (i >= 3): r, or r + 2^(i-1) when r^2 - D is not yet divisible by 2^(i+1).
    std::uint64_t root2 = 1;
    for (std::uint32_t i = 3; i < top + 4; ++i) {
      const std::uint64_t mask = (std::uint64_t{1} << (i + 1)) - 1;
      if (((root2 * root2 - d) & mask) != 0) root2 += std::uint64_t{1} << (i - 1);
    }
    r.root2 = root2;
    out.push_back(r);
  }
  return out;
}

struct HalfWayRoot {
  cpp_int j;
  std::uint32_t residue = 0;
  bool operator==(const HalfWayRoot&) const = default;
  bool operator<(const HalfWayRoot& o) const { return j < o.j || (j == o.j && residue < o.residue); }
};
std::ostream& operator<<(std::ostream& out, const HalfWayRoot& r) { return out << r.j << "^2 = " << r.residue; }

// Every odd j with sqrt(N) < j < below and j^2 mod N = D for a D of `roots` (prepared for a top of at
// least e, with 5^e above every D), N = 16 10^e.
std::vector<HalfWayRoot> half_way_roots(const std::vector<ResidueRoots>& roots, std::uint32_t e, const cpp_int& below) {
  const std::uint32_t n = e + 4;
  const cpp_int two_n = cpp_int(1) << n, five_e = pow_of(5, e), modulus = two_n * five_e;
  // j = u c2 + v c5 (mod N) for u a root modulo 2^n and v one modulo 5^e.
  const cpp_int order = two_n / 4, half_of_one = (five_e + 1) / 2;               // 1 / 2 modulo 5^e
  const cpp_int c2 = five_e * cpp_int(powm(five_e, cpp_int(order - 1), two_n));  // 5^e has order dividing 2^(n-2)
  const cpp_int c5 = two_n * cpp_int(powm(half_of_one, n, five_e));
  std::vector<HalfWayRoot> out;
  for (const ResidueRoots& r : roots) {
    const std::uint64_t mask = (std::uint64_t{1} << n) - 1, half = std::uint64_t{1} << (n - 1);
    const std::uint64_t u0 = r.root2 & mask;
    const std::uint64_t us[4] = {u0, (0 - u0) & mask, (u0 + half) & mask, (half - u0) & mask};
    const std::uint32_t lifts = r.fives / 2;
    const cpp_int inner = pow_of(5, e - r.fives), scale = pow_of(5, lifts);
    const cpp_int v0 = r.root5 % inner, minus_v0 = inner - v0;
    std::vector<cpp_int> vs;
    for (const cpp_int* base : {&v0, &minus_v0}) {
      for (cpp_int t = 0; t < scale; ++t) vs.push_back((scale * (*base + t * inner)) % five_e);
    }
    std::sort(vs.begin(), vs.end());
    vs.erase(std::unique(vs.begin(), vs.end()), vs.end());
    for (const std::uint64_t u : us) {
      for (const cpp_int& v : vs) {
        for (cpp_int j = (u * c2 + v * c5) % modulus; j < below; j += modulus) {
          if (j * j > modulus) out.push_back({j, r.residue});
        }
      }
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The same by looking at every odd j.
std::vector<HalfWayRoot> scanned_half_way_roots(std::uint32_t e, std::uint32_t max_residue, std::uint64_t below) {
  const std::uint64_t modulus = 16 * static_cast<std::uint64_t>(pow_of(10, e));
  std::vector<HalfWayRoot> out;
  for (std::uint64_t j = 1; j < below; j += 2) {
    const auto residue = static_cast<std::uint32_t>((static_cast<unsigned __int128>(j) * j) % modulus);
    if (residue >= 1 && residue <= max_residue && static_cast<unsigned __int128>(j) * j > modulus) {
      out.push_back({cpp_int(j), residue});
    }
  }
  return out;
}

TEST(SqrtHalfWay, EnumerationFindsWhatAScanOfEveryOddRootFinds) {
  struct Case {
    std::uint32_t e, max_residue;
    std::uint64_t below;
  };
  // 5^e above the largest residue, and j past N so that roots repeat.
  for (const Case c : {Case{3, 123, 64000}, Case{4, 600, 350000}, Case{5, 3000, 1700000}, Case{6, 15000, 16000100}}) {
    SCOPED_TRACE(c.e);
    const auto found = half_way_roots(residue_roots(c.max_residue, c.e), c.e, cpp_int(c.below));
    const auto scanned = scanned_half_way_roots(c.e, c.max_residue, c.below);
    EXPECT_GT(scanned.size(), 10u);
    EXPECT_EQ(found, scanned);
  }
}

constexpr std::uint32_t kTop = 56;  // 2s - sx at most: s and sx are at most 28
const std::vector<ResidueRoots>& tie_residues() {
  static const std::vector<ResidueRoots> roots = residue_roots(65536, kTop);
  return roots;
}
const cpp_int kJLimit = cpp_int(1) << 98;  // j = 2k + 1 with k + 133 < 2^97

TEST(SqrtHalfWay, NoRootBelowTwoToThe98FromTheFirstTieFreeExponentOn) {
  for (std::uint32_t e = sqrt_start_detail::kFirstTieFreeExponent; e <= kTop; ++e) {
    EXPECT_TRUE(half_way_roots(tie_residues(), e, kJLimit).empty()) << "e = " << e;
  }
  // The one just below: exactly one j, so the first tie-free exponent is no lower.
  const auto below = half_way_roots(tie_residues(), sqrt_start_detail::kFirstTieFreeExponent - 1, kJLimit);
  ASSERT_EQ(below.size(), 1u);
  EXPECT_EQ(below[0].j, cpp_int("261164989296953058069736141591"));
  EXPECT_EQ(below[0].residue, 11281u);
}

// The roots at e = 30 to 33 make x = m 10^-(56 - e), m = (j^2 - D) / N, whose root lies
// in scale 28's band with 4x / u^2 = 16 m 10^e: each gets no start, by the half-way check alone.
TEST(SqrtHalfWay, RootsBelowTheFirstTieFreeExponentAreXThatGetNoStart) {
  int checked = 0;
  for (std::uint32_t e = 30; e <= 33; ++e) {
    const cpp_int modulus = 16 * pow_of(10, e);
    for (const HalfWayRoot& root : half_way_roots(tie_residues(), e, kJLimit)) {
      const cpp_int m = (root.j * root.j - root.residue) / modulus;
      ASSERT_LT(m, cpp_int(1) << 96);
      const auto mantissa = (static_cast<unsigned __int128>(static_cast<std::uint64_t>(m >> 64)) << 64) |
                            static_cast<std::uint64_t>(m & ((cpp_int(1) << 64) - 1));
      const Decimal x = *Decimal::from_parts(mantissa, 56 - e, false);
      EXPECT_FALSE(proven_sqrt_start(x).has_value()) << to_string(x) << " (e = " << e << ")";
      EXPECT_FALSE(has_proven_sqrt_start(x)) << to_string(x);
      ++checked;
    }
  }
  EXPECT_GT(checked, 600);
}

}  // namespace
}  // namespace kelvatro
