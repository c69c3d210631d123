// A contract's price, payments and signing.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { InputText } from 'primereact/inputtext';
import type { ContractEntity, PaymentType } from '@/api/records';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { useContractCommands } from '@/features/contracts/store';
import {
  CONTRACT_PAYMENT_TYPES, amount, contractPrice, paymentRefusalKey, signingState,
} from '@/features/contracts/contractModel';
import { formatDate, formatDateTime, formatMoneyWithUnit } from '@/lib/format';
import { Field } from '@/features/contracts/contractFields';

export function PaymentsTab({ contract, onContract }: { contract: ContractEntity; onContract: (c: ContractEntity) => void }) {
  const { t } = useTranslation();
  const price = contractPrice(contract);
  const draft = contract.status === 'Draft';
  // What a signed contract's quotas were bought for, beside what is left of them.
  const bought = contract.products_bought === null || contract.products_bought === undefined ? null : amount(contract.products_bought);
  const [priceText, setPriceText] = useState<string | null>(null);
  const [adding, setAdding] = useState(false);
  const [type, setType] = useState<PaymentType>('Cash');
  const [summ, setSumm] = useState('');
  const [transaction, setTransaction] = useState('');
  const signing = signingState(contract);
  const setPrice = (value: string | null, toast: string) =>
    useContractCommands
      .getState()
      .setContractPrice(contract.id ?? '', value)
      .then((c) => {
        onContract(c);
        setPriceText(null);
        showSuccessToast(toast);
      })
      .catch((e) => showErrorToast(failureText(e)));
  const addPayment = () =>
    useContractCommands
      .getState()
      .addPaymentToContract({ contract_id: contract.id ?? '', payment_type: type, summ: summ.trim(), transaction: transaction.trim(), data: '' })
      .then((p) => {
        onContract({ ...contract, payments: [...contract.payments, p], total_paid: amount(contract.total_paid) + amount(p.summ) });
        setAdding(false);
        setSumm('');
        setTransaction('');
        showSuccessToast('contract.payment_added');
      })
      .catch((e) => {
        const text = failureText(e);
        showErrorToast(paymentRefusalKey(text) ?? text);
      });
  const removePayment = (id: string, paid: number) =>
    useContractCommands
      .getState()
      .removePaymentFromContract(id)
      .then(() => {
        onContract({
          ...contract,
          payments: contract.payments.filter((p) => p.id !== id),
          total_paid: Math.max(0, amount(contract.total_paid) - paid),
        });
        showSuccessToast('contract.payment_removed');
      })
      .catch((e) => showErrorToast(failureText(e)));
  return (
    <section data-testid="payments-tab">
      {(price.inForce > 0 || draft) && (
        <div className="kv-card" data-testid="price-card">
          <div data-testid="products-total">
            {t('contract.products_total')}:{' '}
            {draft ? (
              formatMoneyWithUnit(price.products)
            ) : (
              <>
                {bought !== null && (
                  <>
                    <span data-testid="products-bought">{t('contract.products_bought', { value: formatMoneyWithUnit(bought) })}</span>
                    {' · '}
                  </>
                )}
                <span data-testid="products-left">{t('contract.products_left', { value: formatMoneyWithUnit(price.products) })}</span>
              </>
            )}
          </div>
          <div>
            {t('contract.budget_total')}: {formatMoneyWithUnit(price.budget)}
          </div>
          <div data-testid="price-in-force">
            {t('contract.price')}: {formatMoneyWithUnit(price.inForce)} {draft && price.manual && <span className="kv-badge">{t('contract.price_manual')}</span>}
          </div>
          {draft && priceText === null && (
            <Button type="button" text label={t('contract.change_price')} onClick={() => setPriceText(String(price.inForce))} />
          )}
          {draft && price.manual && (
            <Button type="button" text label={t('contract.reset_price')} onClick={() => void setPrice(null, 'contract.price_reset')} />
          )}
          {priceText !== null && (
            <div>
              <Field label={t('contract.price')} hint={t('contract.computed_price', { value: formatMoneyWithUnit(price.computed) })}>
                <input type="number" name="contract_price" placeholder={String(price.computed)} value={priceText} onChange={(e) => setPriceText(e.target.value)} />
              </Field>
              <Button type="button" label={t('control.save')} onClick={() => void setPrice(priceText.trim() === '' ? null : priceText.trim(), 'contract.price_updated')} />
            </div>
          )}
          {price.inForce > 0 && (
            <div data-testid="paid">
              {t('contract.paid')}: {formatMoneyWithUnit(contract.total_paid)} / {formatMoneyWithUnit(price.inForce)}
              <div className="kv-bar">
                <div
                  className={amount(contract.total_paid) >= price.inForce ? 'kv-bar-done' : 'kv-bar-part'}
                  style={{ width: `${Math.min(100, (amount(contract.total_paid) / price.inForce) * 100)}%` }}
                />
              </div>
            </div>
          )}
        </div>
      )}
      {contract.status === 'Active' && (
        <p data-testid="signed">
          {t('contract.signed')} {contract.signed_at ? formatDateTime(contract.signed_at) : '—'}
        </p>
      )}
      <h4>{t('contract.payments_title')}</h4>
      {contract.payments.length === 0 ? (
        <p>{t('contract.no_payments')}</p>
      ) : (
        <ul className="kv-plain-list" data-testid="payments">
          {contract.payments.map((p) => (
            <li key={p.id ?? ''}>
              {formatMoneyWithUnit(p.summ)} · {t(`contract.payment_type_name.${p.payment_type}`, { defaultValue: p.payment_type })} ·{' '}
              {p.transaction} · {formatDate(p.d_created)}
              {draft && p.id && (
                <Button type="button" text severity="danger" icon="pi pi-trash" aria-label={t('control.delete')} onClick={() => void removePayment(p.id as string, amount(p.summ))} />
              )}
            </li>
          ))}
        </ul>
      )}
      {draft && !adding && <Button type="button" label={t('contract.add_payment')} onClick={() => setAdding(true)} />}
      {draft && adding && (
        <div className="kv-card" data-testid="payment-form">
          <Field label={t('contract.payment_type')}>
            <select name="payment_type" value={type} onChange={(e) => setType(e.target.value as PaymentType)}>
              {CONTRACT_PAYMENT_TYPES.map((p) => (
                <option key={p} value={p}>
                  {t(`contract.payment_type_name.${p}`)}
                </option>
              ))}
            </select>
          </Field>
          <Field label={t('contract.payment_sum')}>
            <input type="number" name="summ" value={summ} onChange={(e) => setSumm(e.target.value)} />
          </Field>
          <Field label={t('contract.payment_transaction')}>
            <InputText name="transaction" placeholder={t('contract.payment_transaction_placeholder')} value={transaction} onChange={(e) => setTransaction(e.target.value)} />
          </Field>
          <div className="kv-form-buttons">
            <Button type="button" outlined label={t('control.cancel')} onClick={() => setAdding(false)} />
            <Button type="button" label={t('control.save')} disabled={!summ.trim()} onClick={() => void addPayment()} />
          </div>
        </div>
      )}
      {signing.kind === 'sign' && (
        <Button
          type="button"
          label={t('contract.sign')}
          onClick={() =>
            void useContractCommands
              .getState()
              .signContract(contract.id ?? '')
              .then((c) => {
                onContract(c);
                showSuccessToast('contract.signed_toast');
              })
              .catch((e) => showErrorToast(failureText(e)))
          }
        />
      )}
      {signing.kind === 'owes' && <p>{t('contract.owes', { remaining: formatMoneyWithUnit(signing.remaining) })}</p>}
    </section>
  );
}
