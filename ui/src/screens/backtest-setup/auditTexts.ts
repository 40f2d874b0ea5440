// How the pre-run audit's findings read: the native side sends a key of the interface's "audit" text
// group with its values; a key written without its group ("suspectedSplit") is read in that group. A
// finding whose values name a `kind` (the suspected split's "split" or "reverse_split") is read in the
// text's variant for that kind, or in the plain text when the tables hold none.
import type { AuditFinding } from '../../api/types';

export interface FindingLookup {
  key: string;
  values: Record<string, string>;
}

export function findingLookup(finding: AuditFinding): FindingLookup {
  const key = finding.message_key.includes('.') ? finding.message_key : `audit.${finding.message_key}`;
  const params = finding.params ?? {};
  const values = typeof params.kind === 'string' && params.kind !== '' ? { ...params, context: params.kind } : { ...params };
  return { key, values };
}
