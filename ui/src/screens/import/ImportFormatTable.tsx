// The layouts the import recognises, each with a link to its source's own export guide (opened in the
// system browser), and the custom mapping for everything else.
import type { MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { openExternalUrl } from '../../api/client';
import { SOURCE_LINKS, type LinkedSource } from './sourceLinks';

const ROWS: readonly { source: LinkedSource | null; keys: string }[] = [
  { source: 'sbi', keys: 'Sbi' },
  { source: 'rakuten', keys: 'Rakuten' },
  { source: 'yahoo', keys: 'Yahoo' },
  { source: 'investing', keys: 'Investing' },
  { source: 'yahooUs', keys: 'YahooUs' },
  { source: null, keys: 'Other' },
];

export function ImportFormatTable() {
  const { t } = useTranslation();
  const follow = (source: LinkedSource) => (event: MouseEvent<HTMLAnchorElement>) => {
    event.preventDefault();
    void openExternalUrl(SOURCE_LINKS[source]);
  };
  return (
    <div className="card info-card">
      <h3 className="section-title">{t('import.formatTitle')}</h3>
      <table className="data-table">
        <thead>
          <tr>
            <th>{t('import.formatBroker')}</th>
            <th>{t('import.formatTool')}</th>
            <th>{t('import.formatMethod')}</th>
          </tr>
        </thead>
        <tbody>
          {ROWS.map(({ source, keys }) => (
            <tr key={keys}>
              <td>{t(`import.format${keys}`)}</td>
              <td>
                {source === null ? (
                  t(`import.format${keys}Tool`)
                ) : (
                  <a href={SOURCE_LINKS[source]} onClick={follow(source)} onAuxClick={(event) => event.preventDefault()}>
                    {t(`import.format${keys}Tool`)}
                  </a>
                )}
              </td>
              <td>{t(`import.format${keys}Method`)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <p className="info-note">{t('import.formatNote')}</p>
      <p className="info-note">{t('import.formatAdjNote')}</p>
    </div>
  );
}
