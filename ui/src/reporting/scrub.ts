// Scrubbing of error reports before they leave the page: keys that name market data, keys or secrets
// lose their value, and texts that hold a file path (a home folder, a drive letter, the database file)
// are replaced whole. Every function returns new values and leaves its input as it was.

export const FILTERED = '[filtered]';

// Matched as substrings of the lower-cased key: "slow_period" contains "low", "openPrice" "open".
export const SENSITIVE_KEY_PARTS = [
  'price',
  'open',
  'high',
  'low',
  'close',
  'volume',
  'equity_curve',
  'instrument',
  'api_key',
  'apikey',
  '_key',
  'token',
  'secret',
  'password',
] as const;

// Case-sensitive. ":\\" is a colon followed by one backslash, as in "C:\Users".
export const PATH_MARKERS = ['/Users/', '/home/', ':\\', '.db'] as const;

export function isSensitiveKey(key: string): boolean {
  const lower = key.toLowerCase();
  return SENSITIVE_KEY_PARTS.some((part) => lower.includes(part));
}

export function containsPathMarker(text: string): boolean {
  return PATH_MARKERS.some((marker) => text.includes(marker));
}

// A text with a path becomes "[filtered]"; lists are scrubbed element by element and objects key by
// key; numbers, booleans, null and anything else stay as they are.
export function scrubValue(value: unknown): unknown {
  return scrubWithin(value, new Set());
}

// The same keys; a sensitive key's value is replaced whole, whatever it holds.
export function scrubRecord(record: Record<string, unknown>): Record<string, unknown> {
  return scrubRecordWithin(record, new Set());
}

// `ancestors` holds the lists and objects above the value: breadcrumb data (console arguments, say)
// can refer back to itself, and such a reference is filtered rather than followed for ever.
function scrubWithin(value: unknown, ancestors: Set<object>): unknown {
  if (typeof value === 'string') return containsPathMarker(value) ? FILTERED : value;
  if (value === null || typeof value !== 'object') return value;
  if (ancestors.has(value)) return FILTERED;
  ancestors.add(value);
  const scrubbed = Array.isArray(value)
    ? value.map((element) => scrubWithin(element, ancestors))
    : scrubRecordWithin(value as Record<string, unknown>, ancestors);
  ancestors.delete(value);
  return scrubbed;
}

function scrubRecordWithin(record: Record<string, unknown>, ancestors: Set<object>): Record<string, unknown> {
  ancestors.add(record);
  const scrubbed: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(record)) {
    scrubbed[key] = isSensitiveKey(key) ? FILTERED : scrubWithin(value, ancestors);
  }
  ancestors.delete(record);
  return scrubbed;
}
