// What the import found in the file. First what to check before a backtest reads the prices (adjusted
// closes on only part of the stored days, closes far from the stored ones, suspected splits without a
// corporate action), above everything else so that it is read before the format table's advice on
// adjusted prices; then the layout, market, dates, rows and adjusted prices, the gaps and OHLC warnings,
// the count of repeated dates, or a note that there were none. The native side's lines are shown in the
// page's words.
import { useTranslation } from 'react-i18next';
import type { ImportResult } from '../../api/types';
import { detectedFormatLabel, nativeText } from '../../format/nativeText';
import { adjustedPricesText, diagnosisIsClean, diagnosisWarnings } from './diagnosisWarnings';

export function ImportDiagnosisCard({ summary }: { summary: ImportResult }) {
  const { t } = useTranslation();
  const range = summary.date_range ? `${summary.date_range[0]} - ${summary.date_range[1]}` : '-';
  const gaps = summary.gap_count > 0;
  const ohlc = summary.ohlc_warnings.length > 0;
  const repeated = summary.repeated_date_count ?? 0;
  const warnings = diagnosisWarnings(summary);
  const adjusted = adjustedPricesText(summary);
  return (
    <div className="card">
      <h3 className="section-title">{t('import.diagnosisTitle')}</h3>
      {warnings.length > 0 && (
        <div className="alert alert-warning" role="status">
          <p>{t('import.diagnosisDataWarnings')}</p>
          <ul className="warnings-list">
            {warnings.map((warning, i) => (
              <li key={i}>{t(warning.key, warning.values)}</li>
            ))}
          </ul>
        </div>
      )}
      <table className="data-table">
        <tbody>
          <tr>
            <th scope="row">{t('import.diagnosisFormat')}</th>
            <td>{detectedFormatLabel(summary.detected_format)}</td>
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
            <td>{t(adjusted.key, adjusted.values)}</td>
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
                {nativeText(text, 'warning')}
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
                {nativeText(text, 'warning')}
              </li>
            ))}
          </ul>
        </>
      )}
      {diagnosisIsClean(summary) && <div className="alert alert-success mt-16">✓ {t('import.diagnosisNoIssues')}</div>}
    </div>
  );
}
