// The commands on a database whose disk fills up: a real tmpfs of a few megabytes (in the test's own
// mount namespace; the cases skip where the process may not mount one) taken up by a filler file. The
// failure is named as a full disk, nothing of the failed write is kept, the health check does not
// call the database ready until a write goes through again, and freeing the room is all it takes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/commands/dispatch_fixture.h"
#include "tests/support/small_disk.h"

namespace kelvatro {
namespace {

using testing::json_string;

// A second-broker file of `rows` weekdays (layout as in the price-import tests).
std::string price_file(int rows) {
  std::string text = "日付,始値,高値,安値,終値,VWAP,約定回数,5日移動平均,25日移動平均,出来高\n";
  std::chrono::sys_days day =
      std::chrono::year_month_day{std::chrono::year{1995}, std::chrono::January, std::chrono::day{2}};
  for (int i = 0; i < rows; day += std::chrono::days{1}) {
    const std::chrono::weekday weekday{day};
    if (weekday == std::chrono::Saturday || weekday == std::chrono::Sunday) continue;
    const std::chrono::year_month_day date{day};
    const std::string close = std::to_string(1000 + i % 97) + ".5";
    char written[16];
    std::snprintf(written, sizeof written, "%04d/%02u/%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    text += std::string(written) + "," + close + "," + close + "," + close + "," + close + ",0,0,0,0," +
            std::to_string(1000 + i) + "\n";
    ++i;
  }
  return text;
}

std::string import_payload(const std::string& code, const std::string& file) {
  std::string out = R"({"fileBytes":[)";
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(static_cast<unsigned char>(file[i]));
  }
  return out + R"(],"instrumentCode":")" + code + R"("})";
}

class DiskFullTest : public testing::DispatchTest {
 protected:
  void SetUp() override {
    // Before the dispatcher starts its threads, so that they see the same folder.
    if (!testing::mount_small_disk(dir.path, std::size_t{4} << 20))
      GTEST_SKIP() << "this process may not mount a tmpfs";
    mounted = true;
    DispatchTest::SetUp();
  }
  void TearDown() override {
    handler = nullptr;
    state->db.reset();
    if (mounted) testing::unmount_small_disk(dir.path);
  }

  std::string prices_of(const std::string& code) {
    return testing::query_text(raw_db(),
                               "SELECT count(*) FROM daily_prices_raw p JOIN instruments i ON i.id = p.instrument_id "
                               "WHERE i.code = '" +
                                   code + "'");
  }

  bool mounted = false;
};

TEST_F(DiskFullTest, AFullDiskIsNamedKeepsNothingOfTheWriteAndHealthWaitsForAWriteThatGoesThrough) {
  ASSERT_TRUE(call("import_csv_file", import_payload("1301", price_file(200))).reply.ok);
  ASSERT_EQ(prices_of("1301"), "200");
  EXPECT_TRUE(call("health_check", "{}").reply.ok);

  const std::filesystem::path filler = dir.path / "filler";
  ASSERT_TRUE(testing::fill_disk(filler));
  const std::string full = json_string(kDiskFullText);
  testing::Outcome refused = call("import_csv_file", import_payload("7203", price_file(6000)));
  EXPECT_FALSE(refused.reply.ok);
  EXPECT_EQ(refused.reply.json, full);
  EXPECT_EQ(call("health_check", "{}").reply.json, full);
  // Reads still answer, from what was there before.
  EXPECT_TRUE(call("get_settings", "{}").reply.ok);
  EXPECT_EQ(prices_of("7203"), "0");
  EXPECT_EQ(prices_of("1301"), "200");

  std::filesystem::remove(filler);
  EXPECT_EQ(call("health_check", "{}").reply.json, full);  // nothing has been written since
  testing::Outcome imported = call("import_csv_file", import_payload("7203", price_file(6000)));
  EXPECT_TRUE(imported.reply.ok) << imported.reply.json;
  EXPECT_TRUE(call("health_check", "{}").reply.ok);
  EXPECT_EQ(prices_of("7203"), "6000");
  EXPECT_EQ(testing::query_text(raw_db(), "PRAGMA integrity_check"), "ok");
}

}  // namespace
}  // namespace kelvatro
