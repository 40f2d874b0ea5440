// The rule behind the damaged-file warning: after start the native side checks the whole database file
// on a thread of its own and health_check says how far it got. The frame asks again while the check
// runs and warns once it found damage; a failed ask shows nothing and is not repeated.
import type { HealthStatus } from '../api/types';

export type HealthView = { warn: boolean; askAgain: boolean };

export function readHealth(status: HealthStatus | null): HealthView {
  if (status === null) return { warn: false, askAgain: false };
  return { warn: status.integrity === 'damaged', askAgain: status.integrity === 'checking' };
}

// How long the frame waits before it asks again while the check runs.
export const HEALTH_RECHECK_MS = 1000;
