// Stored date-times arrive as UTC without a zone ("2024-06-03T03:00:00"): they are read as UTC and
// shown in the web view's own locale and time zone (not the interface language).

export function storedDateTimeText(text: string): string {
  return new Date(`${text}Z`).toLocaleString();
}
