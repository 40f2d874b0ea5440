// What the diagnosis warns of before a backtest reads the imported prices: adjusted closes that cover
// only part of the stored days, a file whose closes stand far from the stored ones, and one-day close
// changes that look like a split or reverse split no corporate action explains. Also what the
// adjusted-prices row says when the file had none but earlier files' adjusted closes are kept.
import type { ImportResult } from '../../api/types';
import type { TextRef } from './storedDaysQuestion';

// The warnings in the order shown: the coverage first (it decides what every run over the history
// reads), then the distant close, then the suspected splits by date as the reply lists them.
export function diagnosisWarnings(summary: ImportResult): TextRef[] {
  const warnings: TextRef[] = [];
  const coverage = summary.adjusted_coverage;
  if (coverage) {
    warnings.push({
      key: 'import.diagnosisAdjustedCoverage',
      values: { coveredDays: coverage.covered_days, rawDays: coverage.raw_days },
    });
  }
  const distant = summary.distant_close;
  if (distant) {
    warnings.push({
      key: 'import.diagnosisDistantClose',
      values: {
        fileDate: distant.file_date,
        fileClose: distant.file_close,
        storedDate: distant.stored_date,
        storedClose: distant.stored_close,
      },
    });
  }
  for (const suspect of summary.split_suspects ?? []) {
    warnings.push({
      key: suspect.kind === 'reverse_split' ? 'import.diagnosisReverseSplitSuspect' : 'import.diagnosisSplitSuspect',
      values: { date: suspect.date, change: suspect.change, ratio: suspect.whole_ratio },
    });
  }
  return warnings;
}

// The adjusted-prices row: "Yes" for a file with adjusted closes; for one without, "No" unless the
// instrument keeps adjusted closes of an earlier file on some days, which runs over those days read.
export function adjustedPricesText(summary: ImportResult): TextRef {
  if (summary.has_adjusted_prices) return { key: 'import.diagnosisAdjustedYes', values: {} };
  const coverage = summary.adjusted_coverage;
  if (coverage && coverage.covered_days > 0) {
    return {
      key: 'import.diagnosisAdjustedPartial',
      values: { coveredDays: coverage.covered_days, rawDays: coverage.raw_days },
    };
  }
  return { key: 'import.diagnosisAdjustedNo', values: {} };
}

// The card says "no issues" only when nothing at all was found: no gap, no OHLC warning, no repeated
// date and none of the warnings above.
export function diagnosisIsClean(summary: ImportResult): boolean {
  return (
    summary.gap_count === 0 &&
    summary.ohlc_warnings.length === 0 &&
    (summary.repeated_date_count ?? 0) === 0 &&
    diagnosisWarnings(summary).length === 0
  );
}
