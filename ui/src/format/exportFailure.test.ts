// The export failure's message: the folder and the reason from the native text, in the page's
// language, naming the export-folder setting.
import { describe, expect, it } from 'vitest';
import { i18n } from '../i18n';
import { exportFailureText } from './exportFailure';

describe('exportFailureText', () => {
  // [language, native text, message]
  const cases: [string, string, string][] = [
    ['en', 'Failed to save the export file: /home/ann/Downloads: Permission denied',
      'Could not save the file in /home/ann/Downloads (no permission to write there). Choose another folder under "Export Folder" in Settings.'],
    ['ja', 'Failed to save the export file: /home/ann/Downloads: Permission denied',
      '/home/ann/Downloads に保存できませんでした（書き込む権限がありません）。設定の「保存先フォルダ」で別のフォルダを選んでください。'],
    ['en', 'Failed to resolve export directory: /home/ann/Downloads: No such file or directory',
      'Could not save the file in /home/ann/Downloads (the folder does not exist). Choose another folder under "Export Folder" in Settings.'],
    ['ja', 'Failed to save the export file: /mnt/c: d: Input/output error',
      '/mnt/c: d に保存できませんでした（Input/output error）。設定の「保存先フォルダ」で別のフォルダを選んでください。'],
    ['en', 'Could not determine a default export directory',
      'No folder to save the file in was found. Choose one under "Export Folder" in Settings.'],
    ['en', 'Invalid filename', 'Failed to save file: Invalid filename'],
    ['ja', 'Failed to save the export file', '保存に失敗しました: Failed to save the export file'],
  ];
  it.each(cases)('%s: %s', async (language, error, expected) => {
    await i18n.changeLanguage(language);
    expect(exportFailureText(error)).toBe(expected);
  });
});
