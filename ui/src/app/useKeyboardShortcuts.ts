// The layout's one window "keydown" listener, installed while the layout is mounted, and the help
// overlay's visibility.
import { useCallback, useEffect, useState } from 'react';
import { useNavigate } from 'react-router';
import { decideShortcut, SHORTCUTS } from './shortcuts';

export function useKeyboardShortcuts() {
  const [showHelp, setShowHelp] = useState(false);
  const navigate = useNavigate();
  const toggleHelp = useCallback(() => setShowHelp((shown) => !shown), []);
  const dismissHelp = useCallback(() => setShowHelp(false), []);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      const target = event.target instanceof Element ? event.target.tagName.toUpperCase() : null;
      const action = decideShortcut({
        key: event.key,
        ctrlKey: event.ctrlKey,
        metaKey: event.metaKey,
        shiftKey: event.shiftKey,
        targetTag: target,
        targetType: event.target instanceof HTMLInputElement ? event.target.type.toLowerCase() : null,
      });
      switch (action.kind) {
        case 'dismissHelp':
          setShowHelp(false);
          break;
        case 'navigate':
          event.preventDefault();
          navigate(action.to);
          break;
        case 'toggleHelp':
          event.preventDefault();
          setShowHelp((shown) => !shown);
          break;
        case 'none':
          break;
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [navigate]);

  return { showHelp, shortcuts: SHORTCUTS, toggleHelp, dismissHelp };
}
