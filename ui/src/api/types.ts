// The records the command client sends and receives, as the native side writes and reads them:
// snake_case fields; money, prices, rates and metrics as decimal texts; ids and counts as numbers;
// calendar dates as "YYYY-MM-DD"; stored date-times as "YYYY-MM-DDTHH:MM:SS" in UTC without a zone.

export type JsonRecord = { [key: string]: unknown };

// What the check of the whole database file after start found: not run (a host without it), still
// running, nothing wrong, or damage.
export type DatabaseIntegrity = 'unchecked' | 'checking' | 'intact' | 'damaged';

export interface HealthStatus {
  ok: boolean;
  message: string;
  integrity: DatabaseIntegrity;
}

// ---- Market data ----

export type InstrumentType = 'stock' | 'etf' | 'reit' | 'other';

export interface Instrument {
  id: number;
  code: string;
  name: string;
  market_code: string | null;
  market_name: string | null;
  sector_code: string | null;
  sector_name: string | null;
  instrument_type: InstrumentType;
  listed_at: string | null;
  delisted_at: string | null;
  is_active: boolean;
}

export interface PriceSummary {
  instrument_id: number;
  price_count: number;
  earliest_date: string | null;
  latest_date: string | null;
  // Present (true) only when a file already adjusted some of the instrument's prices.
  has_file_adjusted_prices?: boolean;
}

export interface UpdateInstrumentRequest {
  id: number;
  code: string;
  name: string;
  instrument_type: string;
  market_name: string | null;
  // "JP" or "US"; left out keeps the stored market.
  market_code?: 'JP' | 'US';
}

export type DataSourceType =
  | 'SbiHyperSbi2'
  | 'RakutenMarketSpeed2'
  | 'YahooFinanceVip'
  | 'InvestingCom'
  | 'YahooFinanceUs'
  | 'CustomCsv';

export interface DataSource {
  id: number;
  source_type: DataSourceType;
  source_name: string;
  config_json: string | null;
  priority: number;
  last_synced_at: string | null;
  is_enabled: boolean;
}

export interface DataSourceStats {
  source_id: number;
  price_count: number;
}

export interface ImportResult {
  instrument_id: number;
  instrument_code: string;
  // The database text of the data source kind, e.g. "sbi_hyper_sbi2" or "custom_csv".
  source_type: string;
  row_count: number;
  warnings: string[];
  detected_format: string;
  date_range: [string, string] | null;
  has_adjusted_prices: boolean;
  gap_count: number;
  gap_details: string[];
  ohlc_warnings: string[];
  estimated_market: 'JP' | 'US' | null;
  // Rows of the file that another row of the same date replaced; present only when there were any.
  repeated_date_count?: number;
  // The keys below are written only when they hold something.
  // One-day close changes that look like a split or reverse split no stored corporate action explains.
  split_suspects?: SplitSuspect[];
  // A file sharing no day with the stored series whose close nearest them stands far from theirs.
  distant_close?: DistantClose;
  // After the import some, not all, of the instrument's raw days carry a file's adjusted close.
  adjusted_coverage?: AdjustedCoverage;
  // Corporate actions deleted because the confirmed file was already adjusted for them.
  removed_action_count?: number;
}

export interface SplitSuspect {
  date: string;
  previous_date: string;
  previous_close: string;
  close: string;
  // close / previous_close with two decimals, e.g. "0.20".
  change: string;
  kind: 'split' | 'reverse_split';
  // The whole number of the split: 5 for a change of 0.20, 2 for a reverse split's 2.00.
  whole_ratio: number;
}

export interface DistantClose {
  file_date: string;
  file_close: string;
  stored_date: string;
  stored_close: string;
}

export interface AdjustedCoverage {
  covered_days: number;
  raw_days: number;
}

// A registered corporate action the file is already adjusted for.
export interface HeldAction {
  id: number;
  action_type: CorporateActionType;
  effective_date: string;
  ratio: string | null;
}

// Why an import stored nothing and asks first. "other_series": the file's closes stand in no steady
// proportion to the stored ones, most likely another stock's file; "restated": the same stock adjusted
// differently (its days up to `changed_until` at `ratio` of the stored closes), confirmed it replaces
// the whole stored series; "holds_actions": the file's own adjusted closes already include the
// registered splits in `held_actions`, confirmed they are removed and the file merged as usual. The
// first shared day and its closes are null when the file shares no day.
export interface ImportConflict {
  kind: 'restated' | 'other_series' | 'holds_actions';
  instrument_code: string;
  shared_days: number;
  first_shared_date: string | null;
  stored_close: string | null;
  file_close: string | null;
  // file close / stored close, four significant digits.
  ratio: string;
  changed_until: string | null;
  held_actions: HeldAction[];
  // What a confirmed replacement deletes and what it stores instead: the stored series and the file,
  // each its day count and first and last day (sent by the native side beside the above).
  stored_days?: number;
  stored_from?: string | null;
  stored_to?: string | null;
  file_days?: number;
  file_from?: string | null;
  file_to?: string | null;
}

// The reply of both import commands: the import's outcome, or the question it stopped at.
export type ImportReply = ImportResult | { conflict: ImportConflict };

export type DateFormat = 'SlashYmd' | 'HyphenYmd' | 'JapaneseYmd' | 'SlashDmy' | 'SlashMdy';
export type CsvDelimiter = 'Comma' | 'Tab';

export interface ColumnMapping {
  date_col: number;
  open_col: number;
  high_col: number;
  low_col: number;
  close_col: number;
  volume_col: number;
  has_header: boolean;
  date_format: DateFormat;
  delimiter: CsvDelimiter;
}

export interface SavedMapping {
  name: string;
  mapping: ColumnMapping;
}

export interface CsvPreview {
  headers: string[];
  rows: string[][];
  total_columns: number;
  suggested_mapping: ColumnMapping | null;
  // What the rows were split with, also when no mapping is suggested.
  delimiter?: CsvDelimiter;
}

export type CorporateActionType = 'split' | 'reverse_split' | 'dividend';

export interface CorporateAction {
  id: number;
  instrument_id: number;
  action_type: CorporateActionType;
  effective_date: string;
  ratio: string | null;
  cash_amount: string | null;
  source_id: number | null;
  imported_at: string;
}

export interface AddCorporateActionRequest {
  instrument_id: number;
  action_type: string;
  effective_date: string;
  ratio: string | null;
  cash_amount: string | null;
}

export interface RebuildSummary {
  instrument_id: number;
  adjusted_count: number;
  actions_applied: number;
}

// ---- Backtests ----

export type BacktestStatus = 'Pending' | 'Running' | 'Completed' | 'Failed' | 'Cancelled';

// The strategy parameters of a request: "type" and the fields of that type.
export type StrategyParamsJson = { type: string } & Record<string, number | string>;

export interface StrategyComposition {
  strategies: StrategyParamsJson[];
  combining_mode: string;
}

export interface PositionSizing {
  sizing_type: string;
  fixed_shares: number | null;
  fixed_amount: string | null;
}

export interface CommissionConfig {
  rate: string;
  minimum: string;
}

export interface SlippageConfig {
  rate: string;
}

export type OrderType = { type: 'Market' } | { type: 'Limit' | 'Stop'; offset_pct: string };

// The run definition. The setup screen sends every member; a re-run leaves out the members that the
// stored run does not hold (take profit and stop loss when null, the benchmark).
export interface RunBacktestRequest {
  name: string;
  instrument_id: number;
  from_date: string;
  to_date: string;
  strategy_composition: StrategyComposition;
  initial_cash: string;
  position_sizing: PositionSizing;
  commission: CommissionConfig;
  slippage: SlippageConfig;
  allow_short: boolean;
  take_profit_pct?: string | null;
  stop_loss_pct?: string | null;
  order_type: OrderType;
  lot_size: number;
  order_validity_days: number;
  benchmark_instrument_id?: number | null;
}

export interface Backtest {
  id: number;
  name: string;
  instrument_id: number;
  status: BacktestStatus;
  from_date: string;
  to_date: string;
  strategy_type: string;
  params_json: string;
  initial_cash: string;
  commission_json: string;
  slippage_json: string;
  engine_version: string;
  lot_size: number;
  order_validity_days: number;
  tags: string;
  memo: string;
  is_favorite: boolean;
  adjustment_method: string;
  created_at: string;
  completed_at: string | null;
  position_sizing_json: string;
  take_profit_pct: string | null;
  stop_loss_pct: string | null;
  order_type_json: string | null;
  allow_short: boolean;
  // Left out for a run without a benchmark and for runs stored before it was kept.
  benchmark_instrument_id?: number;
}

export type BacktestPageSortKey = 'name' | 'strategy_type' | 'status' | 'from_date' | 'created_at';
export type StoredBacktestStatus = 'pending' | 'running' | 'completed' | 'failed' | 'cancelled';

// What `list_backtest_page` is asked: every key may be left out (no filter, newest first, 50 rows, the
// first page). Texts match inside the run's name (`search`: or its instrument's code or name), ASCII
// letters without case.
export interface BacktestPageQuery {
  name?: string;
  search?: string;
  status?: StoredBacktestStatus | null;
  instrument_id?: number | null;
  exclude_id?: number | null;
  favorites_only?: boolean;
  sort?: BacktestPageSortKey;
  direction?: 'asc' | 'desc';
  // 1 to 500.
  page_size?: number;
  // From 0.
  page?: number;
}

// One page of runs: the rows as `list_backtests` gives them, each one's total return beside it (null
// without a result), the count of every matching run and the instrument ids of all stored runs.
export interface BacktestPage {
  rows: Backtest[];
  total_returns: (string | null)[];
  total: number;
  instrument_ids: number[];
}

export interface BacktestResult {
  id: number;
  backtest_id: number;
  total_return: string;
  cagr: string;
  max_drawdown: string;
  win_rate: string;
  trade_count: number;
  sharpe_ratio: string;
  profit_factor: string;
  avg_profit: string;
  avg_loss: string;
  benchmark_return: string | null;
  excess_return: string | null;
  equity_curve_json: string;
  equity_curve_dates_json: string;
  benchmark_equity_curve_json: string | null;
  benchmark_equity_dates_json: string | null;
  warmup_warning: string | null;
  // Present when the instrument's adjusted series did not cover the period and the run read raw prices.
  price_warning?: string;
}

export type TradeDirection = 'long' | 'short';

export interface BacktestTrade {
  id: number;
  backtest_id: number;
  instrument_id: number;
  entry_date: string;
  exit_date: string | null;
  entry_price: string;
  exit_price: string | null;
  quantity: number;
  net_profit: string | null;
  direction: TradeDirection;
  legs_json: string | null;
}

export interface BacktestDetail {
  backtest: Backtest;
  result: BacktestResult;
  trades: BacktestTrade[];
  equity_curve: string[];
  equity_curve_dates: string[];
  market_code: string | null;
  adjustment_method: string;
  benchmark_equity_curve?: string[];
  benchmark_equity_dates?: string[];
  warmup_warning?: string;
  // The benchmark's first and last day, present only when its prices do not cover the run's period
  // (its excess return is then not computed).
  benchmark_partial_range?: [string, string];
  price_warning?: string;
}

export type AuditSeverity = 'Error' | 'Warning' | 'Info';

export interface AuditFinding {
  severity: AuditSeverity;
  category: string;
  message_key: string;
  params: Record<string, string>;
}

export interface AuditReport {
  findings: AuditFinding[];
  can_execute: boolean;
  // The bars of the period the run would read.
  price_count: number;
}

// Run events (their payloads are written by the native side's background run).
export interface BacktestCompletePayload {
  backtest_id: number;
  detail: BacktestDetail;
}
export interface BacktestCancelledPayload {
  backtest_id: number;
}
export interface BacktestErrorPayload {
  backtest_id: number;
  error: string;
}

// ---- Settings ----

export interface UserSettings {
  default_commission_rate: string;
  default_commission_minimum: string;
  default_slippage_rate: string;
  default_sizing_type: string;
  default_fixed_shares: number | null;
  default_fixed_amount: string | null;
  default_initial_cash: string;
  export_directory: string | null;
}

// ---- Shell ----

// Options of the native open dialog; the interface uses only `{ directory: true, multiple: false }`.
export interface DialogOptions {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
  defaultPath?: string;
}

// What the updater's check reports about an offered update, as the shell sends it.
export interface UpdateMetadata {
  rid: number;
  version: string;
  currentVersion: string;
  date: string | null;
  body: string;
  rawJson: JsonRecord;
}

// The handle of an offered update: the interface reads `version` and `body` and calls only
// `downloadAndInstall`.
export interface AvailableUpdate extends UpdateMetadata {
  downloadAndInstall: () => Promise<void>;
}
