// The data sources that imports created, highest priority first, with the number of prices stored
// from each (one count request per source while the screen is shown, never repeated), a switch on or
// off without a busy state (a source switched off refuses imports, its stored prices stay readable by
// runs; the note above the table says so), and a delete after a confirmation (which also removes the
// source's prices and the instruments left without any).
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { api } from '../../api/client';
import type { DataSource, DataSourceStats } from '../../api/types';
import { ConfirmDelete } from '../../components/ConfirmDelete';
import { Spinner } from '../../components/Spinner';
import { ToastContainer } from '../../components/ToastContainer';
import { useToasts } from '../../components/useToasts';
import { dataSourceName, failureText } from '../../format/nativeText';
import { sourceTypeLabel } from '../../format/labels';
import { lastSyncedText, priceCountText, replaceSource } from './dataSourceRows';

const DISABLED_ROW = { opacity: 0.5 };
const NO_WRAP = { whiteSpace: 'nowrap' } as const;

export function DataSourcesScreen() {
  const { t } = useTranslation();
  const [sources, setSources] = useState<DataSource[]>([]);
  const [stats, setStats] = useState<ReadonlyMap<number, DataSourceStats>>(new Map());
  const [loading, setLoading] = useState(true);
  const [errorText, setErrorText] = useState('');
  const [confirmingId, setConfirmingId] = useState<number | null>(null);
  const [deletingId, setDeletingId] = useState<number | null>(null);
  const { toasts, addToast, dismissToast } = useToasts();
  const requested = useRef(new Set<number>());
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    setLoading(true);
    setErrorText('');
    api.listDataSources().then(
      (list) => {
        if (!mounted.current) return;
        setSources(list);
        setLoading(false);
      },
      (failure: unknown) => {
        if (!mounted.current) return;
        setErrorText(failureText(failure, 'load'));
        setLoading(false);
      },
    );
    return () => {
      mounted.current = false;
    };
  }, []);

  // One count request per listed source while the screen is shown; a failed one is not repeated.
  useEffect(() => {
    for (const source of sources) {
      if (requested.current.has(source.id)) continue;
      requested.current.add(source.id);
      api.getDataSourceStats(source.id).then(
        (reply) => {
          if (mounted.current) setStats((current) => new Map(current).set(reply.source_id, reply));
        },
        () => {},
      );
    }
  }, [sources]);

  const toggle = (source: DataSource) => {
    api.toggleDataSource(source.id, !source.is_enabled).then(
      (updated) => {
        if (mounted.current) setSources((current) => replaceSource(current, updated));
      },
      (failure: unknown) => addToast(t('dataSource.toggleFailed', { error: failureText(failure, 'save') }), 'error'),
    );
  };

  const remove = (source: DataSource) => {
    setDeletingId(source.id);
    api.deleteDataSource(source.id).then(
      () => {
        if (!mounted.current) return;
        setSources((current) => current.filter((entry) => entry.id !== source.id));
        setStats((current) => {
          const next = new Map(current);
          next.delete(source.id);
          return next;
        });
        setConfirmingId(null);
        setDeletingId(null);
        addToast(t('dataSource.deleteSuccess'), 'success');
      },
      (failure: unknown) => {
        if (!mounted.current) return;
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
                      <td className="text-right">{priceCountText(stats.get(source.id))}</td>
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
