// The dispenser form's fields and rules, shared by the list and the nozzle dialog.
import { z } from 'zod';
import type { CameraEntity, DispenserEntity, DispenserPortEntity } from '@/api/records';
import { DISPENSER_STATES, type Option } from '@/components/options';
import { NumberField, SelectField, TextField } from '@/features/equipment/FormFields';
import { EvChargePointFields } from '@/features/ev/EvChargePointFields';
import '@/features/equipment/equipment.css';


const DISPENSER_TYPES: Option[] = [
  { value: 'FuelLiquid', label: 'dispenser.type_fuel_liquid' },
  { value: 'FuelGaseous', label: 'dispenser.type_fuel_gaseous' },
  { value: 'Balloon', label: 'dispenser.type_balloon' },
  { value: 'EvCharger', label: 'dispenser.type_ev_charger' },
];

export const isEv = (d: { dispenser_type?: string | null }) => d.dispenser_type === 'EvCharger';

export async function quietly<T>(load: () => Promise<T | null>, fallback: T): Promise<T> {
  try {
    return (await load()) ?? fallback;
  } catch (e) {
    console.error(e);
    return fallback;
  }
}

// ---- Dispenser form ----

export const dispenserSchema = z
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

export type DispenserForm = z.input<typeof dispenserSchema>;

export function DispenserFields({ ports, cameras }: { ports: DispenserPortEntity[]; cameras: CameraEntity[] }) {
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

export const toDispenserForm = (d: DispenserEntity): DispenserForm => ({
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
