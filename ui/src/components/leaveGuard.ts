// Whether a form differs from the values it was opened or last saved with, and whether a navigation
// leaves the page: the rules behind the question a changed form asks before the page is left.

// The members of `current` whose value differs from `baseline`'s, in `current`'s order. Values are
// compared as their JSON texts, so lists and objects (a strategy composition) compare by content.
export function changedMembers<T extends object>(current: T, baseline: T): (keyof T)[] {
  return (Object.keys(current) as (keyof T)[]).filter((key) => JSON.stringify(current[key]) !== JSON.stringify(baseline[key]));
}

// A navigation leaves the page when it goes to another path; a change of the hash or the search of the
// same path, and a navigation to the page itself, do not.
export function leavesPage(from: { pathname: string }, to: { pathname: string }): boolean {
  return from.pathname !== to.pathname;
}
