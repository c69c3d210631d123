// The client picker of the card form: a search among the clients (asked 300 ms after the last
// key), and the choice of one.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { InputText } from 'primereact/inputtext';
import type { ClientEntity } from '@/api/records';
import { useCardCommands } from '@/features/clients/cardStore';

export function ClientPicker({ value, onChange, disabled }: { value: string | null; onChange: (id: string | null, client: ClientEntity | null) => void; disabled?: boolean }) {
  const { t } = useTranslation();
  const [clients, setClients] = useState<ClientEntity[]>([]);
  const [search, setSearch] = useState('');
  const [failed, setFailed] = useState(false);
  const [loading, setLoading] = useState(false);
  const load = useCallback((text: string) => {
    setLoading(true);
    setFailed(false);
    useCardCommands
      .getState()
      .findClients(text)
      .then((r) => setClients(r?.items ?? []))
      .catch(() => setFailed(true))
      .finally(() => setLoading(false));
  }, []);
  useEffect(() => {
    const timer = setTimeout(() => load(search), 300);
    return () => clearTimeout(timer);
  }, [search, load]);
  return (
    <div className="kv-client-picker">
      <InputText
        aria-label={t('client.choose')}
        placeholder={t('client.choose')}
        value={search}
        disabled={disabled}
        onChange={(e) => setSearch(e.target.value)}
      />
      {loading && <small>{search.trim() ? t('client.searching') : t('client.loading_clients')}</small>}
      {failed && (
        <small>
          {t('client.load_failed')} <Button type="button" text label={t('client.retry')} onClick={() => load(search)} />
        </small>
      )}
      <select
        aria-label={t('card.client')}
        value={value ?? ''}
        disabled={disabled}
        onChange={(e) => {
          const id = e.target.value || null;
          onChange(id, clients.find((c) => c.id === id) ?? null);
        }}
      >
        <option value="">{value ? t('client.clear_choice') : t('client.choose')}</option>
        {value && !clients.some((c) => c.id === value) && <option value={value}>{value}</option>}
        {clients.map((c) => (
          <option key={c.id ?? c.login} value={c.id ?? ''}>
            {c.name} · {t(`client.type.${c.client_type}`)}
          </option>
        ))}
      </select>
      {!loading && !failed && clients.length === 0 && (
        <small>{search.trim() ? t('client.no_clients_found_for', { query: search.trim() }) : t('client.not_found')}</small>
      )}
    </div>
  );
}
