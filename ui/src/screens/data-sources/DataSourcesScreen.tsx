// The data sources that imports created, highest priority first, with the number of prices stored
// from each (one count request per source while the screen is shown, never repeated), a switch on or
// off without a busy state (a source switched off refuses imports, its stored prices stay readable by
// runs; the note above the table says so), and a delete after a confirmation (which also removes the
// source's prices and the instruments left without any).
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { api } from '../../api/client';
import type { DataSource } from '../../api/types';
import { ConfirmDelete } from '../../components/ConfirmDelete';
import { Spinner } from '../../components/Spinner';
import { ToastContainer } from '../../components/ToastContainer';
import { useLoad, useReply } from '../../components/useLoad';
import { useToasts } from '../../components/useToasts';
import { dataSourceName, failureText } from '../../format/nativeText';
import { sourceTypeLabel } from '../../format/labels';
import { lastSyncedText, priceCountText, replaceSource } from './dataSourceRows';

const DISABLED_ROW = { opacity: 0.5 };
const NO_WRAP = { whiteSpace: 'nowrap' } as const;

// A source's price count: asked once while its row is shown (a switch keeps the row, so it is not asked
// again); a failed count leaves the cell as before a reply.
function PriceCountCell({ sourceId }: { sourceId: number }) {
  const { data } = useReply(() => api.getDataSourceStats(sourceId), [sourceId]);
  return <td className="text-right">{priceCountText(data ?? undefined)}</td>;
}

export function DataSourcesScreen() {
  const { t } = useTranslation();
  const [sources, setSources] = useState<DataSource[]>([]);
  const [loading, setLoading] = useState(true);
  const [errorText, setErrorText] = useState('');
  const [confirmingId, setConfirmingId] = useState<number | null>(null);
  const [deletingId, setDeletingId] = useState<number | null>(null);
  const { toasts, addToast, dismissToast } = useToasts();

  useLoad(
    () => ({
      request: api.listDataSources(),
      onReply: (list) => {
        setSources(list);
        setLoading(false);
      },
      onFailure: (text) => {
        setErrorText(failureText(text, 'load'));
        setLoading(false);
      },
    }),
    [],
  );

  // A reply that comes after the screen was left changes nothing: its state and toasts are gone with it.
  const toggle = (source: DataSource) => {
    api.toggleDataSource(source.id, !source.is_enabled).then(
      (updated) => {
        setSources((current) => replaceSource(current, updated));
      },
      (failure: unknown) => addToast(t('dataSource.toggleFailed', { error: failureText(failure, 'save') }), 'error'),
    );
  };

  const remove = (source: DataSource) => {
    setDeletingId(source.id);
    api.deleteDataSource(source.id).then(
      () => {
        setSources((current) => current.filter((entry) => entry.id !== source.id));
        setConfirmingId(null);
        setDeletingId(null);
        addToast(t('dataSource.deleteSuccess'), 'success');
      },
      (failure: unknown) => {
        setDeletingId(null);
        addToast(t('dataSource.deleteFailed', { error: failureText(failure, 'save') }), 'error');
      },
    );
  };

  if (loading) {
    return (
      <div>
        <h2 className="page-title">{t('dataSource.title')}</h2>
        <div className="card loading">
          <Spinner size={32} />
        </div>
      </div>
    );
  }

  return (
    <div>
      <h2 className="page-title">{t('dataSource.title')}</h2>
      {errorText !== '' && (
        <div className="alert alert-error" role="alert">
          {errorText}
        </div>
      )}
      {sources.length === 0 ? (
        <div className="card" style={{ textAlign: 'center' }}>
          {t('dataSource.empty')}
        </div>
      ) : (
        <div className="card">
          <p className="text-muted" id="data-source-switch-note">
            {t('dataSource.switchNote')}
          </p>
          <div className="table-container">
            <table className="data-table">
              <thead>
                <tr>
                  <th>{t('dataSource.sourceName')}</th>
                  <th>{t('dataSource.sourceType')}</th>
                  <th className="text-right">{t('dataSource.priceCount')}</th>
                  <th>{t('dataSource.lastSynced')}</th>
                  <th>{t('dataSource.priority')}</th>
                  <th>{t('dataSource.enabled')}</th>
                  <th>{t('dataSource.actions')}</th>
                </tr>
              </thead>
              <tbody>
                {sources.map((source) => {
                  const deleting = deletingId === source.id;
                  return (
                    <tr key={source.id} style={source.is_enabled ? undefined : DISABLED_ROW}>
                      <td>{dataSourceName(source)}</td>
                      <td>{sourceTypeLabel(source.source_type)}</td>
                      <PriceCountCell sourceId={source.id} />
                      <td style={NO_WRAP}>{lastSyncedText(source)}</td>
                      <td className="text-mono">{source.priority}</td>
                      <td>
                        <button
                          type="button"
                          className={source.is_enabled ? 'btn btn-small btn-primary' : 'btn btn-small'}
                          aria-describedby="data-source-switch-note"
                          onClick={() => toggle(source)}
                        >
                          {source.is_enabled ? t('dataSource.on') : t('dataSource.off')}
                        </button>
                      </td>
                      <td>
                        <div className="confirm-delete-actions">
                          <ConfirmDelete
                            confirming={confirmingId === source.id}
                            askLabel={t('dataSource.delete')}
                            confirmLabel={deleting ? t('common.deleting') : t('dataSource.confirmDelete')}
                            cancelLabel={t('common.cancel')}
                            askClassName="btn btn-small"
                            confirmDisabled={deleting}
                            cancelDisabled={deleting}
                            onAsk={() => setConfirmingId(source.id)}
                            onConfirm={() => remove(source)}
                            onCancel={() => setConfirmingId(null)}
                          />
                        </div>
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        </div>
      )}
      <ToastContainer toasts={toasts} onDismiss={dismissToast} />
    </div>
  );
}
