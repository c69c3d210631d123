// Equipment screens: dispenser serial ports, tanks, cameras and the tank monitoring board.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { z } from 'zod';
import type { CameraDTO, CameraEntity, DispenserPortDTO, DispenserPortEntity, ProductEntity, TankEntity } from '@/api/records';
import type { Column } from '@/components/EntityTable';
import { CAMERA_TYPES, DISPENSER_PROTOCOLS, PORT_SPEEDS, TANK_TYPES } from '@/components/options';
import { toneClass } from '@/components/tone';
import { productApi } from '@/features/catalogue/productApi';
import { useEntityForm } from '@/components/EntityForm';
import { failureText, showErrorToast, showErrorWithAction, showSuccessToast } from '@/app/toast';
import { dispenserPortApi, machineSerialPorts } from '@/features/equipment/dispenserPortApi';
import { ComboField, NumberField, SelectField, TextField } from '@/features/equipment/FormFields';
import { TankProductPicker } from '@/features/equipment/TankProductPicker';
import { translate } from '@/i18n';
import { ListScreen } from '@/features/equipment/ListScreen';
import { useCameraStore, useDispenserPortStore, useTankStore } from '@/features/equipment/stores';
import { isVirtualSource, tankLevel } from '@/features/equipment/tankLevel';
import { formatFixedRu } from '@/lib/format';
import '@/features/equipment/equipment.css';

const contains = (text: string | null | undefined, search: string) => (text ?? '').toLowerCase().includes(search);
const nullableText = z.string().nullable().optional().transform((v) => (v && v.trim() ? v : null));

/** The machine's serial ports, read again whenever a form opens. */
function useMachinePorts(): [string[], () => void] {
  const [ports, setPorts] = useState<string[]>([]);
  const reload = () => void machineSerialPorts().then(setPorts);
  useEffect(reload, []);
  return [ports, reload];
}

// ---- Dispenser serial ports ----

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

/** Restores the deleted port of that name; false when there is none. */
async function restoreDeletedPort(name: string): Promise<boolean> {
  const all = (await dispenserPortApi.getAllDispenserPorts()) ?? [];
  const found = all.find((p) => p.deleted_at && p.port_name === name);
  const restore = useDispenserPortStore.getState().restore;
  if (!found?.id || !restore) return false;
  await restore(found.id);
  return true;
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

// ---- Tanks ----

const optionalNumber = (min: number, max?: number) => {
  const n = z.number().int().min(min, 'equipment.address_min');
  return (max === undefined ? n : n.max(max)).nullable().optional().transform((v) => v ?? null);
};

const tankSchema = z.object({
  id: z.string().nullable().optional(),
  name: z.string().trim().min(1, 'equipment.tank_name_required'),
  protocol: z.enum(['Korvane', 'Arrow']).nullable().optional().transform((v) => v ?? null),
  address: optionalNumber(1, 255),
  server_address: nullableText,
  server_port: optionalNumber(1, 65535),
  port_name: nullableText,
  port_speed: optionalNumber(1),
  product_id: z.string().min(1, 'equipment.product_required'),
  balance: z.number().min(0).transform(String),
  volume_max: z.number().min(0).transform(String),
});

type TankForm = z.input<typeof tankSchema>;

function TankFields({ products, ports }: { products: ProductEntity[]; ports: string[] }) {
  const { t } = useTranslation();
  const { watch } = useEntityForm();
  const productId = watch('product_id') as string | null | undefined;
  // A virtual source (an electricity product) has no sensor and no capacity: the connection
  // fields are hidden and keep the values they hold.
  const virtual = products.find((p) => p.id === productId)?.product_type === 'Electricity';
  return (
    <div className="kv-form-columns">
      <TankProductPicker products={products} />
      <TextField name="name" label="equipment.tank_name" placeholder="equipment.tank_name" />
      {virtual ? (
        <div className={`kv-virtual-banner ${toneClass('blue')}`} data-testid="virtual-source-banner">
          <span aria-hidden="true">⚡</span>
          <div>
            <strong>{t('equipment.virtual_source')}</strong>
            <p>{t('equipment.virtual_source_hint')}</p>
          </div>
        </div>
      ) : (
        <>
          <SelectField name="protocol" label="equipment.protocol" options={TANK_TYPES} none="equipment.none" />
          <NumberField name="address" label="equipment.address" />
          <TextField name="server_address" label="equipment.server_address" placeholder="192.168.1.50" />
          <NumberField name="server_port" label="equipment.server_port" />
          <ComboField name="port_name" label="equipment.port_name" options={ports} placeholder="equipment.port_placeholder" hint="equipment.port_hint" />
          <NumberField name="port_speed" label="equipment.port_speed" />
          <NumberField name="balance" label="equipment.balance" step={0.01} />
          <NumberField name="volume_max" label="equipment.volume_max" step={0.01} />
        </>
      )}
    </div>
  );
}

export function TankPage() {
  const { t } = useTranslation();
  const [ports, reloadPorts] = useMachinePorts();
  const [products, setProducts] = useState<ProductEntity[]>([]);
  const loadProducts = () =>
    void productApi
      .getProducts()
      .then((list) => setProducts(list ?? []))
      .catch(() => setProducts([]));
  const none = t('equipment.none');
  const dash = (row: TankEntity, value: string | number | null | undefined) =>
    isVirtualSource(row) ? '—' : value === null || value === undefined ? none : String(value);
  const columns: Column<TankEntity>[] = [
    { key: 'name', header: t('equipment.tank_name'), accessor: 'name', render: (r) => (isVirtualSource(r) ? `⚡ ${r.name}` : r.name) },
    { key: 'product', header: t('equipment.product'), accessor: (r) => r.product?.name ?? none },
    { key: 'protocol', header: t('equipment.protocol'), accessor: (r) => dash(r, r.protocol) },
    { key: 'address', header: t('equipment.address'), accessor: (r) => dash(r, r.address) },
    { key: 'balance', header: t('equipment.balance'), accessor: (r) => (isVirtualSource(r) ? '∞' : formatFixedRu(r.balance, 2)), align: 'right' },
    { key: 'volume_max', header: t('equipment.volume_max'), accessor: (r) => (isVirtualSource(r) ? '∞' : formatFixedRu(r.volume_max, 2)), align: 'right' },
    { key: 'port', header: t('equipment.port_name'), accessor: (r) => dash(r, r.port_name) },
  ];
  return (
    <ListScreen<TankEntity, TankForm>
      title="menu.dictionary.tanks"
      addText="equipment.add_tank"
      editText="equipment.edit_tank"
      searchPlaceholder="equipment.search_tanks"
      store={useTankStore}
      columns={columns}
      matches={(r, s) => contains(r.name, s)}
      schema={tankSchema as never}
      blank={{ id: null, name: '', product_id: '', balance: 0, volume_max: 0 }}
      toForm={(r) => ({
        id: r.id,
        name: r.name,
        protocol: r.protocol,
        address: r.address,
        server_address: r.server_address,
        server_port: r.server_port,
        port_name: r.port_name,
        port_speed: r.port_speed,
        product_id: r.product_id,
        balance: Number(r.balance),
        volume_max: Number(r.volume_max),
      })}
      deleteQuestion={(r) => t('equipment.delete_tank_warning', { name: r.name })}
      savedText="equipment.data_saved"
      closeOnFailure
      onFormOpen={() => {
        reloadPorts();
        loadProducts();
      }}
      fields={<TankFields products={products} ports={ports} />}
    />
  );
}

// ---- Cameras ----

const cameraSchema = z.object({
  id: z.string().nullable().optional(),
  name: z.string().trim().min(1, 'equipment.camera_name_required'),
  camera_type: z.enum(['Blocked', 'Local', 'NetworkJpeg', 'NetworkMjpeg']),
  address: z.string().trim().min(1, 'equipment.camera_address_required'),
}) satisfies z.ZodType<CameraDTO>;

export function CameraPage() {
  const { t } = useTranslation();
  const columns: Column<CameraEntity>[] = [
    { key: 'name', header: t('equipment.camera_name'), accessor: 'name' },
    { key: 'camera_type', header: t('equipment.camera_type'), accessor: 'camera_type', render: (r) => <span className={toneClass('blue')}>{t(`lists.camera_type.${r.camera_type}`)}</span> },
    { key: 'address', header: t('equipment.camera_address'), accessor: 'address' },
  ];
  return (
    <ListScreen<CameraEntity, CameraDTO>
      title="menu.dictionary.cameras"
      addText="equipment.add_camera"
      editText="equipment.edit_camera"
      searchPlaceholder="equipment.search_cameras"
      store={useCameraStore}
      columns={columns}
      matches={(r, s) => contains(r.name, s) || contains(r.address, s)}
      schema={cameraSchema}
      blank={{ id: null, name: '', camera_type: 'Local', address: '' }}
      toForm={(r) => ({ id: r.id, name: r.name, camera_type: r.camera_type, address: r.address })}
      deleteQuestion={(r) => t('equipment.delete_camera_warning', { name: r.name })}
      closeOnFailure
      fields={
        <>
          <TextField name="name" label="equipment.camera_name" placeholder="equipment.camera_name" />
          <SelectField name="camera_type" label="equipment.camera_type" options={CAMERA_TYPES} />
          <TextField name="address" label="equipment.camera_address" placeholder="rtsp://192.168.1.10:554/stream" hint="equipment.camera_address_hint" />
        </>
      }
    />
  );
}

// ---- Tank monitoring ----

const whole = (n: number) => Math.round(n).toLocaleString('ru-RU');

function TankCard({ tank }: { tank: TankEntity }) {
  const { t } = useTranslation();
  if (isVirtualSource(tank)) {
    return (
      <div className="kv-card kv-tank-card" data-testid="tank-card">
        <div className="kv-card-head">
          <strong>⚡ {tank.name}</strong>
          <span className={toneClass('green')}>{t('tank.grid')}</span>
        </div>
        <div>{tank.product?.name ?? t('tank.not_assigned')}</div>
        <div className="kv-tank-percent">∞ {t('tank.unlimited')}</div>
        <span className={toneClass('blue')}>{t('tank.virtual')}</span>
      </div>
    );
  }
  const level = tankLevel(tank);
  const litres = t('tank.litres');
  const noData = t('tank.no_data');
  const pill =
    level.warning !== null
      ? { text: t(`tank.${level.warning}`), title: t(`tank.${level.warning}_hint`) }
      : { text: t(`tank.capacity_status.${level.status ?? 'low'}`), title: undefined };
  const footer = [
    tank.protocol,
    tank.port_name ? (tank.port_speed ? `${tank.port_name} · ${tank.port_speed}` : tank.port_name) : null,
    tank.server_address ? (tank.server_port ? `${tank.server_address}:${tank.server_port}` : tank.server_address) : null,
    tank.address !== null && tank.address !== undefined ? `ID ${tank.address}` : null,
  ].filter(Boolean);
  return (
    <div className="kv-card kv-tank-card" data-testid="tank-card">
      <div className="kv-card-head">
        <strong>{tank.name}</strong>
        <span className={toneClass(level.tone)} title={pill.title}>
          {pill.text}
        </span>
      </div>
      <div>{tank.product?.name ?? t('tank.not_assigned')}</div>
      <div className="kv-tank-gauge" style={{ width: 80, height: 144 }} aria-hidden="true" data-testid="tank-gauge">
        <div
          className={`kv-tank-fill kv-tank-fill-${level.tone}`}
          data-testid="tank-fill"
          style={{ height: level.percent ? `max(4px, ${Math.min(100, level.percent)}%)` : 0 }}
        />
        {[25, 50, 75].map((p) => (
          <div key={p} className="kv-tank-tick" data-testid="tank-tick" style={{ bottom: `${p}%` }} />
        ))}
        {level.computedPercent !== null && (
          <div className="kv-tank-computed" style={{ bottom: `${Math.min(100, level.computedPercent)}%` }} title={t('tank.computed_level')} />
        )}
      </div>
      <div className="kv-tank-percent">{level.percent === null ? '—' : `${level.percent}%`}</div>
      <div>
        {whole(level.shown)}
        {level.capacity > 0 ? ` / ${whole(level.capacity)}` : ''} {litres}
      </div>
      <div className="kv-card-field">
        <span>{t('tank.sensor')}</span>
        <span>{level.sensor > 0 ? `${whole(level.sensor)} ${litres}` : noData}</span>
      </div>
      <div className="kv-card-field">
        <span>{t('tank.computed')}</span>
        <span>{level.computed > 0 ? `${whole(level.computed)} ${litres}` : noData}</span>
      </div>
      <div className="kv-card-field">
        <span>{t('tank.capacity')}</span>
        <span>{level.capacity > 0 ? `${whole(level.capacity)} ${litres}` : noData}</span>
      </div>
      <div className="kv-card-field">
        <span>{t('tank.free')}</span>
        <span>{level.free === null ? '—' : `${whole(level.free)} ${litres}`}</span>
      </div>
      {level.mismatch !== null && (
        <div className={toneClass('amber')}>
          <strong>{t('tank.mismatch')}</strong>{' '}
          {t('tank.mismatch_detail', {
            sensorLevel: whole(level.sensor),
            productLevel: whole(level.computed),
            difference: whole(level.mismatch),
          })}
        </div>
      )}
      {footer.length > 0 && <small>{footer.join(' · ')}</small>}
    </div>
  );
}

export function TankMonitoringPage() {
  const { t } = useTranslation();
  const tanks = useTankStore((s) => s.items);
  const loading = useTankStore((s) => s.loading);
  const [auto, setAuto] = useState(false);
  const [updated, setUpdated] = useState<Date | null>(null);
  const load = () =>
    void useTankStore
      .getState()
      .load()
      .then(() => setUpdated(new Date()))
      .catch((e: unknown) => console.error(e));
  useEffect(load, []);
  useEffect(() => {
    if (!auto) return undefined;
    const timer = setInterval(load, 30_000);
    return () => clearInterval(timer);
  }, [auto]);
  return (
    <div className="kv-page">
      <div className="kv-page-header">
        <div>
          <h1 className="kv-page-title">{t('menu.main.tanks')}</h1>
          <div>
            {t('tank.monitoring')} – {tanks.length}
          </div>
        </div>
        <div className="kv-page-tools">
          <label>
            <input type="checkbox" checked={auto} onChange={(e) => setAuto(e.target.checked)} /> {t('tank.auto_refresh')}
          </label>
          {updated && (
            <span>
              {t('tank.last_update')}: {updated.toLocaleTimeString()}
            </span>
          )}
          <button type="button" className="p-button p-button-outlined" onClick={load} disabled={loading}>
            {loading ? t('control.loading') : t('tank.refresh')}
          </button>
        </div>
      </div>
      {tanks.length === 0 ? (
        <div className="kv-empty">
          <strong>{t('tank.not_found')}</strong>
          <p>{t('tank.not_found_hint')}</p>
        </div>
      ) : (
        <div className="kv-tank-grid">
          {tanks.map((tank) => (
            <TankCard key={tank.id ?? tank.name} tank={tank} />
          ))}
        </div>
      )}
    </div>
  );
}
