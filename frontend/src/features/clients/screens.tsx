// Clients, cards and contracts screens: the client list with its form and the client's cards,
// the card list with its form, top-ups, history and the card identification sheet.
// The area's chunk, loaded when one of its screens is first opened.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { Dialog } from 'primereact/dialog';
import { InputText } from 'primereact/inputtext';
import type { CardEntity, ClientEntity, ClientType } from '@/api/records';
import { DeleteConfirmDialog, useDeleteWithConfirm } from '@/components/DeleteWithConfirm';
import { EntityTable, type Column } from '@/components/EntityTable';
import { PageHeader } from '@/components/PageHeader';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { formatListDate, formatMoneyWithUnit } from '@/lib/format';
import { cardApi } from '@/features/clients/cardApi';
import { pageCards, type CardQuery } from '@/features/clients/cardPaging';
import { useCardIdentStore } from '@/features/clients/cardIdent';
import { CardIdentSheet } from '@/features/clients/CardIdentSheet';
import { LimitsDialog } from '@/features/clients/LimitsDialog';
import {
  CardFormDialog, ClientCardsDialog, StateBadge, TopupDialog, TopupHistory,
} from '@/features/clients/cardDialogs';
import {
  CARD_STATES, CLIENT_TYPES, clientForm, clientToSave, newClientForm, validateClient, type ClientErrors, type ClientForm,
} from '@/features/clients/cardModel';
import { clientFilters, useClientStore } from '@/features/clients/stores';

// ---- Clients ----

function ClientFormDialog({ initial, onClose }: { initial: ClientForm; onClose: () => void }) {
  const { t } = useTranslation();
  const [form, setForm] = useState(initial);
  const [errors, setErrors] = useState<ClientErrors>({});
  const [shown, setShown] = useState(false);
  const [busy, setBusy] = useState(false);
  const set = (patch: Partial<ClientForm>) => setForm((f) => ({ ...f, ...patch }));
  const save = () => {
    const found = validateClient(form);
    setErrors(found);
    if (Object.keys(found).length) return;
    setBusy(true);
    useClientStore
      .getState()
      .save(clientToSave(form))
      .then(() => {
        showSuccessToast(form.id ? 'success.data_updated' : 'success.data_created');
        onClose();
        return useClientStore.getState().load();
      })
      .catch((e: unknown) => showErrorToast(failureText(e)))
      .finally(() => setBusy(false));
  };
  const text = (key: Exclude<keyof ClientForm, 'id'>, label: string, extra: { placeholder?: string; help?: string } = {}) => (
    <label className="kv-field">
      <span>{t(label)}</span>
      <InputText name={`client_${key}`} value={form[key] ?? ''} placeholder={extra.placeholder ? t(extra.placeholder) : undefined} onChange={(e) => set({ [key]: e.target.value })} />
      {extra.help && <small className="kv-field-hint">{t(extra.help)}</small>}
      {errors[key as keyof ClientErrors] && <small className="kv-field-error">{t(errors[key as keyof ClientErrors] as string)}</small>}
    </label>
  );
  return (
    <Dialog visible onHide={onClose} header={t(form.id ? 'client.edit' : 'client.add')} modal className="kv-form-dialog">
      {text('name', 'client.name')}
      {text('name_short', 'client.name_short')}
      <label className="kv-field">
        <span>{t('client.client_type')}</span>
        <select name="client_client_type" value={form.client_type} onChange={(e) => set({ client_type: e.target.value as ClientType })}>
          {CLIENT_TYPES.map((c) => (
            <option key={c} value={c}>
              {t(`client.type.${c}`)}
            </option>
          ))}
        </select>
      </label>
      {text('document_code', 'client.document_code', { help: 'client.document_code_help' })}
      {text('tax_code', 'client.tax_code', { help: 'client.tax_code_help' })}
      {text('contact', 'client.contact', { placeholder: 'client.contact_placeholder' })}
      <label className="kv-field">
        <span>{t('client.address')}</span>
        <textarea name="client_address" rows={2} className="p-inputtext" value={form.address} onChange={(e) => set({ address: e.target.value })} />
      </label>
      {text('bank', 'client.bank')}
      <fieldset>
        <legend>{t('client.login_data')}</legend>
        {text('login', 'client.login', { help: 'client.login_help' })}
        <label className="kv-field">
          <span>{t('client.password')}</span>
          <span>
            <input
              name="client_password"
              className="p-inputtext"
              type={shown ? 'text' : 'password'}
              autoComplete="new-password"
              value={form.password}
              onChange={(e) => set({ password: e.target.value })}
            />
            <Button
              type="button"
              text
              icon={shown ? 'pi pi-eye-slash' : 'pi pi-eye'}
              aria-label={t(shown ? 'client.hide_password' : 'client.show_password')}
              onClick={() => setShown(!shown)}
            />
          </span>
          <small className="kv-field-hint">{t('client.password_help')}</small>
          {errors.password && <small className="kv-field-error">{t(errors.password)}</small>}
        </label>
      </fieldset>
      <div className="kv-form-buttons">
        <Button type="button" outlined label={t('control.cancel')} onClick={onClose} />
        <Button type="button" label={t('control.save')} disabled={busy} onClick={save} />
      </div>
    </Dialog>
  );
}

const CLIENT_SORT: Record<string, string> = {
  id: 'Id',
  name: 'Name',
  name_short: 'NameShort',
  client_type: 'ClientType',
  document_code: 'DocumentCode',
  tax_code: 'TaxCode',
  contact: 'Contact',
  login: 'Login',
  address: 'Address',
  bank: 'Bank',
};

export function ClientPage() {
  const { t } = useTranslation();
  const rows = useClientStore((s) => s.rows);
  const pagination = useClientStore((s) => s.pagination);
  const query = useClientStore((s) => s.query);
  const loading = useClientStore((s) => s.loading);
  const [search, setSearch] = useState('');
  const [type, setType] = useState<ClientType | ''>('');
  const [tax, setTax] = useState<'' | 'with' | 'without'>('');
  const [editing, setEditing] = useState<ClientForm | null>(null);
  const deleting = useDeleteWithConfirm<ClientEntity>((c) => {
    if (c.id)
      useClientStore
        .getState()
        .remove(c.id)
        .then(() => showSuccessToast('client.data_deleted'))
        .then(() => useClientStore.getState().load())
        .catch((e: unknown) => showErrorToast(failureText(e)));
  });
  const [cardsOf, setCardsOf] = useState<ClientEntity | null>(null);

  useEffect(() => {
    useClientStore
      .getState()
      .load({ filters: clientFilters(search, type || null, tax || null) })
      .catch((e: unknown) => showErrorToast(failureText(e)));
  }, [search, type, tax]);

  const columns: Column<ClientEntity>[] = useMemo(
    () => [
      {
        key: 'name',
        header: t('client.name'),
        accessor: 'name',
        render: (c) => (
          <span>
            {c.name}
            <br />
            <small>{c.name_short}</small>
          </span>
        ),
      },
      { key: 'client_type', header: t('client.client_type'), accessor: (c) => t(`client.type.${c.client_type}`) },
      { key: 'document_code', header: t('client.document_code'), accessor: (c) => c.document_code || '—' },
      { key: 'tax_code', header: t('client.tax_code'), accessor: (c) => c.tax_code || '—' },
      { key: 'contact', header: t('client.contact'), accessor: (c) => c.contact ?? '', sortable: false },
      { key: 'address', header: t('client.address'), accessor: (c) => c.address ?? '', sortable: false },
      { key: 'login', header: t('client.login'), accessor: 'login' },
    ],
    [t],
  );
  const pageIndex = (pagination?.page ?? 1) - 1;
  const pageCount = Math.max(1, pagination?.pageCount ?? 1);
  return (
    <div className="kv-page">
      <PageHeader
        title="client.title"
        addButtonText="client.add"
        onAdd={() => setEditing(newClientForm())}
        showFilters={false}
        searchValue={search}
        onSearchChange={setSearch}
        searchPlaceholderKey="client.search_placeholder"
      />
      <div className="kv-filters">
        <select aria-label={t('client.client_type')} value={type} onChange={(e) => setType(e.target.value as ClientType | '')}>
          <option value="">{t('client.all')}</option>
          {CLIENT_TYPES.map((c) => (
            <option key={c} value={c}>
              {t(`client.type.${c}`)}
            </option>
          ))}
        </select>
        <select aria-label={t('client.has_tax_code')} value={tax} onChange={(e) => setTax(e.target.value as '' | 'with' | 'without')}>
          <option value="">{t('client.all')}</option>
          <option value="with">{t('client.with_tax_code')}</option>
          <option value="without">{t('client.without_tax_code')}</option>
        </select>
      </div>
      <EntityTable
        data={rows}
        columns={columns}
        loading={loading}
        rowKey={(c, i) => c.id ?? i}
        onEdit={(c) => setEditing(clientForm(c))}
        onDelete={deleting.ask}
        actions={(c) => [{ label: t('client.cards'), icon: 'pi pi-credit-card', command: () => setCardsOf(c) }]}
        server={{
          pageIndex,
          pageCount,
          totalCount: pagination?.count ?? 0,
          pageSize: query.rows,
          sort: null,
          onPageChange: (i) => void useClientStore.getState().load({ page: i + 1, first: i * query.rows }),
          onSortChange: (s) =>
            void useClientStore.getState().load({ sortField: CLIENT_SORT[s.key] ?? 'Name', sortOrder: s.dir === 1 ? 'Asc' : 'Desc' }),
        }}
      />
      {editing && <ClientFormDialog initial={editing} onClose={() => setEditing(null)} />}
      {cardsOf && <ClientCardsDialog client={cardsOf} onClose={() => setCardsOf(null)} />}
      <DeleteConfirmDialog
        state={deleting}
        title={t('client.delete_confirm')}
        question={(c) => t('client.delete_warning', { name: c.name })}
      />
    </div>
  );
}

// ---- Cards ----

export function CardPage() {
  const { t } = useTranslation();
  const [cards, setCards] = useState<CardEntity[]>([]);
  const [loading, setLoading] = useState(false);
  const [query, setQuery] = useState<CardQuery>({ page: 1, sortField: 'name', sortOrder: 1 });
  const [editing, setEditing] = useState<CardEntity | 'new' | null>(null);
  const deleting = useDeleteWithConfirm<CardEntity>((c) => {
    if (c.id)
      cardApi
        .deleteCard(c.id)
        .then(() => showSuccessToast('client.data_deleted'))
        .then(load)
        .catch((e: unknown) => showErrorToast(failureText(e)));
  });
  const [history, setHistory] = useState<CardEntity | null>(null);
  const [topping, setTopping] = useState<CardEntity | null>(null);
  const [limitsOf, setLimitsOf] = useState<CardEntity | null>(null);
  const startWaiting = useCardIdentStore((s) => s.startWaiting);
  const load = () => {
    setLoading(true);
    cardApi
      .getCards()
      .then((r) => setCards(r ?? []))
      .catch((e: unknown) => showErrorToast(failureText(e)))
      .finally(() => setLoading(false));
  };
  useEffect(load, []);
  const paged = pageCards(cards, query);
  const shown = paged.items as CardEntity[];
  const columns: Column<CardEntity>[] = [
    {
      key: 'name',
      header: t('card.name'),
      accessor: 'name',
      render: (c) => (
        <span>
          {c.name}
          <br />
          <small>{c.hw_id ?? t('card.hw_id_missing')}</small>
        </span>
      ),
    },
    { key: 'client', header: t('card.client'), accessor: (c) => c.client?.name_short || c.client?.name || t('card.no_client') },
    { key: 'balance', header: t('card.balance'), accessor: (c) => formatMoneyWithUnit(c.balance, 2), sortable: false },
    { key: 'state', header: t('card.state_label'), accessor: 'state', render: (c) => <StateBadge state={c.state} /> },
    { key: 'd_end', header: t('card.valid_to'), accessor: (c) => formatListDate(c.d_end) },
  ];
  return (
    <div className="kv-page">
      <PageHeader
        title="card.title"
        addButtonText="card.add"
        onAdd={() => setEditing('new')}
        showFilters={false}
        searchValue={query.search ?? ''}
        onSearchChange={(s) => setQuery((q) => ({ ...q, search: s, page: 1 }))}
        searchPlaceholderKey="card.search_placeholder"
      />
      <div className="kv-filters">
        <select aria-label={t('card.state_label')} value={query.state ?? ''} onChange={(e) => setQuery((q) => ({ ...q, state: e.target.value || null, page: 1 }))}>
          <option value="">{t('client.all')}</option>
          {CARD_STATES.map((s) => (
            <option key={s} value={s}>
              {t(`card.state.${s}`)}
            </option>
          ))}
        </select>
        <Button type="button" icon="pi pi-id-card" label={t('card.identify')} onClick={() => startWaiting('cards')} />
      </div>
      <EntityTable
        data={shown}
        columns={columns}
        loading={loading}
        rowKey={(c, i) => c.id ?? i}
        onEdit={(c) => setEditing(c)}
        onDelete={deleting.ask}
        actions={(c) => [
          { label: t('card.topup'), icon: 'pi pi-wallet', command: () => setTopping(c) },
          { label: t('card.history'), icon: 'pi pi-history', command: () => setHistory(c) },
          ...(c.contract_car_id ? [{ label: t('card.limits'), icon: 'pi pi-sliders-h', command: () => setLimitsOf(c) }] : []),
        ]}
        server={{
          pageIndex: paged.page - 1,
          pageCount: paged.pageCount,
          totalCount: paged.count,
          pageSize: 10,
          sort: null,
          onPageChange: (i) => setQuery((q) => ({ ...q, page: i + 1 })),
          onSortChange: (s) =>
            setQuery((q) => ({ ...q, sortField: s.key === 'd_end' || s.key === 'client' || s.key === 'state' ? s.key : 'name', sortOrder: s.dir })),
        }}
      />
      {editing && (
        <CardFormDialog
          card={editing === 'new' ? null : editing}
          pickClient
          keepState
          onClose={() => setEditing(null)}
          onSaved={() => {
            setEditing(null);
            load();
          }}
        />
      )}
      {topping && (
        <TopupDialog
          card={topping}
          onClose={() => setTopping(null)}
          onDone={() => {
            setTopping(null);
            load();
          }}
        />
      )}
      {history?.id && (
        <Dialog visible onHide={() => setHistory(null)} header={t('card.history_title', { name: history.name })} modal footer={<Button type="button" label={t('common.close')} onClick={() => setHistory(null)} />}>
          <TopupHistory cardId={history.id} />
        </Dialog>
      )}
      <DeleteConfirmDialog
        state={deleting}
        title={t('card.delete_card')}
        question={(c) => t('card.delete_card_confirmation', { name: c.name })}
      />
      {limitsOf?.contract_car_id && <LimitsDialog contractCarId={limitsOf.contract_car_id} title={limitsOf.name} onClose={() => setLimitsOf(null)} />}
      <CardIdentSheet />
    </div>
  );
}
