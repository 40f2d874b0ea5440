// The rules of the instruments screen that need no rendering: the search's arguments, a row's kind
// label, its count and period cells, the edited copy of a row and the update request built from it.
import type { Instrument, PriceSummary, UpdateInstrumentRequest } from '../../api/types';

// The four kinds an instrument can have, with the label keys the import screen uses for them.
export const INSTRUMENT_KINDS: readonly (readonly [string, string])[] = [
  ['stock', 'import.typeStock'],
  ['etf', 'import.typeEtf'],
  ['reit', 'import.typeReit'],
  ['other', 'import.typeOther'],
];

// The label key of a stored kind (compared in lower case), or null when it is none of the four: the
// row then shows the value as it came.
export function kindLabelKey(instrumentType: string): string | null {
  const lower = instrumentType.toLowerCase();
  return INSTRUMENT_KINDS.find(([kind]) => kind === lower)?.[1] ?? null;
}

export interface SearchArguments {
  query: string;
  marketCode: string | null;
  sectorCode: string | null;
}

// The text goes as typed (not trimmed); an empty filter means no filter.
export function searchArguments(text: string, market: string, sector: string): SearchArguments {
  return { query: text, marketCode: market === '' ? null : market, sectorCode: sector === '' ? null : sector };
}

// The stored count in the web view's default number format, "-" while no summary is known.
export function countText(summary: PriceSummary | undefined): string {
  return summary ? summary.price_count.toLocaleString() : '-';
}

export function periodText(summary: PriceSummary | undefined): string {
  if (!summary || !summary.earliest_date || !summary.latest_date) return '-';
  return `${summary.earliest_date} ~ ${summary.latest_date}`;
}

// The row being edited: its own copy of the editable fields, a missing market name or market as "".
export interface EditingRow {
  id: number;
  code: string;
  name: string;
  instrument_type: string;
  market_name: string;
  // "JP" or "US" (what the currency, the lot size and the market filters follow), "" while it has none.
  market_code: string;
}

// The markets an instrument can be given, with their label keys.
export const INSTRUMENT_MARKETS: readonly (readonly ['JP' | 'US', string])[] = [
  ['JP', 'instruments.marketJP'],
  ['US', 'instruments.marketUS'],
];

export function editingCopy(instrument: Instrument): EditingRow {
  return {
    id: instrument.id,
    code: instrument.code,
    name: instrument.name,
    instrument_type: instrument.instrument_type,
    market_name: instrument.market_name ?? '',
    market_code: instrument.market_code ?? '',
  };
}

// The request for Save, or null when the trimmed code or name is empty (nothing is sent then). The
// market goes only when it is one of the two; otherwise the stored one stays.
export function updateRequestOf(row: EditingRow): UpdateInstrumentRequest | null {
  const code = row.code.trim();
  const name = row.name.trim();
  if (code === '' || name === '') return null;
  const marketName = row.market_name.trim();
  const request: UpdateInstrumentRequest = { id: row.id, code, name, instrument_type: row.instrument_type, market_name: marketName === '' ? null : marketName };
  const market = INSTRUMENT_MARKETS.find(([marketCode]) => marketCode === row.market_code);
  if (market) request.market_code = market[0];
  return request;
}

// The list with the row of the reply's id replaced by the reply.
export function replaceInstrument(list: readonly Instrument[], updated: Instrument): Instrument[] {
  return list.map((instrument) => (instrument.id === updated.id ? updated : instrument));
}
