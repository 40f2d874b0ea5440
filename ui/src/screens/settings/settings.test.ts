import { describe, expect, it } from 'vitest';
import type { UserSettings } from '../../api/types';
import { legalLinks } from '../../components/legalLinks';
import {
  DEFAULT_SETTINGS,
  formFromSettings,
  initialSettingsForm,
  saveRefusal,
  settingsRecord,
  systemDefaultLanguage,
  validateSettings,
  type SettingsErrors,
  type SettingsForm,
} from './settingsForm';

describe('validateSettings', () => {
  // [commission rate, minimum commission, slippage rate, initial capital, errors]
  const cases: [string, string, string, string, SettingsErrors][] = [
    ['0.001', '0', '0.001', '10000000', {}],
    ['0.1', '0', '0.05', '1', {}],
    ['0', '0', '0', '0.01', {}],
    ['0.1001', '0', '0.001', '1', { commissionRate: 'validation.commissionRateRange' }],
    ['0.001', '0', '0.0501', '1', { slippageRate: 'validation.slippageRateRange' }],
    ['', ' ', '', '1', { commissionRate: 'validation.required', commissionMin: 'validation.required', slippageRate: 'validation.required' }],
    ['0,1', '0', '0,001', '10,000,000', {
      commissionRate: 'validation.decimalComma', slippageRate: 'validation.decimalComma', initialCash: 'validation.decimalComma',
    }],
    ['0.001', '-1', '0.001', '1', { commissionMin: 'validation.commissionMinRange' }],
    ['0.001', '0', '0.001', '0', { initialCash: 'validation.initialCashMin' }],
    ['0.001', '0', '0.001', '', { initialCash: 'validation.required' }],
    ['0.001', '0', '0.001', '-5', { initialCash: 'validation.initialCashMin' }],
    ['-0.001', '0', '-0.001', '1', { commissionRate: 'validation.commissionRateRange', slippageRate: 'validation.slippageRateRange' }],
    ['abc', 'x', '1e', 'NaN', {
      commissionRate: 'validation.commissionRateRange',
      commissionMin: 'validation.commissionMinRange',
      slippageRate: 'validation.slippageRateRange',
      initialCash: 'validation.initialCashMin',
    }],
    ['1e-2', ' 5 ', '0.05', '1e3', {}],
  ];
  it.each(cases)('rate %j, minimum %j, slippage %j, capital %j', (rate, min, slippage, cash, errors) =>
    expect(validateSettings(rate, min, slippage, cash)).toEqual(errors));

  // [sizing, shares, amount, errors]: only the chosen sizing's field is checked.
  const sizing: [SettingsForm['sizingType'], string, string, SettingsErrors][] = [
    ['FixedShares', '100', '', {}],
    ['FixedShares', '', '1000000', { fixedShares: 'validation.required' }],
    ['FixedAmount', '', '1,000,000', { fixedAmount: 'validation.decimalComma' }],
    ['FixedAmount', 'x', '500000.5', {}],
    ['AllIn', '', '0,5', {}],
  ];
  it.each(sizing)('%s with shares %j and amount %j', (sizingType, fixedShares, fixedAmount, errors) =>
    expect(validateSettings('0.001', '0', '0.001', '1', { sizingType, fixedShares, fixedAmount })).toEqual(errors));
});

const stored: UserSettings = {
  default_commission_rate: '0.002',
  default_commission_minimum: '100',
  default_slippage_rate: '0.0005',
  default_sizing_type: 'FixedShares',
  default_fixed_shares: 300,
  default_fixed_amount: '500000',
  default_initial_cash: '3000000',
  export_directory: '/tmp/out',
};

function form(patch: Partial<SettingsForm>): SettingsForm {
  return { ...formFromSettings(stored), ...patch };
}

describe('the UserSettings record', () => {
  const base = {
    default_commission_rate: '0.002',
    default_commission_minimum: '100',
    default_slippage_rate: '0.0005',
    default_initial_cash: '3000000',
    export_directory: '/tmp/out',
  };
  const cases: [string, SettingsForm, UserSettings][] = [
    ['AllIn sends neither share count nor amount', form({ sizingType: 'AllIn' }),
      { ...base, default_sizing_type: 'AllIn', default_fixed_shares: null, default_fixed_amount: null }],
    ['FixedShares sends the count as a number', form({ sizingType: 'FixedShares', fixedShares: '250' }),
      { ...base, default_sizing_type: 'FixedShares', default_fixed_shares: 250, default_fixed_amount: null }],
    ['FixedAmount sends the amount as typed', form({ sizingType: 'FixedAmount', fixedAmount: '750000.50' }),
      { ...base, default_sizing_type: 'FixedAmount', default_fixed_shares: null, default_fixed_amount: '750000.50' }],
    ['a folder of blanks is null', form({ sizingType: 'AllIn', exportDirectory: '   ' }),
      { ...base, default_sizing_type: 'AllIn', default_fixed_shares: null, default_fixed_amount: null, export_directory: null }],
    ['a folder is sent trimmed', form({ sizingType: 'AllIn', exportDirectory: '  /srv/exports ' }),
      { ...base, default_sizing_type: 'AllIn', default_fixed_shares: null, default_fixed_amount: null, export_directory: '/srv/exports' }],
    ['texts travel as typed, blanks included', form({ sizingType: 'AllIn', commissionRate: '', initialCash: '01e3' }),
      { ...base, default_commission_rate: '', default_initial_cash: '01e3', default_sizing_type: 'AllIn', default_fixed_shares: null, default_fixed_amount: null }],
  ];
  it.each(cases)('%s', (_what, input, expected) => {
    const record = settingsRecord(input);
    expect(record).toEqual(expected);
    expect(Object.keys(record)).toHaveLength(8);
  });
});

describe('filling the form', () => {
  it('takes every stored field', () => {
    expect(formFromSettings(stored)).toEqual({
      commissionRate: '0.002', commissionMin: '100', slippageRate: '0.0005', sizingType: 'FixedShares',
      fixedShares: '300', fixedAmount: '500000', initialCash: '3000000', exportDirectory: '/tmp/out',
    });
  });

  it('puts the defaults in for null share count, amount and folder', () => {
    const filled = formFromSettings({ ...stored, default_fixed_shares: null, default_fixed_amount: null, export_directory: null });
    expect([filled.fixedShares, filled.fixedAmount, filled.exportDirectory]).toEqual(['100', '1000000', '']);
  });

  it('ignores a sizing type it does not know', () => {
    expect(formFromSettings({ ...stored, default_sizing_type: 'Kelly' }, 'FixedAmount').sizingType).toBe('FixedAmount');
  });

  it('starts from the defaults, the same as Reset', () => {
    expect(initialSettingsForm()).toEqual({
      commissionRate: '0.001', commissionMin: '0', slippageRate: '0.001', sizingType: 'AllIn',
      fixedShares: '100', fixedAmount: '1000000', initialCash: '10000000', exportDirectory: '',
    });
    expect(DEFAULT_SETTINGS.default_fixed_shares).toBe(100);
  });

  const languages: [string, string][] = [['ja-JP', 'ja'], ['ja', 'ja'], ['en-US', 'en'], ['fr', 'en'], ['', 'en']];
  it.each(languages)('Reset takes the system language %j as %s', (system, language) =>
    expect(systemDefaultLanguage(system)).toBe(language));
});

describe('a refused save', () => {
  // [native failure text, how the page words it (null: the general failure)]
  const cases: [string, ReturnType<typeof saveRefusal>][] = [
    ['Export folder must be 1000 characters or less', { key: 'settings.exportFolderTooLong', params: { max: 1000 }, field: 'exportDirectory' }],
    ['Export folder must be an absolute path: exports', { key: 'settings.exportFolderNotAbsolute', field: 'exportDirectory' }],
    ['Export folder does not exist: /home/u/missing', { key: 'settings.exportFolderMissing', field: 'exportDirectory' }],
    ['Export folder cannot be opened: /root/x (Permission denied)', { key: 'settings.exportFolderUnreadable', field: 'exportDirectory' }],
    ['Export folder is not a folder: /tmp/a-fifo', { key: 'settings.exportFolderNotFolder', field: 'exportDirectory' }],
    // The folder's own name does not decide what is wrong with it.
    ['Export folder is not a folder: /tmp/Export folder does not exist: x', { key: 'settings.exportFolderNotFolder', field: 'exportDirectory' }],
    ['The disk is full: free some space, then try again', { key: 'settings.diskFull' }],
    ['Failed to load data', null],
    ['commission_rate must be non-negative: -1', null],
    ['invalid args `settings` for command `save_settings`: missing field `default_commission_minimum`', null],
  ];
  it.each(cases)('%j', (text, expected) => expect(saveRefusal(text)).toEqual(expected));
});

describe('legalLinks', () => {
  const site = 'https://kelvatro.example/';
  const cases: [string, object][] = [
    ['ja', { terms: 'https://kelvatro.example/ja/terms/', privacy: 'https://kelvatro.example/ja/privacy/',
      legal: 'https://kelvatro.example/ja/legal/', manual: 'https://kelvatro.example/manual' }],
    ['en', { terms: 'https://kelvatro.example/en/terms/', privacy: 'https://kelvatro.example/en/privacy/',
      legal: 'https://kelvatro.example/en/legal/', manual: 'https://kelvatro.example/manual' }],
    ['ja-JP', { terms: 'https://kelvatro.example/ja/terms/' }],
    ['fr', { terms: 'https://kelvatro.example/en/terms/' }],
  ];
  it.each(cases)('in %s', (language, expected) => expect(legalLinks(language, site)).toMatchObject(expected));
});
