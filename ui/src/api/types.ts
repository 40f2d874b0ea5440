// The records the command client sends and receives. Only what the client itself needs is spelled
// out here; the screens that read a record give it its fields (snake_case, decimals as text).

export type JsonRecord = { [key: string]: unknown };

export interface HealthStatus {
  ok: boolean;
  message: string;
}

// Records owned by the screens that build or show them; opaque to the client, which passes them on.
export type Instrument = JsonRecord;
export type PriceSummary = JsonRecord;
export type UpdateInstrumentRequest = JsonRecord;
export type DataSource = JsonRecord;
export type DataSourceStats = JsonRecord;
export type ImportResult = JsonRecord;
export type CsvPreview = JsonRecord;
export type ColumnMapping = JsonRecord;
export type SavedMapping = JsonRecord;
export type CorporateAction = JsonRecord;
export type AddCorporateActionRequest = JsonRecord;
export type RebuildSummary = JsonRecord;
export type RunBacktestRequest = JsonRecord;
export type Backtest = JsonRecord;
export type BacktestDetail = JsonRecord;
export type AuditReport = JsonRecord;
export type UserSettings = JsonRecord;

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

// Options of the native open dialog; the interface uses only `{ directory: true }`.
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
