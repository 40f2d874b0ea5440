// Percent fields and the fractions they travel as, converted by moving the decimal point in the text:
// binary floating point would send "0.7" % as "0.006999999999999999". A text that is no plain decimal
// goes through the number conversion instead, so the native side still sees (and refuses) it.

const PLAIN_DECIMAL = /^(-?)(\d*)(?:\.(\d*))?$/;

// Moves the decimal point of a plain decimal text `places` to the left (negative: to the right) and
// writes the shortest plain form: no leading zeros, no trailing fraction zeros, no "-0". Null for a
// text that is no plain decimal.
function shiftPoint(text: string, places: number): string | null {
  const match = PLAIN_DECIMAL.exec(text.trim());
  if (!match || (match[2] === '' && (match[3] ?? '') === '')) return null;
  const [, sign, whole, fraction = ''] = match;
  let digits = whole + fraction;
  let point = whole.length - places;
  if (point < 0) {
    digits = '0'.repeat(-point) + digits;
    point = 0;
  }
  if (point > digits.length) digits += '0'.repeat(point - digits.length);
  const integer = digits.slice(0, point).replace(/^0+/, '') || '0';
  const decimals = digits.slice(point).replace(/0+$/, '');
  const magnitude = decimals === '' ? integer : `${integer}.${decimals}`;
  return magnitude === '0' ? '0' : sign + magnitude;
}

// A percent text as the fraction text sent to the native side: "0.7" gives "0.007", "12.5" gives
// "0.125", "0" gives "0".
export function percentToFraction(percent: string): string {
  return shiftPoint(percent, 2) ?? String(Number(percent) / 100);
}

// A stored fraction as the percent text a field shows: "0.005" gives "0.5", "0.0300" gives "3".
export function fractionToPercent(fraction: string): string {
  return shiftPoint(fraction, -2) ?? String(Number(fraction) * 100);
}

// Whether two decimal texts are the same number: "10000000" and "10000000.00", "0.10" and ".1" are;
// texts that are no plain decimal are compared as numbers, or as texts when either is none.
export function sameDecimal(a: string, b: string): boolean {
  const plainA = shiftPoint(a, 0);
  const plainB = shiftPoint(b, 0);
  if (plainA !== null && plainB !== null) return plainA === plainB;
  const [x, y] = [Number(a), Number(b)];
  return a.trim() !== '' && b.trim() !== '' && Number.isFinite(x) && Number.isFinite(y) ? x === y : a === b;
}
