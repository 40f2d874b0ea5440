// The length limits of the history's editors (name, tags, memo) and the memo's short preview. Lengths
// are counted in UTF-16 code units, as the web platform counts them, but a cut never splits a
// surrogate pair: half an emoji would reach the native side as a lone surrogate, which its JSON
// reader refuses. A cut text may therefore be one unit shorter than the limit.

export const NAME_MAX = 100;
export const TAG_MAX = 20;
export const TAGS_MAX = 5;
export const MEMO_MAX = 200;
export const MEMO_PREVIEW_MAX = 30;

function isHighSurrogate(unit: number): boolean {
  return unit >= 0xd800 && unit <= 0xdbff;
}

function isLowSurrogate(unit: number): boolean {
  return unit >= 0xdc00 && unit <= 0xdfff;
}

// The first `max` code units of `text`, one fewer when the last of them would open a surrogate pair
// whose second half lies beyond the cut.
export function cutText(text: string, max: number): string {
  if (text.length <= max) return text;
  let end = max;
  if (end > 0 && isHighSurrogate(text.charCodeAt(end - 1)) && isLowSurrogate(text.charCodeAt(end))) end -= 1;
  return text.slice(0, end);
}

// The one form of a tag text the page stores: split at commas, each piece trimmed and cut to 20,
// empty pieces dropped, the first five kept, joined by commas without blanks.
export function normalizeTags(text: string): string {
  return text
    .split(',')
    .map((piece) => cutText(piece.trim(), TAG_MAX))
    .filter((piece) => piece.length > 0)
    .slice(0, TAGS_MAX)
    .join(',');
}

// What `normalizeTags` would refuse of a tag text, so that the editor can say so: the tags past the
// fifth (dropped), and each of the first five longer than 20 (cut, with the part that is kept).
export type TagRefusal =
  | { key: 'backtest.tagLimitCount'; params: { max: number; tags: string } }
  | { key: 'backtest.tagLimitLength'; params: { max: number; tag: string; kept: string } };

export function tagRefusals(text: string): TagRefusal[] {
  const pieces = text
    .split(',')
    .map((piece) => piece.trim())
    .filter((piece) => piece.length > 0);
  const refusals: TagRefusal[] = pieces
    .slice(0, TAGS_MAX)
    .filter((piece) => cutText(piece, TAG_MAX) !== piece)
    .map((piece) => ({ key: 'backtest.tagLimitLength', params: { max: TAG_MAX, tag: piece, kept: cutText(piece, TAG_MAX) } }));
  const dropped = pieces.slice(TAGS_MAX);
  if (dropped.length > 0) refusals.push({ key: 'backtest.tagLimitCount', params: { max: TAGS_MAX, tags: dropped.join(', ') } });
  return refusals;
}

// The tags of a tag text, as `normalizeTags` keeps them.
export function tagList(text: string): string[] {
  const normalized = normalizeTags(text);
  return normalized === '' ? [] : normalized.split(',');
}

// A memo of at most 30 units as it is, a longer one as its first 30 followed by "...".
export function memoPreview(memo: string): string {
  if (memo.length <= MEMO_PREVIEW_MAX) return memo;
  return `${cutText(memo, MEMO_PREVIEW_MAX)}...`;
}
