// The loading indicator: a turning ring of `size` pixels, announced as "loading".
import { useTranslation } from 'react-i18next';

export function Spinner({ size = 24 }: { size?: number }) {
  const { t } = useTranslation();
  return <span className="spinner" role="status" aria-label={t('common.loading')} style={{ width: size, height: size }} />;
}
