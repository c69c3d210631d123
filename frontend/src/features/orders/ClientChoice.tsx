// The client picker of the order frames: every client by name, "" for none.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { ClientEntity } from '@/api/records';
import { useOrderFrameStore } from '@/features/orders/orderStore';

/** The station's clients, loaded while `active` holds; failures are only logged. */
export function useClients(active = true): ClientEntity[] {
  const [clients, setClients] = useState<ClientEntity[]>([]);
  useEffect(() => {
    if (!active) return;
    useOrderFrameStore
      .getState()
      .getClients({ first: 0, rows: 1000, page: 1, sort_field: 'Name', sort_order: 'Asc', filters: {} })
      .then((r) => setClients(r?.items ?? []))
      .catch((e: unknown) => console.error('[Orders] clients', e));
  }, [active]);
  return clients;
}

export function ClientSelect({ clients, value, onChange, disabled = false }: { clients: ClientEntity[]; value: string; onChange: (id: string) => void; disabled?: boolean }) {
  const { t } = useTranslation();
  return (
    <select aria-label={t('order.select_client_for_new_order')} value={value} disabled={disabled} onChange={(e) => onChange(e.target.value)}>
      <option value="">{t('order.select_client_for_new_order')}</option>
      {clients.map((c) => (
        <option key={c.id} value={c.id ?? ''}>
          {c.name}
        </option>
      ))}
    </select>
  );
}
