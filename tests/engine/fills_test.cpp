// The fill-level rules of the order loop, each on its own: order prices, which bar price fills an order
// (gaps fill at the open, exact touches at the price), commission with its minimum, the lot-rounded sizing
// and its bisection, closing longs and shorts with every cost, the fill table by account state, and the
// compact legs text.
#include "engine/fills.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <string>

#include "account_fixture.h"

namespace kelvatro {
namespace {

using testing::day;
using testing::dec;
using testing::text;

// --- order_price -------------------------------------------------------------------------------------

struct OrderPriceCase {
  Signal side;
  OrderTypeKind kind;
  // Compared as text, so the scale counts too: 1000.00 x 0.01 is 10.0000 with four places, which
  // makes a limit buy 990.0000, while a market order hands back the reference close untouched as
  // 1000.00.
  const char* expected;
};

TEST(OrderPrice, OffsetsFromTheReferenceClose) {
  const OrderPriceCase cases[] = {
      {Signal::Buy, OrderTypeKind::Market, "1000.00"}, {Signal::Sell, OrderTypeKind::Market, "1000.00"},
      {Signal::Buy, OrderTypeKind::Limit, "990.0000"}, {Signal::Sell, OrderTypeKind::Limit, "1010.0000"},
      {Signal::Buy, OrderTypeKind::Stop, "1010.0000"}, {Signal::Sell, OrderTypeKind::Stop, "990.0000"},
  };
  for (const auto& c : cases) {
    // A new DecimalOps for each case keeps a failure in one case from showing up in the check of
    // the next.
    DecimalOps ops;
    EXPECT_EQ(text(order_price(ops, c.side, dec("1000.00"), dec("0.01"), c.kind)), c.expected)
        << static_cast<int>(c.side) << " " << order_type_name(c.kind);
    EXPECT_FALSE(ops.failed());
  }
}

// --- try_fill_order ----------------------------------------------------------------------------------

struct FillCase {
  const char* name;
  Signal side;
  OrderTypeKind kind;
  const char* open;
  const char* high;
  const char* low;
  // The order's own price, as order_price would have set it. The market cases give 1000 here and
  // still expect the open of 1003, which shows that the price plays no part for them.
  const char* price;
  const char* expected;  // nullptr: no fill
};

// The open decides first. A limit buy at 990 with an open of 985 gets the better 985, and a stop
// buy at 1010 with an open of 1020 has to take the worse 1020. Otherwise the bar's low or high
// must reach the price, equality included: a low of 990 fills a limit buy at 990, a low of 991
// does not.
TEST(TryFillOrder, GapsFillAtTheOpenAndTouchesAtThePrice) {
  const FillCase cases[] = {
      {"market buy", Signal::Buy, OrderTypeKind::Market, "1003", "1010", "990", "1000", "1003"},
      {"market sell", Signal::Sell, OrderTypeKind::Market, "1003", "1010", "990", "1000", "1003"},
      {"limit buy gap below", Signal::Buy, OrderTypeKind::Limit, "985", "995", "980", "990", "985"},
      {"limit buy open at price", Signal::Buy, OrderTypeKind::Limit, "990", "995", "989", "990", "990"},
      {"limit buy low touches", Signal::Buy, OrderTypeKind::Limit, "1000", "1005", "990", "990.00", "990.00"},
      {"limit buy misses", Signal::Buy, OrderTypeKind::Limit, "1000", "1005", "991", "990", nullptr},
      {"limit sell gap above", Signal::Sell, OrderTypeKind::Limit, "1015", "1020", "1012", "1010", "1015"},
      {"limit sell high touches", Signal::Sell, OrderTypeKind::Limit, "1000", "1010", "995", "1010", "1010"},
      {"limit sell misses", Signal::Sell, OrderTypeKind::Limit, "1000", "1009", "995", "1010", nullptr},
      {"stop buy gap above", Signal::Buy, OrderTypeKind::Stop, "1020", "1025", "1015", "1010", "1020"},
      {"stop buy high touches", Signal::Buy, OrderTypeKind::Stop, "1000", "1010", "995", "1010", "1010"},
      {"stop buy misses", Signal::Buy, OrderTypeKind::Stop, "1000", "1009", "995", "1010", nullptr},
      {"stop sell gap below", Signal::Sell, OrderTypeKind::Stop, "980", "985", "975", "990", "980"},
      {"stop sell low touches", Signal::Sell, OrderTypeKind::Stop, "1000", "1005", "990", "990", "990"},
      {"stop sell misses", Signal::Sell, OrderTypeKind::Stop, "1000", "1005", "991", "990", nullptr},
  };
  for (const auto& c : cases) {
    DailyPrice bar;
    bar.open = dec(c.open);
    bar.high = dec(c.high);
    bar.low = dec(c.low);
    // The table has no column for the close because each expected fill is the open or the order
    // price. The open stands in to complete the bar.
    bar.close = dec(c.open);
    const auto fill = try_fill_order(c.side, bar, dec(c.price), c.kind);
    if (c.expected == nullptr) {
      EXPECT_FALSE(fill.has_value()) << c.name;
    } else {
      // ASSERT rather than EXPECT, since the next line dereferences the optional and must not run
      // when it is empty.
      ASSERT_TRUE(fill.has_value()) << c.name;
      // The text tells which value was returned: with a low of 990 and an order price of 990.00
      // the fill must read 990.00, the order's price and not the bar's low.
      EXPECT_EQ(text(*fill), c.expected) << c.name;
    }
  }
}

// --- costs -------------------------------------------------------------------------------------------

struct CommissionCase {
  std::int64_t quantity;
  const char* price;
  const char* rate;
  const char* minimum;
  // The scale shows which side won. The product adds up the scales of its factors, so 100 x
  // 1523.50 x 0.001 gives 152.35000 with five places, while a minimum that wins keeps the scale it
  // was configured with.
  const char* expected;
};

TEST(ComputeCommission, LargerOfRateAndMinimumWithTheMinimumOnATie) {
  const CommissionCase cases[] = {
      {900, "1000", "0.001", "0", "900.000"},     {100, "1523.50", "0.001", "0", "152.35000"},
      {10, "1000", "0.001", "100", "100"},   // below the minimum
      {100, "1000", "0.001", "100", "100"},  // equal in value: the minimum's own text, not "100.000"
      {100, "1000", "0.001", "100.00", "100.00"}, {101, "1000", "0.001", "100", "101.000"},
  };
  for (const auto& c : cases) {
    DecimalOps ops;
    EXPECT_EQ(text(compute_commission(ops, c.quantity, dec(c.price), {dec(c.rate), dec(c.minimum)})), c.expected)
        << c.quantity << " x " << c.price << " x " << c.rate << " min " << c.minimum;
  }
}

// Commission and slippage are each 900 x 1000 x 0.001 = 900.000, and the entry cost is 900 000 +
// 900.000 + 900.000 = 901800.000. The sum keeps the three places of its finest term.
TEST(ComputeCosts, SlippageAndEntryCostOfTheNineHundredShareCase) {
  DecimalOps ops;
  const CommissionConfig commission{dec("0.001"), dec("0")};
  const SlippageConfig slippage{dec("0.001")};
  EXPECT_EQ(text(compute_slippage(ops, 900, dec("1000"), slippage)), "900.000");
  EXPECT_EQ(text(compute_entry_cost(ops, 900, dec("1000"), commission, slippage)), "901800.000");
  EXPECT_FALSE(ops.failed());
}

// --- compute_order_quantity --------------------------------------------------------------------------

struct SizingCase {
  const char* name;
  const char* cash;
  const char* price;
  PositionSizing sizing;
  const char* minimum;
  std::uint32_t lot;
  // Empty means no order, which is a normal outcome. Calculation errors travel in the outer result
  // of compute_order_quantity instead.
  std::optional<std::int64_t> expected;
};

const PositionSizing kAllIn{SizingType::AllIn, std::nullopt, std::nullopt};
// Takes an optional so that a case can also build a fixed sizing whose share count is absent. The
// same holds for the amount below.
PositionSizing shares(std::optional<std::int64_t> n) { return {SizingType::FixedShares, n, std::nullopt}; }
PositionSizing amount(std::optional<Decimal> a) { return {SizingType::FixedAmount, std::nullopt, a}; }

// All in: 1 000 000 / (1000 x 1.002) gives 998 whole units, so 9 lots of 100. That estimate leaves
// out the minimum commission. With a minimum of 99 500, 900 shares cost 900 000 + 99 500 + 900 = 1
// 000 400, which is too much, and 800 shares cost 900 300, which fits. A fixed count is rounded
// down to lots but is not reduced to fit the cash: 1000 shares cost 1 002 000, so there is no
// order.
TEST(ComputeOrderQuantity, WholeLotsThatTheCashPays) {
  // Commission 0.001 (with the minimum given) and slippage 0.001 throughout.
  const SizingCase cases[] = {
      {"all in: 998 units, 9 lots", "1000000", "1000", kAllIn, "0", 100, 900},
      {"all in, lot 0 counts as 1", "1000000", "1000", kAllIn, "0", 0, 998},
      {"all in, minimum shrinks the lots", "1000000", "1000", kAllIn, "99500", 100, 800},
      {"all in, minimum prices out one lot", "100500", "1000", kAllIn, "1000", 100, std::nullopt},
      {"all in, less than a lot", "99000", "1000", kAllIn, "0", 100, std::nullopt},
      {"all in, no cash", "0", "1000", kAllIn, "0", 100, std::nullopt},
      {"all in, negative cash", "-5000", "1000", kAllIn, "0", 1, std::nullopt},
      {"price zero", "1000000", "0", kAllIn, "0", 100, std::nullopt},
      {"price negative", "1000000", "-1", kAllIn, "0", 100, std::nullopt},
      {"fixed 150, lot 100", "1000000", "1000", shares(150), "0", 100, 100},
      {"fixed 50, lot 100", "1000000", "1000", shares(50), "0", 100, std::nullopt},
      {"fixed absent", "1000000", "1000", shares(std::nullopt), "0", 100, std::nullopt},
      {"fixed negative never opens", "1000000", "1000", shares(-150), "0", 100, std::nullopt},
      {"fixed -50 with lot 1", "1000000", "1000", shares(-50), "0", 1, std::nullopt},
      {"fixed too dear is not reduced", "1000000", "1000", shares(1000), "0", 100, std::nullopt},
      {"fixed cost exactly the cash", "100200", "1000", shares(100), "0", 100, 100},
      {"amount bounds the lots", "1000000", "1000", amount(dec("250000")), "0", 100, 200},
      {"amount above cash: cash decides", "1000000", "1000", amount(dec("5000000")), "0", 100, 900},
      {"amount absent", "1000000", "1000", amount(std::nullopt), "0", 100, std::nullopt},
      {"amount zero", "1000000", "1000", amount(dec("0")), "0", 100, std::nullopt},
      {"amount negative", "1000000", "1000", amount(dec("-250000")), "0", 100, std::nullopt},
  };
  for (const auto& c : cases) {
    auto q = compute_order_quantity(dec(c.cash), dec(c.price), c.sizing, {dec("0.001"), dec(c.minimum)}, {dec("0.001")},
                                    c.lot);
    // Checks the outer result first: each case in this table, even one with a zero price or an
    // absent amount, must end without an error.
    ASSERT_TRUE(q.has_value()) << c.name;
    EXPECT_EQ(*q, c.expected) << c.name;
  }
}

// The cost factor is 1 - 0.5 - 0.5 = 0, so the budget would be divided by price x 0. This has to
// come back as an error and not as an empty quantity.
TEST(ComputeOrderQuantity, RatesSummingToMinusOneDivideByZero) {
  auto q = compute_order_quantity(dec("1000000"), dec("1000"), kAllIn, {dec("-0.5"), dec("0")}, {dec("-0.5")}, 1);
  ASSERT_FALSE(q.has_value());
  EXPECT_EQ(engine_error_text(q.error()), "Calculation error: Division by zero");
}

// 10^25 units at price 1 fit a decimal but not a 64-bit count, whose limit is about 9.2 x 10^18.
// The result is no order and no error, unlike the division by zero above.
TEST(ComputeOrderQuantity, UnitsBeyondSixtyFourBitsGiveNoOrder) {
  auto q =
      compute_order_quantity(dec("10000000000000000000000000"), dec("1"), kAllIn, {dec("0"), dec("0")}, {dec("0")}, 1);
  ASSERT_TRUE(q.has_value());
  EXPECT_EQ(*q, std::nullopt);
}

// The bisection over every lot count up to what the budget allows, as the sizing first did it: the
// sizing's one-step answer for the largest count must agree with it, error or count.
EngineResult<std::optional<std::int64_t>> bisected_quantity(Decimal cash, Decimal price, Decimal budget,
                                                            const CommissionConfig& commission,
                                                            const SlippageConfig& slippage, std::int64_t lot) {
  // Has to come before the division, because a price of zero would make the divisor zero and turn
  // a case of no order into an error.
  if (price <= Decimal{}) return std::nullopt;
  DecimalOps ops;
  // What one unit of traded value costs with both rates on top, for example 1 + 0.001 + 0.001 =
  // 1.002. The minimum commission is not in it, so the count derived from it is only an upper
  // bound for the search when a minimum applies.
  const Decimal factor = ops.add(ops.add(dec("1"), commission.rate), slippage.rate);
  const Decimal units_exact = ops.div(budget, ops.mul(price, factor));
  if (ops.failed()) return std::unexpected(ops.failure());
  const std::optional<std::int64_t> units = floor_to_i64(units_exact);
  // Empty units mean a count beyond 64 bits. A quotient of zero or less means that the budget does
  // not reach one lot, which also covers a zero or negative budget.
  if (!units || *units / lot <= 0) return std::nullopt;
  std::optional<std::int64_t> best;
  // Counts below lo are known to fit the cash and counts above hi are known not to, which relies
  // on a cost that does not fall as the count grows. With 9 lots and the 99 500 minimum the search
  // tries 5, 7 and 8, which fit, then 9, which does not, and ends with 800 shares.
  for (std::int64_t lo = 1, hi = *units / lot; lo <= hi;) {
    const std::int64_t mid = lo + (hi - lo) / 2;
    // The product mid * lot cannot overflow, since mid is at most units / lot and units already
    // fits 64 bits.
    const Decimal cost = compute_entry_cost(ops, mid * lot, price, commission, slippage);
    // An overflow while pricing a tried count ends the search with the error, even when smaller
    // counts were found to fit. The sizing under test has to report the same error.
    if (ops.failed()) return std::unexpected(ops.failure());
    if (cost <= cash) {
      best = mid * lot;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  // Still empty when even one lot costs more than the cash, as the minimum commission can cause.
  return best;
}

TEST(ComputeOrderQuantity, TheLargestCountTakenAtOnceAgreesWithTheBisection) {
  // Prices with 28-digit mantissas (adjusted series), cash exactly at a count's cost or a unit off it,
  // minimums that decide, negative and zero rates, budgets near the overflow.
  struct Case {
    const char* cash;
    const char* price;
    const char* rate;
    const char* minimum;
    const char* slip;
    std::int64_t lot;
  };
  const Case cases[] = {
      {"10000000", "126.03218851934713024159270", "0.001", "0", "0.001", 100},
      {"10000000", "0.0000000000000000000000000001", "0.5", "0", "0.5", 1},
      {"10000000", "0.0000000000000000000000000003", "0.001", "0", "0", 7},
      {"100200", "1000", "0.001", "0", "0.001", 100},
      {"100199.9999999999999999", "1000", "0.001", "0", "0.001", 100},
      {"1000000", "1000", "0.001", "99500", "0.001", 100},
      {"1000000", "1000", "0", "0", "0", 1},
      {"1000000", "1000", "-0.0001", "0", "0.001", 1},
      {"1000000", "1000", "0.001", "0", "-0.0005", 1},
      {"79228162514264337593543950335", "1", "0", "0", "0", 1},
      {"79228162514264337593543950335", "7922816251426.4337593543950335", "0.5", "0", "0.25", 3},
      {"79228162514264337593543950335", "0.000001", "0", "79228162514264337593543950000", "0", 1},
      {"5000000000000000000000000000", "0.9999999999999999999999999999", "0.001", "0", "0.001", 1000},
      {"12345678.901234567890123456", "3.1415926535897932384626433833", "0.00012345", "500", "0.0003", 100},
  };
  for (const Case& c : cases) {
    const CommissionConfig commission{dec(c.rate), dec(c.minimum)};
    const SlippageConfig slippage{dec(c.slip)};
    const std::string name = std::string(c.cash) + " at " + c.price;
    // The cash is passed twice, as cash and as budget, because an AllIn order may spend all of it.
    const auto expected = bisected_quantity(dec(c.cash), dec(c.price), dec(c.cash), commission, slippage, c.lot);
    const auto actual = compute_order_quantity(dec(c.cash), dec(c.price), kAllIn, commission, slippage,
                                               static_cast<std::uint32_t>(c.lot));
    // Both must succeed or both must fail before either side is read: dereferencing a failed
    // result, or asking a successful one for its error, is undefined behaviour.
    ASSERT_EQ(expected.has_value(), actual.has_value()) << name;
    if (expected) {
      EXPECT_EQ(*expected, *actual) << name;
    } else {
      EXPECT_EQ(engine_error_text(expected.error()), engine_error_text(actual.error())) << name;
    }
  }
  // Random wide prices and cash, half of the cash set to the exact cost of some count or a unit below it.
  std::mt19937_64 rng(20261217);
  const char* rates[] = {"0", "0.001", "0.0003", "0.5"};
  const char* minimums[] = {"0", "100", "99500", "0.0000001"};
  int with_order = 0;
  for (int i = 0; i < 3000; ++i) {
    // Joins two 64-bit draws into 128 random bits and keeps the top ones. Bits must be at least 1,
    // since a shift by the full 128 would be undefined. The callers ask for 40 to 96 bits for a
    // price and 30 to 96 for cash, which stays within a 96-bit mantissa.
    const auto wide = [&](std::uint32_t bits) {
      return (static_cast<unsigned __int128>(rng()) << 64 | rng()) >> (128 - bits);
    };
    const std::uint32_t price_scale = static_cast<std::uint32_t>(rng() % 29);
    // Setting the lowest bit keeps the mantissa from being zero, so each random price is positive
    // and the early exit for non-positive prices is not taken. The scale runs from 0 to 28.
    const Decimal price = *Decimal::from_parts(wide(40 + rng() % 57) | 1, price_scale, false);
    const CommissionConfig commission{dec(rates[rng() % 4]), dec(minimums[rng() % 4])};
    const SlippageConfig slippage{dec(rates[rng() % 4])};
    // Gives a lot of 1, 100 or 199.
    const std::int64_t lot = std::int64_t{1} + static_cast<std::int64_t>(rng() % 3) * 99;
    Decimal cash = *Decimal::from_parts(wide(30 + rng() % 67), static_cast<std::uint32_t>(rng() % 29), false);
    // Random cash rarely lands on the edge between two counts, so half of the cases put it there
    // on purpose: cash equal to the cost of 1 to 1000 lots, or just too little for them.
    if (rng() % 2 == 0) {
      DecimalOps ops;
      const Decimal cost =
          compute_entry_cost(ops, lot * static_cast<std::int64_t>(1 + rng() % 1000), price, commission, slippage);
      // A wide price times a large count can overflow. No cash can be derived from such a cost, so
      // the round is skipped and fewer than 3000 comparisons may take place.
      if (ops.failed()) continue;
      // The unit is one step in the cost's last place, so a cost of 100200.000 becomes a cash of
      // 100199.999.
      cash = rng() % 2 == 0 ? cost : ops.sub(cost, *Decimal::from_parts(1, cost.scale(), false));
      if (ops.failed()) continue;
    }
    const auto expected = bisected_quantity(cash, price, cash, commission, slippage, lot);
    const auto actual =
        compute_order_quantity(cash, price, kAllIn, commission, slippage, static_cast<std::uint32_t>(lot));
    const std::string name = to_string(cash) + " at " + to_string(price) + ", lot " + std::to_string(lot);
    ASSERT_EQ(expected.has_value(), actual.has_value()) << name;
    if (!expected) {
      EXPECT_EQ(engine_error_text(expected.error()), engine_error_text(actual.error())) << name;
      continue;
    }
    ASSERT_EQ(*expected, *actual) << name;
    if (*expected) ++with_order;
  }
  // Keeps the comparison from passing on agreement about errors and empty answers alone: more than
  // 500 rounds must have produced a real quantity.
  EXPECT_GT(with_order, 500);
}

// --- close_position ----------------------------------------------------------------------------------

const CommissionConfig kCommission{dec("0.001"), dec("0")};
// Together with the commission above, each side of a trade pays 0.1 percent twice. The minimum of
// zero cannot outweigh a positive commission, so the sums in the tests below can be done by hand.
const SlippageConfig kSlippage{dec("0.001")};

TEST(ClosePosition, LongPaysBothCostsAndListsItsLegs) {
  Position position;
  // Day numbers count from 0 at 1 January 2024, so day(1) appears as 2024-01-02 in the legs text
  // further down.
  position.legs = {{day(1), dec("1000.00"), 100}, {day(2), dec("1100.00"), 100}};
  position.average_price = dec("1050.00");
  position.quantity = 200;
  // Both entry costs are the sums over the two legs: 1000 x 100 x 0.001 + 1100 x 100 x 0.001 = 100
  // + 110.
  position.entry_commission = dec("210");
  position.entry_slippage = dec("210");
  position.entry_date = day(1);
  position.instrument_id = 3;
  auto closed = close_position(position, dec("1200.00"), day(5), 7, kCommission, kSlippage);
  ASSERT_TRUE(closed.has_value());
  const Trade& t = closed->trade;
  EXPECT_EQ(text(t.net_profit), "29100.00000");  // 150.00 x 200 - (240 + 240 + 210 + 210)
  // The sale brings 240 000 less its own 240 + 240. The entry costs lower the profit but not this
  // change, because the cash already paid them when the position was opened.
  EXPECT_EQ(text(closed->cash_change), "239520.00000");
  EXPECT_EQ(t.direction, TradeDirection::Long);
  EXPECT_EQ(text(t.entry_price), "1050.00");
  EXPECT_EQ(text(t.exit_price), "1200.00");
  EXPECT_EQ(t.entry_date, day(1));
  EXPECT_EQ(t.exit_date, day(5));
  EXPECT_EQ(t.quantity, 200);
  EXPECT_EQ(t.backtest_id, 7);
  EXPECT_EQ(t.instrument_id, 3);
  EXPECT_EQ(t.legs_json, R"([{"date":"2024-01-02","price":"1000.00","quantity":100},)"
                         R"({"date":"2024-01-03","price":"1100.00","quantity":100}])");
}

TEST(ClosePosition, ShortBuysBackWithItsCostsAndHasNoLegsText) {
  Position position;
  position.legs = {{day(1), dec("1000"), 100}};
  position.average_price = dec("1000");
  position.quantity = 100;
  position.entry_commission = dec("100");
  position.entry_slippage = dec("100");
  position.entry_date = day(1);
  position.is_short = true;
  auto closed = close_position(position, dec("900"), day(4), 7, kCommission, kSlippage);
  ASSERT_TRUE(closed.has_value());
  EXPECT_EQ(text(closed->trade.net_profit), "9620.000");  // 100 x 100 - (90 + 90 + 100 + 100)
  // Negative because closing a short spends cash: 90 000 to buy the shares back plus 90 + 90 in
  // costs. The proceeds were credited when the short was opened.
  EXPECT_EQ(text(closed->cash_change), "-90180.000");
  EXPECT_EQ(closed->trade.direction, TradeDirection::Short);
  // The position does hold a leg, so the empty text is a choice made for the trade and not a
  // result of missing data.
  EXPECT_EQ(closed->trade.legs_json, std::nullopt);
}

// --- apply_fill --------------------------------------------------------------------------------------

EngineConfig costly_fixed_shares(std::int64_t n, bool allow_short) {
  // Starts from the shared fixture and replaces both costs, so that the cash figures below follow
  // from the 0.001 rates.
  EngineConfig config = testing::fixed_shares_config(n);
  config.commission = kCommission;
  config.slippage = kSlippage;
  config.allow_short = allow_short;
  return config;
}

Account flat_account() {
  Account account;
  account.cash = dec("1000000");
  return account;
}

TEST(ApplyFill, FlatSellOpensAShortOnlyWhenAllowed) {
  Account account = flat_account();
  // A sell that is not allowed still returns success and leaves the account as it was, which is
  // why the same account can serve the second half of the test.
  ASSERT_TRUE(apply_fill(Signal::Sell, dec("1000"), day(1), account, costly_fixed_shares(100, false)));
  EXPECT_FALSE(account.position.has_value());
  EXPECT_EQ(text(account.cash), "1000000");

  ASSERT_TRUE(apply_fill(Signal::Sell, dec("1000"), day(1), account, costly_fixed_shares(100, true)));
  ASSERT_TRUE(account.position.has_value());
  EXPECT_TRUE(account.position->is_short);
  EXPECT_EQ(account.position->quantity, 100);
  EXPECT_EQ(text(account.cash), "1099800.000");  // + 100 000 - 100 - 100
}

TEST(ApplyFill, ShortIgnoresSellAndBuyClosesWithoutGoingLong) {
  const EngineConfig config = costly_fixed_shares(100, true);
  Account account = flat_account();
  ASSERT_TRUE(apply_fill(Signal::Sell, dec("1000"), day(1), account, config));
  ASSERT_TRUE(apply_fill(Signal::Sell, dec("950"), day(2), account, config));
  // A second sell neither adds to the short nor raises an error: one leg stays, and the cash is
  // still that of the first fill.
  EXPECT_EQ(account.position->legs.size(), 1u);
  EXPECT_EQ(text(account.cash), "1099800.000");

  ASSERT_TRUE(apply_fill(Signal::Buy, dec("900"), day(3), account, config));
  // The buy uses up its signal on closing. If it also opened a long, a position would remain here.
  EXPECT_FALSE(account.position.has_value());
  ASSERT_EQ(account.trades.size(), 1u);
  EXPECT_EQ(account.trades[0].direction, TradeDirection::Short);
  // The gain over the starting million is 9 620, equal to the net profit in the short closing test
  // above, so the cash and the trade tell the same story.
  EXPECT_EQ(text(account.cash), "1009620.000");  // 1 099 800 - 90 180
}

TEST(ApplyFill, BuyOnALongAddsALegAtTheWeightedAverage) {
  const EngineConfig config = costly_fixed_shares(100, false);
  Account account = flat_account();
  ASSERT_TRUE(apply_fill(Signal::Buy, dec("1000.00"), day(1), account, config));
  ASSERT_TRUE(apply_fill(Signal::Buy, dec("1100.00"), day(2), account, config));
  ASSERT_TRUE(apply_fill(Signal::Buy, dec("1300.00"), day(3), account, config));
  const Position& p = *account.position;
  EXPECT_EQ(p.quantity, 300);
  // Weighted over all shares: (1000 + 1100 + 1300) x 100 / 300. The average after two legs, 1050,
  // is exact, so rounding first enters with the third.
  EXPECT_EQ(text(p.average_price), "1133.3333333333333333333333333");  // 340 000.00 / 300, rounded
  // Adding legs must not move the entry date, which stays that of the first fill.
  EXPECT_EQ(p.entry_date, day(1));
  EXPECT_EQ(p.legs.size(), 3u);
  EXPECT_EQ(text(p.entry_commission), "340.00000");
  EXPECT_EQ(text(account.cash), "659320.00000");  // 1 000 000 - 340 000 - 340 - 340
}

TEST(ApplyFill, AQuantityBeyondSixtyFourBitsAddsNothing) {
  const EngineConfig config = testing::fixed_shares_config(100);
  Account account = flat_account();
  Position position;
  // Leaves room for 50 more shares, while the fill below wants to add 100.
  position.legs = {{day(1), dec("0.0001"), std::numeric_limits<std::int64_t>::max() - 50}};
  position.average_price = dec("0.0001");
  position.quantity = std::numeric_limits<std::int64_t>::max() - 50;
  account.position = position;
  // The call succeeds although nothing is added. The cash has to stay untouched as well, or the
  // account would pay for shares it does not hold.
  ASSERT_TRUE(apply_fill(Signal::Buy, dec("1"), day(2), account, config));
  EXPECT_EQ(account.position->quantity, std::numeric_limits<std::int64_t>::max() - 50);
  EXPECT_EQ(text(account.cash), "1000000");
}

TEST(ApplyFill, HoldAndUnaffordableFillsChangeNothing) {
  Account account = flat_account();
  ASSERT_TRUE(apply_fill(Signal::Hold, dec("1000"), day(1), account, testing::plain_config()));
  // The price is twice the cash, so not even one share can be paid for, and the fill is dropped
  // without an error.
  ASSERT_TRUE(apply_fill(Signal::Buy, dec("2000000"), day(1), account, testing::plain_config()));
  EXPECT_FALSE(account.position.has_value());
  EXPECT_EQ(text(account.cash), "1000000");
}

TEST(ApplyFill, AnAllInOpeningPaysTheStepsOfItsCountsEntryCost) {
  // AllIn counts the sizing takes at once (wide prices, minimums that decide) and by its search (a
  // negative rate), opened long and short: the cash and the entry costs are those of the count's own
  // steps, digit for digit and scale for scale.
  struct Case {
    const char* cash;
    const char* price;
    const char* rate;
    const char* minimum;
    const char* slip;
    std::uint32_t lot;
  };
  // The last cash is about half the largest 96-bit decimal, which leaves room for the proceeds
  // that a short adds to it.
  const Case cases[] = {
      {"10000000", "126.03218851934713024159270", "0.001", "0", "0.001", 100},
      {"10000000.12345678", "126.032188", "0.001", "0", "0.001", 100},
      {"1000000", "1000", "0.001", "99500", "0.001", 100},
      {"100200", "1000", "0.001", "0", "0.001", 100},
      {"12345678.901234567890123456", "3.1415926535897932384626433833", "0.00012345", "500", "0.0003", 100},
      {"1000000", "1000", "-0.0001", "0", "0.001", 1},
      {"39614081257132168796771975167", "7922816251426.4337593543950335", "0.5", "0", "0.25", 3},
  };
  for (const Case& c : cases) {
    for (const Signal side : {Signal::Buy, Signal::Sell}) {
      EngineConfig config = testing::plain_config();
      config.position_sizing = {SizingType::AllIn, std::nullopt, std::nullopt};
      config.commission = {dec(c.rate), dec(c.minimum)};
      config.slippage = {dec(c.slip)};
      config.lot_size = c.lot;
      // Without this the Sell half of the loop would leave a flat account flat and have no
      // position to compare.
      config.allow_short = true;
      const std::string name = std::string(c.cash) + " at " + c.price + (side == Signal::Buy ? " long" : " short");
      const auto quantity = compute_order_quantity(dec(c.cash), dec(c.price), config.position_sizing, config.commission,
                                                   config.slippage, config.lot_size);
      // The quantity is unwrapped twice below, so both layers must hold a value: no error, and an
      // order that really opens.
      ASSERT_TRUE(quantity.has_value() && quantity->has_value()) << name;
      DecimalOps ops;
      const Decimal fee = compute_commission(ops, **quantity, dec(c.price), config.commission);
      const Decimal slip = compute_slippage(ops, **quantity, dec(c.price), config.slippage);
      const Decimal traded = ops.mul(Decimal::from_i64(**quantity), dec(c.price));
      // The expected cash is built from separate steps in a fixed order, since rounding and scale
      // can depend on it. A long pays the whole entry cost; a short receives the traded value less
      // the fee and then less the slippage.
      const Decimal cash = side == Signal::Buy
                               ? ops.sub(dec(c.cash), compute_entry_cost(ops, **quantity, dec(c.price),
                                                                         config.commission, config.slippage))
                               : ops.add(dec(c.cash), ops.sub(ops.sub(traded, fee), slip));
      ASSERT_FALSE(ops.failed()) << name;
      Account account;
      account.cash = dec(c.cash);
      ASSERT_TRUE(apply_fill(side, dec(c.price), day(1), account, config)) << name;
      ASSERT_TRUE(account.position.has_value()) << name;
      // The same count is expected for both sides, so a short is sized by what the cash could buy,
      // just like a long.
      EXPECT_EQ(account.position->quantity, **quantity) << name;
      EXPECT_EQ(text(account.cash), text(cash)) << name;
      EXPECT_EQ(text(account.position->entry_commission), text(fee)) << name;
      EXPECT_EQ(text(account.position->entry_slippage), text(slip)) << name;
    }
  }
}

// --- legs_json ---------------------------------------------------------------------------------------

TEST(LegsJson, CompactWithPricesAtTheirScale) {
  // The trailing zero of 1523.50 must survive into the text, and 1490 must not gain decimals:
  // prices are written as plain text at their own scale, inside quotes, while the quantity is a
  // bare number.
  const TradeLeg one[] = {{day(4), dec("1523.50"), 100}};
  EXPECT_EQ(legs_json(one), R"([{"date":"2024-01-05","price":"1523.50","quantity":100}])");
  const TradeLeg three[] = {{day(4), dec("1523.50"), 100}, {day(9), dec("1490"), 200}, {day(30), dec("1601.125"), 300}};
  EXPECT_EQ(legs_json(three), R"([{"date":"2024-01-05","price":"1523.50","quantity":100},)"
                              R"({"date":"2024-01-10","price":"1490","quantity":200},)"
                              R"({"date":"2024-01-31","price":"1601.125","quantity":300}])");
}

TEST(ToBacktestTrade, CarriesEveryFieldWithTheDirectionText) {
  Trade trade;
  trade.backtest_id = 7;
  trade.instrument_id = 3;
  trade.entry_date = day(1);
  trade.exit_date = day(2);
  trade.entry_price = dec("1.50");
  trade.exit_price = dec("2");
  trade.quantity = 10;
  trade.net_profit = dec("5.00");
  trade.direction = TradeDirection::Short;
  const BacktestTrade row = to_backtest_trade(trade);
  // The row's own id stays 0 and must not pick up the backtest id of 7 or the instrument id of 3.
  EXPECT_EQ(row.id, 0);
  EXPECT_EQ(row.direction, TradeDirection::Short);
  EXPECT_EQ(row.exit_date, day(2));
  EXPECT_EQ(text(*row.net_profit), "5.00");
  // No legs text was set on the trade, and its absence has to carry over as empty and not as an
  // empty string.
  EXPECT_EQ(row.legs_json, std::nullopt);
}

}  // namespace
}  // namespace kelvatro
