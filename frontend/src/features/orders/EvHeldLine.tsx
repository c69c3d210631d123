// The tools of an order line whose EV charge the core holds: the words of the hold, a delete that
// says why the line stays, and for an Administrator or a Manager the settlement: one of two
// figures (the last that passed the checks, or 0), a confirmation, then the core's answer in the
// screen's words.
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import type { EvHeldCharge, OrderEntity, OrderItemEntity } from '@/api/records';
import { showErrorToast, showSuccessToast, showWarnToast } from '@/app/toast';
import { ConfirmDialog } from '@/components/ConfirmDialog';
import { formatFixed } from '@/lib/format';
import { failureOf, useRoles } from '@/features/orders/panelHelpers';
import { evHeldWords, evSettleConfirmText, evSettleFailureText, mayCloseHeld, useEvHeldStore, type EvSettleAt } from '@/features/sales/evHeld';

function SettleDialog({ order, line, held, onClose }: { order: OrderEntity; line: OrderItemEntity; held: EvHeldCharge; onClose: () => void }) {
  const { t } = useTranslation();
  const [at, setAt] = useState<EvSettleAt | null>(null);
  const [busy, setBusy] = useState(false);
  // One settlement on its way at a time, whatever is clicked before the screen redraws.
  const sending = useRef(false);
  const [failure, setFailure] = useState<string | null>(null);
  const words = evHeldWords(held, true);
  const checked = `${formatFixed(held.checked_kwh, 2)} ${t('common.kwh')}`;
  const settle = async () => {
    if (!at || !order.id || sending.current) return;
    sending.current = true;
    setBusy(true);
    setFailure(null);
    try {
      await useEvHeldStore.getState().settle(order.id, at);
      showSuccessToast('ev_held.settled');
      onClose();
    } catch (e) {
      const text = evSettleFailureText(failureOf(e));
      setAt(null);
      setFailure(text);
      showErrorToast(text);
    } finally {
      sending.current = false;
      setBusy(false);
    }
  };
  return (
    <>
      <Dialog visible={at === null} onHide={onClose} header={t('ev_held.settle_title')} modal data-testid="ev-settle-dialog">
        {words.why.map((w) => (
          <p key={w}>{w}</p>
        ))}
        <p>
          {words.unpaid}. {words.checked}
        </p>
        {failure && (
          <p className="kv-warning" role="alert" data-testid="ev-settle-failure">
            {failure}
          </p>
        )}
        <div className="kv-form-buttons">
          <Button type="button" outlined label={t('buttons.cancel')} onClick={onClose} />
          <Button type="button" label={t('ev_held.at_zero_kwh')} disabled={busy} onClick={() => setAt('zero')} data-testid="ev-settle-zero" />
          <Button
            type="button"
            label={t('ev_held.at_last_checked', { kwh: checked })}
            disabled={busy}
            onClick={() => setAt('last_checked')}
            data-testid="ev-settle-last-checked"
          />
        </div>
      </Dialog>
      <ConfirmDialog
        open={at !== null}
        title={t('ev_held.confirm_title')}
        description={at ? evSettleConfirmText(held, at, Number(line.price)) : ''}
        cancelLabel={t('control.cancel')}
        confirmLabel={t('ev_held.confirm')}
        onCancel={() => setAt(null)}
        onConfirm={() => void settle()}
      />
    </>
  );
}

export function EvHeldLine({ order, line, held }: { order: OrderEntity; line: OrderItemEntity; held: EvHeldCharge }) {
  const { t } = useTranslation();
  const mayClose = mayCloseHeld(useRoles());
  const words = evHeldWords(held, mayClose);
  const [why, setWhy] = useState(false);
  const [settling, setSettling] = useState(false);
  return (
    <span className="kv-ev-held-line" data-testid="ev-held-line" onClick={(e) => e.stopPropagation()}>
      <small className="kv-warning">
        ⚠ {words.title}. {words.checked}
      </small>
      {!mayClose && <small className="kv-warning">{words.todo}</small>}
      {why && (
        <small className="kv-warning" role="alert" data-testid="ev-held-delete-why">
          {t('ev_held.delete_refused')}
        </small>
      )}
      <span className="kv-line-tools">
        {mayClose && <Button type="button" size="small" label={t('ev_held.settle')} onClick={() => setSettling(true)} data-testid="ev-settle" />}
        <Button
          type="button"
          text
          severity="danger"
          icon="pi pi-trash"
          aria-label={t('control.delete')}
          title={t('ev_held.delete_refused')}
          onClick={() => {
            setWhy(true);
            showWarnToast('ev_held.delete_refused');
          }}
        />
      </span>
      {settling && <SettleDialog order={order} line={line} held={held} onClose={() => setSettling(false)} />}
    </span>
  );
}
