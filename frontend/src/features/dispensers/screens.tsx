// The dispenser configuration screen: the dispensers in the operator's order with their address
// conflicts, filters, bulk delete and drag reordering, the dispenser form, the nozzle
// (connector) management and the diagnostics dialog whose reads the pump answers through
// "HubEvent".
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from 'primereact/dialog';
import { Button } from 'primereact/button';
import { z } from 'zod';
import type {
  CameraEntity, DispenserEntity, DispenserPortEntity, NozzleDTO, NozzleEntity, TankEntity,
} from '@/api/records';
import type { Id } from '@/api/types';
import { EntityTable, type Column } from '@/components/EntityTable';
import { EntityForm } from '@/components/EntityForm';
import { ConfirmDialog } from '@/components/ConfirmDialog';
import { FilterDialog, type FilterValues } from '@/components/FilterDialog';
import { PageHeader } from '@/components/PageHeader';
import { DISPENSER_STATES, type Option } from '@/components/options';
import { toneClass } from '@/components/tone';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { dispenserApi } from '@/features/dispensers/dispenserApi';
import {
  addressConflicts, matchesDispenserFilter, nextConnectorAddress, nozzleAddressCeiling, type DispenserFilter,
} from '@/features/dispensers/dispenserRules';
import { sortByOrder, useDispenserOrderStore } from '@/features/dispensers/dispenserOrder';
import { DiagnosticsDialog } from '@/features/dispensers/DiagnosticsDialog';
import { EvChargePointFields, withChargePoint } from '@/features/ev/EvChargePointFields';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { useRowDrag } from '@/features/dispensers/rowDrag';
import { cameraApi } from '@/features/equipment/cameraApi';
import { DeleteConfirm } from '@/features/equipment/DeleteConfirm';
import { dispenserPortApi } from '@/features/equipment/dispenserPortApi';
import { NumberField, SelectField, TextField } from '@/features/equipment/FormFields';
import { tankApi } from '@/features/equipment/tankApi';
import '@/features/equipment/equipment.css';

const DISPENSER_TYPES: Option[] = [
  { value: 'FuelLiquid', label: 'dispenser.type_fuel_liquid' },
  { value: 'FuelGaseous', label: 'dispenser.type_fuel_gaseous' },
  { value: 'Balloon', label: 'dispenser.type_balloon' },
  { value: 'EvCharger', label: 'dispenser.type_ev_charger' },
];
const CONNECTOR_TYPES: Option[] = [
  ['Type1', 'Type 1 (J1772)'],
  ['Type2', 'Type 2 (Mennekes)'],
  ['CCS1', 'CCS1 (Combo 1)'],
  ['CCS2', 'CCS2 (Combo 2)'],
  ['CHAdeMO', 'CHAdeMO'],
  ['GBT_AC', 'GB/T AC'],
  ['GBT_DC', 'GB/T DC'],
  ['Tesla', 'Tesla'],
].map(([value, label]) => ({ value, label }));

const isEv = (d: { dispenser_type?: string | null }) => d.dispenser_type === 'EvCharger';

async function quietly<T>(load: () => Promise<T | null>, fallback: T): Promise<T> {
  try {
    return (await load()) ?? fallback;
  } catch (e) {
    console.error(e);
    return fallback;
  }
}

// ---- Dispenser form ----

const dispenserSchema = z
  .object({
    id: z.string().nullable().optional(),
    name: z.string().trim().min(1, 'equipment.name_required'),
    base_address: z.number({ invalid_type_error: 'equipment.base_address_non_negative' }).int().min(0, 'equipment.base_address_non_negative').max(255),
    port_id: z.string().nullable().optional().transform((v) => v || null),
    camera_id: z.string().nullable().optional().transform((v) => v || null),
    state: z.enum(['Active', 'Blocked', 'Inactive']),
    dispenser_type: z.enum(['FuelLiquid', 'FuelGaseous', 'Balloon', 'EvCharger']),
    csms_charge_point_id: z.string().nullable().optional().transform((v) => v || null),
    max_single_volume: z.number().positive('equipment.max_single_volume_positive').nullable().optional().transform((v) => v ?? null),
    // A new EV charger's charge point, registered on the charging service before the save.
    ev_create_in_csms: z.boolean().optional(),
    ev_charge_point_identity: z.string().nullable().optional(),
    ev_num_connectors: z.number().int().min(1).max(32).nullable().optional(),
    ev_vendor: z.string().nullable().optional(),
    ev_model: z.string().nullable().optional(),
    ev_serial_number: z.string().nullable().optional(),
  })
  .transform((d) => ({
    ...d,
    max_single_volume: d.dispenser_type === 'EvCharger' || d.max_single_volume === null ? null : String(d.max_single_volume),
  }));

type DispenserForm = z.input<typeof dispenserSchema>;

function DispenserFields({ ports, cameras }: { ports: DispenserPortEntity[]; cameras: CameraEntity[] }) {
  return (
    <>
      <SelectField name="dispenser_type" label="dispenser.type" options={DISPENSER_TYPES} />
      <TextField name="name" label="dispenser.name" placeholder="dispenser.name_placeholder" />
      <NumberField name="base_address" label="dispenser.base_address" />
      <NumberField name="max_single_volume" label="dispenser.max_single_volume" step={0.01} hint="dispenser.max_single_volume_hint" />
      <SelectField
        name="port_id"
        label="dispenser.port"
        none="equipment.none"
        options={ports.map((p) => ({ value: p.id ?? '', label: `${p.port_name} (${p.protocol})` }))}
      />
      <SelectField name="camera_id" label="dispenser.camera" none="equipment.none" options={cameras.map((c) => ({ value: c.id ?? '', label: c.name }))} />
      <SelectField name="state" label="dispenser.state" options={DISPENSER_STATES} />
      <EvChargePointFields />
    </>
  );
}

// ---- Nozzles ----

function nozzleSchema(ceiling: number) {
  return z.object({
    id: z.string().nullable().optional(),
    dispenser_id: z.string(),
    address: z
      .number({ invalid_type_error: 'equipment.address_min' })
      .int()
      .min(1, 'equipment.address_min')
      .max(255, 'equipment.address_max')
      .max(ceiling, 'equipment.address_ceiling'),
    nozzle_no: z.number().int().nullable().optional().transform((v) => v ?? null),
    tank_id: z.string().nullable().optional().transform((v) => v || null),
    fueling_order_id: z.null().optional().transform(() => null),
    csms_connector_id: z.number().int().min(1).max(32).nullable().optional().transform((v) => v ?? null),
    connector_type: z.string().nullable().optional().transform((v) => v || null),
    max_power_kw: z.number().nullable().optional().transform((v) => v ?? null),
  });
}

interface NozzleDialogProps {
  dispenser: DispenserEntity;
  all: DispenserEntity[];
  onClose: () => void;
  onChanged: () => void;
}

function NozzleDialog({ dispenser, all, onClose, onChanged }: NozzleDialogProps) {
  const { t } = useTranslation();
  const ev = isEv(dispenser);
  const [tanks, setTanks] = useState<TankEntity[]>([]);
  const [editing, setEditing] = useState<Partial<NozzleDTO> | null>(null);
  const [deleting, setDeleting] = useState<NozzleEntity | null>(null);
  useEffect(() => void quietly(tankApi.getTanks, []).then(setTanks), []);
  const ceiling = ev ? 255 : nozzleAddressCeiling(dispenser.port?.protocol);
  const schema = useMemo(() => nozzleSchema(ceiling), [ceiling]);
  // A fuel dispenser draws from fuel tanks (or tanks without a product), an EV charger from the grid.
  const offered = (p?: { product_type?: string } | null) =>
    ev ? p?.product_type === 'Electricity' : !p || p.product_type === 'FuelLiquid' || p.product_type === 'FuelGaseous';
  const tankOptions = tanks
    .filter((tk) => offered(tk.product))
    .map((tk) => ({ value: tk.id ?? '', label: tk.product ? `${tk.name} (${tk.product.name})` : tk.name }));
  const productOf = (n: NozzleEntity) => n.tank?.product?.name ?? t('equipment.none');
  const columns: Column<NozzleEntity>[] = ev
    ? [
        { key: 'connector', header: t('nozzle.connector_id'), accessor: (n) => `#${n.csms_connector_id ?? '—'}` },
        { key: 'type', header: t('nozzle.connector_type'), accessor: (n) => n.connector_type ?? '—' },
        { key: 'power', header: t('nozzle.max_power_kw'), accessor: (n) => (n.max_power_kw === null || n.max_power_kw === undefined ? '—' : `${n.max_power_kw} kW`) },
        { key: 'source', header: t('nozzle.energy_source'), accessor: productOf },
      ]
    : [
        { key: 'address', header: t('nozzle.address'), accessor: 'address' },
        { key: 'product', header: t('nozzle.product'), accessor: productOf },
      ];
  const save = async (record: z.output<typeof schema>) => {
    const dto: NozzleDTO = { ...record, id: record.id ?? null };
    if (ev && !record.id) dto.address = nextConnectorAddress(all);
    await dispenserApi.saveNozzle(dto);
    showSuccessToast(record.id ? 'nozzle.updated' : 'nozzle.created');
    onChanged();
  };
  const remove = async (n: NozzleEntity) => {
    setDeleting(null);
    try {
      await dispenserApi.deleteNozzle(n.id as Id);
      showSuccessToast('nozzle.deleted');
      onChanged();
    } catch (e) {
      showErrorToast(failureText(e));
    }
  };
  return (
    <Dialog
      visible
      modal
      onHide={onClose}
      header={t(ev ? 'nozzle.manage_connectors_for' : 'nozzle.manage_nozzles_for', { name: dispenser.name })}
      className="kv-form-dialog"
    >
      <Button
        label={t(ev ? 'nozzle.add_connector' : 'nozzle.add_nozzle')}
        onClick={() => setEditing({ id: null, dispenser_id: dispenser.id ?? '', address: 1, tank_id: dispenser.nozzles[0]?.tank_id ?? null })}
      />
      <EntityTable
        data={dispenser.nozzles}
        columns={columns}
        pageSize={10}
        onEdit={(n) => setEditing({ ...n })}
        onDelete={setDeleting}
        emptyMessage={t(ev ? 'nozzle.no_connectors' : 'nozzle.no_nozzles')}
      />
      <EntityForm
        visible={editing !== null}
        onHide={() => setEditing(null)}
        header={t(editing?.id ? (ev ? 'nozzle.edit_connector' : 'nozzle.edit_nozzle') : ev ? 'nozzle.add_connector' : 'nozzle.add_nozzle')}
        schema={schema as never}
        initialData={(editing ?? {}) as never}
        onSave={save}
      >
        {!ev && (
          <NumberField
            name="address"
            label="nozzle.address"
            placeholder={`1–${ceiling}`}
            hint={dispenser.port?.protocol === 'Sanki' ? 'nozzle.address_hint_shared' : 'nozzle.address_hint_unique'}
          />
        )}
        <SelectField name="tank_id" label={ev ? 'nozzle.energy_source' : 'nozzle.tank'} options={tankOptions} none="equipment.none" />
        {ev && (
          <>
            <NumberField name="csms_connector_id" label="nozzle.connector_id" placeholder="1" />
            <SelectField name="connector_type" label="nozzle.connector_type" options={CONNECTOR_TYPES} none="equipment.none" />
            <NumberField name="max_power_kw" label="nozzle.max_power_kw" step={0.1} placeholder="22" />
          </>
        )}
      </EntityForm>
      <DeleteConfirm
        row={deleting}
        question={(n) => t('nozzle.delete_warning', { address: n.address })}
        onConfirm={(n) => void remove(n)}
        onCancel={() => setDeleting(null)}
      />
    </Dialog>
  );
}

// ---- The page ----

const HAS_CAMERA: Option[] = [
  { value: 'yes', label: 'dispenser.has_camera_yes' },
  { value: 'no', label: 'dispenser.has_camera_no' },
];

function FilterSelect({ value, onChange, options }: { value?: unknown; onChange?: (v: unknown) => void; options: Option[] }) {
  const { t } = useTranslation();
  return (
    <select className="p-inputtext" value={typeof value === 'string' ? value : ''} onChange={(e) => onChange?.(e.target.value)}>
      <option value="">{t('equipment.all')}</option>
      {options.map((o) => (
        <option key={String(o.value)} value={o.value}>
          {t(o.label)}
        </option>
      ))}
    </select>
  );
}

function FilterText({ value, onChange, placeholder }: { value?: unknown; onChange?: (v: unknown) => void; placeholder: string }) {
  const { t } = useTranslation();
  return (
    <input className="p-inputtext" value={typeof value === 'string' ? value : ''} placeholder={t(placeholder)} onChange={(e) => onChange?.(e.target.value)} />
  );
}

const toDispenserForm = (d: DispenserEntity): DispenserForm => ({
  id: d.id,
  name: d.name,
  base_address: d.base_address,
  port_id: d.port_id ?? d.port?.id ?? null,
  camera_id: d.camera_id ?? d.camera?.id ?? null,
  state: d.state,
  dispenser_type: d.dispenser_type,
  csms_charge_point_id: d.csms_charge_point_id,
  max_single_volume: d.max_single_volume === null || d.max_single_volume === undefined ? null : Number(d.max_single_volume),
});

export function DispenserPage() {
  const { t } = useTranslation();
  const [dispensers, setDispensers] = useState<DispenserEntity[]>([]);
  const [loading, setLoading] = useState(false);
  const [ports, setPorts] = useState<DispenserPortEntity[]>([]);
  const [cameras, setCameras] = useState<CameraEntity[]>([]);
  const [editing, setEditing] = useState<DispenserForm | null>(null);
  const [deleting, setDeleting] = useState<DispenserEntity | null>(null);
  const [nozzlesOf, setNozzlesOf] = useState<string | null>(null);
  const [diagnosticsOf, setDiagnosticsOf] = useState<string | null>(null);
  const [filters, setFilters] = useState<DispenserFilter>({});
  const [filterOpen, setFilterOpen] = useState(false);
  const [ordering, setOrdering] = useState(false);
  const [selected, setSelected] = useState<DispenserEntity[]>([]);
  const [bulkOpen, setBulkOpen] = useState(false);
  const [tableEpoch, setTableEpoch] = useState(0);
  const order = useDispenserOrderStore((s) => s.order);

  const load = useCallback(async () => {
    setLoading(true);
    try {
      setDispensers(useDispenserOrderStore.getState().adopt((await dispenserApi.getDispensers()) ?? []));
    } catch (e) {
      showErrorToast(failureText(e));
    } finally {
      setLoading(false);
    }
  }, []);
  useEffect(() => void load(), [load]);

  const conflicts = useMemo(() => addressConflicts(dispensers), [dispensers]);
  const nameOf = (id: string) => dispensers.find((d) => d.id === id)?.name ?? id;
  const ordered = useMemo(() => sortByOrder(dispensers, order), [dispensers, order]);
  // While reordering, every dispenser is shown so that a row's index is its place in the order.
  const rows = useMemo(() => (ordering ? ordered : ordered.filter((d) => matchesDispenserFilter(d, filters))), [ordered, filters, ordering]);
  const filtered = Boolean(filters.search?.trim() || filters.state || filters.has_camera);

  const { drag, start } = useRowDrag((id, index) => {
    useDispenserOrderStore.getState().move(id, index);
    showSuccessToast('dispenser.order_updated');
  });

  const openForm = (record: DispenserForm) => {
    void quietly(dispenserPortApi.getDispenserPorts, []).then(setPorts);
    void quietly(cameraApi.getCameras, []).then(setCameras);
    setEditing(record);
  };
  const save = async (form: z.output<typeof dispenserSchema>) => {
    const record = await withChargePoint(form, Boolean(useDeviceConfigStore.getState().deviceConfig?.csms_enabled));
    await dispenserApi.saveDispenser(record);
    showSuccessToast(record.id ? 'success.data_updated' : 'success.data_created');
    await load();
  };
  // One deletion with its own toast; true when it went through.
  const deleteOne = async (d: DispenserEntity) => {
    try {
      await dispenserApi.deleteDispenser(d.id as Id);
      showSuccessToast('equipment.data_deleted');
      return true;
    } catch (e) {
      showErrorToast(failureText(e));
      return false;
    }
  };
  const remove = async (d: DispenserEntity) => {
    setDeleting(null);
    if (await deleteOne(d)) await load();
  };
  const removeSelected = async () => {
    setBulkOpen(false);
    const chosen = selected;
    for (const d of chosen) await deleteOne(d);
    setSelected([]);
    setTableEpoch((n) => n + 1);
    showSuccessToast('equipment.data_deleted');
    await load();
  };

  const handleColumn: Column<DispenserEntity> = {
    key: 'drag',
    header: '',
    accessor: () => '',
    sortable: false,
    width: '2.5rem',
    render: (d) => {
      const index = rows.indexOf(d);
      const marked = drag?.moving && drag.over === index;
      return (
        <span
          className={`kv-drag-handle${marked ? ' kv-drop-place' : ''}`}
          data-drag-index={index}
          data-testid="drag-handle"
          role="button"
          aria-label={t('dispenser.show_order_column')}
          onPointerDown={(e) => start(e, d.id ?? '', d.name, index)}
        >
          ⋮⋮
        </span>
      );
    },
  };
  const columns: Column<DispenserEntity>[] = [
    ...(ordering ? [handleColumn] : []),
    { key: 'name', header: t('dispenser.name'), accessor: 'name', sortable: !ordering },
    {
      key: 'base_address',
      header: t('dispenser.base_address'),
      accessor: 'base_address',
      sortable: !ordering,
      render: (d) => {
        const c = d.id ? conflicts.get(d.id) : undefined;
        const others = c ? c.ids.filter((id) => id !== d.id).map(nameOf).join(', ') : '';
        return (
          <span>
            {d.base_address}{' '}
            {c && (
              <span className={toneClass('red')} title={t('dispenser.address_conflict_hint')} data-testid="address-conflict">
                {t('dispenser.address_conflict', { address: c.address, others })}
              </span>
            )}
          </span>
        );
      },
    },
    { key: 'port', header: t('dispenser.port'), accessor: (d) => d.port?.port_name ?? t('equipment.none'), sortable: !ordering },
    { key: 'nozzles', header: t('dispenser.nozzles'), accessor: (d) => d.nozzles.length, align: 'right', sortable: !ordering },
    {
      key: 'state',
      header: t('dispenser.state'),
      accessor: 'state',
      sortable: !ordering,
      render: (d) => (
        <span className={d.state === 'Active' ? '' : toneClass(d.state === 'Blocked' ? 'gray' : 'red')}>{t(`lists.dispenser_state.${d.state}`)}</span>
      ),
    },
    { key: 'camera', header: t('dispenser.camera'), accessor: (d) => d.camera?.name ?? t('equipment.none'), sortable: !ordering },
    {
      key: 'tools',
      header: '',
      accessor: () => '',
      sortable: false,
      render: (d) => (
        <span className="kv-row-tools">
          <Button size="small" outlined label={t('dispenser.manage_nozzles')} onClick={() => setNozzlesOf(d.id ?? null)} />
          {d.port && <Button size="small" outlined label={t('diagnostics.open')} onClick={() => setDiagnosticsOf(d.id ?? null)} />}
        </span>
      ),
    },
  ];
  const nozzleDispenser = dispensers.find((d) => d.id === nozzlesOf);
  const diagnosticsDispenser = dispensers.find((d) => d.id === diagnosticsOf);

  return (
    <div className={`kv-page${drag?.moving ? ' kv-dragging' : ''}`}>
      <PageHeader
        title="menu.dictionary.dispensers"
        addButtonText="dispenser.add_dispenser"
        onAdd={() =>
          openForm({ id: null, name: '', base_address: 0, port_id: null, camera_id: null, state: 'Inactive', dispenser_type: 'FuelLiquid', max_single_volume: 999.99, ev_create_in_csms: true, ev_num_connectors: 1 })
        }
        showSearch={false}
        hasActiveFilters={filtered}
        onShowFilters={() => setFilterOpen(true)}
        clearFilters={() => setFilters({})}
        selectedCount={ordering ? 0 : selected.length}
        onBulkDelete={() => setBulkOpen(true)}
      />
      <label className="kv-switch" data-testid="order-switch">
        <input
          type="checkbox"
          role="switch"
          checked={ordering}
          onChange={(e) => {
            setOrdering(e.target.checked);
            setSelected([]);
          }}
        />{' '}
        {t('dispenser.show_order_column')}
      </label>
      {ordering && <p className="kv-hint">{t('dispenser.reorder_info')}</p>}
      <EntityTable
        key={`${ordering ? 'ordering' : 'selecting'}-${tableEpoch}`}
        data={rows}
        columns={columns}
        loading={loading}
        pageSize={1000}
        selectable={!ordering}
        onSelectionChange={setSelected}
        rowKey={(d, i) => d.id ?? i}
        onEdit={(d) => openForm(toDispenserForm(d))}
        onDelete={setDeleting}
        emptyMessage={t('message.no_data')}
      />
      {drag && (
        <div className="kv-drag-label" style={{ left: drag.x + 12, top: drag.y + 12 }} data-testid="drag-label">
          {drag.moving ? '🚚 Moving' : '🖱️ Click & Drag'}: {drag.label}
        </div>
      )}
      <FilterDialog
        open={filterOpen}
        onClose={() => setFilterOpen(false)}
        onApply={(values: FilterValues) => setFilters(values)}
        initialFilters={filters as FilterValues}
        fields={[
          { key: 'search', label: 'control.search', component: <FilterText placeholder="dispenser.search_placeholder" /> },
          { key: 'state', label: 'dispenser.state', component: <FilterSelect options={DISPENSER_STATES} /> },
          { key: 'has_camera', label: 'dispenser.has_camera', component: <FilterSelect options={HAS_CAMERA} /> },
        ]}
      />
      <EntityForm
        visible={editing !== null}
        onHide={() => setEditing(null)}
        header={t(editing?.id ? 'dispenser.edit_dispenser' : 'dispenser.add_dispenser')}
        schema={dispenserSchema as never}
        initialData={(editing ?? {}) as never}
        onSave={save}
      >
        <DispenserFields ports={ports} cameras={cameras} />
      </EntityForm>
      <DeleteConfirm
        row={deleting}
        question={(d) => t('dispenser.delete_warning', { name: d.name })}
        onConfirm={(d) => void remove(d)}
        onCancel={() => setDeleting(null)}
      />
      <ConfirmDialog
        open={bulkOpen}
        title={t('dispenser.confirm_bulk_delete')}
        description={
          <>
            <p>{t('dispenser.bulk_delete_warning')}</p>
            <p>{t('equipment.irreversible')}</p>
          </>
        }
        confirmLabel={`${t('control.delete')} (${selected.length})`}
        cancelLabel={t('control.cancel')}
        confirmSeverity="danger"
        onConfirm={() => void removeSelected()}
        onCancel={() => setBulkOpen(false)}
      />
      {nozzleDispenser && (
        <NozzleDialog dispenser={nozzleDispenser} all={dispensers} onClose={() => setNozzlesOf(null)} onChanged={() => void load()} />
      )}
      {diagnosticsDispenser && <DiagnosticsDialog dispenser={diagnosticsDispenser} onClose={() => setDiagnosticsOf(null)} />}
    </div>
  );
}
