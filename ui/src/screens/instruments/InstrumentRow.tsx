// One row of the instruments table, shown or edited. Rows are memoised and each reads only its own
// price summary, so a keystroke in the search field or a summary reply repaints no other row.
import { memo, useEffect, useRef, useSyncExternalStore } from 'react';
import type { TFunction } from 'i18next';
import type { Instrument } from '../../api/types';
import { countText, INSTRUMENT_KINDS, INSTRUMENT_MARKETS, kindLabelKey, periodText, type EditingRow } from './instrumentRows';
import type { SummaryStore } from './summaryStore';

export interface RowActions {
  startEdit: (instrument: Instrument) => void;
  changeEdit: (patch: Partial<EditingRow>) => void;
  saveEdit: () => void;
  cancelEdit: () => void;
  togglePanel: (instrument: Instrument) => void;
  // Told once the row's panel button took the focus it was asked to take.
  panelButtonFocused: () => void;
}

interface InstrumentRowProps {
  instrument: Instrument;
  summaries: SummaryStore;
  // The edited copy when this row is the one being edited, else null.
  editing: EditingRow | null;
  saving: boolean;
  panelOpen: boolean;
  // Set when the closed panel gives the focus back to this row's panel button.
  takeFocus: boolean;
  actions: RowActions;
  t: TFunction;
}

// The edit fields take their column's width instead of widening the table past its card.
const FILL_CELL = { width: '100%', minWidth: 64 };

function SummaryCells({ id, summaries }: { id: number; summaries: SummaryStore }) {
  const summary = useSyncExternalStore(
    (listener) => summaries.subscribe(id, listener),
    () => summaries.get(id),
  );
  return (
    <>
      <td className="text-right">{countText(summary)}</td>
      <td>{periodText(summary)}</td>
    </>
  );
}

export const InstrumentRow = memo(function InstrumentRow({ instrument, summaries, editing, saving, panelOpen, takeFocus, actions, t }: InstrumentRowProps) {
  const panelButton = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (!takeFocus || !panelButton.current) return;
    panelButton.current.focus();
    actions.panelButtonFocused();
  }, [takeFocus, actions]);
  if (editing) {
    return (
      <tr data-row="">
        <td>
          <input
            type="text"
            style={FILL_CELL}
            className="inline-edit text-mono"
            aria-label={t('instruments.code')}
            value={editing.code}
            onChange={(event) => actions.changeEdit({ code: event.target.value })}
          />
        </td>
        <td>
          <input
            type="text"
            style={FILL_CELL}
            className="inline-edit"
            aria-label={t('instruments.name')}
            value={editing.name}
            onChange={(event) => actions.changeEdit({ name: event.target.value })}
          />
        </td>
        <td>
          <select
            className="inline-edit"
            aria-label={t('instruments.type')}
            value={editing.instrument_type}
            onChange={(event) => actions.changeEdit({ instrument_type: event.target.value })}
          >
            {!INSTRUMENT_KINDS.some(([kind]) => kind === editing.instrument_type) && <option value={editing.instrument_type}>{editing.instrument_type}</option>}
            {INSTRUMENT_KINDS.map(([kind, labelKey]) => (
              <option key={kind} value={kind}>
                {t(labelKey)}
              </option>
            ))}
          </select>
        </td>
        <td>
          <div className="inline-market">
            <select
              className="inline-edit"
              aria-label={t('instruments.marketCodeLabel')}
              value={editing.market_code}
              onChange={(event) => actions.changeEdit({ market_code: event.target.value })}
            >
              {editing.market_code === '' && <option value="">{t('instruments.marketCodeNone')}</option>}
              {INSTRUMENT_MARKETS.map(([market, labelKey]) => (
                <option key={market} value={market}>
                  {t(labelKey)}
                </option>
              ))}
            </select>
            <input
              type="text"
              style={FILL_CELL}
              className="inline-edit"
              aria-label={t('instruments.market')}
              placeholder={t('import.marketPlaceholder')}
              value={editing.market_name}
              onChange={(event) => actions.changeEdit({ market_name: event.target.value })}
            />
          </div>
        </td>
        <SummaryCells id={instrument.id} summaries={summaries} />
        <td>
          <div className="inline-actions">
            <button type="button" className="btn btn-small btn-primary" disabled={saving} onClick={actions.saveEdit}>
              {saving ? t('common.saving') : t('common.save')}
            </button>
            <button type="button" className="btn btn-small" disabled={saving} onClick={actions.cancelEdit}>
              {t('instruments.cancelEdit')}
            </button>
          </div>
        </td>
      </tr>
    );
  }
  const kindKey = kindLabelKey(instrument.instrument_type);
  return (
    <tr data-row="">
      <td className="text-mono">{instrument.code}</td>
      <td className="instrument-name" title={instrument.name}>
        <div>{instrument.name}</div>
      </td>
      <td>{kindKey ? t(kindKey) : instrument.instrument_type}</td>
      <td className="instrument-market" title={instrument.market_name ?? undefined}>
        <div>{instrument.market_name ?? '-'}</div>
      </td>
      <SummaryCells id={instrument.id} summaries={summaries} />
      <td>
        <div className="inline-actions">
          <button type="button" className="btn btn-small" onClick={() => actions.startEdit(instrument)}>
            {t('common.edit')}
          </button>
          <button ref={panelButton} type="button" className="btn btn-small" aria-expanded={panelOpen} onClick={() => actions.togglePanel(instrument)}>
            {t('corporateAction.manage')}
          </button>
        </div>
      </td>
    </tr>
  );
});
