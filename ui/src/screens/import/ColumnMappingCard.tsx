// The column mapping for a file whose layout the import did not recognise: the preview's rows, the six
// column choices, date format, delimiter, header flag and an optional name to save the mapping under.
// It sends nothing itself; the screen imports with what it hands on.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { ColumnMapping, CsvDelimiter, CsvPreview, DateFormat, SavedMapping } from '../../api/types';
import {
  columnLabel, DATE_FORMAT_OPTIONS, DELIMITERS, initialColumnMapping, KEPT_DATE_FORMAT_LABELS, MAPPING_FIELDS,
  MIN_MAPPING_COLUMNS, previewDelimiter,
} from './importRules';

interface ColumnMappingCardProps {
  preview: CsvPreview;
  savedMappings: readonly SavedMapping[];
  loading: boolean;
  onImport: (mapping: ColumnMapping, saveName: string) => void;
  onCancel: () => void;
}

export function ColumnMappingCard({ preview, savedMappings, loading, onImport, onCancel }: ColumnMappingCardProps) {
  const { t } = useTranslation();
  const [mapping, setMapping] = useState<ColumnMapping>(() => initialColumnMapping(preview));
  const [saveName, setSaveName] = useState('');
  const [savedChoice, setSavedChoice] = useState('');

  // A different preview (a new import of a file it did not recognise) starts the mapping afresh; the
  // save-as name stays.
  const [shownPreview, setShownPreview] = useState(preview);
  if (preview !== shownPreview) {
    setShownPreview(preview);
    setMapping(initialColumnMapping(preview));
    setSavedChoice('');
  }

  // The card opens below the form, out of sight on a short window: it is brought into view when it
  // appears and again for each new preview.
  const card = useRef<HTMLDivElement>(null);
  useEffect(() => {
    card.current?.scrollIntoView({ block: 'start' });
  }, [shownPreview]);

  const columns = Array.from({ length: preview.total_columns }, (_, k) => ({ value: k, label: columnLabel(k, preview.headers) }));
  const tooFew = preview.total_columns < MIN_MAPPING_COLUMNS;
  const keptFormat = KEPT_DATE_FORMAT_LABELS[mapping.date_format];
  const change = (part: Partial<ColumnMapping>) => setMapping((current) => ({ ...current, ...part }));

  const loadSaved = (name: string) => {
    const saved = savedMappings.find((entry) => entry.name === name);
    if (!saved) return;
    setSavedChoice(name);
    setMapping({ ...saved.mapping });
    setSaveName(saved.name);
  };

  return (
    <div ref={card} className="card">
      <h3 className="section-title">{t('mapping.title')}</h3>
      <p className="info-note mb-16">{t('mapping.description')}</p>

      {tooFew && (
        <div className="alert alert-error" role="alert">
          {t('mapping.insufficientColumns', { count: preview.total_columns })}
        </div>
      )}

      {savedMappings.length > 0 && (
        <div className="form-group">
          <label htmlFor="mapping-saved">{t('mapping.loadSavedMapping')}</label>
          <select id="mapping-saved" value={savedChoice} onChange={(event) => loadSaved(event.target.value)}>
            <option value="" disabled>
              {t('common.select')}
            </option>
            {savedMappings.map((saved) => (
              <option key={saved.name} value={saved.name}>
                {saved.name}
              </option>
            ))}
          </select>
        </div>
      )}

      <div className="table-container mb-16">
        <table className="data-table">
          <thead>
            <tr>
              {columns.map((column) => (
                <th key={column.value}>{column.label}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {preview.rows.map((row, r) => (
              <tr key={r}>
                {row.map((cell, c) => (
                  <td key={c} className="text-mono">
                    {cell}
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </div>

      <div className="form-row">
        {MAPPING_FIELDS.map(({ field, labelKey }) => (
          <div className="form-group" key={field}>
            <label htmlFor={`mapping-${field}`}>{t(labelKey)}</label>
            <select id={`mapping-${field}`} value={String(mapping[field])} onChange={(event) => change({ [field]: Number(event.target.value) })}>
              {columns.map((column) => (
                <option key={column.value} value={String(column.value)}>
                  {column.label}
                </option>
              ))}
            </select>
          </div>
        ))}
      </div>

      <div className="form-row">
        <div className="form-group">
          <label htmlFor="mapping-date-format">{t('mapping.dateFormat')}</label>
          <select
            id="mapping-date-format"
            value={mapping.date_format}
            onChange={(event) => change({ date_format: event.target.value as DateFormat })}
          >
            {DATE_FORMAT_OPTIONS.map((option) => (
              <option key={option.value} value={option.value}>
                {option.label}
              </option>
            ))}
            {keptFormat !== undefined && (
              <option value={mapping.date_format} disabled>
                {keptFormat}
              </option>
            )}
          </select>
        </div>
        <div className="form-group">
          <label htmlFor="mapping-delimiter">{t('mapping.delimiter')}</label>
          <select
            id="mapping-delimiter"
            value={mapping.delimiter}
            onChange={(event) => change({ delimiter: event.target.value as CsvDelimiter })}
            aria-describedby={mapping.delimiter !== previewDelimiter(preview) ? 'mapping-delimiter-warning' : undefined}
          >
            {DELIMITERS.map((option) => (
              <option key={option.value} value={option.value}>
                {t(option.labelKey)}
              </option>
            ))}
          </select>
          {mapping.delimiter !== previewDelimiter(preview) && (
            <p className="field-warning" id="mapping-delimiter-warning">
              {t('mapping.delimiterChanged')}
            </p>
          )}
        </div>
      </div>

      <div className="form-group">
        <label>
          <input type="checkbox" checked={mapping.has_header} onChange={(event) => change({ has_header: event.target.checked })} />{' '}
          {t('mapping.hasHeader')}
        </label>
      </div>
      <div className="form-group">
        <label htmlFor="mapping-save-name">{t('mapping.saveMappingName')}</label>
        <input
          id="mapping-save-name"
          type="text"
          value={saveName}
          placeholder={t('mapping.saveMappingPlaceholder')}
          onChange={(event) => setSaveName(event.target.value)}
        />
      </div>

      <div className="result-actions">
        <button type="button" className="btn btn-primary" disabled={loading || tooFew} onClick={() => onImport(mapping, saveName)}>
          {loading ? t('mapping.customImporting') : t('mapping.customImport')}
        </button>
        <button type="button" className="btn" disabled={loading} onClick={onCancel}>
          {t('common.cancel')}
        </button>
      </div>
    </div>
  );
}
