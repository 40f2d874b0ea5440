// The request body of one command: the argument object as JSON text. A file's bytes travel as a JSON
// list of numbers, but the page never builds that list or its text as script values: an argument
// given as a Uint8Array is written straight into one pre-sized byte buffer from a table of the 256
// number texts. A 100 MiB file would otherwise be a hundred-million-element array plus up to 400 MB of
// JSON text on the script heap.

const COMMA = 0x2c;
const OPEN = 0x5b;
const CLOSE = 0x5d;

// The digits of 0..255, three slots per value, and how many of them each value uses.
const DIGITS = new Uint8Array(256 * 3);
const DIGIT_COUNT = new Uint8Array(256);
for (let value = 0; value < 256; value += 1) {
  const text = String(value);
  DIGIT_COUNT[value] = text.length;
  for (let i = 0; i < text.length; i += 1) DIGITS[value * 3 + i] = text.charCodeAt(i);
}

// The length in bytes of the list text of `bytes`: brackets, commas and digits.
export function byteListLength(bytes: Uint8Array): number {
  let digits = 0;
  for (let i = 0; i < bytes.length; i += 1) digits += DIGIT_COUNT[bytes[i]];
  return 2 + digits + Math.max(bytes.length - 1, 0);
}

// Writes the list text of `bytes` into `out` from `offset`; returns the offset after it.
export function writeByteList(bytes: Uint8Array, out: Uint8Array, offset: number): number {
  let p = offset;
  out[p++] = OPEN;
  for (let i = 0; i < bytes.length; i += 1) {
    if (i > 0) out[p++] = COMMA;
    const value = bytes[i];
    const at = value * 3;
    const count = DIGIT_COUNT[value];
    out[p++] = DIGITS[at];
    if (count > 1) out[p++] = DIGITS[at + 1];
    if (count > 2) out[p++] = DIGITS[at + 2];
  }
  out[p++] = CLOSE;
  return p;
}

// The list text of `bytes` as UTF-8 bytes: equal to the encoding of JSON.stringify(Array.from(bytes)).
export function byteListJson(bytes: Uint8Array): Uint8Array<ArrayBuffer> {
  const out = new Uint8Array(byteListLength(bytes));
  writeByteList(bytes, out, 0);
  return out;
}

// The body for an argument object: its JSON text when no member is a Uint8Array, else the UTF-8 bytes
// of the same JSON with each Uint8Array member written as a list of numbers. Members are written in
// their order; an undefined member is left out, as JSON.stringify does.
export function requestBody(args: object): string | Uint8Array<ArrayBuffer> {
  const entries = Object.entries(args).filter(([, value]) => value !== undefined);
  if (!entries.some(([, value]) => value instanceof Uint8Array)) return JSON.stringify(args);

  const encoder = new TextEncoder();
  const pieces: (Uint8Array | { list: Uint8Array; length: number })[] = [];
  let total = 0;
  entries.forEach(([key, value], index) => {
    const head = encoder.encode(`${index === 0 ? '{' : ','}${JSON.stringify(key)}:`);
    pieces.push(head);
    total += head.length;
    if (value instanceof Uint8Array) {
      const length = byteListLength(value);
      pieces.push({ list: value, length });
      total += length;
    } else {
      const text = encoder.encode(JSON.stringify(value));
      pieces.push(text);
      total += text.length;
    }
  });
  total += 1;

  const out = new Uint8Array(total);
  let offset = 0;
  for (const piece of pieces) {
    if (piece instanceof Uint8Array) {
      out.set(piece, offset);
      offset += piece.length;
    } else {
      offset = writeByteList(piece.list, out, offset);
    }
  }
  out[offset] = 0x7d; // "}"
  return out;
}
