// The comparison page (route "/compare"): two completed runs chosen as A and B (each side searched by
// name or instrument), their nine metrics with the difference A − B, and both equity curves as percent
// change from their own start, drawn over a numeric time axis with the points the plot's pixel columns
// can show.
import { useCallback, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { CartesianGrid, Legend, Line, LineChart, Tooltip, XAxis, YAxis, type TooltipContentProps } from 'recharts';
import { activePoint, ChartTooltip } from '../../charts/ChartTooltip';
import { axisTick } from '../../charts/AxisTick';
import { AXIS_STROKE, GRID_PROPS } from '../../charts/style';
import { dateTickFormatter } from '../../charts/ticks';
import { useWidth } from '../../charts/useWidth';
import { Field } from '../../components/Field';
import { APP_DEFAULTS } from '../../format/defaults';
import { failureText } from '../../format/nativeText';
import { formatPercent } from '../../format/numbers';
import { COMPARE_METRICS, runChoiceLabel } from '../../runs/metrics';
import { compareChartData, compareRow, plottedComparison, shownChoices, type ComparePoint, type RunChoice } from './compareData';
import { useCompareRuns } from './useCompareRuns';

const SERIES = [
  { key: 'a', name: 'A', color: '#4a9eff' },
  { key: 'b', name: 'B', color: '#f59e0b' },
] as const;
const CHART_HEIGHT = APP_DEFAULTS.CHART_HEIGHT;
// The value axis is 60 wide and the chart has a margin of 5 on either side.
const PLOT_INSET = 60 + 10;
const DATE_TICK = axisTick(11, { lastEndsAtTick: true });
const VALUE_TICK = axisTick(12);
const percentTick = (value: number) => `${value.toFixed(1)}%`;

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
  const [measured, width] = useWidth<HTMLDivElement>();
  const plotted = useMemo(
    () => (width === undefined ? undefined : plottedComparison(points, Math.max(1, width - PLOT_INSET))),
    [points, width],
  );
  const dateFormat = useMemo(() => dateTickFormatter(points.map((point) => point.date)), [points]);
  const tick = useCallback((x: number) => dateFormat(plotted?.label(x) ?? String(x)), [dateFormat, plotted]);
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
            <div ref={measured} style={{ height: CHART_HEIGHT }}>
              {plotted !== undefined && (
                <LineChart width={width} height={CHART_HEIGHT} data={plotted.points}>
                  <CartesianGrid {...GRID_PROPS} verticalValues={plotted.ticks} />
                  {/* Exactly the ticks given, which are spaced for their labels: nothing to measure. */}
                  <XAxis
                    type="number"
                    dataKey="x"
                    domain={['dataMin', 'dataMax']}
                    tick={DATE_TICK}
                    stroke={AXIS_STROKE}
                    interval={0}
                    ticks={plotted.ticks}
                    tickFormatter={tick}
                  />
                  <YAxis width={60} tick={VALUE_TICK} stroke={AXIS_STROKE} tickFormatter={percentTick} />
                  <Tooltip isAnimationActive={false} content={CompareTooltip} />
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
              )}
            </div>
          </div>
        </>
      )}
    </div>
  );
}
