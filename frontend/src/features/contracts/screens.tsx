// Contract screens: the contract list with its form and filters, and the details dialog of one
// contract (cars with their cards and limits, product quotas, price, payments and signing,
// renewal, operations).
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import type {
  ClientEntity, ContractCarEntity, ContractEntity, ContractOperationRow, ContractProductEntity, PaymentType,
  ProductEntity,
} from '@/api/records';
import { DeleteConfirmDialog, useDeleteWithConfirm } from '@/components/DeleteWithConfirm';
import { EntityTable, type Column } from '@/components/EntityTable';
import { FilterDialog, type FilterValues } from '@/components/FilterDialog';
import { PageHeader } from '@/components/PageHeader';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { clientApi } from '@/features/clients/clientApi';
import { productApi } from '@/features/catalogue/productApi';
import { contractApi } from '@/features/contracts/contractApi';
import {
  CONTRACT_PAYMENT_TYPES, amount, contractPrice, contractSortField, dateStatus, dayAsUtcMidnight, dayOf, dayPlusYear,
  lifecycleKey, operationTotals, orderTypeKey, paymentRefusalKey, remainingBudget, renewalCarryOver, shownDay, signingState,
  today, validateContractForm, contractFilters, type ContractForm, type ContractFormErrors,
} from '@/features/contracts/contractModel';
import { ContractCarsTab, useCarDetails } from '@/features/contracts/carSections';
import { useContractStore } from '@/features/contracts/store';
import { formatDateTime, formatFixedRu, formatMoneyWithUnit } from '@/lib/format';

const FUEL_TYPES = ['FuelLiquid', 'FuelGaseous', 'Electricity'];

function Field({ label, error, hint, children }: { label: string; error?: string; hint?: string; children: ReactNode }) {
  const { t } = useTranslation();
  return (
    <label className="kv-field">
      <span>{label}</span>
      {children}
      {hint && <small>{hint}</small>}
      {error && <small className="kv-tone-danger">{t(error)}</small>}
    </label>
  );
}

function StatusBadges({ contract }: { contract: ContractEntity }) {
  const { t } = useTranslation();
  const status = dateStatus(contract, today());
  return (
    <>
      <span className={`kv-badge kv-badge-${status}`} data-testid="date-status">
        {t(`contract.status_${status}`)}
      </span>{' '}
      <span className="kv-badge" data-testid="lifecycle">
        {t(lifecycleKey(contract.status))}
      </span>
    </>
  );
}

/** The live clients to choose from (none when the client list cannot be read). */
function useClientChoices(open: boolean): ClientEntity[] {
  const [clients, setClients] = useState<ClientEntity[]>([]);
  useEffect(() => {
    if (!open) return;
    clientApi
      .getClients({
        first: 0, rows: 200, page: 1, sort_field: 'Name', sort_order: 'Asc',
        filters: { id: null, device_id: null, name: null, name_short: null, client_type: null, document_code: null,
          address: null, tax_code: null },
      })
      .then((page) => setClients(page?.items ?? []))
      .catch(() => setClients([]));
  }, [open]);
  return clients;
}

// ---- Contract form ----

function formOf(c: ContractEntity | null): ContractForm {
  return {
    name: c?.name ?? '',
    contract_name: c?.contract_name ?? '',
    client_id: c?.client?.id ?? null,
    d_begin: dayOf(c?.d_begin),
    d_end: dayOf(c?.d_end),
    limit_amount: c?.limit_amount === null || c?.limit_amount === undefined ? '' : String(c.limit_amount),
  };
}

function ContractFormDialog({ contract, onClose }: { contract: ContractEntity | null; onClose: () => void }) {
  const { t } = useTranslation();
  const save = useContractStore((s) => s.save);
  const clients = useClientChoices(true);
  const [form, setForm] = useState<ContractForm>(() => formOf(contract));
  const [errors, setErrors] = useState<ContractFormErrors>({});
  const [saving, setSaving] = useState(false);
  const set = (patch: Partial<ContractForm>) => setForm((f) => ({ ...f, ...patch }));
  const submit = async () => {
    const found = validateContractForm(form);
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    setSaving(true);
    try {
      await save({
        id: contract?.id ?? null,
        device_id: contract?.device_id ?? '',
        client_id: form.client_id,
        name: form.name.trim(),
        contract_name: form.contract_name.trim(),
        d_begin: dayAsUtcMidnight(form.d_begin),
        d_end: dayAsUtcMidnight(form.d_end),
        limit_amount: form.limit_amount.trim() === '' ? null : form.limit_amount.trim(),
        created_at: contract?.created_at ?? '',
        updated_at: contract?.updated_at ?? '',
        deleted_at: contract?.deleted_at ?? null,
        version: contract?.version ?? 0,
      });
      showSuccessToast(contract ? 'success.data_updated' : 'success.data_created');
      onClose();
    } catch (e) {
      showErrorToast(failureText(e));
    } finally {
      setSaving(false);
    }
  };
  return (
    <Dialog visible onHide={onClose} header={t(contract ? 'contract.edit' : 'contract.add')} modal className="kv-form-dialog">
      <Field label={t('contract.name')} error={errors.name}>
        <InputText name="name" value={form.name} onChange={(e) => set({ name: e.target.value })} />
      </Field>
      <Field label={t('contract.contract_name')} error={errors.contract_name}>
        <InputText name="contract_name" value={form.contract_name} onChange={(e) => set({ contract_name: e.target.value })} />
      </Field>
      <Field label={t('contract.client')}>
        <select name="client_id" value={form.client_id ?? ''} onChange={(e) => set({ client_id: e.target.value || null })}>
          <option value="">{t('contract.choose_client')}</option>
          {clients.map((c) => (
            <option key={c.id ?? ''} value={c.id ?? ''}>
              {c.name}
            </option>
          ))}
        </select>
      </Field>
      <Field label={t('contract.d_begin')} error={errors.d_begin}>
        <input type="date" name="d_begin" value={form.d_begin} onChange={(e) => set({ d_begin: e.target.value })} />
      </Field>
      <Field label={t('contract.d_end')} error={errors.d_end}>
        <input type="date" name="d_end" value={form.d_end} onChange={(e) => set({ d_end: e.target.value })} />
      </Field>
      <Field label={t('contract.budget')} hint={t('contract.budget_hint')}>
        <input
          type="number"
          name="limit_amount"
          min={0}
          step={1000}
          placeholder={t('contract.budget_placeholder')}
          value={form.limit_amount}
          onChange={(e) => set({ limit_amount: e.target.value })}
        />
      </Field>
      <div className="kv-form-buttons">
        <Button type="button" outlined label={t('control.cancel')} onClick={onClose} />
        <Button type="button" label={t('control.save')} disabled={saving} onClick={() => void submit()} />
      </div>
    </Dialog>
  );
}

// ---- Details dialog: cars ----

function CarDialog({ car, contractId, onDone }: { car: ContractCarEntity | null; contractId: string; onDone: (changed: boolean) => void }) {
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
          <Button type="button" severity="danger" outlined label={t('control.delete')} onClick={() => void run(() => contractApi.deleteContractCar(car.id as string))} />
        )}
        <Button
          type="button"
          label={t('control.save')}
          disabled={!name.trim()}
          onClick={() =>
            void run(() =>
              contractApi.saveContractCar({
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

function ProductDialog({ quota, contractId, onDone }: { quota: ContractProductEntity | null; contractId: string; onDone: (changed: boolean) => void }) {
  const { t } = useTranslation();
  const [products, setProducts] = useState<ProductEntity[]>([]);
  const [productId, setProductId] = useState(quota?.product?.id ?? '');
  const [article, setArticle] = useState(String(quota?.article ?? 0));
  const [count, setCount] = useState(quota ? String(quota.count) : '');
  useEffect(() => {
    productApi
      .getProducts()
      .then((all) => setProducts((all ?? []).filter((p) => FUEL_TYPES.includes(p.product_type))))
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
          <Button type="button" severity="danger" outlined label={t('control.delete')} onClick={() => void run(() => contractApi.deleteContractProduct(quota.id as string))} />
        )}
        <Button
          type="button"
          label={t('control.save')}
          disabled={!productId}
          onClick={() =>
            void run(() =>
              contractApi.saveContractProduct({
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

function ProductsTab({ contract, quotas, reload }: { contract: ContractEntity; quotas: ContractProductEntity[]; reload: () => void }) {
  const { t } = useTranslation();
  const [editing, setEditing] = useState<ContractProductEntity | null | undefined>(undefined);
  return (
    <section data-testid="products-tab">
      <div className="kv-section-head">
        <h4>{t('contract.products_title')}</h4>
        <Button type="button" label={t('contract.add_product')} onClick={() => setEditing(null)} />
      </div>
      {quotas.length === 0 ? (
        <p>{t('contract.no_products')}</p>
      ) : (
        <ul className="kv-plain-list">
          {quotas.map((q) => (
            <li key={q.id ?? ''}>
              <button type="button" className="kv-link" onClick={() => setEditing(q)}>
                {q.product?.name ?? '—'}
              </button>{' '}
              <small>
                {t('contract.count')}: {formatFixedRu(amount(q.count), 2)} · {t('contract.article')}: {q.article}
              </small>
            </li>
          ))}
        </ul>
      )}
      {editing !== undefined && (
        <ProductDialog
          quota={editing}
          contractId={contract.id ?? ''}
          onDone={(changed) => {
            setEditing(undefined);
            if (changed) reload();
          }}
        />
      )}
    </section>
  );
}

// ---- Details dialog: price, payments, signing ----

function PaymentsTab({ contract, onContract }: { contract: ContractEntity; onContract: (c: ContractEntity) => void }) {
  const { t } = useTranslation();
  const price = contractPrice(contract);
  const draft = contract.status === 'Draft';
  const [priceText, setPriceText] = useState<string | null>(null);
  const [adding, setAdding] = useState(false);
  const [type, setType] = useState<PaymentType>('Cash');
  const [summ, setSumm] = useState('');
  const [transaction, setTransaction] = useState('');
  const signing = signingState(contract);
  const setPrice = (value: string | null, toast: string) =>
    contractApi
      .setContractPrice(contract.id ?? '', value)
      .then((c) => {
        onContract(c);
        setPriceText(null);
        showSuccessToast(toast);
      })
      .catch((e) => showErrorToast(failureText(e)));
  const addPayment = () =>
    contractApi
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
    contractApi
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
          <div>
            {t('contract.products_total')}: {formatMoneyWithUnit(price.products)}
          </div>
          <div>
            {t('contract.budget_total')}: {formatMoneyWithUnit(price.budget)}
          </div>
          <div data-testid="price-in-force">
            {t('contract.price')}: {formatMoneyWithUnit(price.inForce)} {price.manual && <span className="kv-badge">{t('contract.price_manual')}</span>}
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
              {p.transaction} · {dayOf(p.d_created)}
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
            void contractApi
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

// ---- Details dialog: operations ----

function OperationsTab({ rows }: { rows: ContractOperationRow[] }) {
  const { t } = useTranslation();
  const totals = operationTotals(rows);
  return (
    <section data-testid="operations-tab">
      <div className="kv-figures">
        <span>
          {t('contract.operations_count')}: {rows.length}
        </span>{' '}
        <span>
          {t('contract.dispensed_total')}: {formatFixedRu(totals.count, 2)}
        </span>{' '}
        <span>
          {t('contract.dispensed_sum')}: {formatMoneyWithUnit(totals.cost)}
        </span>
      </div>
      {rows.length === 0 ? (
        <p>{t('contract.no_operations')}</p>
      ) : (
        <table className="kv-table">
          <thead>
            <tr>
              {['op_date', 'op_type', 'op_car', 'op_product', 'op_count', 'op_price', 'op_sum'].map((k) => (
                <th key={k}>{t(`contract.${k}`)}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {rows.map((r) => {
              const typeKey = orderTypeKey(r.orderType);
              return (
                <tr key={r.orderItemId}>
                  <td>{formatDateTime(r.date)}</td>
                  <td>
                    <span className="kv-badge">{typeKey ? t(typeKey) : r.orderType}</span>
                  </td>
                  <td>{r.carName ?? '—'}</td>
                  <td>{r.productName}</td>
                  <td>{formatFixedRu(amount(r.count), 2)}</td>
                  <td>{formatFixedRu(amount(r.price), 2)}</td>
                  <td>{formatMoneyWithUnit(r.cost)}</td>
                </tr>
              );
            })}
          </tbody>
          <tfoot>
            <tr>
              <td colSpan={4}>{t('contract.op_total')}</td>
              <td>{formatFixedRu(totals.count, 2)}</td>
              <td />
              <td>{formatMoneyWithUnit(totals.cost)}</td>
            </tr>
          </tfoot>
        </table>
      )}
    </section>
  );
}

// ---- Details dialog: renewal ----

function RenewDialog({ contract, onDone }: { contract: ContractEntity; onDone: (renewed: boolean) => void }) {
  const { t } = useTranslation();
  const [begin, setBegin] = useState(dayOf(contract.d_end));
  const [end, setEnd] = useState(dayPlusYear(dayOf(contract.d_end)));
  const [running, setRunning] = useState(false);
  const carry = renewalCarryOver(contract);
  const renew = () => {
    setRunning(true);
    contractApi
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
            {p.name}: {formatFixedRu(p.left, 2)}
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

// ---- Details dialog ----

type DetailsTab = 'cars' | 'products' | 'payments' | 'operations';

export function ContractDetailsDialog({ contractId, onClose }: { contractId: string; onClose: () => void }) {
  const { t } = useTranslation();
  const [contract, setContract] = useState<ContractEntity | null>(null);
  const [cars, setCars] = useState<ContractCarEntity[]>([]);
  const [quotas, setQuotas] = useState<ContractProductEntity[]>([]);
  const [operations, setOperations] = useState<ContractOperationRow[]>([]);
  const [tab, setTab] = useState<DetailsTab>('cars');
  const [renewing, setRenewing] = useState(false);
  const [editingCar, setEditingCar] = useState<ContractCarEntity | null | undefined>(undefined);
  const carDetails = useCarDetails();
  const load = useCallback(() => {
    Promise.all([contractApi.getContractById(contractId), contractApi.getContractCars(), contractApi.getContractProducts()])
      .then(([c, allCars, allQuotas]) => {
        setContract(c);
        setCars((allCars ?? []).filter((car) => car.contract_id === contractId));
        setQuotas((allQuotas ?? []).filter((q) => q.contract_id === contractId));
      })
      .catch((e) => {
        setContract(null);
        showErrorToast(failureText(e));
      });
    contractApi
      .getContractOperations(contractId)
      .then((rows) => setOperations(rows ?? []))
      .catch(() => setOperations([]));
  }, [contractId]);
  useEffect(load, [load]);
  const counts: Record<DetailsTab, number> = {
    cars: cars.length,
    products: quotas.length,
    payments: contract?.payments.length ?? 0,
    operations: operations.length,
  };
  return (
    <Dialog visible onHide={onClose} header={t('contract.details_title')} modal className="kv-details-dialog">
      {contract && (
        <div data-testid="contract-details">
          <div className="kv-section-head">
            <h3>{contract.name}</h3>
            <StatusBadges contract={contract} />
            {contract.status === 'Active' && <Button type="button" label={t('contract.renew')} onClick={() => setRenewing(true)} />}
          </div>
          <div>{contract.contract_name}</div>
          <div>{contract.client?.name ?? t('contract.no_client')}</div>
          <div>
            {shownDay(contract.d_begin)} – {shownDay(contract.d_end)}
          </div>
          <div role="tablist" className="kv-tabs">
            {(['cars', 'products', 'payments', 'operations'] as const).map((k) => (
              <button key={k} type="button" role="tab" aria-selected={tab === k} onClick={() => setTab(k)}>
                {t(`contract.tab_${k}`)} ({counts[k]})
              </button>
            ))}
          </div>
          {tab === 'cars' && (
            <ContractCarsTab
              contract={contract}
              cars={cars}
              quotas={quotas}
              cache={carDetails}
              onEditCar={(car) => setEditingCar(car)}
              onAddCar={() => setEditingCar(null)}
            />
          )}
          {editingCar !== undefined && (
            <CarDialog
              car={editingCar}
              contractId={contract.id ?? ''}
              onDone={(changed) => {
                setEditingCar(undefined);
                if (!changed) return;
                carDetails.drop();
                load();
              }}
            />
          )}
          {tab === 'products' && <ProductsTab contract={contract} quotas={quotas} reload={load} />}
          {tab === 'payments' && <PaymentsTab contract={contract} onContract={setContract} />}
          {tab === 'operations' && <OperationsTab rows={operations} />}
          {renewing && (
            <RenewDialog
              contract={contract}
              onDone={(renewed) => {
                setRenewing(false);
                if (renewed) load();
              }}
            />
          )}
        </div>
      )}
    </Dialog>
  );
}

// ---- List ----

export function ContractPage() {
  const { t } = useTranslation();
  const { rows, pagination, query, loading, load, remove } = useContractStore();
  const clients = useClientChoices(true);
  const [editing, setEditing] = useState<ContractEntity | null | undefined>(undefined);
  const deleting = useDeleteWithConfirm<ContractEntity>((c) => {
    if (c.id)
      remove(c.id)
        .then(() => {
          showSuccessToast('contract.deleted');
          reload();
        })
        .catch((e) => showErrorToast(failureText(e)));
  });
  const [details, setDetails] = useState<string | null>(null);
  const [showFilters, setShowFilters] = useState(false);
  const [filters, setFilters] = useState<FilterValues>({});

  const reload = useCallback((change?: Parameters<typeof load>[0]) => {
    load(change).catch((e) => showErrorToast(failureText(e)));
  }, [load]);
  useEffect(() => {
    reload({ filters: contractFilters({}) });
    return () => useContractStore.setState({ rows: [], pagination: null });
  }, [reload]);

  const columns: Column<ContractEntity>[] = [
    {
      key: 'name',
      header: t('contract.name'),
      accessor: 'name',
      sortable: true,
      render: (c) => (
        <div>
          <div>{c.name}</div>
          <small>{c.contract_name}</small>
        </div>
      ),
    },
    { key: 'client', header: t('contract.client'), accessor: (c) => c.client?.name ?? t('contract.no_client'), sortable: true },
    { key: 'd_begin', header: t('contract.d_begin'), accessor: (c) => dayOf(c.d_begin), render: (c) => shownDay(c.d_begin) || t('contract.not_set'), sortable: true },
    { key: 'd_end', header: t('contract.d_end'), accessor: (c) => dayOf(c.d_end), render: (c) => shownDay(c.d_end) || t('contract.not_set'), sortable: true },
    {
      key: 'budget',
      header: t('contract.budget'),
      accessor: (c) => remainingBudget(c) ?? '',
      render: (c) => {
        const left = remainingBudget(c);
        if (left === null) return '—';
        return (
          <div>
            <div>{formatMoneyWithUnit(left)}</div>
            <small>{t('contract.budget_of', { amount: formatMoneyWithUnit(c.limit_amount) })}</small>
          </div>
        );
      },
    },
    { key: 'status', header: t('contract.date_status'), accessor: (c) => c.status, render: (c) => <StatusBadges contract={c} /> },
  ];

  return (
    <div className="kv-page">
      <PageHeader
        title="menu.main.contracts"
        showSearch={false}
        hasActiveFilters={Object.values(filters).some((v) => v !== undefined && v !== '' && v !== null)}
        onShowFilters={() => setShowFilters(true)}
        clearFilters={() => {
          setFilters({});
          reload({ filters: contractFilters({}) });
        }}
        onAdd={() => setEditing(null)}
      />
      <EntityTable<ContractEntity>
        data={rows}
        columns={columns}
        loading={loading}
        rowKey={(c, i) => String(c.id ?? i)}
        onEdit={(c) => setEditing(c)}
        onDelete={deleting.ask}
        actions={(c) => [{ label: t('contract.details'), command: () => setDetails(c.id ?? null) }]}
        server={{
          pageIndex: Math.max(0, query.page - 1),
          pageCount: pagination?.pageCount ?? 1,
          totalCount: pagination?.count ?? rows.length,
          pageSize: query.rows,
          sort: { key: query.sortField, dir: query.sortOrder === 'Asc' ? 1 : -1 },
          onPageChange: (index) => reload({ page: index + 1, first: index * query.rows }),
          onSortChange: (s) => reload({ sortField: contractSortField(s.key), sortOrder: s.dir === 1 ? 'Asc' : 'Desc' }),
        }}
      />
      <FilterDialog
        open={showFilters}
        onClose={() => setShowFilters(false)}
        initialFilters={filters}
        onApply={(v) => {
          setFilters(v);
          reload({ filters: contractFilters(v) });
        }}
        fields={[
          { key: 'search', label: 'contract.search', component: <InputText placeholder={t('contract.search_placeholder')} /> },
          {
            key: 'client_id',
            label: 'contract.client',
            component: (
              <select>
                <option value="">{t('contract.all')}</option>
                {clients.map((c) => (
                  <option key={c.id ?? ''} value={c.id ?? ''}>
                    {c.name}
                  </option>
                ))}
              </select>
            ),
          },
          { key: 'from', label: 'contract.period_from', component: <input type="date" /> },
          { key: 'to', label: 'contract.period_to', component: <input type="date" /> },
        ]}
      />
      {editing !== undefined && (
        <ContractFormDialog
          contract={editing}
          onClose={() => {
            setEditing(undefined);
            reload();
          }}
        />
      )}
      {details && (
        <ContractDetailsDialog
          contractId={details}
          onClose={() => {
            setDetails(null);
            reload();
          }}
        />
      )}
      <DeleteConfirmDialog
        state={deleting}
        title={t('contract.delete_title')}
        question={(c) => (
          <>
            {t('contract.delete_text', { name: c.name })}
            <br />
            {t('contract.irreversible')}
          </>
        )}
      />
    </div>
  );
}
