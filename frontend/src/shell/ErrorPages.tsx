// Not-found, access-denied and the error boundary's page.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { Link, useNavigate } from 'react-router-dom';
import { useTranslation } from 'react-i18next';
import i18n from '@/i18n';
import { paths } from '@/shell/paths';
import { PlainButton } from '@/shell/plainKit';

export function NotFoundPage() {
  const { t } = useTranslation();
  return (
    <div className="kv-error-page" data-testid="not-found">
      <h1>{t('error_page.not_found_title')}</h1>
      <p>{t('error_page.not_found_text')}</p>
      <Link to={paths.home()}>{t('error_page.go_home')}</Link>
    </div>
  );
}

export function AccessDeniedPage() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  return (
    <div className="kv-error-page" data-testid="access-denied">
      <h1>{t('error_page.access_denied_title')}</h1>
      <p>{t('error_page.access_denied_text')}</p>
      <PlainButton label={t('error_page.go_home')} onClick={() => navigate(paths.home())} />
    </div>
  );
}

interface BoundaryState {
  error: (Error & { explanation?: string }) | null;
}

/** Any error thrown while rendering replaces the application by the error page. */
export class ErrorBoundary extends Component<{ children: ReactNode }, BoundaryState> {
  override state: BoundaryState = { error: null };

  static getDerivedStateFromError(error: Error): BoundaryState {
    return { error };
  }

  override componentDidCatch(error: Error, info: ErrorInfo): void {
    console.error(error, info.componentStack);
  }

  override render() {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div className="kv-error-page" data-testid="error-page">
        <h1>{i18n.t('error_page.something_went_wrong')}</h1>
        {error.explanation ? (
          <ul>
            <li>{error.explanation}</li>
          </ul>
        ) : null}
        <a href="/">{i18n.t('error_page.go_home')}</a>
      </div>
    );
  }
}
