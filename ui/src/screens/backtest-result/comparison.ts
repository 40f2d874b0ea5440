// The rules of the result screen's comparison with an earlier run: a difference of two percentages in
// percentage points. (Which runs can be compared is asked of the native side: runs/pageQueries.ts.)
import { formatPercent } from '../../format/numbers';

// The difference of two fractions as percentage points: 0.0125 reads "+1.25pp", 0 reads "0.00pp".
export function percentPointDiff(diff: number): string {
  return formatPercent(diff).replace('%', 'pp');
}
