// The page's start, in this order: error reporting (not awaited), the router, window listeners that
// keep a file dropped outside a drop zone from making the web view open it, then the render into the
// entry document's only element. The text tables and the language are set up when the i18n module
// loads, before any of this.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { RouterProvider } from 'react-router';
import { exposeClientForLoopbackTests } from '../api/client';
import { startErrorReporting } from '../reporting/startErrorReporting';
import { AppErrorBoundary } from './AppErrorBoundary';
import { createAppRouter } from './router';

// Only the default action is cancelled: the events still reach the import screen's drop zone.
function cancelFileDropNavigation(): void {
  const cancel = (event: DragEvent) => event.preventDefault();
  window.addEventListener('dragover', cancel);
  window.addEventListener('drop', cancel);
}

export function AppEntry(): void {
  startErrorReporting();
  exposeClientForLoopbackTests();
  const router = createAppRouter();
  cancelFileDropNavigation();
  const root = document.getElementById('root');
  if (!root) throw new Error('Root element not found');
  createRoot(root).render(
    <StrictMode>
      <AppErrorBoundary>
        <RouterProvider router={router} />
      </AppErrorBoundary>
    </StrictMode>,
  );
}
