// The import page (route "/import"): one CSV file chosen or dropped, the instrument it holds, and the
// import. A file whose layout the native side does not recognise opens the column mapping with a
// preview and the saved mappings, and is imported again with the mapping. A file that contradicts the
// stored prices of its code stores nothing and asks whether to replace them; Replace sends the same
// import again. The outcome, its diagnosis and the table of supported layouts follow. Nothing outlives
// the page.
import { useEffect, useRef, useState, type DragEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { api } from '../../api/client';
import type {
  ColumnMapping,
  CsvPreview,
  ImportConflict,
  ImportReply,
  ImportResult,
  InstrumentType,
  SavedMapping,
} from '../../api/types';
import { Field } from '../../components/Field';
import { Spinner } from '../../components/Spinner';
import { ToastContainer } from '../../components/ToastContainer';
import { useToasts } from '../../components/useToasts';
import { failureText, nativeText } from '../../format/nativeText';
import { ColumnMappingCard } from './ColumnMappingCard';
import { ImportFormatTable } from './ImportFormatTable';
import { ImportResultArea } from './ImportResultArea';
import { StoredDaysQuestion } from './StoredDaysQuestion';
import { isConflict } from './storedDaysQuestion';
import {
  fieldsForNewFile,
  INSTRUMENT_TYPES,
  isPriceFileName,
  isTooLarge,
  PRICE_FILE_ACCEPT,
  isUnknownFormat,
  isUnreadableLayout,
  mappingNameProblem,
  optionalText,
  unreadableLayoutLines,
} from './importRules';

// The error panel's content: a page check's text key, or a failure of the native side or the file
// reader, both shown in the current language (the failure through the page's table of native texts).
type ErrorText = { key: string; params?: Record<string, string> } | { failure: string } | null;

function refusal(failure: unknown): ErrorText {
  return { failure: String(failure) };
}

// One import as it was sent, kept while its question is open so that Replace sends exactly it again:
// the custom path adds the mapping and the save-as name.
interface ImportRequest {
  bytes: Uint8Array;
  code: string;
  name: string | null;
  type: InstrumentType;
  market: string | null;
  // The market chosen for a file whose layout decides none.
  marketCode: 'JP' | 'US' | null;
  custom: { mapping: ColumnMapping; saveName: string | null } | null;
}

function sendImport(request: ImportRequest, replaceStoredDays: boolean): Promise<ImportReply> {
  const { bytes, code, name, type, market, marketCode, custom } = request;
  return custom === null
    ? api.importCsv(bytes, code, name, type, market, replaceStoredDays, marketCode)
    : api.importCsvCustom(bytes, code, custom.mapping, name, type, market, custom.saveName, replaceStoredDays, marketCode);
}

// The file field's label sits right above the drop zone, which keeps its own margin.
const LABEL_ONLY = { marginBottom: 0 } as const;

export function ImportScreen() {
  const { t } = useTranslation();
  const { toasts, addToast, dismissToast } = useToasts();
  const [file, setFile] = useState<File | null>(null);
  const [instrumentCode, setInstrumentCode] = useState('');
  const [instrumentName, setInstrumentName] = useState('');
  const [instrumentType, setInstrumentType] = useState<InstrumentType>('stock');
  const [marketName, setMarketName] = useState('');
  const [marketCode, setMarketCode] = useState<'' | 'JP' | 'US'>('');
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<ImportResult | null>(null);
  const [error, setError] = useState<ErrorText>(null);
  const [dragActive, setDragActive] = useState(false);
  const [mappingVisible, setMappingVisible] = useState(false);
  const [preview, setPreview] = useState<CsvPreview | null>(null);
  const [savedMappings, setSavedMappings] = useState<SavedMapping[]>([]);
  // The native text of a recognised file none of whose rows could be read, shown above the mapping.
  const [unreadable, setUnreadable] = useState<string | null>(null);
  // The bytes of the file whose layout was not recognised: the custom import sends these, not the
  // file chosen now. Never shown, so not state.
  const heldBytes = useRef<Uint8Array>(new Uint8Array());
  // The question an import stopped at, with the import to send again on Replace.
  const [question, setQuestion] = useState<{ conflict: ImportConflict; request: ImportRequest } | null>(null);
  const [replacing, setReplacing] = useState(false);
  const runButton = useRef<HTMLButtonElement>(null);

  const choose = (chosen: File | null) => {
    const fields = fieldsForNewFile({ code: instrumentCode, name: instrumentName, market: marketName }, result !== null);
    setInstrumentCode(fields.code);
    setInstrumentName(fields.name);
    setMarketName(fields.market);
    setFile(chosen);
    setResult(null);
    setError(null);
    setMappingVisible(false);
    setPreview(null);
    setUnreadable(null);
    setQuestion(null);
  };

  // A stored import: its outcome and toast; a custom import's card closes.
  const succeeded = (reply: ImportResult, request: ImportRequest) => {
    setResult(reply);
    if (request.custom !== null) {
      setMappingVisible(false);
      setPreview(null);
      setUnreadable(null);
    }
    addToast(t('import.importComplete', { count: reply.row_count }), 'success');
  };

  // A reply is the outcome or the question; the question keeps the form, and the mapping card too.
  const answered = (reply: ImportReply, request: ImportRequest) => {
    if (isConflict(reply)) setQuestion({ conflict: reply.conflict, request });
    else succeeded(reply, request);
  };

  const runImport = async () => {
    const code = instrumentCode.trim();
    if (file === null || code === '') {
      setError({ key: 'import.fileAndCodeRequired' });
      return;
    }
    // Before reading: a file over the limit is never loaded into the page.
    if (isTooLarge(file.size)) {
      setError({ key: 'import.fileTooLarge' });
      return;
    }
    setBusy(true);
    setError(null);
    setResult(null);
    setUnreadable(null);
    setQuestion(null);
    const name = optionalText(instrumentName);
    const market = optionalText(marketName);
    let bytes: Uint8Array;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (failure) {
      setError(refusal(failure));
      setBusy(false);
      return;
    }
    const request: ImportRequest = { bytes, code, name, type: instrumentType, market, marketCode: marketCode === '' ? null : marketCode, custom: null };
    try {
      answered(await sendImport(request, false), request);
    } catch (failure) {
      const text = String(failure);
      if (isUnknownFormat(text) || isUnreadableLayout(text)) {
        heldBytes.current = bytes;
        if (isUnreadableLayout(text)) setUnreadable(text);
        try {
          const [shown, saved] = await Promise.all([api.previewCsv(bytes), api.listCustomMappings()]);
          setPreview(shown);
          setSavedMappings(saved);
          setMappingVisible(true);
        } catch (fallbackFailure) {
          setError(refusal(fallbackFailure));
        }
      } else {
        setError(refusal(failure));
      }
    }
    setBusy(false);
  };

  // The form's values at the moment of the call: they stay editable while the card is shown.
  const runCustomImport = async (mapping: ColumnMapping, saveName: string) => {
    const code = instrumentCode.trim();
    if (code === '') {
      setError({ key: 'import.codeRequired' });
      return;
    }
    const nameProblem = mappingNameProblem(saveName);
    if (nameProblem !== null) {
      setError({ key: nameProblem });
      return;
    }
    setBusy(true);
    setError(null);
    setQuestion(null);
    const request: ImportRequest = {
      bytes: heldBytes.current,
      code,
      name: optionalText(instrumentName),
      type: instrumentType,
      market: optionalText(marketName),
      marketCode: marketCode === '' ? null : marketCode,
      custom: { mapping, saveName: optionalText(saveName) },
    };
    try {
      answered(await sendImport(request, false), request);
    } catch (failure) {
      setError(refusal(failure));
    }
    setBusy(false);
  };

  const cancelMapping = () => {
    setMappingVisible(false);
    setPreview(null);
    setError(null);
    setUnreadable(null);
    setQuestion(null);
  };

  // Replace: the same import as asked about, now giving up the stored days. A failure keeps the
  // question and the form, its text in the error panel.
  const replaceStoredDays = async () => {
    if (question === null) return;
    const { request } = question;
    setBusy(true);
    setReplacing(true);
    setError(null);
    try {
      const reply = await sendImport(request, true);
      if (!isConflict(reply)) setQuestion(null);
      answered(reply, request);
    } catch (failure) {
      setError(refusal(failure));
    }
    setReplacing(false);
    setBusy(false);
  };

  // Cancel: nothing stored, the form as typed; the keyboard user goes back to the Run button.
  const cancelQuestion = () => {
    setQuestion(null);
    setError(null);
    runButton.current?.focus();
  };

  const onDragOver = (event: DragEvent<HTMLDivElement>) => {
    event.preventDefault();
    setDragActive(true);
  };
  // Moving onto an element inside the zone is not leaving it.
  const onDragLeave = (event: DragEvent<HTMLDivElement>) => {
    const to = event.relatedTarget;
    if (to instanceof Node && event.currentTarget.contains(to)) return;
    setDragActive(false);
  };
  const onDrop = (event: DragEvent<HTMLDivElement>) => {
    event.preventDefault();
    setDragActive(false);
    const dropped = event.dataTransfer.files[0];
    if (dropped === undefined) {
      setFile(null);
      return;
    }
    if (!isPriceFileName(dropped.name)) {
      setError({ key: 'import.csvOnly' });
      return;
    }
    choose(dropped);
  };

  const canImport = !busy && file !== null && instrumentCode.trim() !== '';
  const errorShown = error === null ? '' : 'key' in error ? t(error.key, error.params) : failureText(error.failure, 'import');

  // A refusal of the mapping arrives while the user is at the card's buttons, below the panel: the
  // panel is brought into view whenever its text changes.
  const errorPanel = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (errorShown !== '') errorPanel.current?.scrollIntoView({ block: 'nearest' });
  }, [errorShown]);

  return (
    <div>
      <h2 className="page-title">{t('import.title')}</h2>

      <div className="card">
        <div className="form-group" style={LABEL_ONLY}>
          <label htmlFor="import-file">{t('import.csvFile')}</label>
        </div>
        <div
          className={dragActive ? 'drop-zone drop-zone-active' : 'drop-zone'}
          onDragOver={onDragOver}
          onDragLeave={onDragLeave}
          onDrop={onDrop}
        >
          <p>{t('import.dragAndDrop')}</p>
          <p>{t('import.or')}</p>
          <label className="file-select-btn">
            {t('import.selectFile')}
            <input
              id="import-file"
              type="file"
              accept={PRICE_FILE_ACCEPT}
              className="visually-hidden"
              onChange={(event) => choose(event.target.files?.[0] ?? null)}
            />
          </label>
          {file !== null && <p>{t('import.selectedFile', { name: file.name })}</p>}
        </div>

        <div className="form-row">
          <Field label={t('import.instrumentCode')} id="import-code">
            {(control) => (
              <input
                {...control}
                type="text"
                value={instrumentCode}
                placeholder={t('import.codePlaceholder')}
                onChange={(event) => setInstrumentCode(event.target.value)}
              />
            )}
          </Field>
          <Field label={t('import.instrumentName')} id="import-name">
            {(control) => (
              <input
                {...control}
                type="text"
                value={instrumentName}
                placeholder={t('import.namePlaceholder')}
                onChange={(event) => setInstrumentName(event.target.value)}
              />
            )}
          </Field>
        </div>
        <div className="form-row">
          <Field label={t('import.instrumentType')} id="import-type">
            {(control) => (
              <select {...control} value={instrumentType} onChange={(event) => setInstrumentType(event.target.value as InstrumentType)}>
                {INSTRUMENT_TYPES.map((type) => (
                  <option key={type.value} value={type.value}>
                    {t(type.labelKey)}
                  </option>
                ))}
              </select>
            )}
          </Field>
          <Field label={t('import.market')} id="import-market">
            {(control) => (
              <input
                {...control}
                type="text"
                value={marketName}
                placeholder={t('import.marketPlaceholder')}
                onChange={(event) => setMarketName(event.target.value)}
              />
            )}
          </Field>
          <Field label={t('import.marketCode')} id="import-market-code" hint={t('import.marketCodeHint')}>
            {(control) => (
              <select {...control} value={marketCode} onChange={(event) => setMarketCode(event.target.value as '' | 'JP' | 'US')}>
                <option value="">{t('import.marketCodeByFile')}</option>
                <option value="JP">{t('instruments.marketJP')}</option>
                <option value="US">{t('instruments.marketUS')}</option>
              </select>
            )}
          </Field>
        </div>

        <button ref={runButton} type="button" className="btn btn-primary" disabled={!canImport} onClick={() => void runImport()}>
          {busy && !replacing ? (
            <>
              <Spinner size={16} /> {t('import.importing')}
            </>
          ) : (
            t('import.runImport')
          )}
        </button>
      </div>

      {errorShown !== '' && (
        <div ref={errorPanel} className="alert alert-error mb-16" role="alert">
          {errorShown}
        </div>
      )}

      {question !== null && (
        <StoredDaysQuestion
          conflict={question.conflict}
          replacing={replacing}
          onReplace={() => void replaceStoredDays()}
          onCancel={cancelQuestion}
        />
      )}

      {mappingVisible && preview !== null && unreadable !== null && <UnreadableRows text={unreadable} />}

      {mappingVisible && preview !== null && (
        <ColumnMappingCard
          preview={preview}
          savedMappings={savedMappings}
          loading={busy}
          onImport={(mapping, saveName) => void runCustomImport(mapping, saveName)}
          onCancel={cancelMapping}
        />
      )}

      {result !== null && <ImportResultArea result={result} />}

      <ImportFormatTable />
      <ToastContainer toasts={toasts} onDismiss={dismissToast} />
    </div>
  );
}

// Why the mapping is offered for a file whose header was recognised: the summary naming the layout and
// the warnings of the rows it refused, in the page's words.
function UnreadableRows({ text }: { text: string }) {
  const { t } = useTranslation();
  const { summary, warnings } = unreadableLayoutLines(text);
  return (
    <div className="alert alert-warning mb-16" role="status">
      <p>{t('mapping.unreadableRows')}</p>
      <p>{nativeText(summary, 'import')}</p>
      {warnings.length > 0 && (
        <ul className="warnings-list">
          {warnings.map((warning, i) => (
            <li key={i}>{nativeText(warning, 'warning')}</li>
          ))}
        </ul>
      )}
    </div>
  );
}
