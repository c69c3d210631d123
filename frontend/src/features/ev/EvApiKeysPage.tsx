// The charging service's API keys: the list, a new key (its secret shown once, in this screen's
// dialog only, never stored or logged) and the revocation. Failures of create and revoke are only logged.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { CsmsApiKey } from '@/api/records';
import { DeleteConfirmDialog, useDeleteWithConfirm } from '@/components/DeleteWithConfirm';
import { useApiKeysStore } from '@/features/ev/stores';
import { EvTable, NotConnected, dash, useCsmsConnected } from '@/features/ev/evListParts';
import { formatDate } from '@/lib/format';

export const API_SCOPES = [
  'charge_points:read', 'charge_points:write', 'transactions:read', 'transactions:write', 'tariffs:read', 'tariffs:write', 'id_tags:read',
  'id_tags:write', 'analytics:read', 'monitoring:read', 'configuration:read', 'configuration:write', 'api_keys:read', 'api_keys:write',
];

const scopesText = (s: string[]) => s.slice(0, 3).join(', ') + (s.length > 3 ? ` +${s.length - 3}` : '');
const day = (t: string | null | undefined) => (t ? formatDate(t) : null);
const COPIED_SHOWN_MS = 2000;

/** The new key, shown once. Copying goes through the clipboard; when the page may not write to it,
 *  the key is selected in its field with an instruction to copy it by hand. The key lives in this
 *  dialog's state only: it is never logged or put in the page's storage. */
function NewKeyDialog({ secret, onClose }: { secret: string; onClose: () => void }) {
  const { t } = useTranslation();
  const field = useRef<HTMLInputElement>(null);
  const [copy, setCopy] = useState<'idle' | 'copied' | 'manual'>('idle');
  useEffect(() => {
    if (copy !== 'copied') return undefined;
    const timer = window.setTimeout(() => setCopy('idle'), COPIED_SHOWN_MS);
    return () => window.clearTimeout(timer);
  }, [copy]);
  const selectKey = () => field.current?.select();
  const copyKey = async () => {
    try {
      if (!navigator.clipboard?.writeText) throw new Error('no clipboard');
      await navigator.clipboard.writeText(secret);
      setCopy('copied');
    } catch {
      setCopy('manual');
      field.current?.focus();
      selectKey();
    }
  };
  return (
    <div role="dialog" aria-label={t('ev_api_keys.created_title')} className="kv-ev-dialog">
      <h3>{t('ev_api_keys.created_title')}</h3>
      <p>{t('ev_api_keys.created_warning')}</p>
      <label>
        {t('ev_api_keys.secret')}{' '}
        <input ref={field} readOnly value={secret} data-testid="ev-new-key" onFocus={selectKey} onClick={selectKey} />
      </label>
      {copy === 'manual' && (
        <p className="kv-muted" data-testid="ev-copy-manual">
          {t('ev_api_keys.copy_manual')}
        </p>
      )}
      <button type="button" onClick={() => void copyKey()} data-testid="ev-copy-key">
        {copy === 'copied' ? `✓ ${t('ev_api_keys.copied')}` : t('ev_api_keys.copy')}
      </button>
      <button type="button" onClick={onClose}>
        {t('ev_api_keys.close')}
      </button>
    </div>
  );
}

export function EvApiKeysPage() {
  const { t } = useTranslation();
  const connected = useCsmsConnected();
  const { apiKeys, error } = useApiKeysStore();
  const [creating, setCreating] = useState<{ name: string; scopes: string[]; days: string } | null>(null);
  const [secret, setSecret] = useState<string | null>(null);
  const revoking = useDeleteWithConfirm<CsmsApiKey>((key) => revoke(key));
  useEffect(() => {
    if (connected) void useApiKeysStore.getState().load();
  }, [connected]);
  if (connected === false) return <NotConnected />;

  const revoke = (key: CsmsApiKey) =>
    useApiKeysStore
      .getState()
      .revoke(key.id)
      .catch((e: unknown) => console.error('API key revoke failed:', e));
  const create = async () => {
    if (!creating) return;
    const days = Number.parseInt(creating.days, 10);
    try {
      const key = await useApiKeysStore.getState().create(creating.name.trim(), creating.scopes, Number.isFinite(days) && days >= 1 ? days : null);
      setCreating(null);
      setSecret(key);
    } catch (e) {
      console.error('API key create failed:', e);
    }
  };
  const allChosen = creating?.scopes.length === API_SCOPES.length;
  return (
    <div className="kv-ev-page" data-testid="ev-api-keys">
      <h2>{t('ev_api_keys.title')}</h2>
      <h3>{t('ev_api_keys.list_title')}</h3>
      <p className="kv-muted">{t('ev_api_keys.list_help')}</p>
      <button type="button" onClick={() => setCreating({ name: '', scopes: [], days: '' })}>
        {t('ev_api_keys.create')}
      </button>
      {error && <p className="kv-ev-error">{error}</p>}
      <EvTable
        testId="ev-api-keys-table"
        empty={t('ev_api_keys.empty')}
        head={[
          t('ev_api_keys.col_name'), t('ev_api_keys.col_prefix'), t('ev_api_keys.col_scopes'), t('ev_api_keys.col_status'),
          t('ev_api_keys.col_created'), t('ev_api_keys.col_expires'), t('ev_api_keys.col_last_used'), '',
        ]}
        rows={apiKeys.map((k) => [
          k.name,
          `${k.prefix}...`,
          scopesText(k.scopes),
          k.is_active ? t('ev_api_keys.active') : t('ev_api_keys.revoked'),
          day(k.created_at) ?? '—',
          day(k.expires_at) ?? t('ev_api_keys.never'),
          dash(day(k.last_used_at)),
          k.is_active ? (
            <button key="r" type="button" className="kv-menu-danger" onClick={() => revoking.ask(k)}>
              {t('ev_api_keys.revoke')}
            </button>
          ) : (
            ''
          ),
        ])}
      />
      {apiKeys.length === 0 && <p className="kv-muted">{t('ev_api_keys.empty_hint')}</p>}
      {creating && (
        <div role="dialog" aria-label={t('ev_api_keys.create_title')} className="kv-ev-dialog">
          <h3>{t('ev_api_keys.create_title')}</h3>
          <p>{t('ev_api_keys.create_hint')}</p>
          <label>
            {t('ev_api_keys.name')}{' '}
            <input value={creating.name} placeholder={t('ev_api_keys.name_placeholder')} onChange={(e) => setCreating({ ...creating, name: e.target.value })} />
          </label>
          <fieldset>
            <legend>{t('ev_api_keys.scopes')}</legend>
            <button type="button" onClick={() => setCreating({ ...creating, scopes: allChosen ? [] : [...API_SCOPES] })}>
              {allChosen ? t('ev_api_keys.clear_all') : t('ev_api_keys.choose_all')}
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
            {t('ev_api_keys.expires')}
            <input
              type="number"
              min={1}
              value={creating.days}
              placeholder={t('ev_api_keys.expires_placeholder')}
              onChange={(e) => setCreating({ ...creating, days: e.target.value })}
            />
          </label>
          <button type="button" disabled={!creating.name.trim()} onClick={() => void create()}>
            {t('ev_api_keys.create')}
          </button>
          <button type="button" onClick={() => setCreating(null)}>
            {t('ev_api_keys.cancel')}
          </button>
        </div>
      )}
      {secret && <NewKeyDialog secret={secret} onClose={() => setSecret(null)} />}
      <DeleteConfirmDialog
        state={revoking}
        title={t('ev_api_keys.revoke')}
        confirmLabel={t('ev_api_keys.revoke')}
        question={(key) => t('ev_api_keys.revoke_confirm', { name: key.name })}
      />
    </div>
  );
}
