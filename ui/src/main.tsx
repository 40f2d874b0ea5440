// The page's script start: renders into the entry document's only element, `root`.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { exposeClientForLoopbackTests } from './api/client';
import { SmokePage } from './smoke/SmokePage';
import './styles.css';

exposeClientForLoopbackTests();

const root = document.getElementById('root');
if (!root) throw new Error('Root element not found');

createRoot(root).render(
  <StrictMode>
    <SmokePage />
  </StrictMode>,
);
