// A run's status as a coloured pill: completed, running and failed have their own colours; pending,
// cancelled and anything else share the neutral one.
import { useTranslation } from 'react-i18next';
import { statusLabel } from '../format/labels';

export function statusBadgeClass(status: string): string {
  switch (status.toLowerCase()) {
    case 'completed':
      return 'badge-completed';
    case 'running':
      return 'badge-running';
    case 'failed':
      return 'badge-failed';
    default:
      return 'badge-pending';
  }
}

export function StatusBadge({ status }: { status: string }) {
  // Subscribes to language changes: the label follows the current language.
  useTranslation();
  return <span className={`badge ${statusBadgeClass(status)}`}>{statusLabel(status)}</span>;
}
