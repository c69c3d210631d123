// The small dialogs of a contract's details: a car, a product quota, and the renewal.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import type { ContractCarEntity, ContractEntity, ContractProductEntity, ProductEntity } from '@/api/records';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { useContractCommands } from '@/features/contracts/store';
import { dayAsUtcMidnight, dayOf, dayPlusYear, renewalCarryOver } from '@/features/contracts/contractModel';
import { formatFixed, formatMoneyWithUnit } from '@/lib/format';
import { Field } from '@/features/contracts/contractFields';

export function CarDialog({ car, contractId, onDone }: { car: ContractCarEntity | null; contractId: string; onDone: (changed: boolean) => void }) {
  const { t } = useTranslation();
  const [name, setName] = useState(car?.name ?? '');
  const [comment, setComment] = useState(car?.comment ?? '');
  const run = (work: () => Promise<unknown>) =>
    work()
      .then(() => onDone(true))
      .catch((e) => showErrorToast(failureText(e)));
  return (
    <Dialog visible onHide={() => onDone(false)} header={t(car ? 'contract.edit_car' : 'contract.add_car')} modal className="kv-form-dialog">
      <Field label={t('contract.car_name')}>
        <InputText name="car_name" placeholder={t('contract.car_name_placeholder')} value={name} onChange={(e) => setName(e.target.value)} />
      </Field>
      <Field label={t('contract.car_comment')}>
        <InputText name="car_comment" placeholder={t('contract.car_comment_placeholder')} value={comment} onChange={(e) => setComment(e.target.value)} />
      </Field>
      <div className="kv-form-buttons">
        {car?.id && (
          <Button type="button" severity="danger" outlined label={t('control.delete')} onClick={() => void run(() => useContractCommands.getState().deleteContractCar(car.id as string))} />
        )}
        <Button
          type="button"
          label={t('control.save')}
          disabled={!name.trim()}
          onClick={() =>
            void run(() =>
              useContractCommands.getState().saveContractCar({
                id: car?.id ?? null, device_id: car?.device_id ?? '', contract_id: contractId, name: name.trim(),
                comment: comment.trim(), created_at: car?.created_at ?? '', updated_at: car?.updated_at ?? '',
                deleted_at: null, version: car?.version ?? 0,
              }),
            )
          }
        />
      </div>
    </Dialog>
  );
}

// ---- Details dialog: products ----

export function ProductDialog({ quota, contractId, onDone }: { quota: ContractProductEntity | null; contractId: string; onDone: (changed: boolean) => void }) {
  const { t } = useTranslation();
  const [products, setProducts] = useState<ProductEntity[]>([]);
  const [productId, setProductId] = useState(quota?.product?.id ?? '');
  const [article, setArticle] = useState(String(quota?.article ?? 0));
  const [count, setCount] = useState(quota ? String(quota.count) : '');
  useEffect(() => {
    useContractCommands
      .getState()
      .quotaProducts()
      .then(setProducts)
      .catch((e) => showErrorToast(failureText(e)));
  }, []);
  const run = (work: () => Promise<unknown>) =>
    work()
      .then(() => onDone(true))
      .catch((e) => showErrorToast(failureText(e)));
  return (
    <Dialog visible onHide={() => onDone(false)} header={t(quota ? 'contract.edit_product' : 'contract.add_product')} modal className="kv-form-dialog">
      <Field label={t('contract.product')}>
        <select name="product_id" value={productId} onChange={(e) => setProductId(e.target.value)}>
          <option value="">{t('contract.choose_product')}</option>
          {products.map((p) => (
            <option key={p.id ?? ''} value={p.id ?? ''}>
              {p.name}
            </option>
          ))}
        </select>
      </Field>
      <Field label={t('contract.article')}>
        <input type="number" name="article" step={1} value={article} onChange={(e) => setArticle(e.target.value)} />
      </Field>
      <Field label={t('contract.count')}>
        <input type="number" name="count" step={0.01} value={count} onChange={(e) => setCount(e.target.value)} />
      </Field>
      <Field label={t('contract.discount')}>
        <select name="discount" disabled>
          <option>{t('contract.no_discount')}</option>
        </select>
      </Field>
      <div className="kv-form-buttons">
        {quota?.id && (
          <Button type="button" severity="danger" outlined label={t('control.delete')} onClick={() => void run(() => useContractCommands.getState().deleteContractProduct(quota.id as string))} />
        )}
        <Button
          type="button"
          label={t('control.save')}
          disabled={!productId}
          onClick={() =>
            void run(() =>
              useContractCommands.getState().saveContractProduct({
                id: quota?.id ?? null, device_id: '', contract_id: contractId, product_id: productId,
                article: Math.trunc(Number(article)) || 0, count: Number(count) || 0, discount_id: null,
                created_at: '', updated_at: '', deleted_at: null, version: 0,
              }),
            )
          }
        />
      </div>
    </Dialog>
  );
}

export function RenewDialog({ contract, onDone }: { contract: ContractEntity; onDone: (renewed: boolean) => void }) {
  const { t } = useTranslation();
  const [begin, setBegin] = useState(dayOf(contract.d_end));
  const [end, setEnd] = useState(dayPlusYear(dayOf(contract.d_end)));
  const [running, setRunning] = useState(false);
  const carry = renewalCarryOver(contract);
  const renew = () => {
    setRunning(true);
    useContractCommands
      .getState()
      .renewContract(contract.id ?? '', dayAsUtcMidnight(begin), dayAsUtcMidnight(end))
      .then(() => {
        showSuccessToast('contract.renewed');
        onDone(true);
      })
      .catch((e) => showErrorToast(failureText(e)))
      .finally(() => setRunning(false));
  };
  return (
    <Dialog visible onHide={() => !running && onDone(false)} header={t('contract.renew_title')} modal closable={!running} className="kv-form-dialog">
      <Field label={t('contract.d_begin')}>
        <input type="date" name="renew_begin" value={begin} onChange={(e) => setBegin(e.target.value)} />
      </Field>
      <Field label={t('contract.d_end')}>
        <input type="date" name="renew_end" value={end} onChange={(e) => setEnd(e.target.value)} />
      </Field>
      <h4>{t('contract.carried_over')}</h4>
      <ul className="kv-plain-list" data-testid="carry-over">
        {carry.budget !== null && (
          <li>
            {t('contract.budget_total')}: {formatMoneyWithUnit(carry.budget)}
          </li>
        )}
        {carry.products.map((p, i) => (
          <li key={i}>
            {p.name}: {formatFixed(p.left, 2)}
            {p.litres ? t('contract.liters') : ''}
          </li>
        ))}
      </ul>
      <p>{t('contract.renew_note')}</p>
      <div className="kv-form-buttons">
        <Button type="button" label={t('contract.renew')} disabled={!begin || !end || running} onClick={renew} />
      </div>
    </Dialog>
  );
}
