// One screen's toast list: each screen that shows toasts owns one and renders one `ToastContainer`
// with it. Pending timers end with the screen.
import { useCallback, useEffect, useRef, useState } from 'react';
import { createToastStore, type Toast, type ToastStore, type ToastType } from './toasts';

export function useToasts() {
  const [toasts, setToasts] = useState<readonly Toast[]>([]);
  const store = useRef<ToastStore | null>(null);
  if (store.current === null) store.current = createToastStore(setToasts);

  useEffect(() => {
    // Strict mode runs effects twice in development: a disposed store is replaced on the way back.
    if (store.current === null) store.current = createToastStore(setToasts);
    return () => {
      store.current?.dispose();
      store.current = null;
    };
  }, []);

  const addToast = useCallback((message: string, type: ToastType) => {
    store.current?.add(message, type);
  }, []);
  const dismissToast = useCallback((id: number) => store.current?.dismiss(id), []);
  return { toasts, addToast, dismissToast };
}
