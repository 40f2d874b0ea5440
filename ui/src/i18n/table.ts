// One language's texts: group name, then key name, then the text shown (full key "group.key").
export type TextTable = Record<string, Record<string, string>>;

// The groups and keys of `Table`, each with a text of its own: the English table is typed from the
// Japanese one, so that a group or key missing from it, or one it has beyond them, fails the type check.
export type SameKeys<Table extends TextTable> = { [Group in keyof Table]: { [Key in keyof Table[Group]]: string } };
