// The toast list of one screen, outside React so it can be checked with fake timers: each toast
// leaves `TOAST_DURATION_MS` after it was added, or at once when dismissed. Ids come from one
// increasing counter (two toasts added in the same millisecond still differ).
import { APP_DEFAULTS } from '../format/defaults';

export type ToastType = 'success' | 'error' | 'info';

export interface Toast {
  id: number;
  message: string;
  type: ToastType;
}

export interface ToastStore {
  add: (message: string, type: ToastType) => number;
  dismiss: (id: number) => void;
  // Clears every pending timer; the store changes no more.
  dispose: () => void;
}

let lastToastId = 0;

export function createToastStore(onChange: (toasts: readonly Toast[]) => void): ToastStore {
  let toasts: readonly Toast[] = [];
  const timers = new Map<number, ReturnType<typeof setTimeout>>();
  let disposed = false;

  const remove = (id: number) => {
    if (disposed) return;
    const next = toasts.filter((toast) => toast.id !== id);
    if (next.length === toasts.length) return;
    toasts = next;
    onChange(toasts);
  };

  return {
    add(message, type) {
      lastToastId += 1;
      const id = lastToastId;
      if (disposed) return id;
      toasts = [...toasts, { id, message, type }];
      onChange(toasts);
      timers.set(
        id,
        setTimeout(() => {
          timers.delete(id);
          remove(id);
        }, APP_DEFAULTS.TOAST_DURATION_MS),
      );
      return id;
    },
    dismiss: remove,
    dispose() {
      disposed = true;
      for (const timer of timers.values()) clearTimeout(timer);
      timers.clear();
    },
  };
}
