// When the frame warns about a damaged database file, and when it asks again.
import { describe, expect, it } from 'vitest';
import type { HealthStatus } from '../api/types';
import { readHealth } from './databaseHealth';

const status = (integrity: HealthStatus['integrity'], ok = true): HealthStatus => ({ ok, message: 'm', integrity });

describe('readHealth', () => {
  it.each([
    ['the check still runs', status('checking'), { warn: false, askAgain: true }],
    ['the file is intact', status('intact'), { warn: false, askAgain: false }],
    ['the file is damaged', status('damaged', false), { warn: true, askAgain: false }],
    ['a host without the check', status('unchecked'), { warn: false, askAgain: false }],
    ['the ask failed', null, { warn: false, askAgain: false }],
  ])('%s', (_what, given, expected) => {
    expect(readHealth(given)).toEqual(expected);
  });
});
