// The request body writer: the byte list it writes is exactly the JSON a number array would give, and
// a whole body with bytes decodes to the same argument object as JSON.stringify's text.
import { describe, expect, it } from 'vitest';
import { byteListJson, byteListLength, requestBody } from './requestBody';

const decode = (bytes: Uint8Array) => new TextDecoder().decode(bytes);

// Deterministic "random" bytes: a linear congruential generator.
function pseudoRandomBytes(length: number, seed: number): Uint8Array {
  const out = new Uint8Array(length);
  let state = seed;
  for (let i = 0; i < length; i += 1) {
    state = (state * 1103515245 + 12345) >>> 0;
    out[i] = state >>> 24;
  }
  return out;
}

describe('byte list', () => {
  const cases: [string, Uint8Array][] = [
    ['empty', new Uint8Array()],
    ['0', Uint8Array.of(0)],
    ['255', Uint8Array.of(255)],
    ['each digit count', Uint8Array.of(7, 42, 100, 9, 10, 99, 199, 200)],
    ['every value', Uint8Array.from({ length: 256 }, (_, i) => i)],
    ['random, 65,537 bytes', pseudoRandomBytes(65537, 1)],
    ['random, 256 KiB + 3', pseudoRandomBytes(256 * 1024 + 3, 7)],
  ];
  it.each(cases)('%s', (_label, bytes) => {
    const expected = JSON.stringify(Array.from(bytes));
    const written = byteListJson(bytes);
    expect(byteListLength(bytes)).toBe(expected.length);
    expect(decode(written)).toBe(expected);
  });

  it('writes only into its own buffer (the view of a larger buffer)', () => {
    const backing = Uint8Array.of(1, 2, 3, 4, 5);
    const view = backing.subarray(1, 3);
    expect(decode(byteListJson(view))).toBe('[2,3]');
  });
});

describe('request body', () => {
  it('is the plain JSON text when no member is a Uint8Array', () => {
    const args = { fileBytes: [1, 2], instrumentCode: '7203', instrumentName: null };
    expect(requestBody(args)).toBe(JSON.stringify(args));
  });

  it('equals the JSON of the same object with number arrays, members in order', () => {
    const bytes = pseudoRandomBytes(5000, 3);
    const mapping = { date_col: 0, delimiter: 'Tab', has_header: true };
    const body = requestBody({
      fileBytes: bytes,
      instrumentCode: ' 7203 "quoted" \\ ',
      columnMapping: mapping,
      instrumentName: 'トヨタ自動車 😀',
      instrumentType: 'stock',
      marketName: null,
      skipped: undefined,
    });
    expect(body).toBeInstanceOf(Uint8Array);
    expect(decode(body as Uint8Array)).toBe(
      JSON.stringify({
        fileBytes: Array.from(bytes),
        instrumentCode: ' 7203 "quoted" \\ ',
        columnMapping: mapping,
        instrumentName: 'トヨタ自動車 😀',
        instrumentType: 'stock',
        marketName: null,
      }),
    );
  });

  it('writes bytes that are the only member', () => {
    expect(decode(requestBody({ fileBytes: new Uint8Array() }) as Uint8Array)).toBe('{"fileBytes":[]}');
  });
});
