// The cameras with their form.
import { useTranslation } from 'react-i18next';
import { z } from 'zod';
import type { CameraDTO, CameraEntity } from '@/api/records';
import type { Column } from '@/components/EntityTable';
import { CAMERA_TYPES } from '@/components/options';
import { toneClass } from '@/components/tone';
import { SelectField, TextField } from '@/features/equipment/FormFields';
import { ListScreen } from '@/features/equipment/ListScreen';
import { useCameraStore } from '@/features/equipment/stores';
import '@/features/equipment/equipment.css';

import { contains } from '@/features/equipment/equipmentFields';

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
