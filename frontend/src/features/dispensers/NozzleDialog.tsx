// The nozzles of one dispenser: the list, the form and deletion.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog } from 'primereact/dialog';
import { Button } from 'primereact/button';
import { z } from 'zod';
import type { DispenserEntity, NozzleDTO, NozzleEntity } from '@/api/records';
import type { Id } from '@/api/types';
import { EntityTable, type Column } from '@/components/EntityTable';
import { EntityForm } from '@/components/EntityForm';
import { type Option } from '@/components/options';
import { failureText, showErrorToast, showSuccessToast } from '@/app/toast';
import { useDispenserListStore } from '@/features/dispensers/dispenserListStore';
import { nextConnectorAddress, nozzleAddressCeiling } from '@/features/dispensers/dispenserRules';
import { useDeleteWithConfirm } from '@/components/DeleteWithConfirm';
import { DeleteConfirm } from '@/features/equipment/DeleteConfirm';
import { NumberField, SelectField } from '@/features/equipment/FormFields';
import '@/features/equipment/equipment.css';
import { isEv } from '@/features/dispensers/dispenserFields';
import { dispenserApi } from '@/features/dispensers/dispenserApi';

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
    // Not a field of the nozzle's row: saved after it, through its own command.
    flow_bound: z
      .number({ invalid_type_error: 'nozzle.flow_bound_range' })
      .int('nozzle.flow_bound_range')
      .min(1, 'nozzle.flow_bound_range')
      .max(1000, 'nozzle.flow_bound_range')
      .nullable()
      .optional()
      .transform((v) => v ?? null),
  });
}

/** A nozzle in the form, with its own flow bound as read when the form opened. */
type NozzleForm = Partial<NozzleDTO> & { flow_bound?: number | null };

interface NozzleDialogProps {
  dispenser: DispenserEntity;
  all: DispenserEntity[];
  onClose: () => void;
  onChanged: () => void;
}

export function NozzleDialog({ dispenser, all, onClose, onChanged }: NozzleDialogProps) {
  const { t } = useTranslation();
  const ev = isEv(dispenser);
  const tanks = useDispenserListStore((s) => s.tanks);
  const [editing, setEditing] = useState<NozzleForm | null>(null);
  // The bound in effect on the nozzle being edited, shown where it has none of its own.
  const [boundInEffect, setBoundInEffect] = useState<number | null>(null);
  const deleting = useDeleteWithConfirm<NozzleEntity>((n) => remove(n));
  useEffect(() => void useDispenserListStore.getState().loadTanks(), []);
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
  const edit = async (n: NozzleEntity) => {
    if (ev || !n.id) {
      setEditing({ ...n });
      return;
    }
    try {
      const bound = await dispenserApi.getFlowBound(n.id);
      setBoundInEffect(bound.in_effect);
      setEditing({ ...n, flow_bound: bound.litres_per_minute ?? null });
    } catch (e) {
      showErrorToast(failureText(e));
    }
  };
  const save = async (record: z.output<typeof schema>) => {
    const { flow_bound: flowBound, ...nozzle } = record;
    const dto: NozzleDTO = { ...nozzle, id: nozzle.id ?? null };
    if (ev && !nozzle.id) dto.address = nextConnectorAddress(all);
    // The bound is sent only when it changed (a new nozzle: only when one was typed).
    const before = editing?.flow_bound ?? null;
    const bound = ev || flowBound === before ? undefined : flowBound;
    const inEffect = await useDispenserListStore.getState().saveNozzle(dto, bound);
    showSuccessToast(nozzle.id ? 'nozzle.updated' : 'nozzle.created');
    if (inEffect !== null) showSuccessToast(t('nozzle.flow_bound_saved', { litres: inEffect }));
    onChanged();
  };
  const remove = async (n: NozzleEntity) => {
    try {
      await useDispenserListStore.getState().removeNozzle(n.id as Id);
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
        onClick={() => {
          setBoundInEffect(null);
          setEditing({ id: null, dispenser_id: dispenser.id ?? '', address: 1, tank_id: dispenser.nozzles[0]?.tank_id ?? null, flow_bound: null });
        }}
      />
      <EntityTable
        data={dispenser.nozzles}
        columns={columns}
        pageSize={10}
        onEdit={(n) => void edit(n)}
        onDelete={deleting.ask}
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
        {!ev && (
          <NumberField
            name="flow_bound"
            label="nozzle.flow_bound"
            placeholder={boundInEffect === null ? undefined : String(boundInEffect)}
            hint="nozzle.flow_bound_hint"
          />
        )}
        {ev && (
          <>
            <NumberField name="csms_connector_id" label="nozzle.connector_id" placeholder="1" />
            <SelectField name="connector_type" label="nozzle.connector_type" options={CONNECTOR_TYPES} none="equipment.none" />
            <NumberField name="max_power_kw" label="nozzle.max_power_kw" step={0.1} placeholder="22" />
          </>
        )}
      </EntityForm>
      <DeleteConfirm state={deleting} question={(n) => t('nozzle.delete_warning', { address: n.address })} />
    </Dialog>
  );
}
