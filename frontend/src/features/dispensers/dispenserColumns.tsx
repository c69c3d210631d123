// The dispenser list's columns: the drag handle while the order is changed, the name, the base
// address with its conflicts, the port, nozzles, state and camera, and the row's tools.
import type { PointerEvent as ReactPointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Button } from 'primereact/button';
import type { DispenserEntity } from '@/api/records';
import type { Column } from '@/components/EntityTable';
import { toneClass } from '@/components/tone';
import type { AddressConflict } from '@/features/dispensers/dispenserRules';
import type { RowDrag } from '@/features/dispensers/rowDrag';

export interface DispenserColumnsProps {
  /** The order is being changed: the handle column shows and no column sorts. */
  ordering: boolean;
  rows: DispenserEntity[];
  drag: RowDrag | null;
  start: (e: ReactPointerEvent, id: string, label: string, from: number) => void;
  conflicts: Map<string, AddressConflict>;
  nameOf: (id: string) => string;
  onNozzles: (id: string | null) => void;
  onDiagnostics: (id: string | null) => void;
}

export function useDispenserColumns({ ordering, rows, drag, start, conflicts, nameOf, onNozzles, onDiagnostics }: DispenserColumnsProps): Column<DispenserEntity>[] {
  const { t } = useTranslation();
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
  return [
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
          <Button size="small" outlined label={t('dispenser.manage_nozzles')} onClick={() => onNozzles(d.id ?? null)} />
          {d.port && <Button size="small" outlined label={t('diagnostics.open')} onClick={() => onDiagnostics(d.id ?? null)} />}
        </span>
      ),
    },
  ];
}
