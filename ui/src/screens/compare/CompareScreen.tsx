// The comparison page (route "/compare"): two completed runs chosen as A and B (each side searched by
// name or instrument), their nine metrics with the difference A − B, and both equity curves as percent
// change from their own start.
import { useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { CartesianGrid, Legend, Line, LineChart, ResponsiveContainer, Tooltip, XAxis, YAxis, type TooltipContentProps } from 'recharts';
import { activePoint, ChartTooltip } from '../../charts/ChartTooltip';
import { AXIS_STROKE, GRID_PROPS } from '../../charts/style';
import { dateAxisTicks, dateTickFormatter } from '../../charts/ticks';
import { Field } from '../../components/Field';
import { APP_DEFAULTS } from '../../format/defaults';
import { failureText } from '../../format/nativeText';
import { formatPercent } from '../../format/numbers';
import { COMPARE_METRICS, runChoiceLabel } from '../../runs/metrics';
import { compareChartData, compareRow, shownChoices, type ComparePoint, type RunChoice } from './compareData';
import { useCompareRuns } from './useCompareRuns';

const SERIES = [
  { key: 'a', name: 'A', color: '#4a9eff' },
  { key: 'b', name: 'B', color: '#f59e0b' },
] as const;

interface RunPickerProps {
  side: 'A' | 'B';
  label: string;
  searchLabel: string;
  search: string;
  onSearch: (text: string) => void;
  choices: readonly RunChoice[];
  chosen: RunChoice | null;
  disabledId: number | null;
  onChoose: (choice: RunChoice | null) => void;
}

// One side: a search over the completed runs (name, instrument code or name) and the select of the
// newest runs it finds, each labelled with its name, strategies, time and total return.
function RunPicker({ side, label, searchLabel, search, onSearch, choices, chosen, disabledId, onChoose }: RunPickerProps) {
  const { t } = useTranslation();
  const listed = shownChoices(choices, chosen);
  return (
    <div className="compare-side">
      <Field label={searchLabel} id={`compare-search-${side.toLowerCase()}`}>
        {(control) => (
          <input
            {...control}
            type="search"
            value={search}
            placeholder={t('backtest.compareSearchPlaceholder')}
            onChange={(event) => onSearch(event.target.value)}
          />
        )}
      </Field>
      <Field
        label={label}
        id={`compare-select-${side.toLowerCase()}`}
        hint={listed.length === 0 ? t('backtest.compareNoMatch') : undefined}
      >
        {(control) => (
          <select
            {...control}
            value={chosen === null ? '' : String(chosen.run.id)}
            onChange={(event) => {
              const id = event.target.value === '' ? null : Number(event.target.value);
              onChoose(listed.find((choice) => choice.run.id === id) ?? null);
            }}
          >
            <option value="">{t('common.select')}</option>
            {listed.map((choice) => (
              <option key={choice.run.id} value={String(choice.run.id)} disabled={choice.run.id === disabledId}>
                {runChoiceLabel(choice.run, choice.totalReturn)}
              </option>
            ))}
          </select>
        )}
      </Field>
    </div>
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
  const { loading, error, a, b } = useCompareRuns();
  const detailA = a.detail;
  const detailB = b.detail;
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
          <RunPicker
            side="A"
            label={t('backtest.compareSelectA')}
            searchLabel={t('backtest.compareSearchA')}
            search={a.search}
            onSearch={a.setSearch}
            choices={a.choices}
            chosen={a.chosen}
            disabledId={b.chosen?.run.id ?? null}
            onChoose={a.choose}
          />
          <RunPicker
            side="B"
            label={t('backtest.compareSelectB')}
            searchLabel={t('backtest.compareSearchB')}
            search={b.search}
            onSearch={b.setSearch}
            choices={b.choices}
            chosen={b.chosen}
            disabledId={a.chosen?.run.id ?? null}
            onChoose={b.choose}
          />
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
