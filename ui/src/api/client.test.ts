// The client's argument shaping: which command each method sends and the exact argument object, with
// optional keys present as null and never omitted; replies and error texts passed through unchanged.
import { beforeEach, describe, expect, it, vi } from 'vitest';

const invoke = vi.fn();
const listen = vi.fn();
const unlisten = vi.fn();
vi.mock('./bridge', () => ({
  invoke: (...args: unknown[]) => invoke(...args),
  listen: (...args: unknown[]) => listen(...args),
  unlisten: (...args: unknown[]) => unlisten(...args),
}));

import type { AddCorporateActionRequest, ColumnMapping, RunBacktestRequest, UserSettings } from './types';

const { api, checkForUpdate, getAppVersion, invokeCommand, listenEvent, openDialog, openExternalUrl, relaunchApp } =
  await import('./client');

const bytes = [0xef, 0xbb, 0xbf, 0x44];
// Records are passed on whole: their content does not matter here.
const mapping = { date_col: 0, delimiter: 'Comma' } as unknown as ColumnMapping;
const request = { instrument_id: 1, strategies: [] } as unknown as RunBacktestRequest;

// [call, command, argument object]
const cases: Array<[string, () => Promise<unknown>, string, object]> = [
  ['healthCheck', () => api.healthCheck(), 'health_check', {}],
  ['listBacktests', () => api.listBacktests(), 'list_backtests', {}],
  ['listBacktestPage', () => api.listBacktestPage({ status: 'completed', page_size: 20 }), 'list_backtest_page',
    { query: { status: 'completed', page_size: 20 } }],
  ['importCsv bytes+code', () => api.importCsv(bytes, '7203'), 'import_csv_file',
    { fileBytes: bytes, instrumentCode: '7203', instrumentName: null, instrumentType: null, marketName: null,
      replaceStoredDays: false }],
  ['importCsv all', () => api.importCsv(bytes, '7203', 'Toyota', 'stock', 'TSE'), 'import_csv_file',
    { fileBytes: bytes, instrumentCode: '7203', instrumentName: 'Toyota', instrumentType: 'stock', marketName: 'TSE',
      replaceStoredDays: false }],
  ['importCsv empty name kept', () => api.importCsv(bytes, '7203', ''), 'import_csv_file',
    { fileBytes: bytes, instrumentCode: '7203', instrumentName: '', instrumentType: null, marketName: null,
      replaceStoredDays: false }],
  ['importCsv explicit null', () => api.importCsv(bytes, '7203', null, undefined, null), 'import_csv_file',
    { fileBytes: bytes, instrumentCode: '7203', instrumentName: null, instrumentType: null, marketName: null,
      replaceStoredDays: false }],
  ['importCsv replacing the stored days', () => api.importCsv(bytes, 'ORCL', null, 'stock', null, true), 'import_csv_file',
    { fileBytes: bytes, instrumentCode: 'ORCL', instrumentName: null, instrumentType: 'stock', marketName: null,
      replaceStoredDays: true }],
  ['searchInstruments empty', () => api.searchInstruments(''), 'search_instruments',
    { query: '', marketCode: null, sectorCode: null }],
  ['previewCsv bytes only', () => api.previewCsv(bytes), 'preview_csv_file', { fileBytes: bytes, previewRows: null }],
  ['previewCsv rows 0', () => api.previewCsv(bytes, 0), 'preview_csv_file', { fileBytes: bytes, previewRows: 0 }],
  ['importCsvCustom minimal', () => api.importCsvCustom(bytes, '7203', mapping), 'import_csv_custom',
    { fileBytes: bytes, instrumentCode: '7203', columnMapping: mapping, instrumentName: null, instrumentType: null,
      marketName: null, saveMappingName: null, replaceStoredDays: false }],
  ['importCsvCustom replacing the stored days', () => api.importCsvCustom(bytes, '7203', mapping, 'T', 'etf', 'TSE', 'm', true),
    'import_csv_custom',
    { fileBytes: bytes, instrumentCode: '7203', columnMapping: mapping, instrumentName: 'T', instrumentType: 'etf',
      marketName: 'TSE', saveMappingName: 'm', replaceStoredDays: true }],
  ['toggleDataSource', () => api.toggleDataSource(3, false), 'toggle_data_source', { sourceId: 3, isEnabled: false }],
  ['deleteCorporateAction', () => api.deleteCorporateAction(9, 4), 'delete_corporate_action',
    { actionId: 9, instrumentId: 4 }],
  ['startBacktest', () => api.startBacktest(request), 'start_backtest', { request }],
  ['updateBacktestName', () => api.updateBacktestName(7, 'x'), 'update_backtest_name', { backtestId: 7, name: 'x' }],
  ['saveSettings', () => api.saveSettings({ default_initial_cash: '10000000' } as UserSettings), 'save_settings',
    { settings: { default_initial_cash: '10000000' } }],
  ['setSentryConsent', () => api.setSentryConsent(false), 'set_sentry_consent', { enabled: false }],
  ['saveExportFile', () => api.saveExportFile('a.csv', 'x'), 'save_export_file', { filename: 'a.csv', content: 'x' }],
  ['getAppVersion', () => getAppVersion(), 'plugin:app|version', {}],
  ['openExternalUrl', () => openExternalUrl('https://example.com/'), 'plugin:opener|open_url',
    { url: 'https://example.com/', with: null }],
  ['openDialog directory', () => openDialog({ directory: true }), 'plugin:dialog|open', { options: { directory: true } }],
  ['relaunchApp', () => relaunchApp(), 'plugin:process|restart', {}],
  ['invokeCommand without args', () => invokeCommand('check_onboarding'), 'check_onboarding', {}],
];

describe('argument objects', () => {
  beforeEach(() => {
    invoke.mockReset();
    invoke.mockResolvedValue(null);
  });

  it.each(cases)('%s', async (_label, call, command, args) => {
    await call();
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke.mock.calls[0][0]).toBe(command);
    // toStrictEqual: a key that is missing differs from a key holding null.
    expect(invoke.mock.calls[0][1]).toStrictEqual(args);
  });
});

describe('replies and failures', () => {
  beforeEach(() => {
    invoke.mockReset();
  });

  it('passes the reply through unchanged', async () => {
    const list = [{ id: 1 }];
    invoke.mockResolvedValue(list);
    await expect(api.addCorporateAction({ instrument_id: 1 } as AddCorporateActionRequest)).resolves.toBe(list);
  });

  it('never rejects from openExternalUrl: a refused address goes to the console', async () => {
    invoke.mockRejectedValue('Not allowed to open url file:///etc/passwd');
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    await expect(openExternalUrl('file:///etc/passwd')).resolves.toBeUndefined();
    expect(logged).toHaveBeenCalledWith('Could not open file:///etc/passwd: Not allowed to open url file:///etc/passwd');
    logged.mockRestore();
  });

  it('rejects with the native text itself, no wrapping', async () => {
    invoke.mockRejectedValue('Backtest with id 7 not found');
    const error = await api.getBacktestDetail(7).catch((e: unknown) => e);
    expect(error).toBe('Backtest with id 7 not found');
    expect(String(error)).toBe('Backtest with id 7 not found');
  });

  it('checkForUpdate gives null when nothing is offered and a handle that installs by rid otherwise', async () => {
    invoke.mockResolvedValueOnce(null);
    await expect(checkForUpdate()).resolves.toBeNull();

    invoke.mockResolvedValueOnce({ rid: 5, version: '1.1.0', currentVersion: '1.0.0', date: null, body: '', rawJson: {} });
    const update = await checkForUpdate();
    expect(update?.version).toBe('1.1.0');
    invoke.mockResolvedValueOnce(null);
    await update?.downloadAndInstall();
    expect(invoke).toHaveBeenLastCalledWith('plugin:updater|download_and_install', { rid: 5 });
  });
});

describe('event subscription', () => {
  it('resolves to an unsubscribe function that drops the same subscription', async () => {
    listen.mockResolvedValue(42);
    unlisten.mockResolvedValue(undefined);
    const handler = () => {};
    const unsubscribe = await listenEvent('backtest:complete', handler);
    expect(listen).toHaveBeenCalledWith('backtest:complete', handler);
    await unsubscribe();
    expect(unlisten).toHaveBeenCalledWith('backtest:complete', 42);
  });
});
