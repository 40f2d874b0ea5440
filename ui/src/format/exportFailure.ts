// What the page says when an export could not be written: the native side's failure names the folder
// and the system's reason after its fixed text ("Failed to save the export file: /home/ann/Downloads:
// Permission denied"); the page says the same in its own language and points to the export-folder
// setting. A text of another form is shown inside the generic template.
import { i18n } from '../i18n';

const FAILED_IN = /^(?:Failed to save the export file|Failed to resolve export directory): (.+): ([^:]+)$/;
const NO_FOLDER = 'Could not determine a default export directory';

// The system's reasons the page words itself; any other is shown as it came.
const REASON_KEYS: Record<string, string> = {
  'Permission denied': 'settings.exportReasonDenied',
  'Operation not permitted': 'settings.exportReasonDenied',
  'No such file or directory': 'settings.exportReasonMissing',
  'Not a directory': 'settings.exportReasonMissing',
  'No space left on device': 'settings.exportReasonFull',
  'Disk quota exceeded': 'settings.exportReasonFull',
  'Read-only file system': 'settings.exportReasonReadOnly',
  'Is a directory': 'settings.exportReasonFolderNamed',
};

export function exportFailureText(error: string): string {
  const setting = i18n.t('settings.exportDirectoryLabel');
  const text = error.trim();
  if (text.startsWith(NO_FOLDER)) return i18n.t('settings.exportFailedNoFolder', { setting });
  const parts = FAILED_IN.exec(text);
  if (parts === null) return i18n.t('settings.exportFailedWhy', { error: text });
  const [, folder, reason] = parts;
  const key = REASON_KEYS[reason.trim()];
  return i18n.t('settings.exportFailedIn', { folder, reason: key ? i18n.t(key) : reason.trim(), setting });
}
