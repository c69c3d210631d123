// The received date of a goods receipt: back-dated within the user's rights, saved as it changes.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import type { OrderEntity } from '@/api/records';
import { showErrorToast } from '@/app/toast';
import { formatListDate } from '@/lib/format';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { useOrderStore } from '@/features/orders/orderStore';
import { earliestReceived, incomeRights, receivedDateRefusal } from '@/features/orders/orderModel';
import { failureOf, useRoles } from '@/features/orders/panelHelpers';

/** Saves one after another; a newer value replaces a waiting one, and only the latest counts. */
export function latestWins<V>(send: (v: V) => Promise<unknown>, onFailure: (e: unknown) => void) {
  let running = false;
  let waiting: { value: V } | null = null;
  let generation = 0;
  const pump = async () => {
    running = true;
    while (waiting) {
      const { value } = waiting;
      waiting = null;
      const mine = ++generation;
      try {
        await send(value);
      } catch (e) {
        if (mine === generation && !waiting) onFailure(e);
      }
    }
    running = false;
  };
  return (value: V) => {
    waiting = { value };
    if (!running) void pump();
  };
}

function toLocalInput(d: Date): string {
  const p = (n: number) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}`;
}

export function ReceivedDate({ order }: { order: OrderEntity }) {
  const { t } = useTranslation();
  const rights = incomeRights(useRoles(), useDeviceConfigStore((s) => s.deviceConfig));
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), 30_000);
    return () => clearInterval(timer);
  }, []);
  const earliest = earliestReceived(order.d_created, rights.maxDays);
  const orderId = order.id ?? '';
  const save = useMemo(
    () =>
      latestWins<string | null>(
        (d_received) => useOrderStore.getState().setReceivedDate({ order_id: orderId, d_received }),
        (e) => showErrorToast(failureOf(e, 'error.unknown_error')),
      ),
    [orderId],
  );
  const shown = order.d_received ? new Date(order.d_received) : now;
  const choose = (text: string) => {
    if (!text) return;
    const value = new Date(text);
    if (Number.isNaN(value.getTime()) || toLocalInput(value) === toLocalInput(shown)) return;
    const refusal = receivedDateRefusal(value, new Date(), earliest);
    if (refusal) {
      showErrorToast(refusal);
      return;
    }
    save(value.toISOString());
  };
  return (
    <section className="kv-received">
      <h3>
        {t('income.received_date')} {!order.d_received && <small className="kv-muted">{t('income.on_posting')}</small>}
      </h3>
      {rights.backdate ? (
        <>
          <input
            type="datetime-local"
            aria-label={t('income.received_date')}
            key={order.d_received ?? 'now'}
            defaultValue={toLocalInput(shown)}
            min={earliest ? toLocalInput(new Date(new Date(earliest).setHours(0, 0, 0, 0))) : undefined}
            max={toLocalInput(now)}
            onBlur={(e) => choose(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') choose(e.currentTarget.value);
            }}
          />
          {order.d_received && <Button type="button" text label={t('income.reset_to_now')} onClick={() => save(null)} />}
          {earliest && <small className="kv-muted">{t('income.not_earlier_than', { date: formatListDate(earliest) })}</small>}
        </>
      ) : (
        <>
          <span>{order.d_received ? formatListDate(order.d_received) : t('income.on_posting')}</span>
          <small className="kv-muted">{t('income.backdate_not_allowed')}</small>
        </>
      )}
    </section>
  );
}
