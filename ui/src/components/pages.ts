// Page arithmetic of the paged tables: the page to show when rows went away, and the page a typed
// page number opens.

// The page to show of `pages`: the last one when `page` lies past it (the rows of the last page were
// removed or filtered away), the first when there is none. A page with rows is shown while rows remain.
export function clampPage(page: number, pages: number): number {
  return Math.max(0, Math.min(page, pages - 1));
}

// The page a typed page number (counted from 1) opens, within 0..pages-1; null for a text that is no
// whole number.
export function typedPage(text: string, pages: number): number | null {
  if (!/^\s*\d+\s*$/.test(text)) return null;
  return clampPage(Number(text) - 1, pages);
}
