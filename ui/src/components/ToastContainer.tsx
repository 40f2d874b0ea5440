// The toasts of one screen, newest last, each with a close button.
import { useTranslation } from 'react-i18next';
import type { Toast } from './toasts';

interface ToastContainerProps {
  toasts: readonly Toast[];
  onDismiss: (id: number) => void;
}

export function ToastContainer({ toasts, onDismiss }: ToastContainerProps) {
  const { t } = useTranslation();
  return (
    <div className="toast-container">
      {toasts.map((toast) => (
        <div key={toast.id} role="alert" className={`toast toast-${toast.type}`}>
          <span>{toast.message}</span>
          <button type="button" className="toast-close" aria-label={t('common.close')} onClick={() => onDismiss(toast.id)}>
            ×
          </button>
        </div>
      ))}
    </div>
  );
}
