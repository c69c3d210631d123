// A card's top-ups: the history panel and the top-up dialog (the contract details word it their
// own way).
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import type { CardEntity, CardTopupEntity } from '@/api/records';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { formatDateTime, formatMoneyWithUnit } from '@/lib/format';
import { useCardCommands } from '@/features/clients/cardStore';

// ---- Top-up history ----

export function TopupHistory({ cardId, compact = false }: { cardId: string; compact?: boolean }) {
  const { t } = useTranslation();
  const [rows, setRows] = useState<CardTopupEntity[]>([]);
  const load = useCallback(() => {
    useCardCommands
      .getState()
      .topupsOfCard(cardId)
      .then((r) => setRows(r ?? []))
      .catch(() => setRows([]));
  }, [cardId]);
  useEffect(load, [load]);
  return (
    <section className="kv-topup-history" data-testid="topup-history" style={compact ? { maxHeight: 180, overflowY: 'auto' } : undefined}>
      <header>
        <strong>{t('card.history')}</strong> <span>({rows.length})</span>
        <Button type="button" text icon="pi pi-refresh" aria-label={t('card.refresh')} onClick={load} />
      </header>
      {rows.length === 0 ? (
        <div>{t('card.history_empty')}</div>
      ) : (
        <ul>
          {rows.map((r) => (
            <li key={r.id ?? r.created_at}>
              <strong>+{formatMoneyWithUnit(r.amount)}</strong>
              {r.comment ? ` — ${r.comment}` : ''} · {formatDateTime(r.created_at)}
              {r.created_by ? ` · ${r.created_by}` : ''}
              {r.order_id ? ` · #${r.order_id.slice(-6)}` : ''}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

// ---- Top-up ----

/** The translation keys of a top-up dialog; the contract dialog words it its own way. */
export interface TopupTexts {
  /** The header; it receives the card's name as `name`. */
  title: string;
  amount: string;
  comment: string;
  commentPlaceholder?: string;
  done: string;
  /** The card's name also stands above the fields. */
  showName?: boolean;
}

const CARD_TOPUP_TEXTS: TopupTexts = { title: 'card.topup_title', amount: 'card.topup_amount', comment: 'card.topup_comment', done: 'card.topup_done' };

export function TopupDialog({ card, texts = CARD_TOPUP_TEXTS, onClose, onDone }: { card: CardEntity; texts?: TopupTexts; onClose: () => void; onDone: (c: CardEntity) => void }) {
  const { t } = useTranslation();
  const [amount, setAmount] = useState('');
  const [comment, setComment] = useState('');
  const [busy, setBusy] = useState(false);
  const value = Number(amount.replace(',', '.'));
  const valid = amount.trim() !== '' && Number.isFinite(value) && value > 0;
  const submit = () => {
    if (!valid || !card.id) return;
    setBusy(true);
    useCardCommands
      .getState()
      .topupCard({ card_id: card.id, amount: amount.replace(',', '.').trim(), comment: comment.trim() })
      .then((c) => {
        showSuccessToast(texts.done);
        onDone(c);
      })
      .catch((e: unknown) => showErrorToast(failureText(e)))
      .finally(() => setBusy(false));
  };
  return (
    <Dialog visible onHide={onClose} header={t(texts.title, { name: card.name })} modal className="kv-form-dialog">
      {texts.showName && <div data-testid="topup-card-name">{card.name}</div>}
      <label className="kv-field">
        <span>{t(texts.amount)}</span>
        <InputText name="topup_amount" inputMode="decimal" value={amount} onChange={(e) => setAmount(e.target.value)} />
        {amount.trim() !== '' && !valid && <small className="kv-field-error">{t('card.topup_amount_positive')}</small>}
      </label>
      <label className="kv-field">
        <span>{t(texts.comment)}</span>
        <InputText
          name="topup_comment"
          placeholder={texts.commentPlaceholder ? t(texts.commentPlaceholder) : undefined}
          value={comment}
          onChange={(e) => setComment(e.target.value)}
        />
      </label>
      <div className="kv-form-buttons">
        <Button type="button" outlined label={t('control.cancel')} onClick={onClose} />
        <Button type="button" label={t('card.topup')} disabled={!valid || busy} onClick={submit} />
      </div>
    </Dialog>
  );
}

