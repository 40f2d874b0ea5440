// The note above an empty trade list of a completed run: why it made no trade (noTradeNote.ts), in the
// page's language. The audit of the run's definition is asked once per run shown.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { api } from '../../api/client';
import type { Backtest } from '../../api/types';
import { useLoad } from '../../components/useLoad';
import { requestFromBacktest } from '../../runs/readers';
import { noTradeReason, type NoTradeReason } from './noTradeNote';

export function NoTradeNote({ backtest }: { backtest: Backtest }) {
  const { t } = useTranslation();
  const [reason, setReason] = useState<NoTradeReason | null>(null);
  useLoad(() => {
    setReason(null);
    return {
      request: api.auditBacktest(requestFromBacktest(backtest)),
      onReply: (report) => setReason(noTradeReason(backtest, report)),
      onFailure: () => setReason(noTradeReason(backtest, null)),
    };
  }, [backtest]);
  if (reason === null) return null;
  return (
    <div className="alert alert-warning mb-16" role="note" data-notice="no-trades">
      {t(reason.key, reason.params)}
    </div>
  );
}
