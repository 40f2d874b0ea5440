// CSV texts the interface exports: the quoting of one field (shared with the trade export) and the
// equity chart's data file with its name. Files begin with a byte-order mark and end without a line
// break.

// A field holding a comma, a double quote, a line feed or a carriage return goes between double quotes
// with its quotes doubled; any other text is written as it is.
export function csvField(text: string): string {
  return /[",\n\r]/.test(text) ? `"${text.replaceAll('"', '""')}"` : text;
}

// The heading line (the two localized headings), then one "date,value" line per equity point; the
// value is the shortest text of its number.
export function equityCurveCsv(
  points: readonly { date: string; value: number }[],
  headings: { date: string; equity: string },
): string {
  const lines = points.map((point) => `${csvField(point.date)},${csvField(String(Number(point.value)))}`);
  return `\uFEFF${headings.date},${headings.equity}\n${lines.join('\n')}`;
}

// "equity_curve_2024-03-15.csv": the calendar date of `now` in UTC.
export function equityCurveFileName(now: Date = new Date()): string {
  return `equity_curve_${now.toISOString().slice(0, 10)}.csv`;
}
