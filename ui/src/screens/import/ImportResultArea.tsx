// The outcome of a successful import: the count, code, source and rows, the corporate actions a
// confirmed replacement deleted, the file's warnings, the diagnosis, and the way on to the backtest
// setup.
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router';
import type { ImportResult } from '../../api/types';
import { sourceTypeLabel } from '../../format/labels';
import { nativeText } from '../../format/nativeText';
import { ImportDiagnosisCard } from './ImportDiagnosisCard';
import { removedActionsText } from './storedDaysQuestion';

export function ImportResultArea({ result }: { result: ImportResult }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const removed = removedActionsText(result);
  return (
    <>
      <div className="card">
        <div className="alert alert-success">{t('import.importComplete', { count: result.row_count })}</div>
        <table className="data-table">
          <tbody>
            <tr>
              <th scope="row">{t('import.resultCode')}</th>
              <td className="text-mono">{result.instrument_code}</td>
            </tr>
            <tr>
              <th scope="row">{t('import.resultSourceType')}</th>
              <td>{sourceTypeLabel(result.source_type)}</td>
            </tr>
            <tr>
              <th scope="row">{t('import.resultRowCount')}</th>
              <td className="text-mono">{result.row_count}</td>
            </tr>
          </tbody>
        </table>
        {removed !== null && <p className="info-note mt-16">{t(removed.key, removed.values)}</p>}
        {result.warnings.length > 0 && (
          <>
            <div className="alert alert-warning mt-16">{t('import.warningCount', { count: result.warnings.length })}</div>
            <ul className="warnings-list">
              {result.warnings.map((text, i) => (
                <li key={i}>{nativeText(text, 'warning')}</li>
              ))}
            </ul>
          </>
        )}
      </div>
      <ImportDiagnosisCard summary={result} />
      <div className="mb-16">
        <button type="button" className="btn btn-primary" onClick={() => navigate('/backtest/new')}>
          {t('import.goToBacktest')}
        </button>
      </div>
    </>
  );
}
