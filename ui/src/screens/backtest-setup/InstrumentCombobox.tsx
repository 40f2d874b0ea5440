// The instrument field of the setup screen: a combobox whose list is the reply of a search that runs
// 300 ms after the last change of the text or the market filter (at once for a blank text). A reply
// for an older text or filter never replaces a newer one. Focus reopens a list that holds results,
// leaving the field closes it after 200 ms (so that a press on an entry lands first), Escape closes
// it, Enter takes the highlighted entry (the first when none is), and the arrow keys move the
// highlight. An entry is taken on mouse-down, before the field loses focus.
import { useEffect, useId, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { api } from '../../api/client';
import type { Instrument } from '../../api/types';
import { useLoad } from '../../components/useLoad';
import { APP_DEFAULTS } from '../../format/defaults';

export function instrumentText(instrument: Pick<Instrument, 'code' | 'name'>): string {
  return `${instrument.code} - ${instrument.name}`;
}

const BLUR_CLOSE_MS = 200;

// The search behind the field: schedules one search per change and keeps only the newest reply.
// `replied` counts the replies taken (a failure is taken as an empty list).
function useComboboxSearch(text: string, market: string, changes: number) {
  const [results, setResults] = useState<Instrument[]>([]);
  const [replied, setReplied] = useState(0);
  const take = (list: Instrument[]) => {
    setResults(list);
    setReplied((count) => count + 1);
  };

  useLoad(
    () =>
      changes === 0
        ? null
        : {
            request: () => api.searchInstruments(text, market === '' ? null : market),
            delayMs: text.trim() === '' ? undefined : APP_DEFAULTS.SEARCH_DEBOUNCE_MS,
            onReply: take,
            onFailure: () => take([]),
          },
    // A change by the user schedules a search; the text shown after taking an entry does not.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [changes],
  );

  return { results, replied };
}

interface InstrumentComboboxProps {
  text: string;
  market: string;
  // Counts the user's changes of the text or the market filter; each one schedules a search.
  changes: number;
  invalid: boolean;
  describedBy?: string;
  onTextChange: (text: string) => void;
  onSelect: (instrument: Instrument) => void;
}

export function InstrumentCombobox({ text, market, changes, invalid, describedBy, onTextChange, onSelect }: InstrumentComboboxProps) {
  const { t } = useTranslation();
  const id = useId();
  const listId = `${id}-list`;
  const { results, replied } = useComboboxSearch(text, market, changes);
  const [open, setOpen] = useState(false);
  const [highlight, setHighlight] = useState(-1);
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  // A new reply opens the list when the text is not blank and the reply is not empty.
  useEffect(() => {
    if (replied === 0) return;
    setOpen(text.trim() !== '' && results.length > 0);
    setHighlight(-1);
    // Only a new reply decides; the text is read as it was when the reply came.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [replied]);

  useEffect(() => () => {
    if (closeTimer.current) clearTimeout(closeTimer.current);
  }, []);

  const take = (instrument: Instrument) => {
    setOpen(false);
    setHighlight(-1);
    onSelect(instrument);
  };

  return (
    <div className="search-container">
      <label htmlFor={id}>{t('backtest.instrumentLabel')}</label>
      <input
        id={id}
        type="text"
        role="combobox"
        autoComplete="off"
        aria-autocomplete="list"
        aria-expanded={open}
        aria-controls={listId}
        aria-activedescendant={open && highlight >= 0 ? `${listId}-${highlight}` : undefined}
        aria-invalid={invalid || undefined}
        aria-describedby={describedBy}
        className={invalid ? 'input-error' : undefined}
        placeholder={t('backtest.instrumentPlaceholder')}
        value={text}
        onChange={(event) => onTextChange(event.target.value)}
        onFocus={() => {
          if (closeTimer.current) clearTimeout(closeTimer.current);
          if (results.length > 0 && text.trim() !== '') setOpen(true);
        }}
        onBlur={() => {
          closeTimer.current = setTimeout(() => setOpen(false), BLUR_CLOSE_MS);
        }}
        onKeyDown={(event) => {
          if (event.key === 'Escape') {
            setOpen(false);
          } else if (event.key === 'Enter') {
            if (open && results.length > 0) {
              event.preventDefault();
              take(results[highlight >= 0 ? highlight : 0]);
            }
          } else if (event.key === 'ArrowDown' && results.length > 0) {
            event.preventDefault();
            setOpen(true);
            setHighlight((current) => Math.min(current + 1, results.length - 1));
          } else if (event.key === 'ArrowUp' && results.length > 0) {
            event.preventDefault();
            setHighlight((current) => Math.max(current - 1, 0));
          }
        }}
      />
      {open && (
        <ul className="search-dropdown" role="listbox" id={listId} aria-label={t('backtest.instrumentLabel')}>
          {results.map((instrument, index) => (
            <li
              key={instrument.id}
              id={`${listId}-${index}`}
              role="option"
              aria-selected={index === highlight}
              className={index === highlight ? 'search-dropdown-item active' : 'search-dropdown-item'}
              onMouseDown={(event) => {
                event.preventDefault();
                take(instrument);
              }}
            >
              {instrumentText(instrument)}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
