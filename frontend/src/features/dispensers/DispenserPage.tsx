// The dispenser list with its filters, form and deletion, and the change of the dispensers' order
// by dragging a row.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { type z } from 'zod';
import type { DispenserEntity } from '@/api/records';
import type { Id } from '@/api/types';
import { EntityTable } from '@/components/EntityTable';
import { EntityForm } from '@/components/EntityForm';
import { PageHeader } from '@/components/PageHeader';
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
import { DispenserFilterDialog } from '@/features/dispensers/DispenserFilterDialog';
import { useDispenserColumns } from '@/features/dispensers/dispenserColumns';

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

  const columns = useDispenserColumns({ ordering, rows, drag, start, conflicts, nameOf, onNozzles: setNozzlesOf, onDiagnostics: setDiagnosticsOf });
  const nozzleDispenser = dispensers.find((d) => d.id === nozzlesOf);
  const diagnosticsDispenser = dispensers.find((d) => d.id === diagnosticsOf);

  return (
    <div
      className={`kv-page${drag?.moving ? ' kv-dragging' : ''}`}
      data-testid="dispenser-page"
      data-drag={drag ? (drag.moving ? 'moving' : 'pressed') : 'none'}
      data-drag-over={drag?.over ?? ''}
    >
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
      <DispenserFilterDialog open={filterOpen} value={filters} onApply={setFilters} onClose={() => setFilterOpen(false)} />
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
