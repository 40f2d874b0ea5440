// The US portal's histories across the release before file adjusted closes were kept: a folder that
// release made, opened by this one (migration 21 seeds the file closes its imports left in the adjusted
// series), and a round trip through it (its import of a newer file wrote that file's series and left the
// kept closes behind), after which the next rebuild, import or action follows the newer file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "adapters/broker_csv.h"
#include "commands/backtest/run_prices.h"
#include "commands/market/adjusted_price_rebuild.h"
#include "commands/market/corporate_action_commands.h"
#include "commands/market/instrument_commands.h"
#include "commands/market/price_import_commands.h"
#include "database/data_sources.h"
#include "database/migrations.h"
#include "market/adjusted_prices.h"
#include "market_fixture.h"

namespace kelvatro {
namespace {

using testing::bytes_of;
using testing::day;
using testing::failure_of;
using testing::outcome;
using testing::reply_of;
using testing::sbi_file;
using testing::us_file;
using Strings = std::vector<std::string>;

const std::string kHistory = us_file({
    "2013-12-30,36.959999,37.299999,36.810001,37.200001,34.451698,12345600",
    "2013-12-31,37.310001,38.349998,37.299999,38.259998,35.433403,23456700",
    "2014-01-02,37.779999,38.000000,37.540001,37.840000,35.044437,19876500",
    "2014-01-03,37.880001,37.950001,37.599998,37.619999,34.840710,15432100",
});
// The same history downloaded again after the portal corrected one adjusted close.
const std::string kCorrectedHistory = us_file({
    "2013-12-30,36.959999,37.299999,36.810001,37.200001,34.451698,12345600",
    "2013-12-31,37.310001,38.349998,37.299999,38.259998,35.343403,23456700",
    "2014-01-02,37.779999,38.000000,37.540001,37.840000,35.044437,19876500",
    "2014-01-03,37.880001,37.950001,37.599998,37.619999,34.840710,15432100",
});
// Its last days downloaded after a dividend: the shared days 1 % lower.
const std::string kTopUpAfterADividend = us_file({
    "2014-01-02,37.779999,38.000000,37.540001,37.840000,34.693993,19876500",
    "2014-01-03,37.880001,37.950001,37.599998,37.619999,34.492303,15432100",
    "2014-01-06,37.619999,37.700001,37.000000,37.200000,33.712000,11111100",
});
const char* const kKeptCloses = "2013-12-30 34.451698,2013-12-31 35.433403,2014-01-02 35.044437,2014-01-03 34.840710";
const char* const kCorrectedCloses =
    "2013-12-30 34.451698,2013-12-31 35.343403,2014-01-02 35.044437,2014-01-03 34.840710";
// The history's first close carried over to the top-up's basis, as an import of it gives.
const char* const kFirstCloseAfterTheDividend = "34.107181383741847529181307721";

class PreviousReleaseTest : public testing::MarketTest {
 protected:
  // A US portal file stored as the release before file closes were kept stored it: the raw rows, and the
  // file's series from the file alone over every adjusted day of the instrument; file_adjusted_closes,
  // which it does not know, untouched.
  void import_as_previous_release(const std::string& text, std::string_view code) {
    auto parsed = parse_broker_csv(bytes_of(text), code);
    ASSERT_TRUE(parsed.has_value());
    auto instrument = upsert_imported_instrument(db, *parsed, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(instrument.has_value()) << outcome(instrument);
    auto found = find_data_source_of_type(db, parsed->source);
    ASSERT_TRUE(found.has_value()) << outcome(found);
    std::int64_t source = *found ? (*found)->id : 0;
    if (!*found) {
      auto inserted =
          insert_data_source(db, NewDataSource{parsed->source, "yahoo_finance_us", std::nullopt, std::nullopt, true});
      ASSERT_TRUE(inserted.has_value()) << outcome(inserted);
      source = inserted->id;
    }
    std::vector<NewRawPrice> raw;
    for (const ParsedPriceRow& row : parsed->rows) {
      raw.push_back({instrument->id, row.date, row.open, row.high, row.low, row.close, row.volume, source});
    }
    ASSERT_TRUE(upsert_raw_prices(db, raw).has_value());
    ASSERT_TRUE(parsed->adjusted_closes.has_value());
    std::vector<AdjustedPrice> series;
    for (std::size_t i = 0; i < parsed->rows.size(); ++i) {
      const ParsedPriceRow& row = parsed->rows[i];
      auto adjusted = file_adjusted_day({instrument->id, row.date, row.open, row.high, row.low, row.close, row.volume,
                                         (*parsed->adjusted_closes)[i]});
      ASSERT_TRUE(adjusted.has_value());
      series.push_back(*adjusted);
    }
    ASSERT_TRUE(replace_adjusted_prices(db, instrument->id, series).has_value());
  }

  // A rebuild as the previous release made it: the series derived from the raw rows and the actions.
  void rebuild_as_previous_release(std::int64_t instrument) {
    auto raw = list_raw_prices(db, instrument);
    ASSERT_TRUE(raw.has_value());
    auto actions = select_corporate_actions(db, instrument);
    ASSERT_TRUE(actions.has_value());
    auto series = compute_adjusted_prices(*raw, *actions);
    ASSERT_TRUE(series.has_value());
    ASSERT_TRUE(replace_adjusted_prices(db, instrument, *series).has_value());
  }

  std::int64_t id_of(std::string_view code) {
    return std::stoll(query("SELECT id FROM instruments WHERE code = '" + std::string(code) + "'"));
  }
  // "date adj_close,..." of the instrument's file adjusted closes up to `to`, oldest first.
  std::string file_closes(std::int64_t instrument, std::string_view to = "9999-12-31") {
    return query(
        "SELECT coalesce(group_concat(date || ' ' || adj_close), '') FROM (SELECT * FROM "
        "file_adjusted_closes WHERE instrument_id = " +
        std::to_string(instrument) + " AND date <= '" + std::string(to) + "' ORDER BY date)");
  }
  // The bars a run over the period reads: "method: close close ...", and the warning when there is one.
  std::string run_closes(std::int64_t instrument, std::string_view from, std::string_view to) {
    auto loaded = load_backtest_prices(db, instrument, day(from), day(to));
    if (!loaded) return "<failed: " + loaded.error().text + ">";
    std::string out(adjustment_method_text(loaded->adjustment_method));
    out += ":";
    for (const DailyPrice& bar : loaded->bars) out += " " + to_string(bar.close);
    if (loaded->price_warning) out += " | " + *loaded->price_warning;
    return out;
  }
};

// A folder the previous release made (its schema at migration 17), opened by this release.
class UpgradeTest : public PreviousReleaseTest {
 protected:
  void SetUp() override {
    auto opened = open_database(dir.path / "kelvatro.db", testing::test_key());
    ASSERT_TRUE(opened.has_value()) << opened.error().text;
    state->connection = std::move(*opened);
    db = state->connection.get();
    exec(
        "CREATE TABLE _migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, "
        "applied_at TEXT NOT NULL DEFAULT (datetime('now')))");
    for (const SchemaMigration& m : schema_migrations()) {
      if (m.version > 17) break;
      exec(std::string(m.sql));
      exec("INSERT INTO _migrations (version, name) VALUES (" + std::to_string(m.version) + ", '" +
           std::string(m.name) + "')");
    }
  }
  void start_this_release() { ASSERT_EQ(outcome(run_migrations(db)), "ok"); }
};

TEST_F(UpgradeTest, AUsHistoryImportedBeforeKeepsItsFileSeriesThroughARebuildAndATopUp) {
  import_as_previous_release(kHistory, "ORCL");
  const std::int64_t orcl = id_of("ORCL");
  const Strings series = adjusted_rows(orcl);
  ASSERT_EQ(series.size(), 4u);
  start_this_release();

  EXPECT_EQ(file_closes(orcl), kKeptCloses);
  // The page warns before a split is entered on these prices.
  EXPECT_NE(reply_of(get_price_summary(*state, orcl)).find("\"has_file_adjusted_prices\":true"), std::string::npos);
  EXPECT_EQ(run_closes(orcl, "2013-12-30", "2014-01-03"), "file_adjusted: 34.451698 35.433403 35.044437 34.840710");
  // A rebuild starts from the file's closes: the series the previous release stored, digit for digit.
  ASSERT_TRUE(rebuild_adjusted_prices(*state, orcl).has_value());
  EXPECT_EQ(adjusted_rows(orcl), series);

  // A top-up downloaded after a dividend carries the history over to its basis: a whole-period run still
  // reads the file's series.
  auto top_up = import_text(kTopUpAfterADividend, "ORCL");
  ASSERT_TRUE(top_up.has_value()) << failure_of(top_up);
  auto loaded = load_backtest_prices(db, orcl, day("2013-12-30"), day("2014-01-06"));
  ASSERT_TRUE(loaded.has_value()) << loaded.error().text;
  ASSERT_EQ(loaded->bars.size(), 5u);
  EXPECT_EQ(adjustment_method_text(loaded->adjustment_method), "file_adjusted");
  EXPECT_FALSE(loaded->price_warning.has_value()) << *loaded->price_warning;
  EXPECT_EQ(loaded->bars[0].close, testing::dec(kFirstCloseAfterTheDividend));
  EXPECT_EQ(to_string(loaded->bars[4].close), "33.712000");
}

// A round trip through the previous release after this one imported the history: what that release
// did there, and the file closes the rebuild here then starts from. Only a series that release wrote
// from a newer file is taken; one its rebuild copied or derived from the raw rows is not a file's.
TEST_F(PreviousReleaseTest, ARebuildAfterARoundTripTakesTheSeriesANewerFileWrote) {
  enum class Series { AsLeftThere, AsImportedHere, Derived };
  struct Case {
    const char* what;
    std::function<void(std::int64_t instrument, const std::string& code)> there;
    const char* closes;
    Series series;  // the adjusted series after the rebuild
  };
  const Case cases[] = {
      {"a corrected download imported",
       [&](std::int64_t, const std::string& code) { import_as_previous_release(kCorrectedHistory, code); },
       kCorrectedCloses, Series::AsLeftThere},
      {"an action entered and deleted: its rebuild copied the raw rows",
       [&](std::int64_t id, const std::string&) {
         add_action(id, CorporateActionType::Split, "2014-01-02", "2");
         rebuild_as_previous_release(id);
         exec("DELETE FROM corporate_actions WHERE instrument_id = " + std::to_string(id));
         rebuild_as_previous_release(id);
       },
       kKeptCloses, Series::AsImportedHere},
      {"a split entered: its rebuild derived the series from the raw rows",
       [&](std::int64_t id, const std::string&) {
         add_action(id, CorporateActionType::Split, "2014-01-02", "2");
         rebuild_as_previous_release(id);
       },
       kKeptCloses, Series::Derived},
  };
  int count = 0;
  for (const Case& c : cases) {
    const std::string code = "ORCL" + std::to_string(++count);
    ASSERT_TRUE(import_text(kHistory, code).has_value()) << c.what;
    const std::int64_t id = id_of(code);
    const Strings imported = adjusted_rows(id);
    c.there(id, code);
    const Strings left = adjusted_rows(id);

    ASSERT_TRUE(rebuild_adjusted_prices(*state, id).has_value()) << c.what;
    EXPECT_EQ(file_closes(id), c.closes) << c.what;
    if (c.series == Series::AsLeftThere) {
      EXPECT_EQ(adjusted_rows(id), left) << c.what;
    } else if (c.series == Series::AsImportedHere) {
      EXPECT_EQ(adjusted_rows(id), imported) << c.what;
    }
  }
}

// The previous release imported a top-up downloaded after a dividend: its days' series alone stayed.
// The rebuild here takes its closes and carries the history's other days over to their basis, as an
// import of the top-up here would have, so a whole-period run reads one adjusted series.
TEST_F(PreviousReleaseTest, ARebuildAfterARoundTripCarriesTheKeptDaysToTheNewerFilesBasis) {
  ASSERT_TRUE(import_text(kHistory, "ORCL").has_value());
  import_as_previous_release(kTopUpAfterADividend, "ORCL");
  ASSERT_TRUE(rebuild_adjusted_prices(*state, 1).has_value());

  auto loaded = load_backtest_prices(db, 1, day("2013-12-30"), day("2014-01-06"));
  ASSERT_TRUE(loaded.has_value()) << loaded.error().text;
  ASSERT_EQ(loaded->bars.size(), 5u);
  EXPECT_EQ(adjustment_method_text(loaded->adjustment_method), "file_adjusted");
  EXPECT_FALSE(loaded->price_warning.has_value()) << *loaded->price_warning;
  EXPECT_EQ(loaded->bars[0].close, testing::dec(kFirstCloseAfterTheDividend));
  const std::string closes = file_closes(1);
  EXPECT_TRUE(closes.ends_with("2014-01-02 34.693993,2014-01-03 34.492303,2014-01-06 33.712000")) << closes;
}

// After a corrected download imported by the previous release, the first write here that rebuilds takes
// its closes too, not only the rebuild command: an import of either kind, an action entered.
TEST_F(PreviousReleaseTest, AfterARoundTripTheNextImportOrActionFollowsTheNewerFile) {
  struct Case {
    const char* what;
    std::function<CommandReply(std::int64_t instrument, const std::string& code)> next;
  };
  const Case cases[] = {
      {"a US top-up of the last day and a new one",
       [&](std::int64_t, const std::string& code) {
         return import_text(us_file({"2014-01-03,37.880001,37.950001,37.599998,37.619999,34.840710,15432100",
                                     "2014-01-06,37.619999,37.700001,37.000000,37.200000,34.451000,11111100"}),
                            code);
       }},
      {"a broker's file of a new day",
       [&](std::int64_t, const std::string& code) {
         return import_text(sbi_file({"2014/01/06,37.6,37.7,37.0,37.2,11111100"}), code);
       }},
      {"a split entered",
       [&](std::int64_t id, const std::string&) {
         return add_corporate_action(*state, {id, "split", "2014-01-02", "2", std::nullopt});
       }},
  };
  int count = 0;
  for (const Case& c : cases) {
    const std::string code = "ORCL" + std::to_string(++count);
    ASSERT_TRUE(import_text(kHistory, code).has_value()) << c.what;
    const std::int64_t id = id_of(code);
    import_as_previous_release(kCorrectedHistory, code);

    auto next = c.next(id, code);
    ASSERT_TRUE(next.has_value()) << c.what << ": " << failure_of(next);
    EXPECT_EQ(file_closes(id, "2014-01-03"), kCorrectedCloses) << c.what;
  }
}

}  // namespace
}  // namespace kelvatro
