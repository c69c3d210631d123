// The dispenser list with its filters, form and deletion.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import { type z } from 'zod';
import type { DispenserEntity } from '@/api/records';
import type { Id } from '@/api/types';
import { EntityTable, type Column } from '@/components/EntityTable';
import { EntityForm } from '@/components/EntityForm';
import { FilterDialog, type FilterValues } from '@/components/FilterDialog';
import { PageHeader } from '@/components/PageHeader';
import { DISPENSER_STATES, type Option } from '@/components/options';
import { toneClass } from '@/components/tone';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { useDispenserListStore } from '@/features/dispensers/dispenserListStore';
import { addressConflicts, matchesDispenserFilter, type DispenserFilter } from '@/features/dispensers/dispenserRules';
import { sortByOrder, useDispenserOrderStore } from '@/features/dispensers/dispenserOrder';
import { DiagnosticsDialog } from '@/features/dispensers/DiagnosticsDialog';
import { withChargePoint } from '@/features/ev/EvChargePointFields';
import { useDeviceConfigStore } from '@/stores/deviceConfigStore';
import { useRowDrag } from '@/features/dispensers/rowDrag';
import { useDeleteWithConfirm } from '@/components/DeleteWithConfirm';
import { DeleteConfirm } from '@/features/equipment/DeleteConfirm';
import '@/features/equipment/equipment.css';
import { dispenserSchema, type DispenserForm, DispenserFields, toDispenserForm } from '@/features/dispensers/dispenserFields';
import { NozzleDialog } from '@/features/dispensers/NozzleDialog';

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

export function DispenserPage() {
  const { t } = useTranslation();
  const dispensers = useDispenserListStore((s) => s.dispensers);
  const loading = useDispenserListStore((s) => s.loading);
  const ports = useDispenserListStore((s) => s.ports);
  const cameras = useDispenserListStore((s) => s.cameras);
  const [editing, setEditing] = useState<DispenserForm | null>(null);
  const deleting = useDeleteWithConfirm<DispenserEntity>((d) => remove(d));
  const bulkDeleting = useDeleteWithConfirm<DispenserEntity[]>((chosen) => removeSelected(chosen));
  const [nozzlesOf, setNozzlesOf] = useState<string | null>(null);
  const [diagnosticsOf, setDiagnosticsOf] = useState<string | null>(null);
  const [filters, setFilters] = useState<DispenserFilter>({});
  const [filterOpen, setFilterOpen] = useState(false);
  const [ordering, setOrdering] = useState(false);
  const [selected, setSelected] = useState<DispenserEntity[]>([]);
  const [tableEpoch, setTableEpoch] = useState(0);
  const order = useDispenserOrderStore((s) => s.order);

  const load = useCallback(async () => {
    try {
      await useDispenserListStore.getState().load();
    } catch (e) {
      showErrorToast(failureText(e));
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
    void useDispenserListStore.getState().loadFormChoices();
    setEditing(record);
  };
  const save = async (form: z.output<typeof dispenserSchema>) => {
    const record = await withChargePoint(form, Boolean(useDeviceConfigStore.getState().deviceConfig?.csms_enabled));
    await useDispenserListStore.getState().save(record);
    showSuccessToast(record.id ? 'success.data_updated' : 'success.data_created');
    await load();
  };
  // One deletion with its own toast; true when it went through.
  const deleteOne = async (d: DispenserEntity) => {
    try {
      await useDispenserListStore.getState().remove(d.id as Id);
      showSuccessToast('equipment.data_deleted');
      return true;
    } catch (e) {
      showErrorToast(failureText(e));
      return false;
    }
  };
  const remove = async (d: DispenserEntity) => {
    if (await deleteOne(d)) await load();
  };
  const removeSelected = async (chosen: DispenserEntity[]) => {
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
        onBulkDelete={() => bulkDeleting.ask(selected)}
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
        onDelete={deleting.ask}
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
      <DeleteConfirm state={deleting} question={(d) => t('dispenser.delete_warning', { name: d.name })} />
      <DeleteConfirm state={bulkDeleting} title={t('dispenser.confirm_bulk_delete')} question={() => t('dispenser.bulk_delete_warning')} />
      {nozzleDispenser && (
        <NozzleDialog dispenser={nozzleDispenser} all={dispensers} onClose={() => setNozzlesOf(null)} onChanged={() => void load()} />
      )}
      {diagnosticsDispenser && <DiagnosticsDialog dispenser={diagnosticsDispenser} onClose={() => setDiagnosticsOf(null)} />}
    </div>
  );
}
