// The instruments that imports created: searched by code or name and narrowed by market and sector,
// each with its stored price count and period, editable in place (one row at a time), and with the
// corporate-actions panel of one instrument below the table. Closing the panel brings its row back
// into view and gives the focus back to the row's button.
import { memo, useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import { api } from '../../api/client';
import type { Instrument } from '../../api/types';
import { ToastContainer } from '../../components/ToastContainer';
import { useToasts } from '../../components/useToasts';
import { failureText } from '../../format/nativeText';
import { CorporateActionsPanel } from './CorporateActionsPanel';
import { InstrumentRow, type RowActions } from './InstrumentRow';
import { editingCopy, replaceInstrument, updateRequestOf, type EditingRow } from './instrumentRows';
import { SECTORS, sectorName } from './sectors';
import type { SummaryStore } from './summaryStore';
import { rowWindow, sameWindow, type RowWindow } from './tableWindow';
import { useInstrumentSearch } from './useInstrumentSearch';

const COLUMN_COUNT = 7;
// A shown row's height before the first one is measured.
const ROW_HEIGHT_GUESS = 41;

interface InstrumentTableProps {
  instruments: Instrument[];
  summaries: SummaryStore;
  editing: EditingRow | null;
  saving: boolean;
  panelInstrumentId: number | null;
  // The row whose panel button is to take the focus, or null.
  focusRowId: number | null;
  actions: RowActions;
  onRowsShown: (window: RowWindow) => void;
  t: TFunction;
}

// The element whose scrolling moves `element`: the nearest ancestor that scrolls, else the page.
function scrollingParent(element: HTMLElement): HTMLElement {
  for (let parent = element.parentElement; parent; parent = parent.parentElement) {
    const { overflowY } = getComputedStyle(parent);
    if ((overflowY === 'auto' || overflowY === 'scroll') && parent.scrollHeight > parent.clientHeight) return parent;
  }
  return (document.scrollingElement as HTMLElement | null) ?? document.documentElement;
}

// The rows of a long list drawn for the part of the table on screen (and a margin around it), with
// empty rows of the same height standing for the others: thousands of rows are never laid out at
// once. Follows every scroll of the page and every resize of the window, one update per frame. The
// rows to draw are told to `onRowsShown` as measured, never the first guess made before the table's
// place is known.
function useRowWindow(body: React.RefObject<HTMLTableSectionElement | null>, rowCount: number, onRowsShown: (window: RowWindow) => void) {
  const [window_, setWindow] = useState<RowWindow>(() => rowWindow(0, window.innerHeight, ROW_HEIGHT_GUESS, rowCount));
  const rowHeight = useRef(ROW_HEIGHT_GUESS);
  const measure = useCallback(() => {
    const element = body.current;
    if (!element) return;
    const shown = element.querySelector<HTMLTableRowElement>('tr[data-row]');
    if (shown && shown.offsetHeight > 0) rowHeight.current = shown.offsetHeight;
    const next = rowWindow(element.getBoundingClientRect().top, window.innerHeight, rowHeight.current, rowCount);
    onRowsShown(next);
    setWindow((current) => (sameWindow(current, next) ? current : next));
  }, [body, rowCount, onRowsShown]);
  useLayoutEffect(measure, [measure]);
  useEffect(() => {
    let frame = 0;
    const later = () => {
      if (frame === 0) frame = requestAnimationFrame(() => ((frame = 0), measure()));
    };
    document.addEventListener('scroll', later, { capture: true, passive: true });
    window.addEventListener('resize', later);
    return () => {
      document.removeEventListener('scroll', later, { capture: true });
      window.removeEventListener('resize', later);
      cancelAnimationFrame(frame);
    };
  }, [measure]);
  return { window: window_, rowHeight: rowHeight.current };
}

// A row that is to take the focus but is not drawn (scrolled far off) is scrolled to the middle of the
// view first; the drawing follows the scroll and the row takes the focus once it is drawn. A row the
// list no longer holds gives up.
function useScrollToRow(
  body: React.RefObject<HTMLTableSectionElement | null>,
  instruments: Instrument[],
  shown: RowWindow,
  rowHeight: number,
  focusRowId: number | null,
  giveUp: () => void,
) {
  useLayoutEffect(() => {
    if (focusRowId === null || !body.current) return;
    const index = instruments.findIndex((instrument) => instrument.id === focusRowId);
    if (index < 0) {
      giveUp();
      return;
    }
    if (index >= shown.start && index < shown.end) return;
    const scroller = scrollingParent(body.current);
    const view = scroller === document.scrollingElement ? { top: 0, height: window.innerHeight } : scroller.getBoundingClientRect();
    const rowTop = body.current.getBoundingClientRect().top + index * rowHeight;
    scroller.scrollTop += rowTop - view.top - view.height / 2;
    // The focus is asked only of a drawn row: `shown` follows this scroll.
  }, [body, instruments, shown, rowHeight, focusRowId, giveUp]);
}

// The table only repaints when the list, the edited row or the open panel change, never on a keystroke
// in the search field.
const InstrumentTable = memo(function InstrumentTable({
  instruments,
  summaries,
  editing,
  saving,
  panelInstrumentId,
  focusRowId,
  actions,
  onRowsShown,
  t,
}: InstrumentTableProps) {
  const body = useRef<HTMLTableSectionElement>(null);
  const { window: shown, rowHeight } = useRowWindow(body, instruments.length, onRowsShown);
  useScrollToRow(body, instruments, shown, rowHeight, focusRowId, actions.panelButtonFocused);
  const above = shown.start * rowHeight;
  const below = (instruments.length - shown.end) * rowHeight;
  return (
    <div className="card">
      <div className="table-container table-scroll">
        <table className="data-table instruments-table">
          <thead>
            <tr>
              <th>{t('instruments.code')}</th>
              <th>{t('instruments.name')}</th>
              <th>{t('instruments.type')}</th>
              <th>{t('instruments.market')}</th>
              <th className="text-right">{t('instruments.dataCount')}</th>
              <th>{t('instruments.period')}</th>
              <th>{t('instruments.actions')}</th>
            </tr>
          </thead>
          <tbody ref={body}>
            {above > 0 && <tr aria-hidden="true" style={{ height: above }} />}
            {instruments.length === 0 ? (
              <tr>
                <td colSpan={COLUMN_COUNT} style={{ textAlign: 'center' }}>
                  {t('instruments.notFound')}
                </td>
              </tr>
            ) : (
              instruments.slice(shown.start, shown.end).map((instrument) => (
                <InstrumentRow
                  key={instrument.id}
                  instrument={instrument}
                  summaries={summaries}
                  editing={editing !== null && editing.id === instrument.id ? editing : null}
                  saving={saving && editing !== null && editing.id === instrument.id}
                  panelOpen={panelInstrumentId === instrument.id}
                  takeFocus={focusRowId === instrument.id}
                  actions={actions}
                  t={t}
                />
              ))
            )}
            {below > 0 && <tr aria-hidden="true" style={{ height: below }} />}
          </tbody>
        </table>
      </div>
    </div>
  );
});

export function InstrumentsScreen() {
  const { t, i18n } = useTranslation();
  const id = useId();
  const [searchText, setSearchText] = useState('');
  const [marketFilter, setMarketFilter] = useState('');
  const [sectorFilter, setSectorFilter] = useState('');
  const { instruments, summaries, loading, errorText, replaceInstruments, showRows } = useInstrumentSearch(searchText, marketFilter, sectorFilter);
  const [editingRow, setEditingRow] = useState<EditingRow | null>(null);
  const [saving, setSaving] = useState(false);
  const [panelInstrument, setPanelInstrument] = useState<Instrument | null>(null);
  const [focusRowId, setFocusRowId] = useState<number | null>(null);
  const panelInstrumentId = panelInstrument?.id ?? null;
  // The panel names the instrument as the list shows it now (an edit of its name follows).
  const panelNamed = panelInstrument === null ? null : (instruments.find((entry) => entry.id === panelInstrument.id) ?? panelInstrument);
  const { toasts, addToast, dismissToast } = useToasts();
  const editingRef = useRef(editingRow);
  editingRef.current = editingRow;

  const save = useCallback(() => {
    const row = editingRef.current;
    if (!row) return;
    const request = updateRequestOf(row);
    if (!request) {
      addToast(t('instruments.codeAndNameRequired'), 'error');
      return;
    }
    setSaving(true);
    api.updateInstrument(request).then(
      (updated) => {
        replaceInstruments((list) => replaceInstrument(list, updated));
        setEditingRow(null);
        addToast(t('instruments.updated'), 'success');
        setSaving(false);
      },
      (failure: unknown) => {
        addToast(t('instruments.updateError', { error: failureText(failure, 'save') }), 'error');
        setSaving(false);
      },
    );
  }, [addToast, replaceInstruments, t]);

  const actions = useMemo<RowActions>(
    () => ({
      startEdit: (instrument) => setEditingRow(editingCopy(instrument)),
      changeEdit: (patch) => setEditingRow((current) => (current ? { ...current, ...patch } : current)),
      saveEdit: save,
      cancelEdit: () => setEditingRow(null),
      togglePanel: (instrument) => setPanelInstrument((current) => (current?.id === instrument.id ? null : instrument)),
      panelButtonFocused: () => setFocusRowId(null),
    }),
    [save],
  );

  return (
    <div>
      <h2 className="page-title">{t('instruments.title')}</h2>
      <section className="card">
        <div className="form-row" style={{ gridTemplateColumns: '2fr 1fr 1fr' }}>
          <div className="form-group" style={{ marginBottom: 0 }}>
            <label htmlFor={`${id}-search`}>{t('instruments.searchLabel')}</label>
            <input
              id={`${id}-search`}
              type="search"
              placeholder={t('instruments.searchPlaceholder')}
              value={searchText}
              onChange={(event) => setSearchText(event.target.value)}
            />
          </div>
          <div className="form-group" style={{ marginBottom: 0 }}>
            <label htmlFor={`${id}-market`}>{t('instruments.marketFilter')}</label>
            <select id={`${id}-market`} value={marketFilter} onChange={(event) => setMarketFilter(event.target.value)}>
              <option value="">{t('instruments.marketAll')}</option>
              <option value="JP">{t('instruments.marketJP')}</option>
              <option value="US">{t('instruments.marketUS')}</option>
            </select>
          </div>
          <div className="form-group" style={{ marginBottom: 0 }}>
            <label htmlFor={`${id}-sector`}>{t('instruments.sectorFilter')}</label>
            <select id={`${id}-sector`} value={sectorFilter} onChange={(event) => setSectorFilter(event.target.value)}>
              <option value="">{t('instruments.sectorAll')}</option>
              {SECTORS.map((sector) => (
                <option key={sector.code} value={sector.code}>
                  {sectorName(sector, i18n.language)}
                </option>
              ))}
            </select>
          </div>
        </div>
      </section>
      {errorText !== '' && (
        <div className="alert alert-error" role="alert">
          {errorText}
        </div>
      )}
      {loading ? (
        <div className="loading">{t('common.searching')}</div>
      ) : (
        <InstrumentTable
          instruments={instruments}
          summaries={summaries}
          editing={editingRow}
          saving={saving}
          panelInstrumentId={panelInstrumentId}
          focusRowId={focusRowId}
          actions={actions}
          onRowsShown={showRows}
          t={t}
        />
      )}
      {panelNamed !== null && (
        <CorporateActionsPanel
          instrument={panelNamed}
          onClose={() => {
            setFocusRowId(panelNamed.id);
            setPanelInstrument(null);
          }}
        />
      )}
      <ToastContainer toasts={toasts} onDismiss={dismissToast} />
    </div>
  );
}
