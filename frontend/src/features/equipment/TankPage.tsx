// The tanks with their form.
import { useTranslation } from 'react-i18next';
import { z } from 'zod';
import type { ProductEntity, TankEntity } from '@/api/records';
import type { Column } from '@/components/EntityTable';
import { TANK_TYPES } from '@/components/options';
import { toneClass } from '@/components/tone';
import { useProductStore } from '@/features/catalogue/productStore';
import { useEntityForm } from '@/components/EntityForm';
import { ComboField, NumberField, SelectField, TextField } from '@/features/equipment/FormFields';
import { TankProductPicker } from '@/features/equipment/TankProductPicker';
import { ListScreen } from '@/features/equipment/ListScreen';
import { useTankStore } from '@/features/equipment/stores';
import { isVirtualSource } from '@/features/equipment/tankLevel';
import { formatFixed } from '@/lib/format';
import '@/features/equipment/equipment.css';

import { contains, nullableText, useMachinePorts } from '@/features/equipment/equipmentFields';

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
  const products = useProductStore((s) => s.products);
  // A product list that cannot be read keeps the one read before.
  const loadProducts = () => void useProductStore.getState().loadProducts().catch(() => undefined);
  const none = t('equipment.none');
  const dash = (row: TankEntity, value: string | number | null | undefined) =>
    isVirtualSource(row) ? '—' : value === null || value === undefined ? none : String(value);
  const columns: Column<TankEntity>[] = [
    { key: 'name', header: t('equipment.tank_name'), accessor: 'name', render: (r) => (isVirtualSource(r) ? `⚡ ${r.name}` : r.name) },
    { key: 'product', header: t('equipment.product'), accessor: (r) => r.product?.name ?? none },
    { key: 'protocol', header: t('equipment.protocol'), accessor: (r) => dash(r, r.protocol) },
    { key: 'address', header: t('equipment.address'), accessor: (r) => dash(r, r.address) },
    { key: 'balance', header: t('equipment.balance'), accessor: (r) => (isVirtualSource(r) ? '∞' : formatFixed(r.balance, 2)), align: 'right' },
    { key: 'volume_max', header: t('equipment.volume_max'), accessor: (r) => (isVirtualSource(r) ? '∞' : formatFixed(r.volume_max, 2)), align: 'right' },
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
