// The comment of an open order, saved a moment after the typing stops.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { OrderEntity } from '@/api/records';
import { useOrderStore } from '@/features/orders/orderStore';

export function OrderComment({ order }: { order: OrderEntity }) {
  const { t } = useTranslation();
  const [text, setText] = useState(order.comment ?? '');
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const orderId = order.id;
  const stored = useRef(order.comment ?? '');
  stored.current = order.comment ?? '';
  useEffect(() => {
    setText(useOrderStore.getState().selectedOrder?.comment ?? '');
  }, [orderId]);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);
  const change = (value: string) => {
    setText(value);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      if (!orderId || value === stored.current) return;
      useOrderStore
        .getState()
        .updateComment(orderId, value === '' ? null : value)
        .catch(() => undefined);
    }, 800);
  };
  return (
    <section className="kv-order-comment">
      <h3>{t('order.comment')}</h3>
      <textarea rows={2} aria-label={t('order.comment')} placeholder={t('order.comment_placeholder')} value={text} onChange={(e) => change(e.target.value)} />
    </section>
  );
}
