// The page of an address no route knows, shown inside the layout: the address, and a way back to the
// dashboard. It is an ordinary page, not a failure, so nothing is reported.
import { useTranslation } from 'react-i18next';
import { Link, useLocation } from 'react-router';

export function NotFoundScreen() {
  const { t } = useTranslation();
  const { pathname } = useLocation();
  return (
    <div className="not-found">
      <h2 className="page-title">{t('error.not_found_title')}</h2>
      <p>{t('error.not_found_body', { path: pathname })}</p>
      <Link className="btn btn-primary" to="/">
        {t('error.to_dashboard')}
      </Link>
    </div>
  );
}
