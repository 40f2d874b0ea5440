// One language's texts: group name, then key name, then the text shown (full key "group.key").
export type TextTable = Record<string, Record<string, string>>;
