// The fuel-card identification sheet: waits for a card (the core's card-read events, a reader
// that types like a keyboard, a mobile till's NFC tag), identifies it through the core and lists
// the card client's signed contracts that have not ended.
import { useEffect, useLayoutEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { transport } from '@/app/transport';
import { failureText } from '@/app/toast';
import { useCardCommands } from '@/features/clients/cardStore';
import { createWedgeReader, useCardIdentStore } from '@/features/clients/cardIdent';
import * as identBlocks from '@/features/clients/CardIdentBlocks';

function lookUp(hwId: string) {
  const store = useCardIdentStore.getState();
  useCardCommands
    .getState()
    .lookupCard(hwId)
    .then((card) => useCardIdentStore.getState().setCard(card))
    .catch((e: unknown) => store.setError(failureText(e) || 'card_not_found'));
}

/** The window's listeners while some dispenser waits for a card: the keyboard reader and the
 *  NFC tag event (the same uid twice is looked up once). */
export function useCardReaders() {
  const phase = useCardIdentStore((s) => s.phase);
  const waiting = phase === 'waiting';
  // Attached in the same commit that shows the waiting block (a layout effect runs before the
  // paint): a card swiped the moment the sheet appears is read whole, not from its middle.
  useLayoutEffect(() => {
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

export function CardIdentSheet() {
  const { t } = useTranslation();
  const { phase, card, errorReason, contracts, contractsLoading, reset } = useCardIdentStore();
  useCardReaders();
  identBlocks.useIdentifiedCardContracts();
  const open = phase === 'waiting' || phase === 'identified' || phase === 'error';
  return (
    <Dialog visible={open} onHide={reset} header={t('card_ident.title')} position="right" style={{ width: 420 }} modal>
      {phase === 'waiting' && <identBlocks.CardIdentWaiting onCancel={reset} />}
      {phase === 'error' && <identBlocks.CardIdentError reason={errorReason} onClose={reset} />}
      {phase === 'identified' && card && (
        <div data-testid="card-ident-card">
          <identBlocks.IdentifiedCardWho card={card} />
          <identBlocks.OpenContractsBlock loading={contractsLoading} contracts={contracts}>
            {(offered) => (
              <ul>
                {offered.map((c) => (
                  <li key={c.id ?? c.contract_name}>
                    <identBlocks.ContractValidity contract={c} />
                  </li>
                ))}
              </ul>
            )}
          </identBlocks.OpenContractsBlock>
          <Button type="button" outlined label={t('control.cancel')} onClick={reset} />
        </div>
      )}
    </Dialog>
  );
}
