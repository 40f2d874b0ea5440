// The command client `api` (one method per native command), the shell operations and the event
// subscription: the interface's only access to the native side. It shapes argument objects (camelCase
// keys, optional values sent as null, never omitted) and passes replies and error texts through as
// they come; it keeps no state and converts nothing.
import * as bridge from './bridge';
import type { BridgeEvent } from './bridge';
import type {
  AddCorporateActionRequest,
  AuditReport,
  AvailableUpdate,
  Backtest,
  BacktestDetail,
  BacktestPage,
  BacktestPageQuery,
  ColumnMapping,
  CorporateAction,
  CsvPreview,
  DataSource,
  DataSourceStats,
  DialogOptions,
  HealthStatus,
  ImportReply,
  Instrument,
  PriceSummary,
  RebuildSummary,
  RunBacktestRequest,
  SavedMapping,
  UpdateInstrumentRequest,
  UpdateMetadata,
  UserSettings,
} from './types';

// A file's content for `fileBytes`: the bytes as read (sent as a JSON list of numbers without ever
// becoming a script array), or such a list already built.
export type FileBytes = Uint8Array | readonly number[];

// Sends `command` with `args` (an empty object when none); resolves with the reply, rejects with the
// command's error text.
export function invokeCommand<T = unknown>(command: string, args: object = {}): Promise<T> {
  return bridge.invoke(command, args) as Promise<T>;
}

// An optional parameter travels with its key present: absent and null both become null.
function opt<T>(value: T | null | undefined): T | null {
  return value ?? null;
}

export const api = {
  healthCheck: () => invokeCommand<HealthStatus>('health_check'),
  checkOnboarding: () => invokeCommand<boolean>('check_onboarding'),
  completeOnboarding: () => invokeCommand<void>('complete_onboarding'),

  // Both imports send `replaceStoredDays` true only once the user has agreed to replace the stored days
  // a file contradicts; without it such a file stores nothing and the reply is the conflict.
  importCsv: (
    fileBytes: FileBytes,
    instrumentCode: string,
    instrumentName?: string | null,
    instrumentType?: string | null,
    marketName?: string | null,
    replaceStoredDays = false,
    marketCode: 'JP' | 'US' | null = null,
  ) =>
    invokeCommand<ImportReply>('import_csv_file', {
      fileBytes,
      instrumentCode,
      instrumentName: opt(instrumentName),
      instrumentType: opt(instrumentType),
      marketName: opt(marketName),
      replaceStoredDays,
      // The market for a file whose layout decides none; sent only when one was chosen.
      ...(marketCode === null ? {} : { marketCode }),
    }),
  searchInstruments: (query: string, marketCode?: string | null, sectorCode?: string | null) =>
    invokeCommand<Instrument[]>('search_instruments', {
      query,
      marketCode: opt(marketCode),
      sectorCode: opt(sectorCode),
    }),
  getPriceSummary: (instrumentId: number) => invokeCommand<PriceSummary>('get_price_summary', { instrumentId }),
  updateInstrument: (request: UpdateInstrumentRequest) => invokeCommand<Instrument>('update_instrument', { request }),
  listDataSources: () => invokeCommand<DataSource[]>('list_data_sources'),
  getDataSourceStats: (sourceId: number) => invokeCommand<DataSourceStats>('get_data_source_stats', { sourceId }),
  toggleDataSource: (sourceId: number, isEnabled: boolean) =>
    invokeCommand<DataSource>('toggle_data_source', { sourceId, isEnabled }),
  deleteDataSource: (sourceId: number) => invokeCommand<void>('delete_data_source', { sourceId }),

  runBacktest: (request: RunBacktestRequest) => invokeCommand<BacktestDetail>('run_backtest', { request }),
  startBacktest: (request: RunBacktestRequest) => invokeCommand<number>('start_backtest', { request }),
  cancelBacktest: (backtestId: number) => invokeCommand<void>('cancel_backtest', { backtestId }),
  auditBacktest: (request: RunBacktestRequest) => invokeCommand<AuditReport>('audit_backtest', { request }),
  listBacktests: () => invokeCommand<Backtest[]>('list_backtests'),
  listBacktestPage: (query: BacktestPageQuery) => invokeCommand<BacktestPage>('list_backtest_page', { query }),
  getBacktestDetail: (backtestId: number) => invokeCommand<BacktestDetail>('get_backtest_detail', { backtestId }),
  deleteBacktest: (backtestId: number) => invokeCommand<void>('delete_backtest', { backtestId }),
  updateBacktestName: (backtestId: number, name: string) =>
    invokeCommand<void>('update_backtest_name', { backtestId, name }),
  updateBacktestTags: (backtestId: number, tags: string) =>
    invokeCommand<void>('update_backtest_tags', { backtestId, tags }),
  updateBacktestMemo: (backtestId: number, memo: string) =>
    invokeCommand<void>('update_backtest_memo', { backtestId, memo }),
  toggleBacktestFavorite: (backtestId: number) => invokeCommand<boolean>('toggle_backtest_favorite', { backtestId }),

  getSettings: () => invokeCommand<UserSettings>('get_settings'),
  saveSettings: (settings: UserSettings) => invokeCommand<void>('save_settings', { settings }),

  previewCsv: (fileBytes: FileBytes, previewRows?: number | null) =>
    invokeCommand<CsvPreview>('preview_csv_file', { fileBytes, previewRows: opt(previewRows) }),
  importCsvCustom: (
    fileBytes: FileBytes,
    instrumentCode: string,
    columnMapping: ColumnMapping,
    instrumentName?: string | null,
    instrumentType?: string | null,
    marketName?: string | null,
    saveMappingName?: string | null,
    replaceStoredDays = false,
    marketCode: 'JP' | 'US' | null = null,
  ) =>
    invokeCommand<ImportReply>('import_csv_custom', {
      fileBytes,
      instrumentCode,
      columnMapping,
      instrumentName: opt(instrumentName),
      instrumentType: opt(instrumentType),
      marketName: opt(marketName),
      saveMappingName: opt(saveMappingName),
      replaceStoredDays,
      ...(marketCode === null ? {} : { marketCode }),
    }),
  listCustomMappings: () => invokeCommand<SavedMapping[]>('list_custom_mappings'),

  listCorporateActions: (instrumentId: number) =>
    invokeCommand<CorporateAction[]>('list_corporate_actions', { instrumentId }),
  addCorporateAction: (request: AddCorporateActionRequest) =>
    invokeCommand<CorporateAction[]>('add_corporate_action', { request }),
  deleteCorporateAction: (actionId: number, instrumentId: number) =>
    invokeCommand<CorporateAction[]>('delete_corporate_action', { actionId, instrumentId }),
  rebuildAdjustedPrices: (instrumentId: number) =>
    invokeCommand<RebuildSummary>('rebuild_adjusted_prices', { instrumentId }),

  getSentryConsent: () => invokeCommand<boolean>('get_sentry_consent'),
  setSentryConsent: (enabled: boolean) => invokeCommand<void>('set_sentry_consent', { enabled }),
  saveExportFile: (filename: string, content: string) =>
    invokeCommand<string>('save_export_file', { filename, content }),
};

// ---- Shell operations (plugin commands of the shell) ----

// The updater's check against the configured endpoint: an `AvailableUpdate` when a newer version is
// offered, else null; rejects when the check fails.
export async function checkForUpdate(): Promise<AvailableUpdate | null> {
  const metadata = await invokeCommand<UpdateMetadata | null>('plugin:updater|check', {});
  if (metadata === null) return null;
  return {
    ...metadata,
    downloadAndInstall: () => invokeCommand<void>('plugin:updater|download_and_install', { rid: metadata.rid }),
  };
}

export function relaunchApp(): Promise<void> {
  return invokeCommand<void>('plugin:process|restart', {});
}

// Opens `url` in the system's default handler; only mailto:, tel:, http:// and https:// are allowed.
// Nobody waits for the result: a refused address is written to the console instead of becoming an
// unhandled rejection (which error reporting would pick up).
export function openExternalUrl(url: string): Promise<void> {
  return invokeCommand<void>('plugin:opener|open_url', { url, with: null }).catch((error: unknown) => {
    console.error(`Could not open ${url}: ${String(error)}`);
  });
}

export function getAppVersion(): Promise<string> {
  return invokeCommand<string>('plugin:app|version', {});
}

// The native open dialog: the chosen path, a list of paths (with `multiple`), or null when cancelled.
export function openDialog(options: DialogOptions = {}): Promise<string | string[] | null> {
  return invokeCommand<string | string[] | null>('plugin:dialog|open', { options });
}

// Subscribes `handler` to `name`; resolves, once the shell has registered it, to the unsubscribe
// function.
export async function listenEvent<T = unknown>(
  name: string,
  handler: (event: BridgeEvent<T>) => void,
): Promise<() => Promise<void>> {
  const id = await bridge.listen(name, handler as (event: BridgeEvent) => void);
  return () => unlistenEvent(name, id);
}

// Removes the local handler first, then has the shell drop the subscription.
export function unlistenEvent(name: string, id: number): Promise<void> {
  return bridge.unlisten(name, id);
}

declare global {
  interface Window {
    __kelvatroTestClient?: { api: typeof api; invokeCommand: typeof invokeCommand; listenEvent: typeof listenEvent };
  }
}

// The loopback test host's end-to-end tests drive the client from inside the page. The desktop window
// never exposes it.
export function exposeClientForLoopbackTests(): void {
  if (bridge.isDesktop()) return;
  window.__kelvatroTestClient = { api, invokeCommand, listenEvent };
}
