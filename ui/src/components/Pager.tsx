// The pager under a paged table: previous, "current / total", next. Nothing shows for one page or none.
import { useTranslation } from 'react-i18next';

interface PagerProps {
  // Zero-based.
  page: number;
  pages: number;
  onPage: (page: number) => void;
}

export function Pager({ page, pages, onPage }: PagerProps) {
  const { t } = useTranslation();
  if (pages <= 1) return null;
  return (
    <div className="pagination">
      <button type="button" disabled={page === 0} onClick={() => onPage(page - 1)}>
        {t('common.prev')}
      </button>
      <span className="pagination-info">{t('common.paginationInfo', { current: page + 1, total: pages })}</span>
      <button type="button" disabled={page >= pages - 1} onClick={() => onPage(page + 1)}>
        {t('common.next')}
      </button>
    </div>
  );
}
