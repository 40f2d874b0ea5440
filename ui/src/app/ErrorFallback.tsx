// What the page shows after a rendering failure: a short explanation and a button that reloads the
// window (the page then starts again from the beginning).
import { useTranslation } from 'react-i18next';

export function ErrorFallback() {
  const { t } = useTranslation();
  return (
    <div className="error-boundary-fallback">
      <h1>{t('error.unexpected_title')}</h1>
      <p>{t('error.unexpected_body')}</p>
      <button type="button" className="btn btn-primary" onClick={() => window.location.reload()}>
        {t('error.reload')}
      </button>
    </div>
  );
}
