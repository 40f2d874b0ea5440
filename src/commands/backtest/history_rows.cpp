// The history rows: each command's arguments in the order it reads them, bound to its body in
// history_commands.cpp.
#include "commands/backtest/history_commands.h"
#include "commands/backtest/history_page.h"
#include "commands/command_binding.h"

namespace kelvatro {

namespace {

// Ties each history command's name to its body through with_args. The arg entries follow the
// body's parameters in order, so for update_backtest_name the database, "backtestId" and "name"
// become state, id and name. Rows whose body changes stored runs carry CommandMode::Write, while
// the two lists and the detail only read and leave the mode at the row's default.
constexpr CommandRow kHistoryRows[] = {
    {"list_backtests", with_args<list_backtests, arg::db>},
    {"list_backtest_page", with_args<list_backtest_page, arg::db, arg::record<read_backtest_page_query>("query")>},
    {"get_backtest_detail", with_args<get_backtest_detail, arg::db, arg::integer("backtestId")>},
    {"delete_backtest", with_args<delete_backtest, arg::db, arg::integer("backtestId")>, CommandMode::Write},
    {"update_backtest_name", with_args<update_backtest_name, arg::db, arg::integer("backtestId"), arg::text("name")>,
     CommandMode::Write},
    {"update_backtest_tags", with_args<update_backtest_tags, arg::db, arg::integer("backtestId"), arg::text("tags")>,
     CommandMode::Write},
    {"update_backtest_memo", with_args<update_backtest_memo, arg::db, arg::integer("backtestId"), arg::text("memo")>,
     CommandMode::Write},
    {"toggle_backtest_favorite", with_args<toggle_backtest_favorite, arg::db, arg::integer("backtestId")>,
     CommandMode::Write},
};

}  // namespace

// The span only points at the table, which has static storage, so it stays valid after the return.
std::span<const CommandRow> backtest_history_command_rows() { return kHistoryRows; }

}  // namespace kelvatro
