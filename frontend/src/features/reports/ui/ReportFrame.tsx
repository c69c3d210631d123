// The frame of a report page: a sticky header with the icon, the title, extra content, the
// filter slot (the period bar) and the action slot, then the screen's content.
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import '@/features/reports/reports.css';

export function ReportFrame({
  title, icon, extra, filters, actions, children, testId,
}: { title: string; icon?: string; extra?: ReactNode; filters?: ReactNode; actions?: ReactNode; children: ReactNode; testId?: string }) {
  const { t } = useTranslation();
  return (
    <div className="kv-screen kv-report" data-testid={testId}>
      <header className="kv-report-head">
        <div className="kv-report-title">
          {icon && <i className={icon} aria-hidden="true" />}
          <h1 className="kv-page-title">{t(title)}</h1>
          {extra}
        </div>
        {filters && <div className="kv-report-filters">{filters}</div>}
        {actions && <div className="kv-report-actions">{actions}</div>}
      </header>
      <div className="kv-report-body">{children}</div>
    </div>
  );
}

/** A labelled figure of a card grid. */
export function Figure({ label, value, hint, tone, testId }: { label: string; value: ReactNode; hint?: ReactNode; tone?: 'ok' | 'warn' | 'bad'; testId?: string }) {
  return (
    <div className={`kv-figure${tone ? ` kv-figure-${tone}` : ''}`} data-testid={testId}>
      <span className="kv-figure-label">{label}</span>
      <strong className="kv-figure-value">{value}</strong>
      {hint && <span className="kv-figure-hint">{hint}</span>}
    </div>
  );
}
