// The pager under a paged table: previous, "current / total", next. Nothing shows for one page or none.
// With `far`, also the first and the last page and a page-number field, so that any page is one step
// away however many there are.
import { useId, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { typedPage } from './pages';

interface PagerProps {
  // Zero-based.
  page: number;
  pages: number;
  onPage: (page: number) => void;
  far?: boolean;
}

export function Pager({ page, pages, onPage, far = false }: PagerProps) {
  const { t } = useTranslation();
  const fieldId = useId();
  const [typed, setTyped] = useState('');
  if (pages <= 1) return null;
  const jump = (event: FormEvent) => {
    event.preventDefault();
    const chosen = typedPage(typed, pages);
    if (chosen === null) return;
    setTyped('');
    if (chosen !== page) onPage(chosen);
  };
  return (
    <div className="pagination">
      {far && (
        <button type="button" disabled={page === 0} onClick={() => onPage(0)}>
          {t('common.firstPage')}
        </button>
      )}
      <button type="button" disabled={page === 0} onClick={() => onPage(page - 1)}>
        {t('common.prev')}
      </button>
      <span className="pagination-info">{t('common.paginationInfo', { current: page + 1, total: pages })}</span>
      <button type="button" disabled={page >= pages - 1} onClick={() => onPage(page + 1)}>
        {t('common.next')}
      </button>
      {far && (
        <>
          <button type="button" disabled={page >= pages - 1} onClick={() => onPage(pages - 1)}>
            {t('common.lastPage')}
          </button>
          <form className="pagination-jump" onSubmit={jump}>
            <label htmlFor={fieldId}>{t('common.pageNumber')}</label>
            <input
              id={fieldId}
              type="text"
              inputMode="numeric"
              size={5}
              value={typed}
              placeholder={String(page + 1)}
              onChange={(event) => setTyped(event.target.value)}
            />
            <button type="submit">{t('common.goToPage')}</button>
          </form>
        </>
      )}
    </div>
  );
}
