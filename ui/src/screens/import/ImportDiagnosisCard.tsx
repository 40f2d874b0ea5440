// What the import found in the file: its layout, market, dates, rows and adjusted prices, then the gaps
// and OHLC warnings, the count of repeated dates, or a note that there were none. Texts from the native side are shown as text.
import { useTranslation } from 'react-i18next';
import type { ImportResult } from '../../api/types';

export function ImportDiagnosisCard({ summary }: { summary: ImportResult }) {
  const { t } = useTranslation();
  const range = summary.date_range ? `${summary.date_range[0]} - ${summary.date_range[1]}` : '-';
  const gaps = summary.gap_count > 0;
  const ohlc = summary.ohlc_warnings.length > 0;
  const repeated = summary.repeated_date_count ?? 0;
  return (
    <div className="card">
      <h3 className="section-title">{t('import.diagnosisTitle')}</h3>
      <table className="data-table">
        <tbody>
          <tr>
            <th scope="row">{t('import.diagnosisFormat')}</th>
            <td>{summary.detected_format}</td>
          </tr>
          <tr>
            <th scope="row">{t('import.diagnosisMarket')}</th>
            <td className="text-mono">{summary.estimated_market ?? t('import.diagnosisMarketUnknown')}</td>
          </tr>
          <tr>
            <th scope="row">{t('import.diagnosisDateRange')}</th>
            <td className="text-mono">{range}</td>
          </tr>
          <tr>
            <th scope="row">{t('import.diagnosisRowCount')}</th>
            <td className="text-mono">{summary.row_count}</td>
          </tr>
          <tr>
            <th scope="row">{t('import.diagnosisAdjustedPrices')}</th>
            <td>{summary.has_adjusted_prices ? t('import.diagnosisAdjustedYes') : t('import.diagnosisAdjustedNo')}</td>
          </tr>
          {repeated > 0 && (
            <tr>
              <th scope="row">{t('import.diagnosisRepeatedDates')}</th>
              <td className="text-mono text-warning-ochre">{repeated}</td>
            </tr>
          )}
        </tbody>
      </table>
      {gaps && (
        <>
          <h4 className="text-warning-ochre mt-16">{t('import.diagnosisGaps')}</h4>
          <ul className="warnings-list">
            {summary.gap_details.map((text, i) => (
              <li key={i} className="text-warning-ochre">
                {text}
              </li>
            ))}
          </ul>
        </>
      )}
      {ohlc && (
        <>
          <h4 className="text-warning-ochre mt-16">{t('import.diagnosisOhlcWarnings')}</h4>
          <ul className="warnings-list">
            {summary.ohlc_warnings.map((text, i) => (
              <li key={i} className="text-warning-ochre">
                {text}
              </li>
            ))}
          </ul>
        </>
      )}
      {!gaps && !ohlc && repeated === 0 && <div className="alert alert-success mt-16">✓ {t('import.diagnosisNoIssues')}</div>}
    </div>
  );
}
