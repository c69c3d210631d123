// The cars tab of the contract details: one car open at a time, with its bound cards (top-up,
// unbinding, binding an existing card of the client or a new one) and its limits (what each
// has used in its period, the inline limit form, removal). A car's cards and limits are read
// once and kept while the details stay open; a change to them reads that car again.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import type { CardEntity, ContractCarEntity, ContractEntity, ContractProductEntity, LimitConsumption, LimitEntity } from '@/api/records';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { cardApi } from '@/features/clients/cardApi';
import { TopupDialog, type TopupTexts } from '@/features/clients/cardDialogs';
import { limitApi } from '@/features/clients/limitApi';
import {
  CAR_LIMIT_PERIODS, CAR_LIMIT_TYPES, bindableCards, cardBoundTo, carLimitReady, carLimitToSave, isBounded, limitUsage,
  newCarCard, newCarLimitForm, newCardForCar, type CarLimitForm, type NewCarCard,
} from '@/features/contracts/carModel';
import { shownDay, today } from '@/features/contracts/contractModel';
import { formatMoneyWithUnit } from '@/lib/format';

export interface CarDetails {
  cards: CardEntity[];
  limits: LimitEntity[];
  usage: Record<string, LimitConsumption>;
}

/** The cars' cards, limits and consumptions read so far, kept for the details' lifetime. */
export function useCarDetails() {
  const [details, setDetails] = useState<Record<string, CarDetails>>({});
  const load = useCallback(async (carId: string) => {
    const [cards, limits] = await Promise.all([
      cardApi.getCardsByContractCarId(carId).then((c) => c ?? [], () => [] as CardEntity[]),
      limitApi.getLimitsByContractCarId(carId).then((l) => l ?? [], () => [] as LimitEntity[]),
    ]);
    const usage: Record<string, LimitConsumption> = {};
    await Promise.all(
      limits
        .filter((l) => l.id && isBounded(l.limit_type))
        .map((l) =>
          limitApi.getLimitConsumption(l.id as string).then(
            (u) => {
              if (u) usage[l.id as string] = u;
            },
            () => undefined,
          ),
        ),
    );
    setDetails((d) => ({ ...d, [carId]: { cards, limits, usage } }));
  }, []);
  // Reads a car once: nothing happens while it is kept or being read.
  const reading = useRef(new Set<string>());
  const ensure = useCallback(
    (carId: string, kept: boolean) => {
      if (kept || reading.current.has(carId)) return;
      reading.current.add(carId);
      void load(carId).finally(() => reading.current.delete(carId));
    },
    [load],
  );
  const update = useCallback((carId: string, change: (d: CarDetails) => CarDetails) => {
    setDetails((d) => (d[carId] ? { ...d, [carId]: change(d[carId]) } : d));
  }, []);
  const drop = useCallback(() => setDetails({}), []);
  return { details, load, ensure, update, drop };
}

export type CarDetailsCache = ReturnType<typeof useCarDetails>;

const CONTRACT_TOPUP_TEXTS: TopupTexts = {
  title: 'contract.topup_title',
  amount: 'contract.topup_amount',
  comment: 'contract.topup_comment',
  commentPlaceholder: 'contract.topup_comment_placeholder',
  done: 'contract.topup_done',
  showName: true,
};

// ---- Cards of a car ----

function BindCardDialog({ contract, car, onClose, onBound }: { contract: ContractEntity; car: ContractCarEntity; onClose: () => void; onBound: () => void }) {
  const { t } = useTranslation();
  const clientId = contract.client?.id ?? '';
  const carId = car.id ?? '';
  const [tab, setTab] = useState<'existing' | 'create'>('existing');
  const [candidates, setCandidates] = useState<CardEntity[] | null>(null);
  const [form, setForm] = useState<NewCarCard>(() => newCarCard(today()));
  const [busy, setBusy] = useState(false);
  const set = (patch: Partial<NewCarCard>) => setForm((f) => ({ ...f, ...patch }));
  useEffect(() => {
    cardApi
      .getCardsByClientId(clientId)
      .then((cards) => setCandidates(bindableCards(cards ?? [], carId)))
      .catch((e: unknown) => {
        setCandidates([]);
        showErrorToast(failureText(e));
      });
  }, [clientId, carId]);
  const bind = (card: CardEntity) =>
    cardApi
      .saveCard(cardBoundTo(card, carId))
      .then(() => {
        showSuccessToast('contract.card_bound');
        onBound();
      })
      .catch((e: unknown) => showErrorToast(failureText(e)));
  const create = () => {
    setBusy(true);
    cardApi
      .saveCard(newCardForCar(form, clientId, carId))
      .then(() => {
        showSuccessToast('contract.card_created_bound');
        onBound();
      })
      .catch((e: unknown) => showErrorToast(failureText(e)))
      .finally(() => setBusy(false));
  };
  return (
    <Dialog visible onHide={onClose} header={t('contract.bind_card')} modal className="kv-form-dialog">
      <div role="tablist" className="kv-tabs">
        {(['existing', 'create'] as const).map((k) => (
          <button key={k} type="button" role="tab" aria-selected={tab === k} onClick={() => setTab(k)}>
            {t(k === 'existing' ? 'contract.existing_cards' : 'contract.create_card')}
          </button>
        ))}
      </div>
      {tab === 'existing' && candidates !== null &&
        (candidates.length > 0 ? (
          <ul className="kv-plain-list" data-testid="bindable-cards">
            {candidates.map((c) => (
              <li key={c.id ?? c.name}>
                <button type="button" className="kv-link" onClick={() => void bind(c)}>
                  {c.name}
                </button>{' '}
                <small>
                  {c.hw_id ?? <em>{t('contract.hw_not_set')}</em>} · {shownDay(c.d_begin)} – {shownDay(c.d_end)} · {t(`card.state.${c.state}`)}
                </small>
              </li>
            ))}
          </ul>
        ) : (
          <div>
            <p>{t('contract.no_bindable_cards')}</p>
            <Button type="button" outlined label={t('contract.create_card')} onClick={() => setTab('create')} />
          </div>
        ))}
      {tab === 'create' && (
        <div data-testid="new-car-card">
          <label className="kv-field">
            <span>{t('contract.card_name')} *</span>
            <InputText name="card_name" value={form.name} onChange={(e) => set({ name: e.target.value })} />
          </label>
          <label className="kv-field">
            <span>{t('contract.card_hw_id')}</span>
            <InputText name="card_hw_id" className="kv-mono" value={form.hwId} onChange={(e) => set({ hwId: e.target.value })} />
          </label>
          <label className="kv-field">
            <span>{t('contract.card_valid_from')}</span>
            <input type="date" name="card_d_begin" className="p-inputtext" value={form.dBegin} onChange={(e) => set({ dBegin: e.target.value })} />
          </label>
          <label className="kv-field">
            <span>{t('contract.card_valid_to')}</span>
            <input type="date" name="card_d_end" className="p-inputtext" value={form.dEnd} onChange={(e) => set({ dEnd: e.target.value })} />
          </label>
          <label className="kv-field">
            <span>{t('contract.card_comment')}</span>
            <InputText name="card_comment" value={form.comment} onChange={(e) => set({ comment: e.target.value })} />
          </label>
          <div className="kv-form-buttons">
            <Button type="button" label={t('contract.create_and_bind')} disabled={busy || !form.name.trim()} onClick={create} />
          </div>
        </div>
      )}
    </Dialog>
  );
}

function CarCards({ contract, car, cards, reload, replaceCard }: {
  contract: ContractEntity;
  car: ContractCarEntity;
  cards: CardEntity[];
  reload: () => void;
  replaceCard: (card: CardEntity) => void;
}) {
  const { t } = useTranslation();
  const [binding, setBinding] = useState(false);
  const [toppingUp, setToppingUp] = useState<CardEntity | null>(null);
  const unbind = (card: CardEntity) =>
    cardApi
      .saveCard(cardBoundTo(card, null))
      .then(() => {
        showSuccessToast('contract.card_unbound');
        reload();
      })
      .catch((e: unknown) => showErrorToast(failureText(e)));
  return (
    <section data-testid="car-cards">
      <h5>{t('contract.cards_section')}</h5>
      {cards.length === 0 ? (
        <p>{t('contract.no_bound_cards')}</p>
      ) : (
        <ul className="kv-plain-list">
          {cards.map((c) => (
            <li key={c.id ?? c.name} data-testid="bound-card">
              {c.name} <small className="kv-mono">{c.hw_id ?? ''}</small>{' '}
              <span className={c.state === 'Ready' ? 'kv-badge' : 'kv-badge kv-badge-danger'}>{t(`card.state.${c.state}`)}</span>{' '}
              <small data-testid="card-balance">{formatMoneyWithUnit(c.balance)}</small>{' '}
              <Button type="button" text label={t('contract.topup_card')} onClick={() => setToppingUp(c)} />
              <Button type="button" text severity="danger" label={t('contract.unbind_card')} onClick={() => void unbind(c)} />
            </li>
          ))}
        </ul>
      )}
      {contract.client?.id && <Button type="button" outlined label={t('contract.bind_card')} onClick={() => setBinding(true)} />}
      {binding && (
        <BindCardDialog
          contract={contract}
          car={car}
          onClose={() => setBinding(false)}
          onBound={() => {
            setBinding(false);
            reload();
          }}
        />
      )}
      {toppingUp && (
        <TopupDialog
          card={toppingUp}
          texts={CONTRACT_TOPUP_TEXTS}
          onClose={() => setToppingUp(null)}
          onDone={(c) => {
            setToppingUp(null);
            replaceCard(c);
          }}
        />
      )}
    </section>
  );
}

// ---- Limits of a car ----

const litresFormat = new Intl.NumberFormat('ru-RU', { maximumFractionDigits: 2 });

/** A quantity of a limit: money for a sum limit, else litres with up to 2 decimals. */
function limitQuantity(type: LimitEntity['limit_type'], n: number, litres: string): string {
  return type === 'LimitSumm' ? formatMoneyWithUnit(n) : `${litresFormat.format(n)}${litres}`;
}

function LimitRow({ limit, used, onDelete }: { limit: LimitEntity; used: LimitConsumption | undefined; onDelete: () => void }) {
  const { t } = useTranslation();
  const bounded = isBounded(limit.limit_type);
  const usage = limitUsage(limit, used);
  const quantity = (n: number) => limitQuantity(limit.limit_type, n, t('contract.liters'));
  return (
    <li data-testid="car-limit">
      <div>
        {t(`contract.limit_type.${limit.limit_type}`)}
        {bounded && ` · ${t(`contract.limit_period.${limit.period_type}`)}`}
        {bounded && ` · ${quantity(limit.limit_value)}`}
        {' · '}
        {shownDay(limit.d_begin)} – {shownDay(limit.d_end)} · {limit.product?.name ?? t('contract.all_products')}
        {limit.comment ? ` · ${limit.comment}` : ''}
        <Button type="button" text severity="danger" icon="pi pi-trash" aria-label={t('contract.delete_limit')} onClick={onDelete} />
      </div>
      {usage && (
        <div data-testid="limit-usage">
          <small>
            {t('contract.limit_used')}: {quantity(usage.consumed)} · {t('contract.limit_left')}: {quantity(usage.left)}
          </small>
          <div className="kv-bar">
            <div className={`kv-bar-${usage.tone}`} style={{ width: `${usage.percent}%` }} />
          </div>
        </div>
      )}
    </li>
  );
}

function LimitInlineForm({ quotas, carId, onCancel, onSaved }: { quotas: ContractProductEntity[]; carId: string; onCancel: () => void; onSaved: () => void }) {
  const { t } = useTranslation();
  const [form, setForm] = useState<CarLimitForm>(() => newCarLimitForm(today()));
  const [saving, setSaving] = useState(false);
  const set = (patch: Partial<CarLimitForm>) => setForm((f) => ({ ...f, ...patch }));
  const bounded = isBounded(form.limitType);
  const products = quotas.filter((q) => q.product?.id);
  const save = () => {
    setSaving(true);
    limitApi
      .saveLimit(carLimitToSave(form, carId))
      .then(() => {
        showSuccessToast('contract.limit_saved');
        onSaved();
      })
      .catch((e: unknown) => showErrorToast(failureText(e)))
      .finally(() => setSaving(false));
  };
  return (
    <div className="kv-card" data-testid="limit-form">
      <label className="kv-field">
        <span>{t('contract.limit_type_label')}</span>
        <select name="limit_type" value={form.limitType} onChange={(e) => set({ limitType: e.target.value as CarLimitForm['limitType'] })}>
          {CAR_LIMIT_TYPES.map((v) => (
            <option key={v} value={v}>
              {t(`contract.limit_type.${v}`)}
            </option>
          ))}
        </select>
      </label>
      {bounded && (
        <label className="kv-field">
          <span>{t('contract.limit_period_label')}</span>
          <select name="period_type" value={form.periodType} onChange={(e) => set({ periodType: e.target.value as CarLimitForm['periodType'] })}>
            {CAR_LIMIT_PERIODS.map((v) => (
              <option key={v} value={v}>
                {t(`contract.limit_period.${v}`)}
              </option>
            ))}
          </select>
        </label>
      )}
      {bounded && products.length > 0 && (
        <label className="kv-field">
          <span>{t('contract.limit_product')}</span>
          <select name="limit_product" value={form.productId} onChange={(e) => set({ productId: e.target.value })}>
            <option value="">{t('contract.all_products')}</option>
            {products.map((q) => (
              <option key={q.id ?? q.product?.id} value={q.product?.id ?? ''}>
                {q.product?.name}
              </option>
            ))}
          </select>
        </label>
      )}
      {bounded && (
        <label className="kv-field">
          <span>{t('contract.limit_value')}</span>
          <input type="number" name="limit_value" min={0} value={form.value} onChange={(e) => set({ value: e.target.value })} />
        </label>
      )}
      <label className="kv-field">
        <span>{t('contract.card_valid_from')}</span>
        <input type="date" name="limit_d_begin" className="p-inputtext" value={form.dBegin} onChange={(e) => set({ dBegin: e.target.value })} />
      </label>
      <label className="kv-field">
        <span>{t('contract.card_valid_to')}</span>
        <input type="date" name="limit_d_end" className="p-inputtext" value={form.dEnd} onChange={(e) => set({ dEnd: e.target.value })} />
      </label>
      <label className="kv-field">
        <span>{t('contract.limit_comment')}</span>
        <InputText name="limit_comment" value={form.comment} onChange={(e) => set({ comment: e.target.value })} />
      </label>
      <div className="kv-form-buttons">
        <Button type="button" outlined label={t('control.cancel')} onClick={onCancel} />
        <Button type="button" label={t('control.save')} disabled={saving || !carLimitReady(form)} onClick={save} />
      </div>
    </div>
  );
}

function CarLimits({ car, quotas, details, reload, cache }: {
  car: ContractCarEntity;
  quotas: ContractProductEntity[];
  details: CarDetails;
  reload: () => void;
  cache: CarDetailsCache;
}) {
  const { t } = useTranslation();
  const carId = car.id ?? '';
  const remove = (limit: LimitEntity) =>
    limitApi
      .deleteLimit(limit.id ?? '')
      .then(() => {
        showSuccessToast('contract.limit_deleted');
        cache.update(carId, (d) => {
          const usage = { ...d.usage };
          if (limit.id) delete usage[limit.id];
          return { ...d, limits: d.limits.filter((l) => l.id !== limit.id), usage };
        });
      })
      .catch((e: unknown) => showErrorToast(failureText(e)));
  return (
    <section data-testid="car-limits">
      <h5>{t('contract.limits_section')}</h5>
      {details.limits.length === 0 ? (
        <p>{t('contract.no_limits')}</p>
      ) : (
        <ul className="kv-plain-list">
          {details.limits.map((l) => (
            <LimitRow key={l.id ?? ''} limit={l} used={l.id ? details.usage[l.id] : undefined} onDelete={() => void remove(l)} />
          ))}
        </ul>
      )}
      <CarLimitAdder quotas={quotas} carId={carId} reload={reload} />
    </section>
  );
}

function CarLimitAdder({ quotas, carId, reload }: { quotas: ContractProductEntity[]; carId: string; reload: () => void }) {
  const { t } = useTranslation();
  const [adding, setAdding] = useState(false);
  if (!adding) return <Button type="button" outlined label={t('contract.add_limit')} onClick={() => setAdding(true)} />;
  return (
    <LimitInlineForm
      quotas={quotas}
      carId={carId}
      onCancel={() => setAdding(false)}
      onSaved={() => {
        setAdding(false);
        reload();
      }}
    />
  );
}

// ---- The tab ----

export function ContractCarsTab({ contract, cars, quotas, cache, onEditCar, onAddCar }: {
  contract: ContractEntity;
  cars: ContractCarEntity[];
  quotas: ContractProductEntity[];
  cache: CarDetailsCache;
  onEditCar: (car: ContractCarEntity) => void;
  onAddCar: () => void;
}) {
  const { t } = useTranslation();
  const [open, setOpen] = useState<string | null>(null);
  const toggle = (car: ContractCarEntity) => setOpen((current) => (current === car.id ? null : (car.id ?? null)));
  // The open car is read when it has nothing kept (first opening, or the cache was dropped).
  const { details: kept, ensure } = cache;
  const openKnown = open !== null && cars.some((c) => c.id === open);
  const openKept = open !== null && kept[open] !== undefined;
  useEffect(() => {
    if (open !== null && openKnown) ensure(open, openKept);
  }, [open, openKnown, openKept, ensure]);
  return (
    <section data-testid="cars-tab">
      <div className="kv-section-head">
        <h4>{t('contract.cars_title')}</h4>
        <Button type="button" label={t('contract.add_car')} onClick={onAddCar} />
      </div>
      {cars.length === 0 ? (
        <p>{t('contract.no_cars')}</p>
      ) : (
        <ul className="kv-plain-list">
          {cars.map((car) => {
            const id = car.id ?? '';
            const details = cache.details[id];
            const expanded = open === id;
            return (
              <li key={id || car.name} data-testid="contract-car">
                <button type="button" className="kv-link" aria-expanded={expanded} onClick={() => toggle(car)}>
                  {car.name}
                </button>{' '}
                <small>{car.comment}</small>
                {expanded && details && (
                  <div className="kv-card" data-testid="car-details">
                    <span className="kv-badge">{t('contract.cards_count', { n: details.cards.length })}</span>{' '}
                    <span className="kv-badge">{t('contract.limits_count', { n: details.limits.length })}</span>{' '}
                    <Button type="button" text icon="pi pi-pencil" aria-label={t('contract.edit_car')} onClick={() => onEditCar(car)} />
                    <CarCards
                      contract={contract}
                      car={car}
                      cards={details.cards}
                      reload={() => void cache.load(id)}
                      replaceCard={(c) => cache.update(id, (d) => ({ ...d, cards: d.cards.map((x) => (x.id === c.id ? c : x)) }))}
                    />
                    <CarLimits car={car} quotas={quotas} details={details} reload={() => void cache.load(id)} cache={cache} />
                  </div>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
