// The comparison page (route "/compare"): two completed runs chosen as A and B, their nine metrics with
// the difference A − B, and both equity curves as percent change from their own start.
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { CartesianGrid, Legend, Line, LineChart, ResponsiveContainer, Tooltip, XAxis, YAxis, type TooltipContentProps } from 'recharts';
import type { Backtest } from '../../api/types';
import { activePoint, ChartTooltip } from '../../charts/ChartTooltip';
import { AXIS_STROKE, GRID_PROPS } from '../../charts/style';
import { dateAxisTicks, dateTickFormatter } from '../../charts/ticks';
import { Field } from '../../components/Field';
import { APP_DEFAULTS } from '../../format/defaults';
import { failureText } from '../../format/nativeText';
import { formatPercent } from '../../format/numbers';
import { COMPARE_METRICS, runOptionLabel } from '../../runs/metrics';
import { compareChartData, compareRow, type ComparePoint } from './compareData';
import { useCompareRuns } from './useCompareRuns';

const SERIES = [
  { key: 'a', name: 'A', color: '#4a9eff' },
  { key: 'b', name: 'B', color: '#f59e0b' },
] as const;

interface RunSelectProps {
  id: string;
  label: string;
  runs: readonly Backtest[];
  value: number | null;
  disabledId: number | null;
  onChange: (id: number | null) => void;
}

function RunSelect({ id, label, runs, value, disabledId, onChange }: RunSelectProps) {
  const { t } = useTranslation();
  return (
    <Field label={label} id={id}>
      {(control) => (
        <select
          {...control}
          value={value === null ? '' : String(value)}
          onChange={(event) => onChange(event.target.value === '' ? null : Number(event.target.value))}
        >
          <option value="">{t('common.select')}</option>
          {runs.map((run) => (
            <option key={run.id} value={String(run.id)} disabled={run.id === disabledId}>
              {runOptionLabel(run)}
            </option>
          ))}
        </select>
      )}
    </Field>
  );
}

// A value cell; a value without a figure ("—") carries its reason as its tooltip (and the table says
// it beneath).
function MetricCell({ text, note }: { text: string; note?: string }) {
  return (
    <td className="text-mono" title={note}>
      {text}
    </td>
  );
}

function CompareTooltip(props: TooltipContentProps) {
  const point = activePoint<ComparePoint>(props);
  if (!point) return null;
  return (
    <ChartTooltip label={point.date}>
      {SERIES.filter((series) => point[series.key] !== undefined).map((series) => (
        <div key={series.key} style={{ color: series.color }}>
          {`${series.name}: ${formatPercent(point[series.key]! / 100)}`}
        </div>
      ))}
    </ChartTooltip>
  );
}

export function CompareScreen() {
  const { t } = useTranslation();
  const { choosable, loading, error, idA, idB, setIdA, setIdB, detailA, detailB } = useCompareRuns();
  const points = useMemo(
    () => (detailA && detailB ? compareChartData(detailA, detailB) : []),
    [detailA, detailB],
  );
  const ticks = useMemo(() => dateAxisTicks(points.map((point) => point.date)), [points]);
  const dateFormat = useMemo(() => dateTickFormatter(points.map((point) => point.date)), [points]);
  const both = detailA !== null && detailB !== null;
  const rows = both ? COMPARE_METRICS.map((row) => ({ row, cells: compareRow(row, detailA, detailB) })) : [];
  const notes = [...new Set(rows.flatMap(({ cells }) => [cells.noteA, cells.noteB]).filter((note) => note !== undefined))];

  return (
    <div>
      <h2 className="page-title">{t('backtest.compareTitle')}</h2>
      {error !== '' && <div className="alert alert-error">{failureText(error, 'load')}</div>}
      {loading ? (
        <div className="loading">{t('common.loading')}</div>
      ) : (
        <div className="compare-selectors">
          <RunSelect id="compare-select-a" label={t('backtest.compareSelectA')} runs={choosable} value={idA} disabledId={idB} onChange={setIdA} />
          <RunSelect id="compare-select-b" label={t('backtest.compareSelectB')} runs={choosable} value={idB} disabledId={idA} onChange={setIdB} />
        </div>
      )}
      {!loading && !both && <div className="loading">{t('backtest.compareSelectPrompt')}</div>}
      {both && (
        <>
          <div className="card mb-16">
            <table className="data-table compare-table">
              <thead>
                <tr>
                  <th>{t('backtest.compareMetric')}</th>
                  <th>A</th>
                  <th>B</th>
                  <th>{t('backtest.compareDiff')}</th>
                </tr>
              </thead>
              <tbody>
                {rows.map(({ row, cells }) => (
                  <tr key={row.key}>
                    <td>{t(row.labelKey)}</td>
                    <MetricCell text={cells.a} note={cells.noteA} />
                    <MetricCell text={cells.b} note={cells.noteB} />
                    <td className={`text-mono ${cells.diffClass}`}>{cells.diff}</td>
                  </tr>
                ))}
              </tbody>
            </table>
            {notes.map((note) => (
              <p key={note} className="metric-note text-aside">{`— ${note}`}</p>
            ))}
          </div>
          <div className="chart-container">
            <h3 className="chart-title">{t('backtest.compareChartTitle')}</h3>
            <div style={{ height: APP_DEFAULTS.CHART_HEIGHT }}>
              <ResponsiveContainer width="100%" height="100%">
                <LineChart data={points}>
                  <CartesianGrid {...GRID_PROPS} verticalValues={ticks} />
                  <XAxis
                    dataKey="date"
                    tick={{ fontSize: 11 }}
                    stroke={AXIS_STROKE}
                    interval="preserveStartEnd"
                    ticks={ticks}
                    tickFormatter={dateFormat}
                  />
                  <YAxis width={60} tick={{ fontSize: 12 }} stroke={AXIS_STROKE} tickFormatter={(value: number) => `${value.toFixed(1)}%`} />
                  <Tooltip isAnimationActive={false} content={(props) => <CompareTooltip {...props} />} />
                  <Legend />
                  {SERIES.map((series) => (
                    <Line
                      key={series.key}
                      type="monotone"
                      dataKey={series.key}
                      name={series.name}
                      stroke={series.color}
                      strokeWidth={2}
                      dot={false}
                      connectNulls
                      isAnimationActive={false}
                    />
                  ))}
                </LineChart>
              </ResponsiveContainer>
            </div>
          </div>
        </>
      )}
    </div>
  );
}
