// The charging service's API keys: the list, a new key (its secret shown once, in this screen's
// state only, never stored) and the revocation. Failures of create and revoke are only logged.
import { useEffect, useState } from 'react';
import { create } from 'zustand';
import { csmsSessionsApi, type CsmsApiKey } from '@/features/ev/csmsSessionsApi';
import { EvTable, NotConnected, dash, useCsmsConnected } from '@/features/ev/evListParts';

export const API_SCOPES = [
  'charge_points:read', 'charge_points:write', 'transactions:read', 'transactions:write', 'tariffs:read', 'tariffs:write', 'id_tags:read',
  'id_tags:write', 'analytics:read', 'monitoring:read', 'configuration:read', 'configuration:write', 'api_keys:read', 'api_keys:write',
];

interface ApiKeysState {
  apiKeys: CsmsApiKey[];
  loading: boolean;
  error: string | null;
  load: () => Promise<void>;
}

export const useApiKeysStore = create<ApiKeysState>()((set) => ({
  apiKeys: [],
  loading: false,
  error: null,
  load: async () => {
    set({ loading: true });
    try {
      set({ apiKeys: (await csmsSessionsApi.listApiKeys()) ?? [], loading: false, error: null });
    } catch (e) {
      set({ loading: false, error: e instanceof Error && e.message ? e.message : 'Ошибка загрузки API ключей' });
    }
  },
}));

const scopesText = (s: string[]) => s.slice(0, 3).join(', ') + (s.length > 3 ? ` +${s.length - 3}` : '');
const day = (t: string | null | undefined) => (t ? new Date(t).toLocaleDateString('ru-RU') : null);

export function EvApiKeysPage() {
  const connected = useCsmsConnected();
  const { apiKeys, error } = useApiKeysStore();
  const [creating, setCreating] = useState<{ name: string; scopes: string[]; days: string } | null>(null);
  const [secret, setSecret] = useState<string | null>(null);
  useEffect(() => {
    if (connected) void useApiKeysStore.getState().load();
  }, [connected]);
  if (connected === false) return <NotConnected />;

  const revoke = (key: CsmsApiKey) => {
    if (!window.confirm(`Отозвать API ключ "${key.name}"? Это действие необратимо.`)) return;
    csmsSessionsApi
      .revokeApiKey(key.id)
      .then(() => useApiKeysStore.setState((s) => ({ apiKeys: s.apiKeys.filter((k) => k.id !== key.id) })))
      .catch((e: unknown) => console.error('API key revoke failed:', e));
  };
  const create = async () => {
    if (!creating) return;
    const days = Number.parseInt(creating.days, 10);
    try {
      const made = await csmsSessionsApi.createApiKey(creating.name.trim(), creating.scopes, Number.isFinite(days) && days >= 1 ? days : null);
      useApiKeysStore.setState((s) => ({ apiKeys: [...s.apiKeys, made.api_key] }));
      setCreating(null);
      setSecret(made.key);
    } catch (e) {
      console.error('API key create failed:', e);
    }
  };
  const allChosen = creating?.scopes.length === API_SCOPES.length;
  return (
    <div className="kv-ev-page" data-testid="ev-api-keys">
      <h2>API ключи</h2>
      <button type="button" onClick={() => setCreating({ name: '', scopes: [], days: '' })}>
        Создать
      </button>
      {error && <p className="kv-ev-error">{error}</p>}
      <EvTable
        testId="ev-api-keys-table"
        empty="API ключи отсутствуют"
        head={['Название', 'Префикс', 'Права', 'Статус', 'Создан', 'Истекает', 'Посл. использование', '']}
        rows={apiKeys.map((k) => [
          k.name,
          `${k.prefix}...`,
          scopesText(k.scopes),
          k.is_active ? 'Активен' : 'Отозван',
          day(k.created_at) ?? '—',
          day(k.expires_at) ?? 'Бессрочно',
          dash(day(k.last_used_at)),
          k.is_active ? (
            <button key="r" type="button" className="kv-menu-danger" onClick={() => revoke(k)}>
              Отозвать
            </button>
          ) : (
            ''
          ),
        ])}
      />
      {creating && (
        <div role="dialog" aria-label="Создать API ключ" className="kv-ev-dialog">
          <h3>Создать API ключ</h3>
          <p>Секретный ключ будет показан только один раз. Сохраните его в безопасном месте.</p>
          <label>
            Название <input value={creating.name} placeholder="Например: Мобильное приложение" onChange={(e) => setCreating({ ...creating, name: e.target.value })} />
          </label>
          <fieldset>
            <legend>Права доступа</legend>
            <button type="button" onClick={() => setCreating({ ...creating, scopes: allChosen ? [] : [...API_SCOPES] })}>
              {allChosen ? 'Снять все' : 'Выбрать все'}
            </button>
            {API_SCOPES.map((s) => (
              <label key={s}>
                <input
                  type="checkbox"
                  checked={creating.scopes.includes(s)}
                  onChange={(e) => setCreating({ ...creating, scopes: e.target.checked ? [...creating.scopes, s] : creating.scopes.filter((x) => x !== s) })}
                />
                {s}
              </label>
            ))}
          </fieldset>
          <label>
            Срок действия
            <input type="number" min={1} value={creating.days} placeholder="Оставьте пустым для бессрочного ключа" onChange={(e) => setCreating({ ...creating, days: e.target.value })} />
          </label>
          <button type="button" disabled={!creating.name.trim()} onClick={() => void create()}>
            Создать
          </button>
          <button type="button" onClick={() => setCreating(null)}>
            Отмена
          </button>
        </div>
      )}
      {secret && (
        <div role="dialog" aria-label="API ключ создан" className="kv-ev-dialog">
          <h3>API ключ создан</h3>
          <p>Скопируйте ключ сейчас. Он больше не будет показан!</p>
          <label>
            Секретный ключ <input readOnly value={secret} data-testid="ev-new-key" />
          </label>
          <button type="button" onClick={() => void navigator.clipboard?.writeText(secret).catch(() => undefined)}>
            Копировать
          </button>
          <button type="button" onClick={() => setSecret(null)}>
            Закрыть
          </button>
        </div>
      )}
    </div>
  );
}
