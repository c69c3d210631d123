// The dispenser serial ports, with the offer to restore a deleted port of the same name.
import { useTranslation } from 'react-i18next';
import { z } from 'zod';
import type { DispenserPortDTO, DispenserPortEntity } from '@/api/records';
import type { Column } from '@/components/EntityTable';
import { DISPENSER_PROTOCOLS, PORT_SPEEDS } from '@/components/options';
import { toneClass } from '@/components/tone';
import { failureText, showErrorToast, showErrorWithAction, showSuccessToast } from '@/app/toast';
import { restoreDeletedPort, useDispenserPortStore } from '@/features/equipment/stores';
import { ComboField, SelectField } from '@/features/equipment/FormFields';
import { translate } from '@/i18n';
import { ListScreen } from '@/features/equipment/ListScreen';
import '@/features/equipment/equipment.css';

import { contains, useMachinePorts } from '@/features/equipment/equipmentFields';

const portSchema = z.object({
  id: z.string().nullable().optional(),
  protocol: z.enum(['BlueSky', 'Korvane', 'Shelf', 'Sanki', 'Genuine', 'Azt']),
  port_name: z.string({ invalid_type_error: 'equipment.select_port', required_error: 'equipment.select_port' }).trim().min(1, 'equipment.select_port'),
  port_speed: z.number({ invalid_type_error: 'equipment.speed_min' }).int().min(1, 'equipment.speed_min'),
}) satisfies z.ZodType<DispenserPortDTO>;

/** A save refused because the name belongs to a deleted port. */
export function isDeletedPortClash(error: unknown, isNew: boolean): boolean {
  return isNew && failureText(error).includes('UNIQUE constraint failed: dispenser_ports.port_name');
}

function offerPortRestore(name: string, close: () => void): Error {
  const text = translate('equipment.port_deleted_restore', { value: name });
  showErrorWithAction(text, translate('equipment.restore'), () => {
    restoreDeletedPort(name).then(
      (restored) => {
        if (!restored) {
          showErrorToast('equipment.restore_not_found');
          return;
        }
        showSuccessToast('equipment.restored');
        close();
      },
      (e: unknown) => showErrorToast(e instanceof Error && e.message ? e.message : 'equipment.restore_failed'),
    );
  });
  return new Error(text);
}

export function DispenserPortPage() {
  const { t } = useTranslation();
  const [ports, reloadPorts] = useMachinePorts();
  const columns: Column<DispenserPortEntity>[] = [
    { key: 'port_name', header: t('equipment.port_name'), accessor: 'port_name' },
    { key: 'protocol', header: t('equipment.protocol'), accessor: 'protocol', render: (r) => <span className={toneClass('blue')}>{r.protocol}</span> },
    { key: 'port_speed', header: t('equipment.port_speed'), accessor: 'port_speed', align: 'right' },
  ];
  return (
    <ListScreen<DispenserPortEntity, DispenserPortDTO>
      title="menu.dictionary.dispenser_ports"
      addText="equipment.add_port"
      editText="equipment.edit_port"
      searchPlaceholder="equipment.search_ports"
      store={useDispenserPortStore}
      columns={columns}
      matches={(r, s) => contains(r.port_name, s)}
      schema={portSchema}
      blank={{ id: null, protocol: 'BlueSky', port_name: '', port_speed: 9600 }}
      toForm={(r) => ({ id: r.id, protocol: r.protocol, port_name: r.port_name, port_speed: r.port_speed })}
      deleteQuestion={(r) => t('equipment.delete_port_warning', { name: r.port_name })}
      onFormOpen={reloadPorts}
      onSaveFailure={(e, record, close) => (isDeletedPortClash(e, !record.id) ? offerPortRestore(record.port_name, close) : e)}
      fields={
        <>
          <ComboField name="port_name" label="equipment.port_name" options={ports} placeholder="equipment.port_placeholder" hint="equipment.port_hint" />
          <SelectField name="protocol" label="equipment.protocol" options={DISPENSER_PROTOCOLS} />
          <SelectField name="port_speed" label="equipment.port_speed" options={PORT_SPEEDS} />
        </>
      }
    />
  );
}
