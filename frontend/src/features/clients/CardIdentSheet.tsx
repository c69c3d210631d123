// The fuel-card identification sheet: waits for a card (the core's card-read events, a reader
// that types like a keyboard, a mobile till's NFC tag), identifies it through the core and lists
// the card client's signed contracts that have not ended.
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import type { ContractEntity } from '@/api/records';
import { transport } from '@/app/transport';
import { failureText } from '@/app/toast';
import { formatListDate } from '@/lib/format';
import { cardApi } from '@/features/clients/cardApi';
import { contractApi } from '@/features/contracts/contractApi';
import { createWedgeReader, identErrorKey, useCardIdentStore } from '@/features/clients/cardIdent';
import { StateBadge } from '@/features/clients/cardDialogs';

function lookUp(hwId: string) {
  const store = useCardIdentStore.getState();
  cardApi
    .lookupCardByHwId(hwId)
    .then((card) => useCardIdentStore.getState().setCard(card))
    .catch((e: unknown) => store.setError(failureText(e) || 'card_not_found'));
}

/** The window's listeners while some dispenser waits for a card: the keyboard reader and the
 *  NFC tag event (the same uid twice is looked up once). */
export function useCardReaders() {
  const phase = useCardIdentStore((s) => s.phase);
  const waiting = phase === 'waiting';
  useEffect(() => {
    if (!waiting) return;
    const reader = createWedgeReader(lookUp, {
      set: (fn, ms) => window.setTimeout(fn, ms),
      clear: (h) => window.clearTimeout(h as number),
    });
    // Read before the page's own handlers (capture): a reader's Enter must not also press the
    // button that has the focus, such as the dialog's close button.
    const consume = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopPropagation();
    };
    const onKey = (e: KeyboardEvent) =>
      reader.key({ key: e.key, targetTag: (e.target as HTMLElement | null)?.tagName ?? '', preventDefault: () => consume(e) });
    let lastUid = '';
    const onTag = (e: Event) => {
      const uid = String((e as CustomEvent<{ uid?: string }>).detail?.uid ?? '').trim();
      if (!uid || uid === lastUid) return;
      lastUid = uid;
      lookUp(uid);
    };
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('android-nfc-tag', onTag);
    return () => {
      reader.cancel();
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('android-nfc-tag', onTag);
    };
  }, [waiting]);
}

/** The core's card-read events, whatever the phase. */
export function useCardReadEvents() {
  useEffect(() => {
    let stop: (() => void) | null = null;
    let gone = false;
    void transport()
      .listen<{ CardRead?: unknown; CardReadError?: { hw_id?: string; reason?: string } }>('HubEvent', (e) => {
        const payload = e.payload as { CardRead?: unknown; CardReadError?: { reason?: string } } | null;
        if (payload?.CardRead) useCardIdentStore.getState().setCard(payload.CardRead as never);
        else if (payload?.CardReadError) useCardIdentStore.getState().setError(payload.CardReadError.reason ?? '');
      })
      .then((un) => {
        if (gone) un();
        else stop = un;
      })
      .catch(() => undefined);
    return () => {
      gone = true;
      stop?.();
    };
  }, []);
}

function openContracts(contracts: ContractEntity[]): ContractEntity[] {
  const today = new Date().toISOString().slice(0, 10);
  return contracts.filter((c) => !c.d_end || c.d_end.slice(0, 10) >= today);
}

export function CardIdentSheet() {
  const { t } = useTranslation();
  const { phase, card, errorReason, contracts, contractsLoading, reset } = useCardIdentStore();
  useCardReaders();
  const clientId = card?.client?.id ?? card?.client_id ?? null;
  const loadedFor = useRef<unknown>(null);
  useEffect(() => {
    if (phase !== 'identified' || !card || loadedFor.current === card) return;
    loadedFor.current = card;
    const mine = card;
    useCardIdentStore.getState().setContractsLoading();
    contractApi
      .getContracts({
        first: 0,
        rows: 200,
        page: 1,
        sort_field: 'Id',
        sort_order: 'Asc',
        filters: { client_id: clientId, id: null, device_id: null, name: null, contract_name: null, d_begin: null, d_end: null, status: 'Active' },
      })
      .then((r) => {
        if (useCardIdentStore.getState().card === mine) useCardIdentStore.getState().setContracts(r?.items ?? []);
      })
      .catch(() => {
        if (useCardIdentStore.getState().card === mine) useCardIdentStore.getState().setContracts([]);
      });
  }, [phase, card, clientId]);
  const open = phase === 'waiting' || phase === 'identified' || phase === 'error';
  const errorKey = identErrorKey(errorReason);
  const offered = openContracts(contracts);
  return (
    <Dialog visible={open} onHide={reset} header={t('card_ident.title')} position="right" style={{ width: 420 }} modal>
      {phase === 'waiting' && (
        <div data-testid="card-ident-waiting">
          <i className="pi pi-spin pi-spinner" /> {t('card_ident.waiting')}
          <div>
            <Button type="button" outlined label={t('control.cancel')} onClick={reset} />
          </div>
        </div>
      )}
      {phase === 'error' && (
        <div data-testid="card-ident-error">
          <i className="pi pi-times-circle" style={{ color: 'var(--red-500, #d32f2f)' }} />{' '}
          {errorKey ? t(errorKey) : errorReason}
          <div>
            <Button type="button" outlined label={t('common.close')} onClick={reset} />
          </div>
        </div>
      )}
      {phase === 'identified' && card && (
        <div data-testid="card-ident-card">
          <div>
            <strong>{card.client?.name ?? '—'}</strong>
          </div>
          <div>
            {card.name} ({card.hw_id}) <StateBadge state={card.state} />
          </div>
          {contractsLoading ? (
            <div>{t('card_ident.loading_contracts')}</div>
          ) : offered.length === 0 ? (
            <div>{t('card_ident.no_active_contracts')}</div>
          ) : (
            <section>
              <strong>{t('card_ident.active_contracts')}</strong>
              <ul>
                {offered.map((c) => (
                  <li key={c.id ?? c.contract_name}>
                    {c.contract_name} · {t('card_ident.valid_until', { date: formatListDate(c.d_end) })}
                  </li>
                ))}
              </ul>
            </section>
          )}
          <Button type="button" outlined label={t('control.cancel')} onClick={reset} />
        </div>
      )}
    </Dialog>
  );
}
