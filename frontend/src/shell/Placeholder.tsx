// A screen whose subsystem has not been built yet: its route exists and shows its title.
import { useTranslation } from 'react-i18next';
import { PageHeader } from '@/components/PageHeader';

export function makePlaceholder(titleKey: string) {
  return function PlaceholderScreen() {
    const { t } = useTranslation();
    return (
      <div className="kv-screen" data-testid="placeholder-screen">
        <PageHeader title={titleKey} showAddButton={false} showFilters={false} showSearch={false} />
        <p className="kv-muted">{t('screen.coming')}</p>
      </div>
    );
  };
}
